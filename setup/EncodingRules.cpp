/*
 * Converts between frame rates, their table codes and the values of a rate list, and brings typed
 * numbers within given limits. The functions keep no state. For a range stream the list value is
 * the offset from the lowest rate, which FrameRateCellValue makes and RangeFrameRateOfValue turns
 * back.
 */
#include "setup/EncodingRules.h"

#include <cmath>
#include <limits>

#include "common/OptionTables.h"

namespace {

constexpr int kHighestRate = 60;

// Must accept the same codes that FrameRateCodeToIndex maps explicitly; a new code needs both
// changed.
bool IsTableCode(int code) { return (code >= 0 && code < kFrameRateCount - 2) || code == 160 || code == 150; }

}  // namespace

int FrameRateToCode(double rate)
{
    for (int i = 0; i < kFrameRateCount; ++i) {
        if (std::fabs(FrameRateValueTable[static_cast<size_t>(i)] - rate) < 0.01)
            return FrameRateCodeTable[static_cast<size_t>(i)];
    }
    // An unmatched rate gives 0, which is a valid table code too.
    return 0;
}

// Codes 160 and 150 occupy the first two table places, so the rest are shifted by two: code 3 is
// at index 5. An unknown code gets index 2, the same as code 0.
int FrameRateCodeToIndex(int code)
{
    if (code >= 0 && code < kFrameRateCount - 2)
        return code + 2;
    if (code == 160)
        return 0;
    if (code == 150)
        return 1;
    return 2;
}

int NormalizeFrameRateCode(int code) { return IsTableCode(code) ? code : 0; }

double FrameRateOfCode(int code)
{
    // Passing through float costs digits: 29.97 would come back as about 29.969999, so compare
    // with a tolerance.
    const float rate = static_cast<float>(FrameRateValueTable[static_cast<size_t>(FrameRateCodeToIndex(code))]);
    return static_cast<double>(rate);
}

int FrameRateCellValue(double rate, bool rangeStream, DWORD capFrameRateMin)
{
    if (!rangeStream)
        return FrameRateToCode(rate);
    const double offset = std::trunc(rate) - static_cast<double>(capFrameRateMin);
    // Written as a negated test so that NaN is caught too, giving the lowest int; casting it would
    // be undefined.
    if (!(offset > std::numeric_limits<int>::min() && offset < std::numeric_limits<int>::max()))
        return offset > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    return static_cast<int>(offset);
}

std::vector<int> RangeFrameRates(DWORD capFrameRateMin, DWORD capFrameRateMax)
{
    std::vector<int> rates;
    // Leaving here also keeps the later cast of the minimum to int within range.
    if (capFrameRateMin > static_cast<DWORD>(kHighestRate))
        return rates;
    const int highest = capFrameRateMax > static_cast<DWORD>(kHighestRate) ? kHighestRate
                                                                            : static_cast<int>(capFrameRateMax);
    for (int f = static_cast<int>(capFrameRateMin); f <= highest; ++f)
        rates.push_back(f);
    return rates;
}

std::optional<double> RangeFrameRateOfValue(DWORD capFrameRateMin, DWORD capFrameRateMax, int value)
{
    const long long rate = static_cast<long long>(capFrameRateMin) + value;
    if (rate < 0 || rate > kHighestRate || rate > static_cast<long long>(capFrameRateMax))
        return std::nullopt;
    return static_cast<double>(rate);
}

std::optional<int> ReadTypedInteger(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    qsizetype pos = 0;
    bool negative = false;
    if (trimmed[0] == u'+' || trimmed[0] == u'-') {
        negative = trimmed[0] == u'-';
        pos = 1;
    }
    if (pos == trimmed.size())
        return std::nullopt;
    long long value = 0;
    constexpr long long kCap = 1LL << 33;
    for (; pos < trimmed.size(); ++pos) {
        const QChar c = trimmed[pos];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Digits stop counting once past the int range, so long input cannot overflow, yet the
        // remaining characters are still checked.
        if (value < kCap)
            value = value * 10 + (c.unicode() - u'0');
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

std::optional<DWORD> ClampTypedToLimits(QStringView typed, DWORD capMin, DWORD capMax)
{
    if (capMax == 0)
        return std::nullopt;
    const std::optional<int> value = ReadTypedInteger(typed);
    if (!value)
        return capMin;
    // A negative number wraps to a large DWORD: -1 becomes 4294967295 and normally ends at capMax.
    const auto v = static_cast<DWORD>(*value);
    if (v > capMax)
        return capMax;
    if (v < capMin)
        return capMin;
    return v;
}

DWORD ClampToKnownLimits(DWORD value, DWORD capMin, DWORD capMax)
{
    // A maximum of 0 means the limits are not known, so the value passes unchanged.
    if (capMax == 0)
        return value;
    if (value > capMax)
        return capMax;
    if (value < capMin)
        return capMin;
    return value;
}
