/*
 * Holds four ordered sets of camera and schedule pairs and carries them between the recorder's XML
 * and keyed text fields used for merging edits. SetXML and ReadDocument fill the sets from XML,
 * and GetXmlConfig writes them back; TimeEventFields and TimeEventsFromFields do the same with
 * fields. Both readers add through Insert, which drops a repeated camera and schedule. In XML a
 * time event is known by its position, in a field by the number that starts its entry text.
 */
#include "common/VirtualEventScheduleStore.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <limits>

Q_LOGGING_CATEGORY(lcVirtualEvents, "wardwell.virtualevents")

namespace {

// A decimal number as the recorder writes it: optional leading blanks and a
// sign, then digits up to the first other character; no digits gives 0. A
// value past the 32-bit range stops at its end.
std::int32_t ReadDecimal(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r' ||
                               text[i] == u'\v' || text[i] == u'\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::int64_t value = 0;
    // One more than the largest positive value, so that -2147483648 can still be read. Clamping
    // after each digit keeps a long run of digits from overflowing the 64-bit value; 3000000000
    // ends as 2147483647.
    constexpr std::int64_t kLimit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > kLimit)
            value = kLimit;
    }
    if (negative)
        return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}


}  // namespace

// native is worked out from the member address, which is declared before it and so already set;
// the parameter has been moved from by then.
VirtualEventEntry::VirtualEventEntry(QString address_, std::uint32_t port_, std::int32_t channel_,
                                     std::int32_t schedule_)
    : address(std::move(address_)), port(port_), channel(channel_), native(IsNativeAddress(address)),
      schedule(schedule_)
{
}

bool VirtualEventEntry::IsNativeAddress(QStringView address)
{
    return !address.startsWith(u"rtsp") && !address.startsWith(u"onvif") && !address.startsWith(u"mpegts");
}

bool VirtualEventEntry::operator<(const VirtualEventEntry& other) const
{
    // QString's compare orders by UTF-16 code units.
    const int byAddress = QStringView(address).compare(other.address, Qt::CaseSensitive);
    if (byAddress != 0)
        return byAddress < 0;
    // The addresses are equal here. A non-native address is the whole identity, so entries
    // differing only in port or channel count as the same camera, and VirtualEventEntryOrder goes
    // on to the schedule.
    if (!native)
        return false;
    if (port != other.port)
        return port < other.port;
    return channel < other.channel;
}

bool CVirtualEventScheduleStore::Insert(int event, const VirtualEventEntry& entry)
{
    if (event < 0 || event >= kEvents)
        return false;
    // On a duplicate the entry already in the set stays.
    return sets_[static_cast<std::size_t>(event)].insert(entry).second;
}

void CVirtualEventScheduleStore::Clear()
{
    for (auto& set : sets_)
        set.clear();
}

HRESULT CVirtualEventScheduleStore::GetXmlConfig(XmlNode* out) const
{
    if (!out || !out->IsNull())
        return E_POINTER;
    // The tree is built aside and *out assigned after the last entry, so a failure leaves *out
    // null.
    XmlDocument document;
    HRESULT hr = CreateDomDocument(&document);
    if (FAILED(hr))
        return hr;
    XmlNode root = document.AsNode().AppendElement(u"virtual_events");
    if (root.IsNull())
        return E_FAIL;
    // Empty events are written too, because SetXML counts positions: leaving out an empty event 1
    // would make event 2 come back as 1.
    for (int i = 0; i < kEvents; ++i) {
        XmlNode event = root.AppendElement(u"virtual_event");
        if (event.IsNull())
            return E_FAIL;
        event.SetAttribute(u"id", QString::number(i));
        for (const VirtualEventEntry& entry : sets_[static_cast<std::size_t>(i)]) {
            XmlNode element = event.AppendElement(u"entry");
            if (element.IsNull())
                return E_FAIL;
            element.SetAttribute(u"camera_addr", entry.address);
            // The port is written as the recorder writes it: a signed number.
            element.SetAttribute(u"camera_port", QString::number(static_cast<std::int32_t>(entry.port)));
            element.SetAttribute(u"camera_chnl", QString::number(entry.channel));
            element.SetAttribute(u"schedule", QString::number(entry.schedule));
        }
    }
    *out = root;
    return S_OK;
}

HRESULT CVirtualEventScheduleStore::SetXML(const XmlNode& node)
{
    // Cleared before the check, so a refused node also leaves the sets empty.
    Clear();
    if (node.IsNull() || (node.Type() != XmlNodeType::Element && node.Type() != XmlNodeType::Document))
        return E_INVALIDARG;
    int index = 0;
    for (XmlNode event = node.FirstChild(); event && index < kEvents; event = event.NextSibling()) {
        // Skipped nodes do not advance index, so a comment or another element between two events
        // does not shift the numbering.
        if (!event.IsElement() || event.Name() != u"virtual_event")
            continue;
        for (XmlNode entry = event.FirstChild(); entry; entry = entry.NextSibling()) {
            if (!entry.IsElement() || entry.Name() != u"entry")
                continue;
            const std::optional<VirtualEventEntry> read = ReadTimeEventElement(entry);
            if (!read) {
                qCDebug(lcVirtualEvents) << "Corrupted entry";
                return E_FAIL;
            }
            // The result is not needed: a repeated entry is dropped and reading goes on.
            Insert(index, *read);
        }
        ++index;
    }
    return S_OK;
}

