#include <gtest/gtest.h>

#include "platform/TextCodec.h"

using namespace platform;

TEST(TextCodec, AnsiCodePageRoundTripsEveryByte)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    QString text = FromAnsi(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(text[0x9F], QChar(0x0178));
    EXPECT_EQ(text[0xE9], QChar(0x00E9));
    EXPECT_EQ(ToAnsi(text), all);
}

TEST(TextCodec, AnsiReplacesWhatItCannotHold)
{
    EXPECT_EQ(ToAnsi(u"A\u20ACZ"), QByteArray("A\x80Z"));
    EXPECT_EQ(ToAnsi(u"\u4E2D\U0001F600"), QByteArray("???"));
}

TEST(TextCodec, Utf16LittleEndian)
{
    QString s = QString::fromUtf16(u"ab\u00E9\U0001F600");
    QByteArray b = ToUtf16LE(s);
    ASSERT_EQ(b.size(), 10);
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
