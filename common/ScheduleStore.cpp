/*
 * Keeps the general schedules by id together with their order, and carries them to and from XML
 * and to and from the text fields of an edit merge. A store reads by clearing itself, then reading
 * each schedule element into a fresh schedule, and a failure on the way leaves it empty, not half
 * filled. Writing goes through ListedIds, which settles the order and drops repeats. In the field
 * form the order is not included, so SchedulesFromFields takes it as a separate argument.
 */
#include "common/ScheduleStore.h"

#include <QStringList>
#include <algorithm>
#include <set>

#include "platform/Format.h"
#include "platform/Log.h"

namespace {

// A schedule id as the recorder writes it: optional leading blanks and a
// sign, then at least one digit; what follows the digits is ignored. No
// digits, or a number beyond 32 bits, cannot be read.
std::optional<std::int32_t> ReadId(QStringView text)
{
    // For "  +7x" start is 2, digits is 3 and i ends at 4, so "+7" is cut out and "7" is parsed. A
    // sign alone leaves i equal to digits and gives no value.
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r' ||
                               text[i] == u'\v' || text[i] == u'\f'))
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype digits = i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    if (i == digits)
        return std::nullopt;
    QStringView number = text.mid(start, i - start);
    if (number.startsWith(u'+'))
        number = number.mid(1);
    return platform::ParseInt32(number);
}

// The low 32 bits of the decimal number at the start of the text.
std::uint32_t Low32(QStringView text) { return static_cast<std::uint32_t>(platform::LenientInt64(text)); }

// Adds a child element with a text. `element`, when given, receives the child so that the caller
// can set attributes on it; it is left alone on failure.
HRESULT AppendText(XmlNode& parent, QStringView name, const QString& text, XmlNode* element = nullptr)
{
    XmlNode child = parent.AppendElement(name);
    if (child.IsNull() || FAILED(child.SetText(text)))
        return E_FAIL;
    if (element)
        *element = child;
    return S_OK;
}

}  // namespace

// ---- CGeneralSchedule --------------------------------------------------------------

HRESULT CGeneralSchedule::GetXML(XmlNode* out) const
{
    if (!out)
        return E_POINTER;
    // Built through the DOM, so a name of any length and content reads back
    // the same.
    XmlDocument document = XmlDocument::Create();
    XmlNode root = document.AsNode().AppendElement(u"schedule");
    if (root.IsNull())
        return E_FAIL;
    XmlNode daily;
    // The mask is written with a trailing "l", as in "5l"; SetXML takes it through Low32, which
    // reads the number at the start of the text.
    if (FAILED(AppendText(root, u"name", name)) ||
        FAILED(AppendText(root, u"weekly_mask", QString::number(weeklyMask) + u'l')) ||
        FAILED(AppendText(root, u"daily", QString::number(hourlyMinute), &daily)) ||
        FAILED(daily.SetAttribute(u"enabled", QString::number(hourlyEnabled))))
        return E_FAIL;
    // Every slot is written, disabled ones too, with its index as id; SetXML places a time by that
    // id and not by its position.
    for (int i = 0; i < kSlots; ++i) {
        const ScheduleSpecificTime& slot = specificTimes[static_cast<std::size_t>(i)];
        XmlNode element;
        if (FAILED(AppendText(root, u"specific_time", QString::number(static_cast<qint64>(slot.time)), &element)) ||
            FAILED(element.SetAttribute(u"id", QString::number(i))) ||
            FAILED(element.SetAttribute(u"enabled", QString::number(slot.enabled))))
            return E_FAIL;
    }
    *out = root;
    return S_OK;
}