HRESULT CVirtualEventScheduleStore::ReadDocument(QStringView text)
{
    XmlNode root;
    if (CreateNodeFromXmlText(text, &root) != S_OK || root.IsNull() || root.Name() != QLatin1String("virtual_events")) {
        // SetXML, which would empty the sets, is not reached on this path, so the old entries are
        // removed here.
        Clear();
        return E_FAIL;
    }
    const HRESULT hr = SetXML(root);
    return FAILED(hr) ? hr : S_OK;
}


namespace {

// Separates the parts of an entry text. It cannot occur inside one: the other parts are numbers,
// and percent-encoding turns this character in an address into %1E.
constexpr QChar kPart(0x1e);

}  // namespace

std::optional<VirtualEventEntry> ReadTimeEventElement(const XmlNode& element)
{
    // Only a missing attribute refuses the element; a number without digits reads as 0.
    const auto address = element.Attribute(u"camera_addr");
    const auto port = element.Attribute(u"camera_port");
    const auto channel = element.Attribute(u"camera_chnl");
    const auto schedule = element.Attribute(u"schedule");
    if (!address || !port || !channel || !schedule)
        return std::nullopt;
    // The cast undoes the signed form GetXmlConfig writes: port 4294967295 is stored as -1 and
    // returns as 4294967295.
    return VirtualEventEntry(*address, static_cast<std::uint32_t>(ReadDecimal(*port)), ReadDecimal(*channel),
                             ReadDecimal(*schedule));
}

QString TimeEventItem(const VirtualEventEntry& entry)
{
    // The port is unsigned here, unlike in the XML, to match toUInt in TimeEventsFromFields. Port
    // 8000, channel 2, schedule 5 gives 8000:2:5.
    return QStringLiteral("%1:%2:%3").arg(entry.port).arg(entry.channel).arg(entry.schedule);
}

QString TimeEventEntry(int event, const VirtualEventEntry& camera)
{
    // the address percent-encoded, so that no text of it reads as a separator
    QStringList parts{QString::number(event), camera.native ? QStringLiteral("1") : QStringLiteral("0"),
                      QString::fromLatin1(QUrl::toPercentEncoding(camera.address))};
    // A native camera thus has five parts, any other three. Leaving port and channel out matches
    // operator<, which ignores them for non-native addresses.
    if (camera.native)
        parts << QString::number(camera.port) << QString::number(camera.channel);
    return parts.join(kPart);
}

editmerge::Fields TimeEventFields(const CVirtualEventScheduleStore& store)
{
    editmerge::Fields fields;
    for (int event = 0; event < CVirtualEventScheduleStore::kEvents; ++event) {
        for (const VirtualEventEntry& entry : store.Entries(event)) {
            // Entries of one camera share a key and gather in one value. The set order makes equal
            // stores give equal text: schedules 3 and 7 give 8000:2:3,8000:2:7.
            QString& value = fields[TimeEventEntry(event, entry)];
            if (!value.isEmpty())
                value += QChar(',');
            value += TimeEventItem(entry);
        }
    }
    return fields;
}

std::optional<TimeEventConflict> TimeEventOfEntry(const QString& entry)
{
    const QStringList parts = entry.split(kPart);
    if (parts.size() < 3)
        return std::nullopt;
    bool ok = false;
    const int event = parts[0].toInt(&ok);
    if (!ok || event < 0 || event >= CVirtualEventScheduleStore::kEvents)
        return std::nullopt;
    TimeEventConflict out;
    out.event = event;
    // The constructor derives native from the address again; the flag in parts[1] only decides
    // whether port and channel are read.
    out.camera = VirtualEventEntry(QUrl::fromPercentEncoding(parts[2].toLatin1()), 0, 0, 0);
    if (parts[1] == u"1" && parts.size() == 5) {
        out.camera.port = parts[3].toUInt();
        out.camera.channel = parts[4].toInt();
    }
    return out;
}

CVirtualEventScheduleStore TimeEventsFromFields(const editmerge::Fields& fields)
{
    CVirtualEventScheduleStore store;
    for (const auto& [key, value] : fields) {
        const std::optional<TimeEventConflict> at = TimeEventOfEntry(editmerge::EntryOf(key));
        if (!at)
            continue;
        for (const QString& item : value.split(QChar(','), Qt::SkipEmptyParts)) {
            const QStringList numbers = item.split(QChar(':'));
            if (numbers.size() != 3)
                continue;
            // Port and channel come from the item, not from the key, since the key of a non-native
            // camera does not hold them.
            store.Insert(at->event, VirtualEventEntry(at->camera.address, numbers[0].toUInt(), numbers[1].toInt(),
                                                      numbers[2].toInt()));
        }
    }
    return store;
}

std::set<std::int32_t> SchedulesNamed(const editmerge::Fields& fields)
{
    // The keys are not looked at, so a field whose key does not read as a time event still
    // contributes its schedule ids.
    std::set<std::int32_t> ids;
    for (const auto& [key, value] : fields)
        for (const QString& item : value.split(QChar(','), Qt::SkipEmptyParts))
            if (const QStringList numbers = item.split(QChar(':')); numbers.size() == 3)
                ids.insert(numbers[2].toInt());
    return ids;
}
