#include "view/writes/Schedules.h"

#include <QStringList>
#include <set>

#include "common/ScheduleStore.h"
#include "link/CommandCodes.h"
#include "platform/Format.h"
#include "view/writes/DocumentParts.h"

namespace writedocs {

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

}  // namespace writedocs
