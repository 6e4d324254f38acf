#pragma once
// The UDP discovery protocol of the maker's devices: requests broadcast to
// port 64988, device replies carrying one 72-byte device record.
//
// Every integer on the wire is 32 bits, little-endian. An IPv4 address is held
// as the value (a << 24) | (b << 16) | (c << 8) | d for a.b.c.d, so that the
// bytes on the wire are d, c, b, a: 192.168.1.10 travels as 0A 01 A8 C0.
//
// Everything here is a plain function over bytes, with no sockets and no
// state, so that a fuzzing driver can call it.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace discovery {

inline constexpr std::uint16_t kPort = 64988;
inline constexpr std::uint32_t kRequestMagic = 0x87345234u;
inline constexpr std::uint32_t kReplyMagic = 0x10546823u;
inline constexpr std::uint32_t kReplyCommand = 5377;     // 0x1501
inline constexpr std::uint32_t kCmdDiscover = 1281;      // 0x0501
inline constexpr std::uint32_t kCmdSetIpSettings = 1282; // 0x0502
inline constexpr std::size_t kHeaderSize = 24;
inline constexpr std::size_t kRecordSize = 72;
inline constexpr std::size_t kRecordOffset = kHeaderSize;
inline constexpr std::size_t kFullReplySize = kHeaderSize + kRecordSize;  // 96
inline constexpr std::size_t kReceiveBufferSize = 256;

// IP modes of a device record.
inline constexpr std::uint32_t kIpModeFixed = 0;
inline constexpr std::uint32_t kIpModeDhcp = 1;
inline constexpr std::uint32_t kIpModePppoe = 2;

// The model text of the maker's recorders begins with this title.
inline constexpr char16_t kBrandTitle[] = u"Corvane";

// One device as a reply describes it, and as a set-IP-settings request sends
// it back. Bytes that are not read (6-7, 32-39) and the texts are kept as
// received, so that they go back unchanged.
struct DiscoveryDeviceRecord {
    std::array<std::uint8_t, 6> mac{};
    std::array<std::uint8_t, 2> reserved1{};
    std::uint32_t ipMode = 0;
    std::uint32_t ipAddress = 0;
    std::uint32_t gateway = 0;
    std::uint32_t subnetMask = 0;
    std::int32_t basePort = 0;
    std::int32_t httpPort = 0;
    std::array<std::uint8_t, 8> reserved2{};
    std::array<std::uint8_t, 16> model{};    // Windows-1252, NUL-padded
    std::array<std::uint8_t, 16> version{};  // Windows-1252, NUL-padded

    static DiscoveryDeviceRecord FromBytes(std::span<const std::uint8_t, kRecordSize> bytes);
    std::array<std::uint8_t, kRecordSize> ToBytes() const;

    friend bool operator==(const DiscoveryDeviceRecord&, const DiscoveryDeviceRecord&) = default;
};

// A discover request (no record: 24 bytes) or a set-IP-settings request
// (the header and the record: 96 bytes).
QByteArray BuildRequest(std::uint32_t command, const DiscoveryDeviceRecord* record = nullptr);

// What a received datagram is.
enum class DatagramKind {
    DeviceReply,   // reply magic and reply command: carries a record
    TooShort,      // fewer than 24 bytes: no record at all
    Request,       // a request (ours coming back, or another client's)
    ForeignMagic,  // neither magic
    WrongCommand,  // reply magic with another command word
};

struct ParsedDatagram {
    DatagramKind kind = DatagramKind::TooShort;
    // A device reply of fewer than 96 bytes: the missing record bytes read as zero.
    bool recordShort = false;
    DiscoveryDeviceRecord record;  // set for DeviceReply
};

// Classifies a datagram and, for a device reply, reads its record (bytes past
// the end of the datagram read as zero). Never reads beyond `length`.
ParsedDatagram ParseDatagram(const std::uint8_t* data, std::size_t length);

// The acceptance test of the users: true and the record for a device reply.
bool AcceptDeviceReply(const std::uint8_t* data, std::size_t length, DiscoveryDeviceRecord* record);

// Texts of a record.
QString AddressText(std::uint32_t address);  // "%d.%d.%d.%d"
QString MacText(const std::array<std::uint8_t, 6>& mac);  // "%02X:%02X:...", upper case
// A 16-byte text field up to its first NUL, from Windows-1252.
QString FieldText(const std::array<std::uint8_t, 16>& field);
// True when the model text begins with the brand title (exact, case-sensitive).
bool IsBrandRecorder(const DiscoveryDeviceRecord& record);

// The address value of "a.b.c.d" parts.
constexpr std::uint32_t MakeAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    return (std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(c) << 8) | d;
}

}  // namespace discovery
