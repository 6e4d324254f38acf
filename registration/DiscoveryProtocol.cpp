/*
 * Converts between discovery datagrams and device records, and turns record fields into display
 * text. Outgoing, BuildRequest writes a header and, if given, a record serialized by ToBytes.
 * Incoming, AcceptDeviceReply relies on ParseDatagram, which classifies the bytes by length, magic
 * and command before FromBytes decodes the record. FromBytes and ToBytes use the same offsets, so
 * a layout change has to be made in both.
 */
#include "registration/DiscoveryProtocol.h"

#include <algorithm>
#include <cstring>

#include "platform/TextCodec.h"

namespace discovery {

namespace {

// Words are little-endian on the wire: bytes 01 02 03 04 read as 0x04030201. Assembling them by
// shifts works on any host byte order and at unaligned positions such as the middle of a datagram.
std::uint32_t ReadWord(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

void WriteWord(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

template <std::size_t N>
void ReadBytes(const std::uint8_t* p, std::array<std::uint8_t, N>& out)
{
    std::memcpy(out.data(), p, N);
}

template <std::size_t N>
void WriteBytes(std::uint8_t* p, const std::array<std::uint8_t, N>& in)
{
    std::memcpy(p, in.data(), N);
}

}  // namespace

DiscoveryDeviceRecord DiscoveryDeviceRecord::FromBytes(std::span<const std::uint8_t, kRecordSize> bytes)
{
    const std::uint8_t* p = bytes.data();
    DiscoveryDeviceRecord r;
    ReadBytes(p + 0, r.mac);
    ReadBytes(p + 6, r.reserved1);
    r.ipMode = ReadWord(p + 8);
    r.ipAddress = ReadWord(p + 12);
    r.gateway = ReadWord(p + 16);
    r.subnetMask = ReadWord(p + 20);
    r.basePort = static_cast<std::int32_t>(ReadWord(p + 24));
    r.httpPort = static_cast<std::int32_t>(ReadWord(p + 28));
    ReadBytes(p + 32, r.reserved2);
    ReadBytes(p + 40, r.model);
    ReadBytes(p + 56, r.version);
    return r;
}

std::array<std::uint8_t, kRecordSize> DiscoveryDeviceRecord::ToBytes() const
{
    std::array<std::uint8_t, kRecordSize> out{};
    std::uint8_t* p = out.data();
    WriteBytes(p + 0, mac);
    WriteBytes(p + 6, reserved1);
    WriteWord(p + 8, ipMode);
    WriteWord(p + 12, ipAddress);
    WriteWord(p + 16, gateway);
    WriteWord(p + 20, subnetMask);
    WriteWord(p + 24, static_cast<std::uint32_t>(basePort));
    WriteWord(p + 28, static_cast<std::uint32_t>(httpPort));
    WriteBytes(p + 32, reserved2);
    WriteBytes(p + 40, model);
    WriteBytes(p + 56, version);
    return out;
}

QByteArray BuildRequest(std::uint32_t command, const DiscoveryDeviceRecord* record)
{
    // Without a record the request is the header alone. The zero fill gives a defined value to any
    // byte that the writes below do not cover.
    QByteArray out(record ? int(kFullReplySize) : int(kHeaderSize), '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(out.data());
    WriteWord(p, kRequestMagic);
    WriteWord(p + 4, command);
    if (record) {
        const auto bytes = record->ToBytes();
        std::memcpy(p + kRecordOffset, bytes.data(), bytes.size());
    }
    return out;
}

ParsedDatagram ParseDatagram(const std::uint8_t* data, std::size_t length)
{
    ParsedDatagram parsed;
    // This test must come before the reads of magic and command, which do no length check of their
    // own.
    if (!data || length < kHeaderSize) {
        parsed.kind = DatagramKind::TooShort;
        return parsed;
    }
    const std::uint32_t magic = ReadWord(data);
    if (magic == kRequestMagic) {
        parsed.kind = DatagramKind::Request;
        return parsed;
    }
    if (magic != kReplyMagic) {
        parsed.kind = DatagramKind::ForeignMagic;
        return parsed;
    }
    if (ReadWord(data + 4) != kReplyCommand) {
        parsed.kind = DatagramKind::WrongCommand;
        return parsed;
    }
    // The record is read from a cleared copy, so that bytes the device did
    // not send read as zero.
    std::array<std::uint8_t, kRecordSize> record{};
    // The subtraction is unsigned and would wrap for a datagram shorter than kRecordOffset, so it
    // depends on the kHeaderSize test above and on kRecordOffset not exceeding that size. The
    // minimum also cuts off bytes beyond the record. A truncated reply still counts as a
    // DeviceReply, with recordShort set.
    const std::size_t available = std::min(length - kRecordOffset, kRecordSize);
    std::memcpy(record.data(), data + kRecordOffset, available);
    parsed.kind = DatagramKind::DeviceReply;
    parsed.recordShort = available < kRecordSize;
    parsed.record = DiscoveryDeviceRecord::FromBytes(record);
    return parsed;
}

bool AcceptDeviceReply(const std::uint8_t* data, std::size_t length, DiscoveryDeviceRecord* record)
{
    ParsedDatagram parsed = ParseDatagram(data, length);
    if (parsed.kind != DatagramKind::DeviceReply)
        return false;
    // A null record asks for the test alone; on refusal the caller's record is left untouched.
    if (record)
        *record = parsed.record;
    return true;
}

QString AddressText(std::uint32_t a)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(a >> 24)
        .arg((a >> 16) & 255)
        .arg((a >> 8) & 255)
        .arg(a & 255);
}

QString MacText(const std::array<std::uint8_t, 6>& mac)
{
    QString out;
    // Six pairs of hex digits and five colons make 17 characters.
    out.reserve(17);
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (i)
            out += QLatin1Char(':');
        out += QStringLiteral("%1").arg(mac[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString FieldText(const std::array<std::uint8_t, 16>& field)
{
    // A field that uses all 16 bytes has no terminating zero; find then returns end() and the
    // whole field is taken, without reading past it.
    const auto end = std::find(field.begin(), field.end(), std::uint8_t(0));
    return platform::FromAnsi(
        QByteArrayView(reinterpret_cast<const char*>(field.data()), std::distance(field.begin(), end)));
}

bool IsBrandRecorder(const DiscoveryDeviceRecord& record)
{
    // Only the start of the model has to match, so any suffix after the brand title is accepted,
    // but a difference in case is not.
    return FieldText(record.model).startsWith(QStringView(kBrandTitle), Qt::CaseSensitive);
}

}  // namespace discovery