// Reads straight into this object: a failure among the specific times comes after the name, mask
// and hourly values have been replaced. Slots the XML does not name keep their values.
// CScheduleStore::SetXML therefore reads into a new schedule and drops it on failure.
HRESULT CGeneralSchedule::SetXML(const XmlNode& node)
{
    if (node.IsNull() || !node.IsElement())
        return E_INVALIDARG;
    std::map<QString, QString> texts;
    HRESULT hr = SelectNodeTextsToMap(node, u"name|weekly_mask|daily/@enabled|daily", &texts);
    if (FAILED(hr))
        return hr;
    // The map is keyed by the name of the node found, so "daily/@enabled" is looked up as
    // "enabled". A missing entry fails the read, while a present one goes to the lenient number
    // readers.
    for (const char16_t* key : {u"name", u"weekly_mask", u"enabled", u"daily"}) {
        if (!texts.count(QString::fromUtf16(key))) {
            qCDebug(lcCommon) << "A general schedule without" << QString::fromUtf16(key) << "is not read";
            return E_FAIL;
        }
    }
    name = texts[QStringLiteral("name")];
    weeklyMask = Low32(texts[QStringLiteral("weekly_mask")]);
    hourlyEnabled = platform::LenientInt32(texts[QStringLiteral("enabled")]);
    hourlyMinute = platform::LenientInt32(texts[QStringLiteral("daily")]);

    std::vector<XmlNode> times;
    hr = SelectNodesToVector(node, u"specific_time", &times);
    if (FAILED(hr))
        return hr;
    for (const XmlNode& element : times) {
        std::map<QString, QString> parts;
        hr = SelectNodeTextsToMap(element, u".|@id|@enabled", &parts);
        if (FAILED(hr))
            return hr;
        // The "." of the query is the element itself, so its text is found under the element's own
        // name.
        const auto time = parts.find(QStringLiteral("specific_time"));
        const auto id = parts.find(QStringLiteral("id"));
        const auto enabled = parts.find(QStringLiteral("enabled"));
        if (time == parts.end() || id == parts.end() || enabled == parts.end()) {
            qCDebug(lcCommon) << "A specific time of a general schedule without its id or enabled flag";
            return E_FAIL;
        }
        const std::int32_t slot = platform::LenientInt32(id->second);
        // Checked before it is used as an array index. A slot out of range costs just that time,
        // not the schedule; of two times for one slot the later one stays.
        if (slot < 0 || slot >= kSlots) {
            qCDebug(lcCommon) << "A specific time for slot" << slot << "is ignored";
            continue;
        }
        // The time is kept as signed 32 bits: 4294967295 has the low bits 0xFFFFFFFF and is stored
        // as -1.
        specificTimes[static_cast<std::size_t>(slot)] = {platform::LenientInt32(enabled->second),
                                                 static_cast<std::int32_t>(Low32(time->second))};
    }
    return S_OK;
}

// ---- CScheduleStore ----------------------------------------------------------------

std::vector<std::int32_t> CScheduleStore::ListedIds() const
{
    // The order may name an id twice, since SetXML adds one entry per element. The first place
    // counts and ids without a schedule are passed over: 3, 1, 3 gives 3, 1.
    std::vector<std::int32_t> ids;
    std::set<std::int32_t> seen;
    for (std::int32_t id : order_) {
        if (schedules_.count(id) && seen.insert(id).second)
            ids.push_back(id);
    }
    return ids;
}

HRESULT CScheduleStore::GetXML(XmlNode* out) const
{
    // The caller must pass a node that is still null; one that already holds something is refused
    // and left as it is.
    if (!out || !out->IsNull())
        return E_POINTER;
    XmlDocument document = XmlDocument::Create();
    XmlNode root = document.AsNode().AppendElement(u"general_schedule");
    if (root.IsNull())
        return E_FAIL;
    // An id twice in the order is written once: two elements with one id
    // would give the reader the same schedule twice.
    for (std::int32_t id : ListedIds()) {
        XmlNode element;
        HRESULT hr = schedules_.at(id).GetXML(&element);
        if (FAILED(hr))
            return hr;
        // A schedule does not know its own id, so the store adds it to the finished element;
        // SetXML cannot read a schedule without one.
        hr = SetNodeValue(element, u"id", platform::NumberText(static_cast<std::int64_t>(id)));
        if (FAILED(hr))
            return hr;
        hr = root.AppendChild(element);
        if (FAILED(hr))
            return hr;
    }
    *out = root;
    return S_OK;
}

