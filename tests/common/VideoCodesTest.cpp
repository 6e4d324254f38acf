/*
 * Checks the translations between the numeric video codes and what they stand for: picture sizes,
 * frame rates and frame intervals, in both directions and from text. Most tests walk a table of
 * inputs and expected results, chosen at the edges: unknown codes, negative codes, sizes without a
 * code of their own and numbers out of range. One test sets capability masks on a camera object
 * and reads back the sorted list of sizes for a stream. The rate texts are read under two locales,
 * because the result must not depend on the decimal sign of the process locale.
 */
#include <gtest/gtest.h>

#include <limits>

#include "common/CameraInfo.h"
#include "common/OptionTables.h"
#include "common/VideoCodes.h"
#include "support/TestEnv.h"

TEST(ResolutionCodes, SizesOfCodes)
{
    struct Case {
        int code, width, height;
    };
    // Codes from -128 to -1 are read as the code plus 128: -68 gives 60, so 768x432, and -67 gives
    // 61, which has no size. Positive codes above 127 are not folded back: 131 is unknown, not
    // code 3.
    const std::vector<Case> cases{
        {0, 720, 480},   {17, 1920, 1080}, {25, 2592, 1936}, {31, 160, 90},    {32, 160, 100}, {58, 2592, 1944},
        {60, 768, 432},  {61, 0, 0},       {127, 0, 0},      {131, 0, 0},      {-128, 720, 480}, {-68, 768, 432},
        {-67, 0, 0},     {-129, 0, 0},     {std::numeric_limits<int>::min(), 0, 0},
    };
    for (const Case& k : cases) {
        // The -5 proves that an unknown code writes zeros. It still returns 0; only a missing
        // output pointer gives -1.
        int w = -5, h = -5;
        EXPECT_EQ(GetResolutionSize(k.code, &w, &h), 0);
        EXPECT_EQ(w, k.width) << k.code;
        EXPECT_EQ(h, k.height) << k.code;
    }
    int w = 0;
    EXPECT_EQ(GetResolutionSize(0, &w, nullptr), -1);
    EXPECT_EQ(GetResolutionSize(0, nullptr, &w), -1);

    // The option list names codes 0..30 with the table's sizes.
    for (int code = 0; code < ResolutionNameList().Size(); ++code) {
        int width = 0, height = 0;
        GetResolutionSize(code, &width, &height);
        EXPECT_EQ(ResolutionNameList().Text(code).toLower(), QStringLiteral("%1x%2").arg(width).arg(height));
    }
}

