// The holidays document as the holiday editors read, order, extend and write it.
#include <gtest/gtest.h>

#include <QDateTime>

#include "common/HolidayRows.h"

using holidays::HolidayRow;

namespace {

// Gives the local midnight of a day as a 32-bit key, because a QDateTime built from a date and a
// time uses the machine's time zone. The expected keys are therefore computed at run time and not
// written as constants. The cast through uint32_t keeps the low 32 bits, so a day after January
// 2038 comes out negative.
std::int32_t Midnight(int y, int m, int d)
{
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(QDateTime(QDate(y, m, d), QTime(0, 0)).toSecsSinceEpoch()));
}

// Reduces the rows to their date texts, so that a failed order check prints the dates without keys
// and descriptions.
std::vector<QString> Dates(const std::vector<HolidayRow>& rows)
{
    std::vector<QString> out;
    for (const HolidayRow& r : rows)
        out.push_back(r.date);
    return out;
}

TEST(HolidayRows, DateKeys)
{
    // The key is the local midnight of the day, or kNoKey when the text names no single usable
    // day. The refused texts break different rules: the day must exist, must not lie before 1970,
    // and needs a four-digit year and dots between the fields.
    const struct {
        const char* date;
        std::int32_t key;
    } cases[] = {
        {"2024.12.25", Midnight(2024, 12, 25)},
        {"2024.1.5", Midnight(2024, 1, 5)},      // short fields read as far as they go
        {"2024.01.05 noon", Midnight(2024, 1, 5)},
        {"*.12.25", holidays::kNoKey},           // every year: no day of its own
        {"2024.02.30", holidays::kNoKey},        // no such day
        {"2024.13.01", holidays::kNoKey},
        {"1969.12.31", holidays::kNoKey},
        {"20245.01.01", holidays::kNoKey},
        {"2024-01-01", holidays::kNoKey},
        {"", holidays::kNoKey},
    };
    for (const auto& c : cases)
        EXPECT_EQ(holidays::DateKey(QStringView(QString::fromUtf8(c.date))), c.key) << c.date;
}