HRESULT CScheduleStore::SetXML(const XmlNode& node)
{
    // Cleared before the first check, so even a null node empties the store.
    Clear();
    // Drops what was read so far. A success code handed in becomes E_FAIL, so the caller always
    // sees a failure.
    const auto fail = [this](HRESULT hr) {
        Clear();
        return FAILED(hr) ? hr : E_FAIL;
    };
    if (node.IsNull())
        return E_POINTER;
    // Takes a whole document or its root element. The root's name is not checked here;
    // ReadDocument does that.
    const XmlNode root = node.Type() == XmlNodeType::Document ? node.OwnerDocument().DocumentElement() : node;
    std::vector<XmlNode> elements;
    HRESULT hr = SelectNodesToVector(root, u"schedule", &elements);
    if (FAILED(hr))
        return fail(hr);
    for (const XmlNode& element : elements) {
        std::map<QString, QString> attributes;
        hr = SelectNodeTextsToMap(element, u"@id", &attributes);
        if (FAILED(hr))
            return fail(hr);
        const auto text = attributes.find(QStringLiteral("id"));
        const std::optional<std::int32_t> id = text == attributes.end() ? std::nullopt : ReadId(text->second);
        if (!id) {
            qCDebug(lcCommon) << "A general schedule without a readable id";
            return fail(E_FAIL);
        }
        // The id enters the order before its schedule is read; if that read fails, `fail` clears
        // it again. For a repeated id the later schedule replaces the earlier one in the map.
        order_.push_back(*id);
        CGeneralSchedule schedule;
        hr = schedule.SetXML(element);
        if (FAILED(hr))
            return fail(hr);
        schedules_[*id] = std::move(schedule);
    }
    return S_OK;
}

HRESULT CScheduleStore::GetXmlText(QString* out) const
{
    if (!out)
        return E_POINTER;
    XmlNode root;
    const HRESULT hr = GetXML(&root);
    if (FAILED(hr))
        return hr;
    *out = root.Xml();
    return S_OK;
}

HRESULT CScheduleStore::SetXmlText(QStringView text)
{
    XmlNode root;
    // Compared with S_OK and not with FAILED, so any other success code counts as not parsed too.
    if (CreateNodeFromXmlText(text, &root) != S_OK || root.IsNull()) {
        Clear();
        qCDebug(lcCommon) << "The general schedules do not parse";
        return E_FAIL;
    }
    return SetXML(root);
}

// The pointer refers into the store: removing that id, clearing the store or reading new XML ends
// it.
const CGeneralSchedule* CScheduleStore::Find(std::int32_t id) const
{
    const auto it = schedules_.find(id);
    return it == schedules_.end() ? nullptr : &it->second;
}

CGeneralSchedule* CScheduleStore::Find(std::int32_t id)
{
    const auto it = schedules_.find(id);
    return it == schedules_.end() ? nullptr : &it->second;
}

// `except` lets a schedule being renamed keep its own name without meeting itself; without a value
// no id is left out. Names are compared exactly, with case.
std::optional<std::int32_t> CScheduleStore::FindName(const QString& name, std::optional<std::int32_t> except) const
{
    for (const auto& [id, schedule] : schedules_) {
        if (schedule.name == name && id != except)
            return id;
    }
    return std::nullopt;
}

// A known id keeps its place in the order and gets the new content; a new id goes to the end.
void CScheduleStore::Put(std::int32_t id, CGeneralSchedule schedule)
{
    schedules_[id] = std::move(schedule);
    if (std::find(order_.begin(), order_.end(), id) == order_.end())
        order_.push_back(id);
}

bool CScheduleStore::Remove(std::int32_t id)
{
    // True when the id was in the map or in the order, even if in just one of them.
    bool removed = schedules_.erase(id) > 0;
    const auto it = std::find(order_.begin(), order_.end(), id);
    if (it != order_.end()) {
        order_.erase(it);
        removed = true;
    }
    return removed;
}

void CScheduleStore::Clear()
{
    schedules_.clear();
    order_.clear();
}

// Stricter than SetXmlText: the root must be named "general_schedule". The store is emptied first,
// so a refused text does not leave the old schedules behind.
HRESULT CScheduleStore::ReadDocument(QStringView text)
{
    Clear();
    XmlNode root;
    if (CreateNodeFromXmlText(text, &root) != S_OK || root.IsNull() ||
        root.Name() != QLatin1String("general_schedule"))
        return E_FAIL;
    const HRESULT hr = SetXML(root);
    return FAILED(hr) ? hr : S_OK;
}

