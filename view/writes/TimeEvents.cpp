/*
 * Writes time event edits into the recorder's own document and checks that the schedules they name
 * still exist. The store turns a reply into fields, one per camera and time event, whose value is
 * a comma-separated list of port:channel:schedule items. TimeEventsWrite takes the keys where the
 * merge differs from the read and adds or drops entry elements for those alone. TimeEvents
 * supplies these steps as functions of a WriteDocument, together with a check that reads the
 * general schedules when an edit names one the window was handed.
 */
#include "view/writes/TimeEvents.h"

#include <QStringList>
#include <set>
#include <vector>

#include "common/Language.h"
#include "link/CommandCodes.h"
#include "platform/Format.h"
#include "view/writes/DocumentParts.h"

namespace writedocs {

namespace {

constexpr int kTimeEventTextSize = 1024;

// A new entry element of a camera's time event.
void SetTimeEventAttributes(XmlNode element, const VirtualEventEntry& entry)
{
    element.SetAttribute(u"camera_addr", entry.address);
    // The port as the recorder writes it: a signed number.
    element.SetAttribute(u"camera_port", QString::number(static_cast<std::int32_t>(entry.port)));
    element.SetAttribute(u"camera_chnl", QString::number(entry.channel));
    element.SetAttribute(u"schedule", QString::number(entry.schedule));
}

QString TimeEventsWrite(const QString& present, const editmerge::Fields& merged)
{
    const std::optional<XmlDocument> read = DocumentOf(present, u"virtual_events");
    CVirtualEventScheduleStore recorders;
    // Both readings must succeed: the tree is what gets edited, the store is what the fields are
    // taken from.
    if (!read || recorders.ReadDocument(present) != S_OK)
        return QString();
    XmlNode root = read->DocumentElement();
    const editmerge::Fields now = TimeEventFields(recorders);
    // The time events by their place, as the store reads them.
    std::vector<XmlNode> events;
    // Elements beyond kEvents are not collected, so an index in this vector matches the event
    // number in a key.
    for (const XmlNode& child : root.ChildNodes())
        if (child.IsElement() && child.Name() == u"virtual_event" &&
            events.size() < static_cast<std::size_t>(CVirtualEventScheduleStore::kEvents))
            events.push_back(child);
    // Every field where the merge differs from the read, by time event.
    std::set<QString> keys;
    // Two passes are needed: this one finds fields changed or missing in the merge, the next one
    // finds those the read lacks. A field changed on both sides of the comparison turns up twice,
    // and the set keeps it once.
    for (const auto& [key, value] : now)
        if (FieldValue(merged, key) != value)
            keys.insert(key);
    for (const auto& [key, value] : merged)
        if (FieldValue(now, key) != value)
            keys.insert(key);
    // Removal waits until the end, because a dropped element may still be the anchor that new
    // entries are inserted after, and the children are being walked meanwhile.
    std::vector<XmlNode> gone;
    for (const QString& key : keys) {
        const std::optional<TimeEventConflict> at = TimeEventOfEntry(key);
        if (!at)
            continue;
        // Stays empty when the merge lacks the field, and then all the entries read for this
        // camera in this event are dropped.
        QStringList wanted;
        if (const std::optional<QString> value = FieldValue(merged, key))
            wanted = value->split(QChar(','), Qt::SkipEmptyParts);
        // Fills the list up to the event needed. With two events read and event 4 edited, elements
        // with the ids 2, 3 and 4 are added, each id being the size before the push.
        while (events.size() <= static_cast<std::size_t>(at->event)) {
            XmlNode added = events.empty() ? root.AppendElement(u"virtual_event")
                                           : events.back().InsertElementAfter(u"virtual_event");
            if (!added)
                return QString();
            added.SetAttribute(u"id", QString::number(events.size()));
            events.push_back(added);
        }
        XmlNode event = events[static_cast<std::size_t>(at->event)];
        // The camera's entries as read: those the merge keeps stay as they are.
        XmlNode after;
        QStringList kept;
        for (const XmlNode& element : event.ChildNodes()) {
            if (!element.IsElement() || element.Name() != u"entry")
                continue;
            // An element that cannot be read, or that belongs to another camera or event, is
            // passed over and so stays in the document.
            const std::optional<VirtualEventEntry> entry = ReadTimeEventElement(element);
            if (!entry || TimeEventEntry(at->event, *entry) != key)
                continue;
            // Set for dropped elements too, so replacements land where the camera's old entries
            // stood.
            after = element;
            const QString item = TimeEventItem(*entry);
            if (wanted.contains(item))
                kept << item;
            else
                gone.push_back(element);
        }
        // Those it adds, after the camera's last.
        for (const QString& item : wanted) {
            // Holds the items found as well as those just added, so an item listed twice in the
            // merge is not added twice.
            if (kept.contains(item))
                continue;
            // An item "8000:0:3" is port 8000, channel 0 and schedule 3. Anything without exactly
            // three parts is skipped.
            const QStringList numbers = item.split(QChar(':'));
            if (numbers.size() != 3)
                continue;
            XmlNode element = after ? after.InsertElementAfter(u"entry") : event.AppendElement(u"entry");
            if (!element)
                continue;
            SetTimeEventAttributes(element, VirtualEventEntry(at->camera.address, numbers[0].toUInt(),
                                                              numbers[1].toInt(), numbers[2].toInt()));
            // Moving the anchor on keeps several new entries in the order the merge lists them.
            after = element;
            kept << item;
        }
    }
    RemoveNodes(gone);
    return root.Xml();
}

}  // namespace

WriteDocument TimeEvents(std::function<QString(const VirtualEventEntry& camera)> cameraName,
                         std::optional<CScheduleStore> schedules)
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetVirtualEvents);
    document.fields = [](const QString& text) -> std::optional<editmerge::Fields> {
        CVirtualEventScheduleStore store;
        if (store.ReadDocument(text) != S_OK)
            return std::nullopt;
        return TimeEventFields(store);
    };
    document.write = [](const QString& present, const editmerge::Fields& merged) {
        return TimeEventsWrite(present, merged);
    };
    // The naming function may be unset, so it is tested before the call, and an empty answer falls
    // back to the address. Events count from zero in a key and from one for the operator: event 0
    // reads "Time event 1".
    document.entryName = [cameraName = std::move(cameraName)](const QString& entry, const editmerge::Fields&) {
        const std::optional<TimeEventConflict> at = TimeEventOfEntry(entry);
        if (!at)
            return QString();
        QString name = cameraName ? cameraName(at->camera) : QString();
        if (name.isEmpty())
            name = at->camera.address;
        return QStringLiteral("%1: %2 %3")
            .arg(name, LangText(u"VIRTUAL_EVENT_SCHEDULE", u"virtual_event", QStringLiteral("Time event")))
            .arg(at->event + 1);
    };
    document.changedText = ChangedText(u"time_events_changed_meanwhile", QStringLiteral("time events"));
    document.check = [shown = std::move(schedules)](const editmerge::Fields& merged,
                                                    const std::set<QString>& edited,
                                                    IRecorderReads& reads) -> std::optional<QString> {
        // Without the window's schedules there is nothing to compare with, and no objection is
        // raised.
        if (!shown)
            return std::nullopt;
        editmerge::Fields set;
        // Limited to the fields this window edited, so a missing schedule named only by someone
        // else's entry does not refuse the write. An edited field absent from the merge names no
        // schedule.
        for (const QString& key : edited)
            if (const auto it = merged.find(key); it != merged.end())
                set.insert(*it);
        // Only schedules the window was handed: one made in it meanwhile may
        // still wait in the queue.
        std::set<std::int32_t> named;
        for (const std::int32_t id : SchedulesNamed(set))
            if (shown->Find(id))
                named.insert(id);
        // Spares the extra read when no edit names a known schedule.
        if (named.empty())
            return std::nullopt;
        QString text;
        CScheduleStore schedules;
        // A failed or unreadable reply gives a refusal text of its own, since the edit cannot be
        // checked without the current schedules.
        if (!reads.Read(static_cast<int>(kelm::kCmdGetGeneralSchedule), &text) ||
            schedules.ReadDocument(text) != S_OK)
            return EditsWrite::ReadFailedText(
                LangText(u"UNSENT_SETTINGS", u"schedules", QStringLiteral("Schedules")));
        QStringList gone;
        // The lookup in `shown` cannot come back empty here, because `named` took only ids it
        // finds. A schedule without a name is listed by its number.
        for (const std::int32_t id : named)
            if (!schedules.Find(id))
                gone << (shown->Find(id)->name.isEmpty() ? QString::number(id) : shown->Find(id)->name);
        if (gone.isEmpty())
            return std::nullopt;
        return platform::FormatText(
            LangText(u"COMMON", u"time_event_schedules_gone",
                     QStringLiteral("The schedules your time events name were deleted on the NVR while this window "
                                    "was open, so your changes were not applied:\n\n%s"),
                     kTimeEventTextSize) +
                QStringLiteral("\n\n") + ReopenAdvice(),
            {gone.join(QChar('\n'))});
    };
    return document;
}

}  // namespace writedocs
