/*
 * Converts between QString and the bytes of Windows-1252, UTF-8 and UTF-16. The code page rests on
 * one table, kHigh, read forwards by FromAnsi and searched backwards by AnsiByte, so the two
 * directions agree. DecodeTextFile is lenient about malformed input, while DecodeTextExactly
 * refuses what EncodeText could not turn back into the same bytes.
 */
#include "platform/TextCodec.h"

#include <QtEndian>
#include <array>
#include <optional>

namespace platform {
namespace {

// Windows-1252 bytes 0x80-0x9F. The five unassigned bytes map to the C1
// control with the same number, as the system's own conversion does.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// None of the marks contains a zero byte, so they can be used as C strings of 3, 2 and 2 bytes.
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
constexpr char kUtf16LEBom[] = "\xFF\xFE";
constexpr char kUtf16BEBom[] = "\xFE\xFF";

// The code page's byte for the character, if it has one.
std::optional<char> AnsiByte(char32_t u)
{
    // Outside 0x80-0x9F byte and character number are equal. U+0080 itself is not in the table and
    // so has no byte.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<char>(u);
    // The index is the byte's distance from 0x80: U+20AC at index 0 gives 0x80, U+0178 at index 31
    // gives 0x9F.
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == u)
            return static_cast<char>(0x80 + i);
    return std::nullopt;
}

QByteArray ToUtf16(QStringView text, bool bigEndian)
{
    QByteArray out(text.size() * 2, '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (bigEndian)
            qToBigEndian<quint16>(text[i].unicode(), out.data() + 2 * i);
        else
            qToLittleEndian<quint16>(text[i].unicode(), out.data() + 2 * i);
    }
    return out;
}

// An odd trailing byte is ignored.
QString FromUtf16(QByteArrayView bytes, bool bigEndian)
{
    QString out;
    out.reserve(bytes.size() / 2);
    // Testing i + 1 keeps the two-byte read inside the view: 5 bytes give 2 characters.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out.append(QChar(bigEndian ? qFromBigEndian<quint16>(bytes.data() + i)
                                   : qFromLittleEndian<quint16>(bytes.data() + i)));
    return out;
}

}  // namespace

QByteArray ToAnsi(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    // Works per UTF-16 unit, so a character beyond U+FFFF becomes two question marks, one for each
    // surrogate.
    for (QChar c : text)
        out.append(AnsiByte(c.unicode()).value_or('?'));
    return out;
}

bool AnsiHolds(char32_t character) { return AnsiByte(character).has_value(); }

QString FromAnsi(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and miss the table range.
        auto b = static_cast<unsigned char>(ch);
        out.append(QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char16_t>(b)));
    }
    return out;
}

QByteArray ToUtf16LE(QStringView text) { return ToUtf16(text, false); }

QString FromUtf16LE(QByteArrayView bytes) { return FromUtf16(bytes, false); }

QString DecodeTextFile(QByteArrayView bytes)
{
    if (bytes.startsWith(kUtf16LEBom))
        return FromUtf16LE(bytes.sliced(2));
    if (bytes.startsWith(kUtf16BEBom))
        return FromUtf16(bytes.sliced(2), true);
    if (bytes.startsWith(kUtf8Bom))
        bytes = bytes.sliced(3);
    return QString::fromUtf8(bytes);
}

std::optional<DecodedText> DecodeTextExactly(QByteArrayView bytes, bool ansiFallback)
{
    auto utf16 = [&](QString text, TextEncoding encoding) -> std::optional<DecodedText> {
        // FromUtf16 drops an odd last byte silently, so the length is checked here. The two-byte
        // mark does not change whether it is odd.
        if (bytes.size() % 2 != 0 || !QStringView(text).isValidUtf16())
            return std::nullopt;
        return DecodedText{std::move(text), encoding};
    };
    if (bytes.startsWith(kUtf16LEBom))
        return utf16(FromUtf16LE(bytes.sliced(2)), TextEncoding::Utf16LE);
    if (bytes.startsWith(kUtf16BEBom))
        return utf16(FromUtf16(bytes.sliced(2), true), TextEncoding::Utf16BE);
    const bool bom = bytes.startsWith(kUtf8Bom);
    const QByteArrayView body = bom ? bytes.sliced(3) : bytes;
    QString text = QString::fromUtf8(body);
    // Invalid sequences decode to replacement characters and so do not encode back.
    if (text.toUtf8() == body)
        return DecodedText{std::move(text), bom ? TextEncoding::Utf8WithBom : TextEncoding::Utf8};
    // A UTF-8 signature rules out the code page. Without one, the single byte 0xE9 is invalid
    // UTF-8 and becomes U+00E9 when the fallback is allowed.
    if (bom || !ansiFallback)
        return std::nullopt;
    return DecodedText{FromAnsi(bytes), TextEncoding::Ansi};
}

QByteArray EncodeText(QStringView text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8WithBom:
        return QByteArray(kUtf8Bom) + text.toUtf8();
    case TextEncoding::Utf16LE:
        return QByteArray(kUtf16LEBom) + ToUtf16LE(text);
    case TextEncoding::Utf16BE:
        return QByteArray(kUtf16BEBom) + ToUtf16(text, true);
    case TextEncoding::Ansi:
        return ToAnsi(text);
    case TextEncoding::Utf8:
        break;
    }
    return text.toUtf8();
}

}  // namespace platform
