#include "view/writes/TimeEvents.h"

#include <QStringList>
#include <set>

#include "common/Language.h"
#include "link/CommandCodes.h"
#include "platform/Format.h"
#include "view/writes/DocumentParts.h"

namespace writedocs {

namespace {

constexpr int kTimeEventTextSize = 1024;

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
                                    "was open, so your changes were not applied:\n\n%s"),
                     kTimeEventTextSize) +
                QStringLiteral("\n\n") + ReopenAdvice(),
            {gone.join(QChar('\n'))});
    };
    return document;
}

}  // namespace writedocs
