// The general schedules' write (2666 onto the read 2667), by the write table:
// a schedule's name, days or times edited alone, a schedule deleted or added
// alone, changes only that schedule's part in the recorder's document, over
// the simulator's replies and their variants (a specific time left out,
// unknown elements, a second schedule of one id, two of one name, the
// schedules reordered).

#include <gtest/gtest.h>

#include "WriteTable.h"
#include "common/ScheduleStore.h"
#include "link/CommandCodes.h"
#include "view/writes/Schedules.h"

namespace {

using editmerge::Fields;
using namespace writetable;

// Describes the schedules to the shared checker: how to alter a value, which elements an edit may
// touch, what may be deleted and what can be added. Keys pair a schedule's id with a field name; a
// key without a field stands for the schedule whole.
Table SchedulesTable()
{
    Table table;
    table.writeCode = static_cast<int>(kelm::kCmdSetGeneralSchedule);
    table.name = QStringLiteral("Schedules");
    table.document = writedocs::Schedules({});
    table.another = [](const QString& key, const QString& value, const Fields&) -> std::optional<QString> {
        const QString field = FieldOf(key);
        if (field == u"name")
            return value + QStringLiteral(" B");
        if (field == u"days")
            return QString::number(value.toUInt() ^ 1U);
        // The times: the hourly minute anew.
        QStringList parts = value.split(QChar(';'));
        QStringList hourly = parts[0].split(QChar(':'));
        // The remainder keeps the minute within 0 to 59 and still changes it: 59 becomes 0.
        hourly[1] = QString::number((hourly[1].toInt() + 1) % 60);
        parts[0] = hourly.join(QChar(':'));
        return parts.join(QChar(';'));
    };
    table.places = [](const QString& key, const Fields&) {
        const QString all = QStringLiteral("/general_schedule/schedule[@id='%1']").arg(editmerge::EntryOf(key));
        // Where two schedules share an id, a field edit belongs to the last one, while the
        // whole-schedule key covers them all. The parentheses make last() count over the full
        // match.
        const QString read = QStringLiteral("(%1)[last()]").arg(all);
        const QString field = FieldOf(key);
        if (field.isEmpty())
            return QStringList{all};
        if (field == u"name")
            return QStringList{read + QStringLiteral("/name[last()]")};
        if (field == u"days")
            return QStringList{read + QStringLiteral("/weekly_mask[last()]")};
        // The times are one field but are spread over two kinds of element, so an edit of them may
        // touch either.
        return QStringList{read + QStringLiteral("/daily"), read + QStringLiteral("/specific_time")};
    };
    table.deletable = [](const QString&) { return true; };
    // Builds the new schedule in a store and lets ScheduleFields turn it into fields, so name,
    // days and times are added together as one edit.
    table.additions = [](const Fields&) {
        CScheduleStore added;
        CGeneralSchedule weekend;
        weekend.name = QStringLiteral("Weekend");
        // 65 is 64 + 1, so bits 0 and 6 are set.
        weekend.weeklyMask = 65;
        weekend.specificTimes[3] = {1, 946774800};
        // The id has to be one the replies do not use, or this would edit a schedule instead of
        // adding one; it also differs from the 1700000077 given to a copy below.
        added.Put(1700000099, weekend);
        return std::vector<Fields>{ScheduleFields(added)};
    };
    return table;
}

TEST(SchedulesWriteTable, EachScheduleFieldEditedDeletedOrAddedAloneChangesOnlyThat)
{
    std::vector<Reply> replies;
    // Both folders hold a reply 2667, and each goes through the same variants. The folder's name
    // in the label tells their failures apart.
    for (const char* folder : {"recorder", "schedules"}) {
        const std::vector<Reply> some = WithVariants(
            {std::string(folder) + " 2667", SimulatorReply(2667, folder)},
            {
                {"a specific time left out", Without("(/general_schedule/schedule)[1]/specific_time[@id='4']")},
                {"an unknown element", WithUnknownElement("/general_schedule")},
                {"an unknown element in a schedule", WithUnknownElement("(/general_schedule/schedule)[2]")},
                {"an unknown attribute on the hourly time",
                 WithUnknownAttribute("(/general_schedule/schedule)[1]/daily")},
                {"a second schedule of one id",
                 WithCopy("(/general_schedule/schedule)[1]",
                          [](pugi::xml_node copy) { copy.child("name").text().set("Office hours (old)"); })},
                {"the schedules reordered", Reordered("/general_schedule/schedule")},
                {"two schedules of one name",
                 WithCopy("(/general_schedule/schedule)[1]",
                          [](pugi::xml_node copy) { copy.attribute("id").set_value("1700000077"); })},
            });
        replies.insert(replies.end(), some.begin(), some.end());
    }
    // A skipped case fails the test and is printed by name, so a variant cannot drop out
    // unnoticed.
    const QStringList skipped = Check(SchedulesTable(), replies);
    EXPECT_TRUE(skipped.isEmpty()) << skipped.join(u", ").toStdString();
}

}  // namespace
