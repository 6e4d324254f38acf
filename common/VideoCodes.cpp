/*
 * Translates between the recorder's integer codes and pixel sizes or frame rates. Sizes come from
 * one constant table whose index is the code, so finding a size is a direct lookup and finding a
 * code is a scan in code order. A camera's capability masks become a sorted resolution list
 * through the same table. A rate is bucketed to a code, and a code gives an interval in
 * microseconds from which a rate is derived again. Nothing here keeps state between calls.
 */
#include "common/VideoCodes.h"

#include <QString>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "common/CameraInfo.h"
#include "platform/Format.h"

namespace {

struct Size {
    int width;
    int height;
};

// The position is the code, so entries must not be moved. Order also settles ties: 2592x1936 fits
// both code 25 and code 58 (2592x1944), and the scan returns 25.
constexpr std::array<Size, kDefinedResolutionCodes> kResolutions{{
    {720, 480},   {720, 240},   {352, 480},   {352, 240},   {720, 576},   {720, 288},   {352, 576},
    {352, 288},   {640, 480},   {800, 600},   {1024, 768},  {1280, 960},  {1280, 1024}, {1440, 900},
    {1600, 900},  {1680, 1050}, {1280, 720},  {1920, 1080}, {176, 128},   {176, 144},   {320, 288},
    {360, 288},   {320, 240},   {2048, 1536}, {2560, 1600}, {2592, 1936}, {1920, 1056}, {640, 360},
    {1440, 540},  {1792, 1344}, {1440, 1080}, {160, 90},    {160, 100},   {160, 120},   {180, 120},
    {240, 180},   {320, 180},   {320, 200},   {360, 244},   {480, 270},   {480, 300},   {480, 360},
    {640, 400},   {800, 450},   {800, 500},   {1024, 640},  {1280, 800},  {1600, 1200}, {1920, 1200},
    {704, 480},   {3840, 2160}, {4096, 2160}, {4000, 3000}, {1280, 768},  {1152, 864},  {1360, 768},
    {1408, 1050}, {2048, 2048}, {2592, 1944}, {960, 540},   {768, 432},
}};

// The size of code 0..127: undefined codes are -1 x -1.
Size TableSize(int code)
{
    if (code >= 0 && code < kDefinedResolutionCodes)
        return kResolutions[static_cast<size_t>(code)];
    return {-1, -1};
}

// Accepts values from the table value rounded down to a multiple of 16 up to the same value
// rounded up. For 1080 that is 1072..1088. For 720, already a multiple, it is 720 alone; without
// the minus one the upper end would be 736.
bool WithinAlignment(int tableValue, int value)
{
    const int low = tableValue & ~15;
    const int high = ((tableValue - 1) & ~15) + 16;
    return low <= value && value <= high;
}

}  // namespace

int GetResolutionSize(int code, int* width, int* height)
{
    if (!width || !height)
        return -1;
    // Maps -128..-1 onto 0..127: -70 becomes 58, which is 2592x1944.
    if (code < 0)
        code += kResolutionCodeCount;
    if (code < 0 || code >= kDefinedResolutionCodes) {
        *width = 0;
        *height = 0;
        return 0;
    }
    *width = kResolutions[static_cast<size_t>(code)].width;
    *height = kResolutions[static_cast<size_t>(code)].height;
    return 0;
}

int FindResolutionCode(int width, int height)
{
    // No table width covers 348, so without this case the size would end in the fallback 0.
    if (width == 348 && height == 240)
        return 2;
    for (int code = 0; code < kDefinedResolutionCodes; ++code) {
        const Size& s = kResolutions[static_cast<size_t>(code)];
        if (WithinAlignment(s.width, width) && WithinAlignment(s.height, height))
            return code;
    }
    // 0 is also the code of 720x480, so the result alone does not tell a miss from a match.
    return 0;
}

int ResolutionCodeFromText(QStringView text)
{
    const QString lower = text.toString().toLower();
    const qsizetype x = lower.indexOf(u'x');
    if (lower.isEmpty() || x < 0)
        return 0;
    return FindResolutionCode(platform::LenientInt32(QStringView(lower).first(x)),
                              platform::LenientInt32(QStringView(lower).mid(x + 1)));
}

int IsNotMaxResolution(int code) { return code != kLargestResolutionCode ? 1 : 0; }

