/*
 * Reads the general schedules through CScheduleStore into fields per schedule and writes merged
 * fields back into the recorder's own XML. SchedulesWrite builds one store from the present
 * document and one from the merged fields; WriteSchedule then carries over only the parts in which
 * the two differ. Deleted elements are collected and removed at the very end, after the added
 * schedules have found their place. Schedules binds this together and adds a check that refuses
 * the write when a name the operator gave clashes with another schedule's.
 */
#include "view/writes/Schedules.h"

#include <QStringList>
#include <algorithm>
#include <map>
#include <set>

#include "common/ScheduleStore.h"
#include "link/CommandCodes.h"
#include "platform/Format.h"
#include "view/writes/DocumentParts.h"

namespace writedocs {

namespace {

// The schedule id of an element as the store reads it (nothing: no id).
std::optional<std::int32_t> ScheduleId(const XmlNode& schedule)
{
    const std::optional<QString> id = schedule.Attribute(u"id");
    if (!id)
        return std::nullopt;
    // Goes by way of the entry text, so an id that ScheduleOfEntry refuses is no schedule here
    // either. SchedulesWrite then neither edits nor removes such an element, nor uses it as the
    // anchor for added ones.
    return ScheduleOfEntry(QString::number(platform::LenientInt32(*id)));
}

// The last child of that name (the one the store reads), made when there is
// none and `make` is set.
XmlNode LastChild(XmlNode parent, QStringView name, bool make)
{
    XmlNode found;
    for (const XmlNode& child : parent.ChildNodes())
        if (child.IsElement() && child.Name() == name)
            found = child;
    return found || !make ? found : parent.AppendElement(name);
}

// Passes over a null node and leaves a text that is already right as it is.
void SetTextIfOther(XmlNode node, const QString& text)
{
    if (node && node.Text() != text)
        node.SetText(text);
}

// Attribute gives an optional, and a missing attribute is unequal to every value. It is therefore
// written even when the value is an empty text.
void SetAttributeIfOther(XmlNode node, QStringView name, const QString& value)
{
    if (node && node.Attribute(name) != value)
        node.SetAttribute(name, value);
}

// The specific time of a slot as the store reads it: the last of its id.
XmlNode SlotElement(XmlNode schedule, int slot, bool make)
{
    XmlNode found;
    for (const XmlNode& child : schedule.ChildNodes())
        if (child.IsElement() && child.Name() == u"specific_time" &&
            platform::LenientInt32(child.Attribute(u"id").value_or(QString())) == slot)
            found = child;
    if (found || !make)
        return found;
    found = schedule.AppendElement(u"specific_time");
    found.SetAttribute(u"id", QString::number(slot));
    return found;
}

// The fields of one schedule that the merge changed, written into its element.
void WriteSchedule(XmlNode element, const CGeneralSchedule& was, const CGeneralSchedule& now,
                   const editmerge::Fields& wasFields, const editmerge::Fields& nowFields)
{
    // Compares optionals, so a field that only one side holds counts as changed too.
    const auto changed = [&](const char* field) {
        return FieldValue(wasFields, QString::fromLatin1(field)) != FieldValue(nowFields, QString::fromLatin1(field));
    };
    if (changed("name"))
        SetTextIfOther(LastChild(element, u"name", true), now.name);
    // The mask goes out as a decimal number with an l behind it: 62 is written as 62l.
    if (changed("days"))
        SetTextIfOther(LastChild(element, u"weekly_mask", true), QString::number(now.weeklyMask) + u'l');
    // The hourly time and all slots share the one field "times". The code below therefore compares
    // the two schedules themselves to find which of them changed.
    if (!changed("times"))
        return;
    if (was.hourlyEnabled != now.hourlyEnabled || was.hourlyMinute != now.hourlyMinute) {
        XmlNode daily = LastChild(element, u"daily", true);
        SetAttributeIfOther(daily, u"enabled", QString::number(now.hourlyEnabled));
        // Compared as a number, so when only the enabled flag changed, the recorder's spelling of
        // the minute stays.
        if (platform::LenientInt32(daily.Text()) != now.hourlyMinute)
            daily.SetText(QString::number(now.hourlyMinute));
    }
    for (int slot = 0; slot < CGeneralSchedule::kSlots; ++slot) {
        const ScheduleSpecificTime& before = was.specificTimes[static_cast<std::size_t>(slot)];
        const ScheduleSpecificTime& after = now.specificTimes[static_cast<std::size_t>(slot)];
        // An unchanged slot is skipped before SlotElement can make it, so the document gains no
        // elements for slots nobody touched.
        if (before == after)
            continue;
        XmlNode time = SlotElement(element, slot, true);
        SetAttributeIfOther(time, u"enabled", QString::number(after.enabled));
        SetTextIfOther(time, QString::number(static_cast<qint64>(after.time)));
    }
}

// Gives the complete new document, or an empty string when the present text has another root or
// the store does not read it with exactly S_OK.
QString SchedulesWrite(const QString& present, const editmerge::Fields& merged, const std::vector<std::int32_t>& order)
{
    const std::optional<XmlDocument> read = DocumentOf(present, u"general_schedule");
    CScheduleStore recorders;
    if (!read || recorders.ReadDocument(present) != S_OK)
        return QString();
    XmlNode root = read->DocumentElement();
    const editmerge::Fields now = ScheduleFields(recorders);
    const CScheduleStore result = SchedulesFromFields(merged, order);
    // Keeps the elements of each id in document order: back() is the last, the one the store reads
    // and so the one to edit, while a deletion takes the whole vector.
    std::map<std::int32_t, std::vector<XmlNode>> elements;
    XmlNode last;
    for (const XmlNode& child : root.ChildNodes()) {
        if (!child.IsElement() || child.Name() != u"schedule")
            continue;
        if (const std::optional<std::int32_t> id = ScheduleId(child)) {
            elements[*id].push_back(child);
            last = child;
        }
    }
    std::vector<XmlNode> gone;
    for (const auto& [id, nodes] : elements) {
        const QString entry = QString::number(id);
        const editmerge::Fields values = editmerge::FieldsOf(merged, entry);
        // No field left in the merge means the schedule was deleted. An earlier element of the
        // same id left in place would bring the schedule back at the next read.
        if (values.empty()) {
            gone.insert(gone.end(), nodes.begin(), nodes.end());
            continue;
        }
        const editmerge::Fields held = editmerge::FieldsOf(now, entry);
        // A schedule whose fields equal the recorder's is not touched at all. Both Find calls are
        // tested because their results are dereferenced in the next line.
        if (values != held && recorders.Find(id) && result.Find(id))
            WriteSchedule(nodes.back(), *recorders.Find(id), *result.Find(id), held, values);
    }
    if (last && std::find(gone.begin(), gone.end(), last) != gone.end()) {
        // The place after the recorder's last schedule that stays.
        last = XmlNode();
        for (const XmlNode& child : root.ChildNodes())
            if (child.IsElement() && child.Name() == u"schedule" && ScheduleId(child) &&
                std::find(gone.begin(), gone.end(), child) == gone.end())
                last = child;
    }
    // The schedules added, in the window's order, after the recorder's.
    for (const std::int32_t id : result.ListedIds()) {
        if (elements.contains(id))
            continue;
        XmlNode element;
        if (FAILED(result.Find(id)->GetXML(&element)))
            continue;
        XmlNode placed = last ? last.InsertElementAfter(u"schedule") : root.AppendElement(u"schedule");
        if (!placed)
            continue;
        placed.SetAttribute(u"id", QString::number(id));
        // Only the children of the rendered element are taken over; the id is set on the new
        // element itself, and other attributes of the rendered one are not carried along.
        for (XmlNode child : element.ChildNodes())
            placed.AppendChild(child);
        last = placed;
    }
    // Removed last, so the nodes held in the map and in the anchor stay attached while they are in
    // use. Schedules appended because no anchor was left stand behind the deleted ones until this
    // call.
    RemoveNodes(gone);
    return root.Xml();
}

}  // namespace

WriteDocument Schedules(std::vector<std::int32_t> order)
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetGeneralSchedule);
    document.fields = [](const QString& text) -> std::optional<editmerge::Fields> {
        CScheduleStore store;
        if (store.ReadDocument(text) != S_OK)
            return std::nullopt;
        return ScheduleFields(store);
    };
    // The lambda owns the order, since the write runs after this function has returned.
    document.write = [order = std::move(order)](const QString& present, const editmerge::Fields& merged) {
        return SchedulesWrite(present, merged, order);
    };
    document.entryName = [](const QString& entry, const editmerge::Fields& named) {
        const auto name = named.find(QStringLiteral("name"));
        return name == named.end() || name->second.isEmpty() ? entry : name->second;
    };
    document.changedText = ChangedText(u"schedules_changed_meanwhile", QStringLiteral("schedules"));
    // The text is captured by value because the local document it comes from is gone when the
    // check runs.
    document.check = [changedText = document.changedText](const editmerge::Fields& merged,
                                                          const std::set<QString>& edited,
                                                          IRecorderReads&) -> std::optional<QString> {
        // A name the operator gave (a schedule he added or renamed) may not
        // be another's (one added on the recorder meanwhile, say). Names the
        // recorder holds twice already are its own: the days or times of such
        // a schedule are edited as any other's.
        const CScheduleStore result = SchedulesFromFields(merged, {});
        QStringList clashes;
        std::set<std::int32_t> seen;
        for (const QString& key : edited) {
            const QString entry = editmerge::EntryOf(key);
            // Only name keys matter. A schedule with edited days alone passes, even when its name
            // is there twice.
            if (key != editmerge::Key(entry, QStringLiteral("name")))
                continue;
            const std::optional<std::int32_t> id = ScheduleOfEntry(entry);
            const CGeneralSchedule* schedule = id ? result.Find(*id) : nullptr;
            // A schedule the operator deleted has an edited name key but is not in the result, so
            // it cannot clash.
            if (!schedule || !seen.insert(*id).second)
                continue;
            // The schedule's own id goes along so that it is not found as its own double. A clash
            // of empty names is listed by id, as there is no name to show.
            if (result.FindName(schedule->name, *id))
                clashes << (schedule->name.isEmpty() ? QString::number(*id) : schedule->name);
        }
        if (clashes.isEmpty())
            return std::nullopt;
        return platform::FormatText(changedText, {clashes.join(QChar('\n'))});
    };
    return document;
}

}  // namespace writedocs
