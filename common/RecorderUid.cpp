/*
 * Turns a recorder's address and port into its 64-bit UID, a table-driven CRC over the UTF-16
 * text, and converts that UID to signed decimal text and back. A record's port text becomes a
 * number first, and an unusable one counts as 0.
 */
#include "common/RecorderUid.h"

#include <QByteArray>
#include <array>

#include "common/CameraInfo.h"
#include "platform/Format.h"

namespace {

constexpr std::uint64_t kCrc64Polynomial = 0x42F0E1EBA9EA3693ULL;

constexpr std::array<std::uint64_t, 256> MakeCrc64Table()
{
    // Entry i is the register after byte i, placed in the top eight bits, has been shifted out bit
    // by bit.
    std::array<std::uint64_t, 256> table{};
    for (std::uint64_t i = 0; i < 256; ++i) {
        std::uint64_t value = i << 56;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & (1ULL << 63)) ? (value << 1) ^ kCrc64Polynomial : value << 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<std::uint64_t, 256> kCrc64Table = MakeCrc64Table();

}  // namespace

std::uint64_t Crc64We(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint64_t crc = ~0ULL;
    // The register's top byte and the next input byte pick the entry. With size 0 the loop is
    // skipped and the result is 0.
    for (std::size_t i = 0; i < size; ++i)
        crc = kCrc64Table[((crc >> 56) ^ bytes[i]) & 0xFF] ^ (crc << 8);
    return ~crc;
}

std::uint64_t ComputeNvrUid(const QString& address, int port)
{
    const QString text = (address + QLatin1Char(':') + QString::number(port)).left(kRecorderUidTextWidth);
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        // Low byte first, whatever the byte order of the machine, so the UID is the same
        // everywhere.
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return Crc64We(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A UID with its top bit set becomes negative: all ones gives "-1", which ParseNvrUidText casts
// back to the same bits.
QString NvrUidText(std::uint64_t uid) { return QString::number(static_cast<qint64>(uid)); }

std::optional<std::uint64_t> ParseNvrUidText(const QString& text)
{
    if (std::optional<std::int64_t> v = platform::ParseInt64(text))
        return static_cast<std::uint64_t>(*v);
    return std::nullopt;
}

int RecorderPortOf(const CCameraInfo& record)
{
    const std::optional<std::int32_t> port = platform::ParseInt32(record.GetPort());
    return port && *port >= 0 && *port <= 65535 ? *port : 0;
}


std::uint64_t ComputeRecorderUid(const CCameraInfo& record)
{
    return ComputeNvrUid(record.GetAddress(), RecorderPortOf(record));
}
