/*
 * Checks the encoder rules that turn frame rates into codes, list positions and cell values, and
 * typed numbers into values within a stream's limits. Rates have two codings: a table code for
 * ordinary streams, and an offset from the lowest rate for range streams. Unknown rates and codes
 * fall back to code 0, which is 30 fps, while a range value that fits no rate gives nothing.
 */
#include <gtest/gtest.h>

#include <QString>

#include "common/OptionTables.h"
#include "setup/EncodingRules.h"

namespace {

// A rate matches within a hundredth: 59.995 is 0.005 off and gives 160, 59.98 is 0.02 off and
// falls back to 0.
TEST(EncodingRules, FrameRateToCode)
{
    const struct {
        double rate;
        int code;
    } cases[] = {
        {60, 160}, {50, 150}, {30, 0}, {25, 1}, {1, 11}, {0.6, 12}, {static_cast<float>(0.6), 12},
        {0.2, 14}, {12.5, 0}, {59.995, 160}, {59.98, 0}, {-1, 0}, {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameRateToCode(c.rate), c.code) << c.rate;
}

TEST(EncodingRules, FrameRateCodeToIndex)
{
    // Codes 160 and 150 lead the list, so code 0 sits at index 2, and unknown codes land there
    // too.
    const struct {
        int code;
        int index;
    } cases[] = {{0, 2}, {14, 16}, {15, 2}, {160, 0}, {150, 1}, {-1, 2}, {151, 2}, {1000, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(FrameRateCodeToIndex(c.code), c.index) << c.code;
}

TEST(EncodingRules, EveryCodeRoundTripsThroughItsRate)
{
    for (int i = 0; i < kFrameRateCount; ++i) {
        const int code = FrameRateCodeTable[static_cast<size_t>(i)];
        EXPECT_EQ(FrameRateCodeToIndex(code), i);
        EXPECT_EQ(FrameRateToCode(FrameRateOfCode(code)), code);
        EXPECT_EQ(NormalizeFrameRateCode(code), code);
    }
}

TEST(EncodingRules, RateOfCodeGoesThroughSinglePrecision)
{
    // The rate is the float 0.6 widened to double, so callers must not compare it with 0.6
    // exactly.
    EXPECT_EQ(FrameRateOfCode(12), static_cast<double>(0.6f));
    EXPECT_NE(FrameRateOfCode(12), 0.6);
    EXPECT_EQ(FrameRateOfCode(160), 60.0);
    EXPECT_EQ(FrameRateOfCode(99), 30.0);
}

TEST(EncodingRules, NormalizeUnknownCodes)
{
    for (int code : {15, 149, 151, 159, 161, 255, -1})
        EXPECT_EQ(NormalizeFrameRateCode(code), 0) << code;
}

TEST(EncodingRules, FrameRateCellValue)
{
    EXPECT_EQ(FrameRateCellValue(25.0, true, 5), 20);
    // For a range stream the fraction is dropped before the minimum is taken off: 25.9 becomes 25,
    // less 5 is 20.
    EXPECT_EQ(FrameRateCellValue(25.9, true, 5), 20);
    EXPECT_EQ(FrameRateCellValue(25.0, false, 5), 1);
    EXPECT_EQ(FrameRateCellValue(12.5, false, 0), 0);
    EXPECT_EQ(FrameRateCellValue(0.6, false, 0), 12);
}

TEST(EncodingRules, RangeFrameRates)
{
    EXPECT_EQ(RangeFrameRates(5, 8), (std::vector<int>{5, 6, 7, 8}));
    EXPECT_EQ(RangeFrameRates(3, 3), (std::vector<int>{3}));
    EXPECT_TRUE(RangeFrameRates(9, 8).empty());
    // A hostile highest rate gives no endless list.
    EXPECT_EQ(RangeFrameRates(58, 0xFFFFFFFFu), (std::vector<int>{58, 59, 60}));
    // The list ends at 60 whatever the maximum, so a minimum above that leaves it empty.
    EXPECT_TRUE(RangeFrameRates(0xFFFFFFF0u, 0xFFFFFFFFu).empty());
}

TEST(EncodingRules, RangeFrameRateOfValue)
{
    // The value is added to the minimum: 5 + 20 = 25. The sum must stay within the maximum and 60,
    // so 5 + 56 = 61 is refused even with a maximum of 100.
    EXPECT_EQ(RangeFrameRateOfValue(5, 30, 20), 25.0);
    EXPECT_EQ(RangeFrameRateOfValue(5, 30, 25), 30.0);
    EXPECT_EQ(RangeFrameRateOfValue(5, 30, 26), std::nullopt);
    // Code 160 copied to a range stream lies above its highest rate.
    EXPECT_EQ(RangeFrameRateOfValue(1, 30, 160), std::nullopt);
    EXPECT_EQ(RangeFrameRateOfValue(5, 30, -6), std::nullopt);
    EXPECT_EQ(RangeFrameRateOfValue(5, 100, 56), std::nullopt);
}

// The whole text must be a number, apart from outer spaces. Numbers too large for an int stop at
// its limits.
TEST(EncodingRules, ReadTypedInteger)
{
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"42", 42},          {" 42 ", 42},        {"+7", 7},    {"-5", -5},  {"", std::nullopt},
        {"abc", std::nullopt}, {"25abc", std::nullopt}, {"-", std::nullopt}, {"4 2", std::nullopt},
        {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadTypedInteger(QString::fromLatin1(c.text)), c.value) << c.text;
}

// A maximum of 0 means the limits are not known, so nothing is returned. Otherwise unreadable text
// gives the minimum, and "-5" gives the maximum because it is compared as an unsigned number.
TEST(EncodingRules, ClampTypedToLimits)
{
    const struct {
        const char* text;
        DWORD min, max;
        std::optional<DWORD> result;
    } cases[] = {
        {"100000", 64, 8192, 8192u}, {"10", 64, 8192, 64u},  {"2000", 64, 8192, 2000u},
        {"64", 64, 8192, 64u},       {"8192", 64, 8192, 8192u},
        {"abc", 64, 8192, 64u},      {"", 64, 8192, 64u},    {"-5", 64, 8192, 8192u},
        {"500", 64, 0, std::nullopt}, {"abc", 64, 0, std::nullopt}, {"0", 0, 0, std::nullopt},
        {"99999999999", 1, 255, 255u}, {"300", 1, 255, 255u}, {"0", 1, 255, 1u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClampTypedToLimits(QString::fromLatin1(c.text), c.min, c.max), c.result)
            << c.text << " " << c.min << ".." << c.max;
}

TEST(EncodingRules, ClampToKnownLimits)
{
    EXPECT_EQ(ClampToKnownLimits(100000, 64, 8192), 8192u);
    EXPECT_EQ(ClampToKnownLimits(10, 64, 8192), 64u);
    EXPECT_EQ(ClampToKnownLimits(500, 64, 8192), 500u);
    // With a maximum of 0 the value passes unchanged.
    EXPECT_EQ(ClampToKnownLimits(100000, 64, 0), 100000u);
}

}  // namespace
