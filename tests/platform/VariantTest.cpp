/*
 * Checks how Variant compares, converts and prints its values, and how it refers to a caller's
 * char buffer. Conversions are reached in two ways: ChangeType returns an HRESULT and fills an out
 * parameter, while ConvertedTo returns an optional that is empty when the conversion fails. Both
 * use the C locale unless a QLocale is passed. The tests share no state, apart from the process
 * locale that one of them changes for its own scope.
 */
#include <gtest/gtest.h>

#include "platform/Variant.h"
#include "support/TestEnv.h"

using namespace platform;

TEST(Variant, EqualityIsSameTypeAndSameContent)
{
    EXPECT_EQ(Variant(5), Variant(5));
    // Numeric equality is not enough: 5 as an integer and 5.0 as a double differ in type. The next
    // line goes further, since VT_INT and the type of Variant(int) are distinct even though both
    // hold integers.
    EXPECT_NE(Variant(5), Variant(5.0));
    EXPECT_NE(Variant(5), Variant::Integer(VT_INT, 5));
    EXPECT_NE(Variant(), Variant::Null());
    EXPECT_EQ(Variant(QStringLiteral("a")), Variant(u"a"));
    EXPECT_NE(Variant(QStringLiteral("a")), Variant(QStringLiteral("A")));
    EXPECT_EQ(Variant(true), Variant(true));
}

// Halves round to the even neighbour, so "2.5" gives 2, "3.5" gives 4 and -2.5 gives -2. True
// becomes -1 as a number and as text, which is the value of VARIANT_TRUE. Out-of-range numbers
// give an overflow, and unreadable text a type mismatch.
TEST(Variant, ConversionTable)
{
    // In the rows that fail, the empty braces only fill the expected slot; the loop compares the
    // output for S_OK rows alone.
    struct Case {
        Variant from;
        VARTYPE to;
        HRESULT hr;
        Variant expected;
    } cases[] = {
        {Variant(), VT_I4, S_OK, Variant(0)},
        {Variant(), VT_BSTR, S_OK, Variant(QString())},
        {Variant(), VT_NULL, DISP_E_TYPEMISMATCH, {}},
        {Variant::Null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Variant::Null(), VT_EMPTY, S_OK, Variant()},
        {Variant(QStringLiteral(" 42 ")), VT_I4, S_OK, Variant(42)},
        {Variant(QStringLiteral("-7")), VT_INT, S_OK, Variant::Integer(VT_INT, -7)},
        {Variant(QStringLiteral("4x")), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Variant(QStringLiteral("")), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Variant(QStringLiteral("2.5")), VT_I4, S_OK, Variant(2)},
        {Variant(QStringLiteral("3.5")), VT_I4, S_OK, Variant(4)},
        {Variant(QStringLiteral("99999999999")), VT_I4, DISP_E_OVERFLOW, {}},
        {Variant(QStringLiteral("99999999999")), VT_I8, S_OK, Variant::Int64(99999999999)},
        {Variant(QStringLiteral("18446744073709551615")), VT_UI8, S_OK, Variant::UInt64(18446744073709551615ull)},
        {Variant(QStringLiteral("1.25")), VT_R8, S_OK, Variant(1.25)},
        {Variant(QStringLiteral("TRUE")), VT_BOOL, S_OK, Variant(true)},
        {Variant(QStringLiteral("0")), VT_BOOL, S_OK, Variant(false)},
        {Variant(300), VT_UI1, DISP_E_OVERFLOW, {}},
        {Variant(-1), VT_UI4, DISP_E_OVERFLOW, {}},
        {Variant(255), VT_UI1, S_OK, Variant::Integer(VT_UI1, 255)},
        {Variant(-2.5), VT_I4, S_OK, Variant(-2)},
        {Variant(1e300), VT_I4, DISP_E_OVERFLOW, {}},
        {Variant(true), VT_I4, S_OK, Variant(-1)},
        {Variant(true), VT_BSTR, S_OK, Variant(QStringLiteral("-1"))},
        {Variant(7), VT_BOOL, S_OK, Variant(true)},
        {Variant(1234567), VT_BSTR, S_OK, Variant(QStringLiteral("1234567"))},
        {Variant(0.1), VT_BSTR, S_OK, Variant(QStringLiteral("0.1"))},
        {Variant(12), VT_R8, S_OK, Variant(12.0)},
        {Variant::Date(45000.5), VT_BSTR, S_OK, Variant(QStringLiteral("2023-03-15 12:00:00"))},
        {Variant::Date(45000.0), VT_BSTR, S_OK, Variant(QStringLiteral("2023-03-15"))},
        {Variant(QStringLiteral("2023-03-15")), VT_DATE, S_OK, Variant::Date(45000.0)},
        {Variant(QStringLiteral("no date")), VT_DATE, DISP_E_TYPEMISMATCH, {}},
    };
    // Counts from 0 and names the failing row, as the rows carry no text of their own.
    int row = 0;
    for (const auto& c : cases) {
        Variant out;
        EXPECT_EQ(c.from.ChangeType(c.to, out), c.hr) << "row " << row;
        if (c.hr == S_OK) {
            EXPECT_EQ(out, c.expected) << "row " << row << " got " << out.ToText().toStdString();
        }
        ++row;
    }
}