TEST(ResolutionCodes, CodesOfSizesAndTexts)
{
    struct Case {
        int width, height, code;
    };
    // Code 0 is the code of 720x480 and also the answer for a size that is not known, such as
    // 100x100. 1920x1088 shares code 17 with 1920x1080.
    const std::vector<Case> cases{
        {1920, 1088, 17}, {1920, 1080, 17}, {2592, 1944, 58}, {2592, 1936, 25}, {100, 100, 0}, {348, 240, 2},
        {352, 240, 3},    {704, 480, 49},    {3840, 2160, 50}, {768, 432, 60},   {-1, -1, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(FindResolutionCode(k.width, k.height), k.code) << k.width << "x" << k.height;

    struct Text {
        const char16_t* text;
        int code;
    };
    // The separator may be x or X, with spaces around it. Another separator, missing numbers or a
    // number too large for an int give code 0.
    for (const Text& t : std::vector<Text>{{u"1280x720", 16},
                                           {u"2048X1536", 23},
                                           {u"1920 x 1080", 17},
                                           {u"348x240", 2},
                                           {u"", 0},
                                           {u"1280*720", 0},
                                           {u"x", 0},
                                           {u"99999999999x1", 0}})
        EXPECT_EQ(ResolutionCodeFromText(t.text), t.code) << QString::fromUtf16(t.text).toStdString();

    EXPECT_EQ(IsNotMaxResolution(58), 0);
    EXPECT_EQ(IsNotMaxResolution(25), 1);
    // -70 would fold to 58, the code that answers 0 above, yet the answer is 1: here the code is
    // compared without folding.
    EXPECT_EQ(IsNotMaxResolution(-70), 1);
}

TEST(ResolutionCodes, ListOfAStream)
{
    CCameraInfo c;
    std::vector<ResolutionEntry> list;
    c.GetResolutionList(0, 0, &list);
    ASSERT_EQ(list.size(), 32u) << "no mask: every code of the first bank";
    EXPECT_EQ(list.front(), (ResolutionEntry{160, 90, 31}));
    EXPECT_EQ(list.back(), (ResolutionEntry{2592, 1936, 25}));
    // The strict comparison also shows that no size occurs twice.
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_TRUE(std::tie(list[i - 1].width, list[i - 1].height) < std::tie(list[i].width, list[i].height));

    // Each mask covers 32 codes: bit n stands for code n here, and for 32 + n, 64 + n and 96 + n
    // in the three extensions. Bit 26 of the first extension is thus code 58.
    c.SetCapResolution(1, 2, (1u << 17) | (1u << 0) | (1u << 31));
    c.SetCapResolutionExt1(1, 2, 1u << 26);                 // code 58
    c.SetCapResolutionExt2(1, 2, (1u << 0) | (1u << 31));  // codes 64 and 95: not defined
    c.SetCapResolutionExt3(1, 2, 1u << 31);                // code 127
    // The stream argument -1 in the next call selects this current stream, the one whose masks
    // were set.
    c.SetCurrentStream(1, 2);
    c.GetResolutionList(1, -1, &list);
    // Codes without a size are listed with -1 for width and height, which sorts them ahead of the
    // real sizes.
    const std::vector<ResolutionEntry> expected{{-1, -1, 64},  {-1, -1, 95},    {-1, -1, 127},  {160, 90, 31},
                                                {720, 480, 0}, {1920, 1080, 17}, {2592, 1944, 58}};
    EXPECT_EQ(list, expected);
    c.GetResolutionList(1, 3, nullptr);  // no list: nothing happens
}

TEST(FrameRateCodes, RatesCodesAndIntervals)
{
    struct Bucket {
        float fps;
        int code;
    };
    // The top edge lies between 60.9, still code 160, and 61, which is refused. NaN needs its own
    // case because every ordered comparison with it is false.
    for (const Bucket& b : std::vector<Bucket>{{30, 0},   {25, 1},    {50, 150}, {60, 160}, {60.9f, 160},
                                               {0.1f, -1}, {61, -1},  {0, -1},   {-5, -1},  {20, 2},
                                               {15, 3},   {10, 4},    {8, 5},    {6, 6},    {5, 7},
                                               {4, 8},    {3, 9},     {2, 10},   {1, 11},   {0.6f, 12},
                                               {0.4f, 13}, {0.2f, 14}, {std::numeric_limits<float>::quiet_NaN(), -1}})
        EXPECT_EQ(FrameRateBucketCode(b.fps), b.code) << b.fps;

    struct Interval {
        int code, micros;
    };
    // Above 100 the code is a rate plus 100, and the interval is 1000000 divided by that rate: 103
    // gives 333333. For 1000101 the division gives 0. Negative codes fold by 128, so -97 equals
    // 31, and unassigned codes such as 15 fall back to 33333.
    for (const Interval& i : std::vector<Interval>{{0, 33333},  {1, 40000},   {3, 66666},   {12, 1666660},
                                                   {14, 5000000}, {15, 33333}, {31, 20000},  {32, 16666},
                                                   {100, 33333}, {101, 1000000}, {103, 333333}, {-128, 33333},
                                                   {-97, 20000}, {-200, 33333}, {1000101, 0}})
        EXPECT_EQ(FrameCodeToInterval(i.code), i.micros) << i.code;
    EXPECT_EQ(FrameCodeToFps(1000101), 0.0) << "no division by a zero interval";
    EXPECT_DOUBLE_EQ(FrameCodeToFps(1), 25.0);
    EXPECT_DOUBLE_EQ(FrameCodeToFps(31), 50.0);
    // 1000000 / 33333 is slightly more than 30, so an exact comparison would fail.
    EXPECT_NEAR(FrameCodeToFps(0), 30.0, 0.001);
    EXPECT_DOUBLE_EQ(FrameCodeToFps(110), 10.0);

    // The codes of the shared frame-rate list are those of its rates.
    for (int i = 0; i < kFrameRateCount; ++i)
        EXPECT_EQ(FrameRateBucketCode(static_cast<float>(FrameRateValueTable[static_cast<size_t>(i)])),
                  FrameRateCodeTable[static_cast<size_t>(i)])
            << i;
}

TEST(FrameRateCodes, RateTextsIgnoreTheLocale)
{
    struct Case {
        const char16_t* text;
        float value;
    };
    // Reading stops at the first character that cannot belong to the number, so the comma ends
    // "29,97" at 29 even where the locale uses a decimal comma.
    const std::vector<Case> cases{
        {u"29.97", 29.97f}, {u"25.0", 25.0f}, {u" 12.5fps", 12.5f}, {u"-1.0", -1.0f}, {u"+7", 7.0f},
        {u"29,97", 29.0f},  {u"abc", 0.0f},   {u"", 0.0f},          {u"1e1", 10.0f},
        // beyond single precision: infinity, as "%f" gives; too small: 0
        {u"1e39", std::numeric_limits<float>::infinity()},
        {u"-1e39", -std::numeric_limits<float>::infinity()},
        {u"1e400", std::numeric_limits<float>::infinity()},
        {u"1e-400", 0.0f},
        {u"1e-50", 0.0f},
        {u"340282346638528859811704183484516925440", std::numeric_limits<float>::max()},
    };
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        testsupport::ScopedLocale scoped(locale);
        // A locale that is not installed is skipped, not counted as a failure.
        if (!scoped.Available())
            continue;
        for (const Case& k : cases)
            EXPECT_EQ(FrameRateFromText(k.text), k.value) << locale << " " << QString::fromUtf16(k.text).toStdString();
        // This is the single-precision value nearest to 29.97, widened to double.
        EXPECT_EQ(static_cast<double>(FrameRateFromText(u"29.97")), 29.969999313354492);
    }
}
