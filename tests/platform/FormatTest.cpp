/*
 * Pins down the text formatter and the number parsers by input and expected output. The formatter
 * takes typed arguments, so a wrong or missing argument still has a defined result, unlike with
 * printf. Parsing comes in two kinds: the strict functions return no value unless the whole text
 * is a number in range, while the lenient ones always give a number. One case repeats the
 * conversions under a locale with a decimal comma.
 */
#include <gtest/gtest.h>

#include "platform/Format.h"
#include "support/TestEnv.h"

using namespace platform;

TEST(FormatText, FillsPlaceholders)
{
    struct Case {
        const char16_t* format;
        std::vector<FormatArg> args;
        const char16_t* expected;
    };
    // The argument is cut to the width the placeholder names: 4294967296 + 7 under %d keeps its
    // low 32 bits and gives 7, and -1 under %u gives 4294967295. For %c a number is a character
    // code, so 65 gives A, while a text gives its first character.
    const std::vector<Case> cases = {
        {u"%s of %d", {u"3", 5}, u"3 of 5"},
        {u"%s:%d", {QStringLiteral("10.0.0.1"), 2220}, u"10.0.0.1:2220"},
        {u"0x%I64x", {0x8000000000000001ull}, u"0x8000000000000001"},
        {u"%I64i|%I64u", {-5LL, 18446744073709551615ull}, u"-5|18446744073709551615"},
        {u"%x", {-1}, u"ffffffff"},
        {u"%X", {255}, u"FF"},
        {u"%08X", {0xBEEF}, u"0000BEEF"},
        {u"%04d.%02d.%02d", {2024, 3, 7}, u"2024.03.07"},
        {u"[%5d|%-5d|%+d]", {42, 42, 42}, u"[   42|42   |+42]"},
        {u"%ld %lu", {-3, 3u}, u"-3 3"},
        {u"%2.1f", {29.97}, u"30.0"},
        {u"%.2f", {2500.755}, u"2500.76"},
        {u"%f", {0.5}, u"0.500000"},
        {u"%e", {1500.0}, u"1.500000e+03"},
        {u"%.3s", {u"abcdef"}, u"abc"},
        {u"%c%c", {65, u"BC"}, u"AB"},
        {u"100%%", {}, u"100%"},
        {u"%u", {-1}, u"4294967295"},
        {u"%d", {4294967296LL + 7}, u"7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatText(c.format, std::span<const FormatArg>(c.args)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.format).toStdString();
}

TEST(FormatText, UntrustedFormatsStayReadable)
{
    EXPECT_EQ(FormatText(u"%s of %d", {u"one"}), QStringLiteral("one of %d"));
    EXPECT_EQ(FormatText(u"%s %s %s %s %n", {}), QStringLiteral("%s %s %s %s %n"));
    // An unknown placeholder is copied as it stands and uses up no argument, so 7 is still there
    // for %d.
    EXPECT_EQ(FormatText(u"%q %d", {7}), QStringLiteral("%q 7"));
    EXPECT_EQ(FormatText(u"%d apples", {u"three"}), QStringLiteral("three apples"));
    EXPECT_EQ(FormatText(u"%s", {12}), QStringLiteral("12"));
    EXPECT_EQ(FormatText(u"only text", {1, 2, 3}), QStringLiteral("only text"));
    EXPECT_EQ(FormatText(u"%", {1}), QStringLiteral("%"));
    // The huge width does not overflow or exhaust memory; the result stops at 4096 characters.
    EXPECT_EQ(FormatText(u"%99999999999d", {1}).size(), 4096) << "widths are bounded";
    // The three are %s, %d and %I64x; the doubled percent sign is plain text and does not count.
    EXPECT_EQ(CountPlaceholders(u"%s of %d, 100%% %I64x"), 3);
}

TEST(FormatText, NumbersIgnoreADecimalCommaLocale)
{
    testsupport::ScopedLocale comma("de_DE.UTF-8");
    if (!comma.Available())
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (run scripts/setup-deps.sh)";
    EXPECT_EQ(FormatText(u"%2.1f", {29.97}), QStringLiteral("30.0"));
    EXPECT_EQ(FormatText(u"%.2f fps", {29.97}), QStringLiteral("29.97 fps"));
    EXPECT_EQ(NumberText(29.97, 2), QStringLiteral("29.97"));
    EXPECT_EQ(NumberBytes(1234.5, 1), QByteArray("1234.5"));
    EXPECT_EQ(ParseDouble(u"29.97"), 29.97);
    EXPECT_FALSE(ParseDouble(u"29,97"));
}

TEST(NumberParsing, StrictForms)
{
    EXPECT_EQ(ParseInt32(u"2220"), 2220);
    EXPECT_EQ(ParseInt32(u"-2147483648"), INT32_MIN);
    EXPECT_EQ(ParseInt32(u"+7"), 7);
    // One above INT32_MAX is refused, not wrapped to a negative number.
    EXPECT_FALSE(ParseInt32(u"2147483648"));
    EXPECT_FALSE(ParseInt32(u" 1"));
    EXPECT_FALSE(ParseInt32(u"1 "));
    EXPECT_FALSE(ParseInt32(u""));
    EXPECT_FALSE(ParseInt32(u"12a"));
    EXPECT_FALSE(ParseInt32(u"+-1"));
    EXPECT_FALSE(ParseInt32(u"\u0661"));  // Arabic-Indic digit one
    EXPECT_EQ(ParseUInt64(u"0x8000000000000001", 16), 0x8000000000000001ull);
    EXPECT_EQ(ParseUInt64(u"ffffffffffffffff", 16), UINT64_MAX);
    EXPECT_FALSE(ParseUInt64(u"-1"));
    EXPECT_FALSE(ParseUInt32(u"4294967296"));
    EXPECT_EQ(ParseInt64(u"-9223372036854775808"), INT64_MIN);
    EXPECT_FALSE(ParseDouble(u"nan"));
    // The value is beyond the range of a double and is refused, not returned as infinity.
    EXPECT_FALSE(ParseDouble(u"1e999"));
    EXPECT_EQ(ParseDouble(u"-1.5e3"), -1500.0);
}

TEST(NumberParsing, LenientLikeTheCRuntime)
{
    // Leading spaces are skipped and reading stops at the first character that does not fit.
    // Without digits the result is 0, and values out of range are clamped to the nearest limit.
    EXPECT_EQ(LenientInt32(u"  42abc"), 42);
    EXPECT_EQ(LenientInt32(u"-17"), -17);
    EXPECT_EQ(LenientInt32(u"abc"), 0);
    EXPECT_EQ(LenientInt32(u""), 0);
    EXPECT_EQ(LenientInt32(u"99999999999"), INT32_MAX);
    EXPECT_EQ(LenientInt32(u"-99999999999"), INT32_MIN);
    EXPECT_EQ(LenientInt32(u"-2147483648"), INT32_MIN);
    EXPECT_EQ(LenientInt64(u"9223372036854775807"), INT64_MAX);
    EXPECT_EQ(LenientInt32(u"12.9"), 12);
}