TEST(HolidayRows, ReadingTheDocument)
{
    // Rows come back in document order, unsorted: in the second case the annual row stays behind
    // the 2025 one. A day is dropped both when its date is empty and when it is absent, while a
    // missing description becomes an empty one. Text that is not well-formed gives no rows, just
    // as empty text does.
    const struct {
        const char* name;
        const char* xml;
        std::vector<HolidayRow> rows;
    } cases[] = {
        {"one day", "<holidays><day><date>2024.12.25</date><description>Christmas</description></day></holidays>",
         {{"2024.12.25", "Christmas", Midnight(2024, 12, 25)}}},
        {"days anywhere, in document order, other children ignored",
         "<x><day><date>2025.01.01</date><note>n</note></day><y><day><description>d</description>"
         "<date>*.05.01</date></day></y></x>",
         {{"2025.01.01", "", Midnight(2025, 1, 1)}, {"*.05.01", "d", holidays::kNoKey}}},
        {"a day without a date is left out",
         "<holidays><day><date></date><description>x</description></day><day><description>y</description></day>"
         "<day><date>2024.07.04</date></day></holidays>",
         {{"2024.07.04", "", Midnight(2024, 7, 4)}}},
        {"names are matched exactly", "<holidays><day><Date>2024.01.01</Date></day></holidays>", {}},
        {"escaped texts", "<holidays><day><date>2024.03.01</date><description>A &amp; B &lt;C&gt;</description></day>"
                          "</holidays>",
         {{"2024.03.01", "A & B <C>", Midnight(2024, 3, 1)}}},
        {"not XML", "<holidays><day>", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(holidays::ReadRows(QString::fromUtf8(c.xml)), c.rows) << c.name;
}

TEST(HolidayRows, SortingKeepsAnnualRowsFirstAndEqualKeysInOrder)
{
    // Rows with kNoKey go to the front in the order they had, so *.12.25 stays before *.01.01
    // although January comes first. The dated rows follow by ascending key.
    std::vector<HolidayRow> rows{{"2025.01.01", "", Midnight(2025, 1, 1)},
                                 {"*.12.25", "a", holidays::kNoKey},
                                 {"2024.12.25", "", Midnight(2024, 12, 25)},
                                 {"*.01.01", "b", holidays::kNoKey}};
    holidays::SortRows(rows);
    EXPECT_EQ(Dates(rows), (std::vector<QString>{"*.12.25", "*.01.01", "2024.12.25", "2025.01.01"}));

    // A row keyed 0 counts as equal to every other: it and its neighbours stay.
    std::vector<HolidayRow> zero{{"c", "", 30}, {"z", "", 0}, {"a", "", 10}};
    // Neither 30 against 0 nor 0 against 10 counts as out of order, so 30 stays ahead of 10. Such
    // an equality is not transitive, which std::sort does not allow in a comparison, so the result
    // rests on comparing neighbours.
    holidays::SortRows(zero);
    EXPECT_EQ(Dates(zero), (std::vector<QString>{"c", "z", "a"}));
}

TEST(HolidayRows, AddingDates)
{
    std::vector<HolidayRow> rows;
    // The flag makes the row a yearly one, and the result tells whether a row was added.
    // Duplicates are found by date text, so 2023 and 2026 collide once both have become *.03.12. A
    // null date is refused too.
    EXPECT_TRUE(holidays::AddHoliday(rows, QDate(2024, 1, 1), false));
    EXPECT_FALSE(holidays::AddHoliday(rows, QDate(2024, 1, 1), false));  // listed once
    EXPECT_TRUE(holidays::AddHoliday(rows, QDate(2023, 3, 12), true));
    EXPECT_FALSE(holidays::AddHoliday(rows, QDate(2026, 3, 12), true));  // the same yearly text
    EXPECT_TRUE(holidays::AddHoliday(rows, QDate(2023, 6, 1), false));
    EXPECT_FALSE(holidays::AddHoliday(rows, QDate(), false));
    ASSERT_EQ(rows.size(), 3u);
    // The yearly row is keyed by the chosen date.
    EXPECT_EQ(Dates(rows), (std::vector<QString>{"*.03.12", "2023.06.01", "2024.01.01"}));
    // Read from a document, *.03.12 would be keyed kNoKey instead. The chosen date survives as a
    // key only while the rows stay in memory.
    EXPECT_EQ(rows[0].key, Midnight(2023, 3, 12));
    EXPECT_EQ(holidays::DateText(QDate(987, 2, 3), false), QStringLiteral("0987.02.03"));
}

TEST(HolidayRows, WrittenDocumentReadsBackToTheSameRows)
{
    // Longer than the 255 characters of a description that survive writing and reading, so the
    // third row must come back shortened.
    const QString longText(300, u'x');
    const std::vector<HolidayRow> rows{{"*.01.01", "New year", holidays::kNoKey},
                                       {"2024.12.25", "A & B <C> \"q\"", Midnight(2024, 12, 25)},
                                       {"2025.05.01", longText, Midnight(2025, 5, 1)},
                                       {"2025.06.01", "", Midnight(2025, 6, 1)}};
    const QString xml = holidays::WriteRows(rows);
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<holidays>"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral(">\n<day>"))) << xml.toStdString();
    std::vector<HolidayRow> expected = rows;
    expected[2].description = longText.left(255);
    EXPECT_EQ(holidays::ReadRows(xml), expected);
    EXPECT_EQ(holidays::ReadRows(holidays::WriteRows({})), std::vector<HolidayRow>{});
    // The prefix leaves out the closing bracket, so an empty root may be written as one
    // self-closing tag or as a pair.
    EXPECT_TRUE(holidays::WriteRows({}).startsWith(QStringLiteral("<holidays")));
}

// The holidays as keyed fields, as the writes merge them: a date is its
// date text, its value the description; a date named twice keeps both rows.
TEST(HolidayRows, FieldsGiveTheRowsBackInKeyOrder)
{
    const std::vector<HolidayRow> rows = holidays::ReadRows(QStringLiteral(
        "<holidays><day><date>2026.04.06</date><description>Easter Monday</description></day>"
        "<day><date>*.01.01</date><description>New Year</description></day>"
        "<day><date>2026.04.06</date><description>second</description></day>"
        "<day><date>2025.12.26</date><description></description></day></holidays>"));
    // Both descriptions of 2026.04.06 are joined in document order with the character 0x1E between
    // them. In the expected literal the hex escape ends before "second", because s is not a hex
    // digit.
    const editmerge::Fields fields = holidays::HolidayFields(rows);
    EXPECT_EQ(fields, (editmerge::Fields{{QStringLiteral("*.01.01"), QStringLiteral("New Year")},
                                         {QStringLiteral("2025.12.26"), QString()},
                                         {QStringLiteral("2026.04.06"), QStringLiteral("Easter Monday\x1esecond")}}));
    // The joined value splits into two rows again. The star sorts before the digits, which puts
    // the annual row first.
    const std::vector<HolidayRow> back = holidays::HolidaysFromFields(fields);
    EXPECT_EQ(Dates(back), (std::vector<QString>{"*.01.01", "2025.12.26", "2026.04.06", "2026.04.06"}));
    EXPECT_EQ(back[2].description, QStringLiteral("Easter Monday"));
    EXPECT_EQ(back[3].description, QStringLiteral("second"));
    // Fields hold texts alone, so the key has to be computed anew from the date.
    EXPECT_EQ(back[1].key, Midnight(2025, 12, 26));
    EXPECT_EQ(holidays::HolidayFields(back), fields);
    EXPECT_TRUE(holidays::HolidayFields({}).empty());
}

}  // namespace
