/*
 * Holds the rules of the discovery list and of the IP change check, working only on the values
 * passed in. PassesFilter decides whether a record is listed, and RowTexts gives its cells in the
 * column order of ListColumns. ClickColumn updates the sort state, whose direction SortOrder takes
 * to compute a permutation of the rows. CheckIpSettings stands apart from the list.
 */
#include "registration/DiscoveryLogic.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <array>
#include <numeric>

#include "common/Language.h"

namespace discovery {

namespace {

constexpr std::array<ColumnSpec, 5> kRecorderColumns = {{
    {u"txt_ip_address", u"IP address", 130},
    {u"txt_mac_address", u"MAC address", 130},
    {u"txt_base_port", u"Base port", 70},
    {u"txt_ip_mode", u"IP mode", 110},
    {u"txt_version", u"Version", 110},
}};

constexpr std::array<ColumnSpec, 6> kCameraColumns = {{
    {u"txt_ip_address", u"IP address", 110},
    {u"txt_mac_address", u"MAC address", 130},
    {u"txt_base_port", u"Base port", 70},
    {u"txt_http_port", u"HTTP port", 70},
    {u"txt_ip_mode", u"IP mode", 80},
    {u"txt_model", u"Model", 110},
}};

bool IsContiguousMask(std::uint32_t mask)
{
    // Ones from the top, then zeros: the inverted mask plus one is a power of two.
    const std::uint32_t hostBits = ~mask;
    return (hostBits & (hostBits + 1)) == 0;
}

}  // namespace

std::span<const ColumnSpec> ListColumns(bool recorderMode)
{
    if (recorderMode)
        return kRecorderColumns;
    return kCameraColumns;
}

QString IpModeText(std::uint32_t mode)
{
    switch (mode) {
    case kIpModeFixed: return LangText(kIpModeSection, u"fixed", QStringLiteral("Fixed IP"));
    case kIpModeDhcp: return LangText(kIpModeSection, u"dhcp", QStringLiteral("DHCP"));
    case kIpModePppoe: return LangText(kIpModeSection, u"pppoe", QStringLiteral("PPPoE (ADSL)"));
    default: return {};
    }
}

std::vector<QString> RowTexts(const DiscoveryDeviceRecord& r, bool recorderMode)
{
    // These texts must stay in step with kRecorderColumns and kCameraColumns; only the first three
    // positions are common to both modes.
    std::vector<QString> texts{AddressText(r.ipAddress), MacText(r.mac), QString::number(r.basePort)};
    if (recorderMode) {
        texts.push_back(IpModeText(r.ipMode));
        texts.push_back(FieldText(r.version));
    } else {
        texts.push_back(QString::number(r.httpPort));
        texts.push_back(IpModeText(r.ipMode));
        texts.push_back(FieldText(r.model));
    }
    return texts;
}

bool PassesFilter(const DiscoveryDeviceRecord& record, bool recorderFilter)
{
    return IsBrandRecorder(record) == recorderFilter;
}

bool ClickColumn(SortState& state, int column, std::span<const int> sortableColumns)
{
    if (std::find(sortableColumns.begin(), sortableColumns.end(), column) == sortableColumns.end())
        return false;
    if (column == state.column)
        state.direction = state.direction == 1 ? -1 : 1;
    else
        state.column = column;
    return true;
}

QCollator ListCollator()
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    // Digits compare as plain characters, so in ascending order port 1000 comes before port 80.
    collator.setNumericMode(false);
    return collator;
}

std::vector<int> SortOrder(const std::vector<QString>& texts, int direction, int maxChars, const QCollator& collator)
{
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    // An exchange sort that swaps neighbours only when they are out of order is
    // stable: a stable sort with the same comparison gives the same rows.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = collator.compare(QStringView(texts[a]).left(maxChars), QStringView(texts[b]).left(maxChars));
        // Equal texts give false in both directions, as the strict ordering of stable_sort
        // requires, so reversing the direction does not reverse ties.
        return direction == 1 ? c > 0 : c < 0;
    });
    return order;
}

IpChangeCheck CheckIpSettings(int mode, std::uint32_t address, std::uint32_t mask, std::uint32_t gateway)
{
    // PPPoE can be displayed by IpModeText but is refused here.
    if (mode != int(kIpModeFixed) && mode != int(kIpModeDhcp))
        return IpChangeCheck::NoMode;
    if (address == 0 || mask == 0 || !IsContiguousMask(mask))
        return IpChangeCheck::InvalidParameter;
    const std::uint32_t host = address & ~mask;
    if (host == 0 || host == ~mask)
        return IpChangeCheck::SubnetInvalid;
    // Gateway 0 means none is set and is accepted.
    if (gateway != 0 && ((gateway & mask) != (address & mask) || gateway == address))
        return IpChangeCheck::InvalidParameter;
    return IpChangeCheck::Ok;
}

}  // namespace discovery
