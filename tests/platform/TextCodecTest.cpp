/*
 * Checks the conversions between QString and bytes in the ANSI code page, UTF-8 and UTF-16, and
 * the detection of a file's encoding. The early tests convert one encoding at a time, and later
 * ones reuse ToUtf16LE to build file contents. DecodeTextExactly is held to a stricter rule: it
 * either names an encoding that EncodeText can turn back into the same bytes, or yields nothing.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/TextCodec.h"

using namespace platform;

TEST(TextCodec, AnsiCodePageRoundTripsEveryByte)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    QString text = FromAnsi(all);
    ASSERT_EQ(text.size(), 256);
    // In Windows-1252 the range 0x80 to 0x9F differs from Latin-1, so 0x80 is the euro sign, while
    // 0xE9 keeps its Latin-1 value.
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(text[0x9F], QChar(0x0178));
    EXPECT_EQ(text[0xE9], QChar(0x00E9));
    EXPECT_EQ(ToAnsi(text), all);
}

TEST(TextCodec, AnsiReplacesWhatItCannotHold)
{
    EXPECT_EQ(ToAnsi(u"A\u20ACZ"), QByteArray("A\x80Z"));
    // One question mark stands for each UTF-16 unit, not each character: one for U+4E2D and two
    // for the surrogate pair of U+1F600.
    EXPECT_EQ(ToAnsi(u"\u4E2D\U0001F600"), QByteArray("???"));
}

TEST(TextCodec, Utf16LittleEndian)
{
    QString s = QString::fromUtf16(u"ab\u00E9\U0001F600");
    QByteArray b = ToUtf16LE(s);
    // Three single units plus a surrogate pair make five units of two bytes each.
    ASSERT_EQ(b.size(), 10);
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    EXPECT_EQ(b.left(4), QByteArray("a\0b\0", 4));
    EXPECT_EQ(FromUtf16LE(b), s);
    EXPECT_EQ(FromUtf16LE(b + QByteArray(1, 'x')), s) << "odd byte ignored";
}

TEST(TextCodec, FilesInEveryAcceptedEncoding)
{
    const QString expected = QString::fromUtf16(u"<a>\u00E9</a>");
    EXPECT_EQ(DecodeTextFile(expected.toUtf8()), expected);
    EXPECT_EQ(DecodeTextFile(QByteArray("\xEF\xBB\xBF") + expected.toUtf8()), expected);
    EXPECT_EQ(DecodeTextFile(QByteArray("\xFF\xFE") + ToUtf16LE(expected)), expected);
    QByteArray be("\xFE\xFF");
    for (QChar c : expected) {
        be.append(static_cast<char>(c.unicode() >> 8));
        be.append(static_cast<char>(c.unicode() & 0xFF));
    }
    EXPECT_EQ(DecodeTextFile(be), expected);
}

TEST(TextCodec, ExactDecodingNamesTheEncodingAndGivesTheSameBytesBack)
{
    // The units are D800 and 0061, a high surrogate with no low one after it. The literal is split
    // because "a" would otherwise be read as another hex digit of \xD8.
    const QByteArray lone = QByteArray("\xFF\xFE", 2) + QByteArray("\x00\xD8" "a\x00", 4);
    struct Case {
        QByteArray bytes;
        bool ansiFallback;
        std::optional<TextEncoding> encoding;
        QString text;
    };
    const Case cases[] = {
        {"", false, TextEncoding::Utf8, QString()},
        {"caf\xC3\xA9", false, TextEncoding::Utf8, QStringLiteral("café")},
        {"\xEF\xBB\xBF" "caf\xC3\xA9", true, TextEncoding::Utf8WithBom, QStringLiteral("café")},
        {QByteArray("\xFF\xFE" "a\x00\xE9\x00", 6), false, TextEncoding::Utf16LE, QStringLiteral("aé")},
        {QByteArray("\xFE\xFF\x00" "a\x00\xE9", 6), false, TextEncoding::Utf16BE, QStringLiteral("aé")},
        {"caf\xE9 \x80", true, TextEncoding::Ansi, QString::fromUtf16(u"café \u20AC")},
        {"caf\xE9", false, std::nullopt, QString()},                    // not UTF-8, no fallback
        {"\xEF\xBB\xBF" "caf\xE9", true, std::nullopt, QString()},      // says UTF-8 but is not
        {"\xED\xA0\x80", false, std::nullopt, QString()},               // a surrogate in UTF-8
        {QByteArray("\xFF\xFE" "a\x00" "b", 5), false, std::nullopt, QString()},  // odd length
        {lone, false, std::nullopt, QString()},                          // broken surrogate pair
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        auto decoded = DecodeTextExactly(c.bytes, c.ansiFallback);
        ASSERT_EQ(decoded.has_value(), c.encoding.has_value());
        // Rejected input has no text or encoding to compare.
        if (!decoded)
            continue;
        EXPECT_EQ(decoded->encoding, *c.encoding);
        EXPECT_EQ(decoded->text, c.text);
        // The text holds no byte order mark, so the encoding value alone must bring it back.
        EXPECT_EQ(EncodeText(decoded->text, decoded->encoding), c.bytes);
    }
}

TEST(TextCodec, WhatTheCodePageHolds)
{
    for (char32_t c : {U'A', U'\u00E9', U'\u20AC', U'\u0178', U'\u0081'})
        EXPECT_TRUE(AnsiHolds(c)) << static_cast<unsigned>(c);
    // U+0132 and U+0100 have low bytes 0x32 and 0x00, so a check that cut the value down to one
    // byte would wrongly accept them.
    for (char32_t c : {U'\u0132', U'\u4E2D', U'\U0001F600', U'\u0100'})
        EXPECT_FALSE(AnsiHolds(c)) << static_cast<unsigned>(c);
}