namespace {

const QString kNameField = QStringLiteral("name");
const QString kDaysField = QStringLiteral("days");
const QString kTimesField = QStringLiteral("times");

// "<hourly enabled>:<minute>" then ";<enabled>:<time>" for each slot.
QString TimesText(const CGeneralSchedule& schedule)
{
    QString text = QStringLiteral("%1:%2").arg(schedule.hourlyEnabled).arg(schedule.hourlyMinute);
    for (const ScheduleSpecificTime& slot : schedule.specificTimes)
        text += QStringLiteral(";%1:%2").arg(slot.enabled).arg(slot.time);
    return text;
}

bool ReadTimes(const QString& text, CGeneralSchedule* schedule)
{
    const QStringList parts = text.split(QChar(';'));
    // The hourly pair plus one pair for each slot; more or fewer parts are refused.
    if (parts.size() != CGeneralSchedule::kSlots + 1)
        return false;
    // All pairs are collected before the schedule is touched, so a text that fails halfway changes
    // nothing in it.
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (const QString& part : parts) {
        const QStringList numbers = part.split(QChar(':'));
        bool first = false, second = false;
        if (numbers.size() != 2)
            return false;
        pairs.emplace_back(numbers[0].toInt(&first), numbers[1].toInt(&second));
        if (!first || !second)
            return false;
    }
    schedule->hourlyEnabled = pairs[0].first;
    schedule->hourlyMinute = pairs[0].second;
    for (std::size_t i = 0; i < schedule->specificTimes.size(); ++i)
        schedule->specificTimes[i] = {pairs[i + 1].first, pairs[i + 1].second};
    return true;
}

}  // namespace

// Each schedule becomes three fields under its decimal id, so name, days and times can differ
// independently; the times form one field and change as a whole.
editmerge::Fields ScheduleFields(const CScheduleStore& store)
{
    editmerge::Fields fields;
    for (const std::int32_t id : store.ListedIds()) {
        const CGeneralSchedule& schedule = *store.Find(id);
        const QString entry = QString::number(id);
        fields[editmerge::Key(entry, kNameField)] = schedule.name;
        fields[editmerge::Key(entry, kDaysField)] = QString::number(schedule.weeklyMask);
        fields[editmerge::Key(entry, kTimesField)] = TimesText(schedule);
    }
    return fields;
}

std::optional<std::int32_t> ScheduleOfEntry(const QString& entry)
{
    bool ok = false;
    const int id = entry.toInt(&ok);
    // Just the form QString::number writes is taken: "07" parses as 7 but is refused, so two
    // entries cannot mean one schedule.
    if (!ok || QString::number(id) != entry)
        return std::nullopt;
    return static_cast<std::int32_t>(id);
}

CScheduleStore SchedulesFromFields(const editmerge::Fields& fields, const std::vector<std::int32_t>& order)
{
    std::map<std::int32_t, CGeneralSchedule> schedules;
    for (const QString& entry : editmerge::Entries(fields)) {
        const std::optional<std::int32_t> id = ScheduleOfEntry(entry);
        if (!id) {
            qCDebug(lcCommon) << "A schedule field of no schedule id is left out";
            continue;
        }
        // Created on first use, so a schedule lacking some fields still exists, with the initial
        // values in their place.
        CGeneralSchedule& schedule = schedules[*id];
        for (const auto& [field, value] : editmerge::FieldsOf(fields, entry)) {
            if (field == kNameField) {
                schedule.name = value;
            } else if (field == kDaysField) {
                // Text that is not an unsigned number gives 0, a mask without bits.
                schedule.weeklyMask = value.toUInt();
            } else if (field == kTimesField && !ReadTimes(value, &schedule)) {
                qCDebug(lcCommon) << "The times of schedule" << *id << "do not read";
            }
        }
    }
    CScheduleStore store;
    // Each schedule is erased once it is put, so a repeated id does not store its moved-from
    // remains. The rest follow by rising id: order 5, 2, 5 with schedules 1, 2 and 5 gives 5, 2,
    // 1.
    for (const std::int32_t id : order)
        if (const auto it = schedules.find(id); it != schedules.end()) {
            store.Put(id, std::move(it->second));
            schedules.erase(it);
        }
    for (auto& [id, schedule] : schedules)
        store.Put(id, std::move(schedule));
    return store;
}
