/*
 * Converts holidays between the XML document, a list of rows and keyed fields for merging. Reading
 * gives each row a numeric key from its date text, and SortRows orders by that key; adding a date
 * and rebuilding from fields both end with that sort. Writing uses only the texts, so keys are
 * worked out again on the next read.
 */
#include "common/HolidayRows.h"

#include <QDateTime>
#include <QStringList>
#include <QTime>
#include <algorithm>
#include <optional>

#include "common/XmlHelpers.h"

namespace holidays {
namespace {

// Reads at most `width` decimal digits at `pos`; nothing when there is none.
std::optional<int> ReadField(QStringView text, qsizetype& pos, int width)
{
    int value = 0;
    int digits = 0;
    // isDigit also accepts digits of other scripts, for which subtracting '0' would give a wrong
    // value; the limit 0x80 leaves only 0 to 9.
    while (pos < text.size() && digits < width && text[pos].isDigit() && text[pos].unicode() < 0x80) {
        value = value * 10 + (text[pos].unicode() - u'0');
        ++pos;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

bool Skip(QStringView text, qsizetype& pos, QChar c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

QString DayChildText(const XmlNode& day, QStringView name)
{
    for (const XmlNode& child : day.ChildNodes())
        if (child.IsElement() && child.Name() == name)
            return child.Text();
    return {};
}

QString CutHolidayText(const QString& text)
{
    return text.left(kMaxTextLength);
}

}  // namespace

std::int32_t DateKey(const QDate& date)
{
    if (!date.isValid() || date.year() < 1970)
        return kNoKey;
    // With the local zone at UTC, 1 January 1970 gives 0, the key that SortRows treats as equal to
    // every other.
    const qint64 seconds = QDateTime(date, QTime(0, 0)).toSecsSinceEpoch();
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds));
}

// "2024.5.1" reads as 2024, 5, 1, and anything after the day is ignored. "*.05.01" fails at the
// year, and "2024.02.30" passes the reading but is no valid date, so both give kNoKey.
std::int32_t DateKey(QStringView date)
{
    qsizetype pos = 0;
    const std::optional<int> year = ReadField(date, pos, 4);
    if (!year || !Skip(date, pos, u'.'))
        return kNoKey;
    const std::optional<int> month = ReadField(date, pos, 2);
    if (!month || !Skip(date, pos, u'.'))
        return kNoKey;
    const std::optional<int> day = ReadField(date, pos, 2);
    if (!day)
        return kNoKey;
    return DateKey(QDate(*year, *month, *day));
}

bool IsHolidaysDocument(const QString& xml)
{
    XmlDocument doc;
    return LoadXmlString(xml, &doc) == S_OK && !doc.DocumentElement().IsNull();
}

// An unreadable text and a document without holidays both give an empty list; IsHolidaysDocument
// tells them apart.
std::vector<HolidayRow> ReadRows(const QString& xml)
{
    std::vector<HolidayRow> rows;
    XmlDocument doc;
    if (LoadXmlString(xml, &doc) != S_OK || doc.DocumentElement().IsNull())
        return rows;
    std::vector<XmlNode> days;
    SelectNodesToVector(doc.AsNode(), u"//day", &days);
    for (const XmlNode& day : days) {
        HolidayRow row;
        row.date = DayChildText(day, u"date");
        if (row.date.isEmpty())
            continue;
        row.description = DayChildText(day, u"description");
        row.key = DateKey(QStringView(row.date));
        rows.push_back(std::move(row));
    }
    return rows;
}

void SortRows(std::vector<HolidayRow>& rows)
{
    // Insertion sort: a stable order that stays well defined with the key 0
    // equal to every other key.
    const auto before = [](const HolidayRow& a, const HolidayRow& b) {
        return a.key != 0 && b.key != 0 && a.key < b.key;
    };
    for (std::size_t i = 1; i < rows.size(); ++i) {
        std::size_t j = i;
        // Keys 30, 10, 20 become 10, 30, 20 and then 10, 20, 30. A 0 stops the walk, so 30, 0, 10
        // stays as it is. Rows with kNoKey (-1) move ahead of positive keys.
        while (j > 0 && before(rows[i], rows[j - 1]))
            --j;
        if (j != i) {
            HolidayRow moved = std::move(rows[i]);
            // j is below i, so erasing row i first does not shift the place where the row goes
            // back in.
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
            rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(j), std::move(moved));
        }
    }
}

QString DateText(const QDate& date, bool annual)
{
    const QString month = QStringLiteral("%1").arg(date.month(), 2, 10, QChar(u'0'));
    const QString day = QStringLiteral("%1").arg(date.day(), 2, 10, QChar(u'0'));
    if (annual)
        return QStringLiteral("*.%1.%2").arg(month, day);
    return QStringLiteral("%1.%2.%3").arg(QStringLiteral("%1").arg(date.year(), 4, 10, QChar(u'0')), month, day);
}

bool AddHoliday(std::vector<HolidayRow>& rows, const QDate& date, bool annual)
{
    if (!date.isValid())
        return false;
    const QString text = DateText(date, annual);
    // Compares texts, not keys, so "*.05.01" and "2024.05.01" can stand side by side although both
    // get the same key here.
    for (const HolidayRow& row : rows)
        if (row.date == text)
            return false;
    rows.push_back({text, QString(), DateKey(date)});
    SortRows(rows);
    return true;
}

QString WriteRows(const std::vector<HolidayRow>& rows)
{
    XmlDocument doc = XmlDocument::Create();
    XmlNode root = doc.AsNode().AppendElement(u"holidays");
    for (const HolidayRow& row : rows) {
        XmlNode day = root.AppendElement(u"day");
        day.AppendElement(u"date").SetText(CutHolidayText(row.date));
        day.AppendElement(u"description").SetText(CutHolidayText(row.description));
    }
    PrettyPrintXml(doc);
    return doc.Xml();
}

namespace {

constexpr QChar kNextDescription(0x1e);

}  // namespace

editmerge::Fields HolidayFields(const std::vector<HolidayRow>& rows)
{
    editmerge::Fields fields;
    for (const HolidayRow& row : rows) {
        // A repeated date extends the existing entry; emplace alone would drop the second
        // description.
        if (const auto it = fields.find(row.date); it != fields.end())
            it->second += kNextDescription + row.description;
        else
            fields.emplace(row.date, row.description);
    }
    return fields;
}

std::vector<HolidayRow> HolidaysFromFields(const editmerge::Fields& fields)
{
    std::vector<HolidayRow> rows;
    // Splitting an empty text gives one empty part, so a holiday without a description still comes
    // back as a row.
    for (const auto& [date, descriptions] : fields)
        for (const QString& description : descriptions.split(kNextDescription))
            rows.push_back({date, description, DateKey(QStringView(date))});
    // Fields are visited in the container's order, so the rows need sorting by key.
    SortRows(rows);
    return rows;
}

}  // namespace holidays
