#include "view/writes/Holidays.h"

#include <QStringList>
#include <algorithm>
#include <map>
#include <vector>

#include "common/HolidayRows.h"
#include "link/CommandCodes.h"
#include "view/writes/DocumentParts.h"

namespace writedocs {

namespace {

constexpr QChar kNextDescription(0x1e);

// Sets a day's child of that name to the text, made when the day has none.
void SetDayChild(XmlNode day, QStringView name, const QString& text)
{
    XmlNode child = ChildElement(day, name, true);
    if (child && child.Text() != text)
        child.SetText(text);
}

XmlNode NewDay(XmlNode after, XmlNode parent, const QString& date, const QString& description)
{
    XmlNode day = after ? after.InsertElementAfter(u"day") : parent.AppendElement(u"day");
    if (!day)
        return day;
    day.AppendElement(u"date").SetText(date.left(holidays::kMaxTextLength));
    day.AppendElement(u"description").SetText(description.left(holidays::kMaxTextLength));
    return day;
}

QString HolidaysWrite(const QString& present, const editmerge::Fields& merged)
{
    XmlDocument read;
    if (LoadXmlString(present, &read) != S_OK || read.DocumentElement().IsNull())
        return QString();
    XmlNode root = read.DocumentElement();
    // The recorder's days by date, in document order (as the rows read them).
    std::vector<XmlNode> all;
    SelectNodesToVector(read.AsNode(), u"//day", &all);
    std::map<QString, std::vector<XmlNode>> days;
    XmlNode last;
    for (const XmlNode& day : all) {
        const XmlNode date = ChildElement(day, u"date", false);
        if (!date || date.Text().isEmpty())
            continue;
        days[date.Text()].push_back(day);
        last = day;
    }
    const editmerge::Fields now = holidays::HolidayFields(holidays::ReadRows(present));
    std::vector<XmlNode> gone;
    for (auto& [date, nodes] : days) {
        const std::optional<QString> value = FieldValue(merged, date);
        if (!value) {
            gone.insert(gone.end(), nodes.begin(), nodes.end());
            continue;
        }
        if (FieldValue(now, date) == value)
            continue;
        const QStringList descriptions = value->split(kNextDescription);
        XmlNode after = nodes.back();
        for (qsizetype i = 0; i < descriptions.size(); ++i) {
            if (static_cast<std::size_t>(i) < nodes.size())
                SetDayChild(nodes[static_cast<std::size_t>(i)], u"description",
                            descriptions[i].left(holidays::kMaxTextLength));
            else
                after = NewDay(after, root, date, descriptions[i]);
        }
        for (std::size_t i = static_cast<std::size_t>(descriptions.size()); i < nodes.size(); ++i)
            gone.push_back(nodes[i]);
    }
    if (last && std::find(gone.begin(), gone.end(), last) != gone.end()) {
        // The place after the recorder's last day that stays.
        XmlNode kept;
        for (const XmlNode& day : all) {
            const XmlNode date = ChildElement(day, u"date", false);
            if (date && !date.Text().isEmpty() && std::find(gone.begin(), gone.end(), day) == gone.end())
                kept = day;
        }
        last = kept;
    }
    // The dates added, in date order, after the recorder's days.
    const editmerge::Fields added = [&] {
        editmerge::Fields out;
        for (const auto& [date, value] : merged)
            if (!days.contains(date))
                out.emplace(date, value);
        return out;
    }();
    for (const holidays::HolidayRow& row : holidays::HolidaysFromFields(added)) {
        const XmlNode day = NewDay(last, root, row.date, row.description);
        if (day)
            last = day;
    }
    RemoveNodes(gone);
    return root.Xml();
}

}  // namespace

WriteDocument Holidays()
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetHolidays);
    document.fields = [](const QString& text) -> std::optional<editmerge::Fields> {
        if (!holidays::IsHolidaysDocument(text))
            return std::nullopt;
        return holidays::HolidayFields(holidays::ReadRows(text));
    };
    document.write = [](const QString& present, const editmerge::Fields& merged) {
        return HolidaysWrite(present, merged);
    };
    // A holiday is known by its date.
    document.entryName = [](const QString& entry, const editmerge::Fields&) { return entry; };
    document.changedText = ChangedText(u"holidays_changed_meanwhile", QStringLiteral("holidays"));
    return document;
}

}  // namespace writedocs
