// The holidays' write (2646 onto the read 2645), by the write table: a date
// described anew, deleted or added alone changes that date's days alone in
// the recorder's holidays, over the simulator's reply and its variants (a
// day without its description, unknown elements, a date given twice, the
// days reordered).

#include <gtest/gtest.h>

#include "WriteTable.h"
#include "common/HolidayRows.h"
#include "link/CommandCodes.h"
#include "view/writes/Holidays.h"

namespace {

using editmerge::Fields;
using namespace writetable;

Table HolidaysTable()
{
    Table table;
    table.writeCode = static_cast<int>(kelm::kCmdSetHolidays);
    table.name = QStringLiteral("Holidays");
    table.document = writedocs::Holidays();
    table.another = [](const QString&, const QString& value, const Fields&) -> std::optional<QString> {
        // The first description anew; a date given twice keeps both days.
        QStringList descriptions = value.split(QChar(0x1e));
        descriptions[0] = descriptions[0] == u"Closed" ? QStringLiteral("Open") : QStringLiteral("Closed");
        return descriptions.join(QChar(0x1e));
    };
    table.places = [](const QString& key, const Fields&) {
        return QStringList{QStringLiteral("//day[date='%1']").arg(key)};
    };
    table.deletable = [](const QString&) { return true; };
    table.additions = [](const Fields&) {
        return std::vector<Fields>{{{QStringLiteral("2026.05.01"), QStringLiteral("Labour Day")}},
                                   {{QStringLiteral("*.12.26"), QStringLiteral("Boxing Day")}},
                                   {{QStringLiteral("2025.01.02"), QString()}}};
    };
    return table;
}

TEST(HolidaysWriteTable, EachDateDescribedDeletedOrAddedAloneChangesOnlyItsDays)
{
    const std::vector<Reply> replies = WithVariants(
        {"recorder 2645", SimulatorReply(2645)},
        {
            {"a day without its description", Without("(/holidays/day)[2]/description")},
            {"an unknown element", WithUnknownElement("/holidays")},
            {"an unknown element in a day", WithUnknownElement("(/holidays/day)[1]")},
            {"an unknown attribute on a day", WithUnknownAttribute("(/holidays/day)[3]")},
            {"a date given twice", WithCopy("(/holidays/day)[1]",
                                            [](pugi::xml_node copy) {
                                                copy.child("description").text().set("Bank holiday");
                                            })},
            {"the days reordered", Reordered("/holidays/day")},
        });
    const QStringList skipped = Check(HolidaysTable(), replies);
    EXPECT_TRUE(skipped.isEmpty()) << skipped.join(u", ").toStdString();
}

}  // namespace