void CCameraInfo::GetResolutionList(int selector, int stream, std::vector<ResolutionEntry>* out) const
{
    if (!out)
        return;
    out->clear();
    const auto add = [out](int code) {
        const Size s = TableSize(code);
        out->push_back({s.width, s.height, code});
    };
    const DWORD bank0 = GetCapResolution(selector, stream);
    // An empty first mask stands for all of codes 0..31; otherwise its bits choose.
    for (int i = 0; i < 32; ++i) {
        if (bank0 == 0 ? TableSize(i).width != -1 : (bank0 >> i) & 1u)
            add(i);
    }
    const std::array<DWORD, 3> banks{GetCapResolutionExt1(selector, stream), GetCapResolutionExt2(selector, stream),
                                     GetCapResolutionExt3(selector, stream)};
    for (int b = 0; b < 3; ++b) {
        for (int i = 0; i < 32; ++i) {
            // Bit 26 of the first extension mask is code 32 + 26 = 58. A bit for a code above 60
            // still adds an entry, sized -1 x -1, which the sort puts first.
            if ((banks[static_cast<size_t>(b)] >> i) & 1u)
                add(32 * (b + 1) + i);
        }
    }
    std::sort(out->begin(), out->end(), [](const ResolutionEntry& a, const ResolutionEntry& b) {
        return std::tie(a.width, a.height, a.code) < std::tie(b.width, b.height, b.code);
    });
}

int FrameRateBucketCode(float fps)
{
    // The negated form also sends NaN, which fails both comparisons, to -1.
    if (!(fps > 0.1f && fps < 61.0f))
        return -1;
    struct Bucket {
        float above;
        int code;
    };
    static constexpr std::array<Bucket, 16> kBuckets{{
        {55, 160}, {40, 150}, {27.5f, 0}, {22.5f, 1}, {17.5f, 2}, {12.5f, 3}, {9, 4},    {7, 5},
        {5, 6},    {4.5f, 7}, {3.5f, 8},  {2.5f, 9},  {1.5f, 10}, {0.8f, 11}, {0.5f, 12}, {0.3f, 13},
    }};
    // The limits fall from entry to entry, so the first one exceeded decides: 29.97 is not above
    // 55 or 40 but is above 27.5, giving code 0. The comparison is strict, so 0.3f itself falls
    // through to 14.
    for (const Bucket& b : kBuckets) {
        if (fps > b.above)
            return b.code;
    }
    return 14;
}

int FrameCodeToInterval(int code)
{
    // -1 becomes 127 and is then read as 27 frames per second: 1000000 / 27 = 37037. Below -128
    // the code stays negative and gets the default.
    if (code < 0)
        code += 128;
    static constexpr std::array<int, 15> kIntervals{33333,  40000,  50000,   66666,   100000,  125000,  166666, 200000,
                                                    250000, 333333, 500000, 1000000, 1666660, 2500000, 5000000};
    if (code >= 0 && code < static_cast<int>(kIntervals.size()))
        return kIntervals[static_cast<size_t>(code)];
    if (code == 31)
        return 20000;
    if (code == 32)
        return 16666;
    // Strictly above 100 keeps the divisor at 1 or more. Code 160 gives 1000000 / 60 = 16666.
    if (code > 100)
        return 1000000 / (code - 100);
    return 33333;
}

double FrameCodeToFps(int code)
{
    const int interval = FrameCodeToInterval(code);
    // Codes above 1000100 make the integer division yield 0, hence the guard.
    return interval > 0 ? 1000000.0 / interval : 0.0;
}

float FrameRateFromText(QStringView text)
{
    // Blanks and the sign are consumed here because std::from_chars skips no blanks and refuses a
    // plus.
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    // The characters a number can hold, as narrow text; the parser takes the
    // longest number at their start.
    std::string digits;
    for (qsizetype j = i; j < text.size() && j - i < 64; ++j) {
        const char16_t c = text[j].unicode();
        if (c >= 0x80)
            break;
        digits.push_back(static_cast<char>(c));
    }
    float value = 0.0f;
    const char* const end = digits.data() + digits.size();
    const auto result = std::from_chars(digits.data(), end, value);
    // Out of range leaves value unset, so the text is read again as double: 1e39 becomes infinity,
    // 1e-50 becomes 0.
    if (result.ec == std::errc::result_out_of_range) {
        // As "%f" does: a number too large for single precision is infinity
        // (which no setter accepts), one too small is 0 or the nearest tiny value.
        double wide = 0.0;
        const auto again = std::from_chars(digits.data(), end, wide);
        if (again.ec == std::errc()) {
            value = std::fabs(wide) > std::numeric_limits<float>::max() ? std::numeric_limits<float>::infinity()
                                                                         : static_cast<float>(wide);
        } else {
            // beyond double as well: the sign of the exponent tells which way
            const std::string_view number(digits.data(), static_cast<std::size_t>(result.ptr - digits.data()));
            // Only the matched number is searched, so a later letter e does not count: 1e400 gives
            // infinity, 1e-400 gives 0.
            const std::size_t e = number.find_first_of("eE");
            const bool large = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] != '-';
            value = large ? std::numeric_limits<float>::infinity() : 0.0f;
        }
    } else if (result.ec != std::errc()) {
        return 0.0f;
    }
    return negative ? -value : value;
}
