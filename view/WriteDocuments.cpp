#include "view/WriteDocuments.h"

#include <QStringList>
#include <utility>

#include "common/HolidayRows.h"
#include "common/Language.h"
#include "common/ScheduleStore.h"
#include "link/CommandCodes.h"
#include "platform/Format.h"
#include "view/LogEventFilter.h"

namespace writedocs {

namespace {

constexpr int kRefusalTextSize = 1024;

QString ChangedText(const char16_t* key, const QString& what)
{
    return LangText(u"COMMON", key,
                    QStringLiteral("These %1 changed on the NVR while this window was open, so your changes were "
                                   "not applied:\n\n%s\n\nClose this window and open it again to edit them as they "
                                   "are now.")
                        .arg(what),
                    kRefusalTextSize);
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
    document.write = [](const QString&, const editmerge::Fields& merged) {
        XmlNode root;
        if (FAILED(TimeEventsFromFields(merged).GetXmlConfig(&root)) || root.IsNull())
            return QString();
        return root.Xml();
    };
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
        if (!shown)
            return std::nullopt;
        editmerge::Fields set;
        for (const QString& key : edited)
            if (const auto it = merged.find(key); it != merged.end())
                set.insert(*it);
        // Only schedules the window was handed: one made in it meanwhile may
        // still wait in the queue.
        std::set<std::int32_t> named;
        for (const std::int32_t id : SchedulesNamed(set))
            if (shown->Find(id))
                named.insert(id);
        if (named.empty())
            return std::nullopt;
        QString text;
        CScheduleStore schedules;
        if (!reads.Read(static_cast<int>(kelm::kCmdGetGeneralSchedule), &text) ||
            schedules.ReadDocument(text) != S_OK)
            return EditsWrite::ReadFailedText(
                LangText(u"UNSENT_SETTINGS", u"schedules", QStringLiteral("Schedules")));
        QStringList gone;
        for (const std::int32_t id : named)
            if (!schedules.Find(id))
                gone << (shown->Find(id)->name.isEmpty() ? QString::number(id) : shown->Find(id)->name);
        if (gone.isEmpty())
            return std::nullopt;
        return platform::FormatText(
            LangText(u"COMMON", u"time_event_schedules_gone",
                     QStringLiteral("The schedules your time events name were deleted on the NVR while this window "
                                    "was open, so your changes were not applied:\n\n%s\n\nClose this window and "
                                    "open it again to choose among the schedules the NVR holds now."),
                     kRefusalTextSize),
            {gone.join(QChar('\n'))});
    };
    return document;
}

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
    document.write = [order = std::move(order)](const QString& present, const editmerge::Fields& merged) {
        // The recorder's order, then the schedules it does not hold in the window's.
        CScheduleStore recorders;
        recorders.ReadDocument(present);
        std::vector<std::int32_t> listed = recorders.ListedIds();
        listed.insert(listed.end(), order.begin(), order.end());
        QString text;
        if (FAILED(SchedulesFromFields(merged, listed).GetXmlText(&text)))
            return QString();
        return text;
    };
    document.entryName = [](const QString& entry, const editmerge::Fields& named) {
        const auto name = named.find(QStringLiteral("name"));
        return name == named.end() || name->second.isEmpty() ? entry : name->second;
    };
    document.changedText = ChangedText(u"schedules_changed_meanwhile", QStringLiteral("schedules"));
    document.check = [changedText = document.changedText](const editmerge::Fields& merged,
                                                          const std::set<QString>& edited,
                                                          IRecorderReads&) -> std::optional<QString> {
        // A schedule the operator added or changed may not bear the name of
        // another (one added on the recorder meanwhile, say).
        const CScheduleStore result = SchedulesFromFields(merged, {});
        QStringList clashes;
        std::set<std::int32_t> seen;
        for (const QString& key : edited) {
            const std::optional<std::int32_t> id = ScheduleOfEntry(editmerge::EntryOf(key));
            const CGeneralSchedule* schedule = id ? result.Find(*id) : nullptr;
            if (!schedule || !seen.insert(*id).second)
                continue;
            if (result.FindName(schedule->name, *id))
                clashes << (schedule->name.isEmpty() ? QString::number(*id) : schedule->name);
        }
        if (clashes.isEmpty())
            return std::nullopt;
        return platform::FormatText(changedText, {clashes.join(QChar('\n'))});
    };
    return document;
}

WriteDocument Holidays()
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetHolidays);
    document.fields = [](const QString& text) -> std::optional<editmerge::Fields> {
        if (!holidays::IsHolidaysDocument(text))
            return std::nullopt;
        return holidays::HolidayFields(holidays::ReadRows(text));
    };
    document.write = [](const QString&, const editmerge::Fields& merged) {
        return holidays::WriteRows(holidays::HolidaysFromFields(merged));
    };
    // A holiday is known by its date.
    document.entryName = [](const QString& entry, const editmerge::Fields&) { return entry; };
    document.changedText = ChangedText(u"holidays_changed_meanwhile", QStringLiteral("holidays"));
    return document;
}

WriteDocument LogFilter(std::vector<EventTypeInfo> cameraRows, QString localEventsName)
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetLogEvents);
    document.fields = [](const QString& text) { return LogEventFilterFields(text); };
    document.write = [](const QString&, const editmerge::Fields& merged) { return LogEventFilterDocument(merged); };
    document.entryName = [rows = std::move(cameraRows), local = std::move(localEventsName)](
                             const QString& entry, const editmerge::Fields&) {
        if (entry == kLocalEventsEntry)
            return local;
        if (const std::optional<int> bit = ServerEventBit(entry))
            for (const EventTypeInfo& row : rows)
                if (row.mask == std::uint64_t{1} << *bit)
                    return row.name;
        return QString();
    };
    document.changedText = ChangedText(u"log_filter_changed_meanwhile", QStringLiteral("event types"));
    return document;
}

}  // namespace writedocs
