#pragma once
// The rules of the device discovery dialogs without their windows: the
// columns and row texts of each mode, the recorder filter, sorting by a
// clicked column, and the check of new IP settings.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <span>
#include <vector>

#include "registration/DiscoveryProtocol.h"

class QCollator;

namespace discovery {

inline constexpr char16_t kDiscoverySection[] = u"DISCOVERY_DLG";
inline constexpr char16_t kIpChangeSection[] = u"IP_CHANGE_DLG";
inline constexpr char16_t kIpModeSection[] = u"IP_MODE";

struct ColumnSpec {
    const char16_t* key;
    const char16_t* english;
    int width;
};

// The list's columns in recorder mode or camera mode.
std::span<const ColumnSpec> ListColumns(bool recorderMode);

// "Fixed IP", "DHCP", "PPPoE (ADSL)" in the current language; empty for other modes.
QString IpModeText(std::uint32_t mode);

// The texts of one row, one per column of the mode.
std::vector<QString> RowTexts(const DiscoveryDeviceRecord& record, bool recorderMode);

// With the recorder filter only the maker's recorders pass, without it only the other devices.
bool PassesFilter(const DiscoveryDeviceRecord& record, bool recorderFilter);

// Sorting by a clicked column. Direction 1 puts the greatest text first, -1
// the smallest; it starts at 1 on column 0, so that the first click on
// column 0 sorts ascending.
struct SortState {
    int column = 0;
    int direction = 1;
};
// Applies a click on a column: the same column reverses the direction,
// another one becomes the sort column with the direction kept. False (and
// nothing changed) for a column that does not sort.
bool ClickColumn(SortState& state, int column, std::span<const int> sortableColumns);

// The order of rows by their texts of the sort column as an exchange sort
// leaves them: texts compared over at most maxChars characters by the
// collator; equal texts keep their order. Result: old row index per new place.
std::vector<int> SortOrder(const std::vector<QString>& texts, int direction, int maxChars, const QCollator& collator);
// The collator of list sorting: the user's locale, case-sensitive.
QCollator ListCollator();

// The check of new IP settings before they are sent.
enum class IpChangeCheck {
    Ok,
    NoMode,            // neither fixed IP nor DHCP chosen
    InvalidParameter,  // address or mask 0, a mask that is not contiguous, a bad gateway
    SubnetInvalid,     // no host bits, or the subnet's broadcast address
};
IpChangeCheck CheckIpSettings(int mode, std::uint32_t address, std::uint32_t mask, std::uint32_t gateway);

}  // namespace discovery
