/*
 * Supplies the grid's choice lists and turns a row's cell texts into fields of a screen-mode
 * record. Numeric cells pass through InRange, which gives nothing for unreadable and out-of-range
 * text alike. RowInputError only reports a column, while StoreRow passes over values it cannot
 * keep without a word, so a caller that wants to tell the user has to ask RowInputError before
 * storing.
 */
#include "setup/AutomaticControlRows.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "common/OptionTables.h"
#include "common/VideoCodes.h"
#include "setup/EncodingRules.h"

namespace automode {

namespace {

constexpr std::array<double, 4> kRestrictedRateValues{30, 15, 10, 5};

// Both bounds are inclusive, so 0 and 255 pass a 0..255 check and 256 does not.
std::optional<int> InRange(const QString& text, int low, int high)
{
    const std::optional<int> v = ReadTypedInteger(text);
    if (!v || *v < low || *v > high)
        return std::nullopt;
    return v;
}

}  // namespace

const std::vector<int>& ResolutionOrder()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<int> order = [] {
        std::vector<std::pair<long long, int>> bySize;
        for (int code = 0; code <= kHighestResolutionCode; ++code) {
            int w = 0, h = 0;
            GetResolutionSize(code, &w, &h);
            if (IsNotMaxResolution(code) && w > 0 && h > 0)
                bySize.emplace_back(static_cast<long long>(w) * h, code);
        }
        // Pairs compare by area first and by code second: of 100x50 and 50x100, both 5000 pixels,
        // the lower code comes first.
        std::sort(bySize.begin(), bySize.end());
        std::vector<int> codes;
        for (const auto& entry : bySize)
            codes.push_back(entry.second);
        return codes;
    }();
    return order;
}

QString ResolutionText(int code)
{
    int w = 0, h = 0;
    GetResolutionSize(code, &w, &h);
    return QStringLiteral("%1x%2").arg(w).arg(h);
}

std::vector<RateEntry> FrameRateEntries(int listId)
{
    std::vector<RateEntry> entries;
    // An entry's value here is its position, so 30 has value 0 and 5 has value 3; the full list
    // takes its values from the code table.
    if (listId == kRestrictedRates) {
        for (size_t i = 0; i < kRestrictedRateValues.size(); ++i)
            entries.push_back({static_cast<int>(i), kRestrictedRateValues[i]});
        return entries;
    }
    for (int i = 0; i < kFrameRateCount; ++i)
        entries.push_back({FrameRateCodeTable[static_cast<size_t>(i)], FrameRateValueTable[static_cast<size_t>(i)]});
    return entries;
}

std::optional<int> FrameRateValue(int listId, double rate)
{
    for (const RateEntry& e : FrameRateEntries(listId)) {
        // A rate of 29.995 still finds the entry 30, while 29.97 is 0.03 away and does not.
        if (std::fabs(e.rate - rate) < 0.01)
            return e.value;
    }
    return std::nullopt;
}

int FrameRateListOf(int onOff) { return onOff == kRestricted ? kRestrictedRates : -1; }

std::array<bool, kColumnCount> EditableCells(int onOff)
{
    std::array<bool, kColumnCount> editable{};
    editable[kLayout] = editable[kOnOff] = true;
    for (int c = kStream; c < kColumnCount; ++c)
        editable[static_cast<size_t>(c)] = onOff == 1 || (onOff == kRestricted && c == kFrameRate);
    return editable;
}

std::optional<int> RowInputError(const RowInput& input)
{
    const std::optional<int> p = ReadTypedInteger(input.preference);
    // The bitrate counts only with preference 1; the I-frame value is checked in either case.
    if (p == 1 && !InRange(input.bitrate, 0, 65535))
        return kBitrate;
    if (!InRange(input.iframe, 0, 255))
        return kIFrame;
    return std::nullopt;
}

void StoreRow(CModeInfo& mode, const RowInput& input)
{
    if (const auto v = InRange(input.onOff, 0, 3))
        mode.enabled = *v;
    if (const auto v = InRange(input.stream, 0, 3))
        mode.stream = *v;
    const std::optional<int> p = ReadTypedInteger(input.preference);
    if (p && (*p == 0 || *p == 1))
        mode.preference = *p;
    // The code of the size the cell shows, when it is one of the list's
    // (0..30); a cell that names no size of the list keeps the record's code.
    const QString resolution = input.resolution.trimmed();
    const int code = ResolutionCodeFromText(resolution);
    if (code >= 0 && code <= kHighestResolutionCode && ResolutionText(code) == resolution)
        mode.resolution = code;
    bool ok = false;
    double rate = QLocale::c().toDouble(input.frameRate.trimmed(), &ok);
    // Text that is no number is stored as 0, whereas 61 leaves the record's rate alone.
    if (!ok)
        rate = 0;
    if (rate >= 0 && rate <= 60)
        mode.frameRate = rate;
    // Only the field that the typed preference selects is written; the other keeps its earlier
    // value.
    if (p == 0) {
        if (const auto v = InRange(input.quality, 0, 7))
            mode.quality = *v;
    }
    if (p == 1) {
        if (const auto v = InRange(input.bitrate, 0, 65535))
            mode.bitrate = *v;
    }
    if (const auto v = InRange(input.iframe, 0, 255))
        mode.iframe = *v;
}

}  // namespace automode
