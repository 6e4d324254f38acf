#include "platform/TextCodec.h"

#include <QtEndian>
#include <array>

namespace platform {
namespace {

// Windows-1252 bytes 0x80-0x9F. The five unassigned bytes map to the C1
// control with the same number, as the system's own conversion does.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

QByteArray ToAnsi(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(static_cast<char>(u));
            continue;
        }
        char b = '?';
        for (std::size_t i = 0; i < kHigh.size(); ++i)
            if (kHigh[i] == u) {
                b = static_cast<char>(0x80 + i);
                break;
            }
        out.append(b);
    }
    return out;
}

QString FromAnsi(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        out.append(QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char16_t>(b)));
    }
    return out;
}

QByteArray ToUtf16LE(QStringView text)
{
    QByteArray out(text.size() * 2, '\0');
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text[i].unicode(), out.data() + 2 * i);
    return out;
}

QString FromUtf16LE(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out.append(QChar(qFromLittleEndian<quint16>(bytes.data() + i)));
    return out;
}

QString DecodeTextFile(QByteArrayView bytes)
{
    if (bytes.size() >= 2) {
        auto b0 = static_cast<unsigned char>(bytes[0]);
        auto b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFF && b1 == 0xFE)
            return FromUtf16LE(bytes.sliced(2));
        if (b0 == 0xFE && b1 == 0xFF) {
            QString out;
            for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
                out.append(QChar(qFromBigEndian<quint16>(bytes.data() + i)));
            return out;
        }
    }
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
        bytes = bytes.sliced(3);
    return QString::fromUtf8(bytes);
}

}  // namespace platform