TEST(Variant, LocaleIsExplicit)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(Variant(2500.75).ConvertedTo(VT_BSTR, german)->TextValue(), QStringLiteral("2500,75"));
    // Both sides are compared as optionals, so a failed conversion makes this fail instead of
    // dereferencing an empty result.
    EXPECT_EQ(Variant(QStringLiteral("1,5")).ConvertedTo(VT_R8, german), Variant(1.5));
    EXPECT_FALSE(Variant(QStringLiteral("1,5")).ConvertedTo(VT_R8).has_value()) << "the C locale has no comma";
    // The default stays the C locale even when the process's locale differs.
    testsupport::ScopedLocale comma("de_DE.UTF-8");
    EXPECT_EQ(Variant(29.97).ToText(), QStringLiteral("29.97"));
}

TEST(Variant, OaDatesRoundTrip)
{
    QDateTime dt(QDate(2024, 2, 29), QTime(23, 59, 30), Qt::UTC);
    EXPECT_EQ(OaDateToDateTime(DateTimeToOaDate(dt)), dt);
    EXPECT_DOUBLE_EQ(DateTimeToOaDate(QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)), 0.0);
    // Before day zero the whole part counts days backwards but the fraction still counts forward
    // from midnight: -1.25 is one day before 1899-12-30, at 0.25 of a day, or 06:00.
    EXPECT_DOUBLE_EQ(DateTimeToOaDate(QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC)), -1.25);
    EXPECT_EQ(OaDateToDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC));
}

TEST(Variant, CharBufferReferenceReachesTheCallersBuffer)
{
    char buffer[100] = "Local";
    const Variant ref = Variant::CharBufferRef(buffer, sizeof buffer);
    EXPECT_EQ(ref.Type(), VT_BYREF | VT_I1);
    EXPECT_FALSE(ref.IsInteger());
    const Variant copy = ref;
    ASSERT_EQ(copy.CharBuffer(), buffer) << "a copy refers to the same buffer";
    EXPECT_EQ(copy.CharBufferSize(), sizeof buffer);
    // Writing works through a const Variant, because constness covers the reference and not the
    // characters it points to.
    copy.CharBuffer()[0] = 'l';
    EXPECT_STREQ(buffer, "local");

    char other[100] = "Local";
    EXPECT_EQ(ref, copy);
    EXPECT_NE(ref, Variant::CharBufferRef(other, sizeof other)) << "equal content, another buffer";
    // A null buffer drops the stated size of 100, so a caller that trusts the size never writes
    // through null.
    EXPECT_EQ(Variant::CharBufferRef(nullptr, 100).CharBufferSize(), 0u);

    // It is no number and no text: conversions are refused, not guessed.
    for (VARTYPE to : {VT_I4, VT_BSTR, VT_BOOL, VT_R8, VT_I1, VT_NULL}) {
        Variant out;
        EXPECT_EQ(ref.ChangeType(to, out), DISP_E_TYPEMISMATCH) << to;
    }
    // VT_EMPTY is the one target here that succeeds, as it asks for no content.
    EXPECT_EQ(ref.ConvertedTo(VT_EMPTY), Variant());
    EXPECT_EQ(ref.ToText(), QString());
    EXPECT_EQ(Variant(5).CharBuffer(), nullptr);
    EXPECT_EQ(Variant(5).CharBufferSize(), 0u);
}
