#include "view/writes/Holidays.h"

#include "common/HolidayRows.h"
#include "link/CommandCodes.h"
#include "view/writes/DocumentParts.h"

namespace writedocs {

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

}  // namespace writedocs
