// The discovery protocol's records, requests and the reading of datagrams.

#include <gtest/gtest.h>

#include <QByteArray>
#include <vector>

#include "registration/DiscoveryProtocol.h"

using namespace discovery;

namespace {

// Lets expected bytes be written as plain ints; each is cut to its low 8 bits.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> out;
    for (int v : values)
        out.push_back(std::uint8_t(v));
    return out;
}

// Builds the expected 24-byte header by hand, independently of the code under test: magic at
// offset 0, command at offset 4, the other 16 bytes zero.
std::vector<std::uint8_t> Header(std::uint32_t magic, std::uint32_t command)
{
    std::vector<std::uint8_t> out(24, 0);
    for (int i = 0; i < 4; ++i) {
        // Shifting writes the lowest byte first whatever the host's byte order is. Command 1281 is
        // 0x0501 and becomes 01 05 00 00.
        out[i] = std::uint8_t(magic >> (8 * i));
        out[4 + i] = std::uint8_t(command >> (8 * i));
    }
    return out;
}

// Gives the fields distinct, mostly nonzero values, so that one written at a wrong offset shows up
// in the byte checks. The reserved bytes are filled as well, to prove that they survive a round
// trip.
DiscoveryDeviceRecord SampleRecord()
{
    DiscoveryDeviceRecord r;
    r.mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xEF};
    r.reserved1 = {0xAA, 0x55};
    r.ipMode = kIpModeDhcp;
    r.ipAddress = MakeAddress(192, 168, 1, 10);
    r.gateway = MakeAddress(192, 168, 1, 1);
    r.subnetMask = MakeAddress(255, 255, 255, 0);
    r.basePort = 2220;
    r.httpPort = -1;
    r.reserved2 = {1, 2, 3, 4, 5, 6, 7, 8};
    const char model[] = "Corvane NVR-16";
    // The minus 1 drops the terminator; the 14 characters leave two bytes of the 16-byte field
    // untouched.
    std::copy(model, model + sizeof model - 1, r.model.begin());
    const char version[] = "3.1.0";
    std::copy(version, version + sizeof version - 1, r.version.begin());
    return r;
}

}  // namespace

TEST(DiscoveryRecord, AddressesGoOnTheWireWithTheLastOctetFirst)
{
    DiscoveryDeviceRecord r;
    r.ipAddress = MakeAddress(192, 168, 1, 10);
    const auto bytes = r.ToBytes();
    // The address is held as 0xC0A8010A and written low byte first from offset 12, which gives 0A
    // 01 A8 C0.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 12, bytes.begin() + 16), Bytes({0x0A, 0x01, 0xA8, 0xC0}));
    EXPECT_EQ(AddressText(r.ipAddress), QStringLiteral("192.168.1.10"));
    EXPECT_EQ(AddressText(0), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(AddressText(0xFFFFFFFFu), QStringLiteral("255.255.255.255"));
}

TEST(DiscoveryRecord, EveryFieldHasItsPlaceAndUnreadBytesComeBackUnchanged)
{
    const DiscoveryDeviceRecord r = SampleRecord();
    const auto bytes = r.ToBytes();
    // Cuts n bytes out of the record from the given offset; the sum of both must stay within its
    // 72 bytes.
    const auto at = [&](std::size_t offset, std::size_t n) {
        return std::vector<std::uint8_t>(bytes.begin() + offset, bytes.begin() + offset + n);
    };
    EXPECT_EQ(at(0, 6), Bytes({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xEF}));
    EXPECT_EQ(at(6, 2), Bytes({0xAA, 0x55}));
    EXPECT_EQ(at(8, 4), Bytes({1, 0, 0, 0}));
    EXPECT_EQ(at(16, 4), Bytes({0x01, 0x01, 0xA8, 0xC0}));
    EXPECT_EQ(at(20, 4), Bytes({0x00, 0xFF, 0xFF, 0xFF}));
    // Port 2220 is 0x08AC, so AC comes first. The HTTP port of -1 on the next line fills its four
    // bytes with FF.
    EXPECT_EQ(at(24, 4), Bytes({0xAC, 0x08, 0, 0}));
    EXPECT_EQ(at(28, 4), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(at(32, 8), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    // The model takes bytes 40 to 55 and the version starts right after it, at 56.
    EXPECT_EQ(bytes[40], 'C');
    EXPECT_EQ(bytes[56], '3');
    // Equality covers the reserved bytes too, so a parser that dropped them would fail here.
    EXPECT_EQ(DiscoveryDeviceRecord::FromBytes(bytes), r);
}

TEST(DiscoveryRecord, Texts)
{
    DiscoveryDeviceRecord r = SampleRecord();
    EXPECT_EQ(MacText(r.mac), QStringLiteral("00:1A:2B:3C:4D:EF"));
    EXPECT_EQ(FieldText(r.model), QStringLiteral("Corvane NVR-16"));
    EXPECT_EQ(r.httpPort, -1);

    struct Case {
        std::vector<std::uint8_t> field;
        QString text;
        bool brand;
    };
    const Case cases[] = {
        {{'C', 'o', 'r', 'v', 'a', 'n', 'e'}, QStringLiteral("Corvane"), true},
        {{'C', 'o', 'r', 'v', 'a', 'n', 'e', 'X', '1'}, QStringLiteral("CorvaneX1"), true},
        {{'C', 'o', 'r', 'v', 'a', 'n'}, QStringLiteral("Corvan"), false},
        {{'c', 'o', 'r', 'v', 'a', 'n', 'e'}, QStringLiteral("corvane"), false},
        {{' ', 'C', 'o', 'r', 'v', 'a', 'n', 'e'}, QStringLiteral(" Corvane"), false},
        {{'C', 'o', 'r', 0, 'v', 'a', 'n', 'e'}, QStringLiteral("Cor"), false},  // the text ends at its NUL
        {{'C', 'a', 'f', 0xE9}, QString::fromUtf8("Caf\xC3\xA9"), false},           // Windows-1252
        // All 16 bytes without a NUL: the whole field, nothing beyond it.
        {{'C', 'o', 'r', 'v', 'a', 'n', 'e', '-', '0', '1', '2', '3', '4', '5', '6', '7'},
         QStringLiteral("Corvane-01234567"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Clears what the previous case left. Without this, "Corvan" after "CorvaneX1" would still
        // be followed by "eX1" and read as the longer text.
        r.model.fill(0);
        std::copy(c.field.begin(), c.field.end(), r.model.begin());
        EXPECT_EQ(FieldText(r.model), c.text);
        EXPECT_EQ(IsBrandRecorder(r), c.brand);
    }
}

TEST(DiscoveryRequest, DiscoverIs24BytesAndSetIpIs96WithTheRecordAt24)
{
    const QByteArray discover = BuildRequest(kCmdDiscover);
    const std::vector<std::uint8_t> expected = Header(kRequestMagic, 1281);
    // Must hold before the next lines, which step 8 bytes into the array.
    ASSERT_EQ(discover.size(), 24);
    EXPECT_EQ(std::vector<std::uint8_t>(discover.begin(), discover.end()), expected);
    EXPECT_EQ(std::vector<std::uint8_t>(discover.begin(), discover.begin() + 8),
              Bytes({0x34, 0x52, 0x34, 0x87, 0x01, 0x05, 0, 0}));

    const DiscoveryDeviceRecord r = SampleRecord();
    const QByteArray setIp = BuildRequest(kCmdSetIpSettings, &r);
    ASSERT_EQ(setIp.size(), 96);
    // The expected request is the 24-byte header followed by the 72-byte record, 96 bytes in all;
    // only the command differs from the header above.
    std::vector<std::uint8_t> full = Header(kRequestMagic, 1282);
    const auto record = r.ToBytes();
    full.insert(full.end(), record.begin(), record.end());
    EXPECT_EQ(std::vector<std::uint8_t>(setIp.begin(), setIp.end()), full);
}

TEST(DiscoveryDatagram, EachKindIsRecognisedAndShortRecordsReadAsZero)
{
    const auto record = SampleRecord().ToBytes();
    std::vector<std::uint8_t> reply = Header(kReplyMagic, kReplyCommand);
    reply.insert(reply.end(), record.begin(), record.end());

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        DatagramKind kind;
        bool recordShort;
    };
    // 49 bytes are the header plus 25 record bytes. The cut falls inside the base port, which
    // starts at record offset 24.
    std::vector<std::uint8_t> shortReply(reply.begin(), reply.begin() + 49);
    std::vector<std::uint8_t> longReply = reply;
    // Pads the reply with 0x77 up to 256 bytes: what follows the record must neither change the
    // kind nor mark the record as short.
    longReply.resize(256, 0x77);
    // recordShort is set only for a device reply that ends before its record does; a datagram
    // below 24 bytes is TooShort and leaves it false. The foreign case carries the right reply
    // command, which shows that the magic decides first.
    const std::vector<Case> cases = {
        {"empty", {}, DatagramKind::TooShort, false},
        {"23 bytes", std::vector<std::uint8_t>(reply.begin(), reply.begin() + 23), DatagramKind::TooShort, false},
        {"header only", Header(kReplyMagic, kReplyCommand), DatagramKind::DeviceReply, true},
        {"49 bytes", shortReply, DatagramKind::DeviceReply, true},
        {"96 bytes", reply, DatagramKind::DeviceReply, false},
        {"256 bytes", longReply, DatagramKind::DeviceReply, false},
        {"our request", Header(kRequestMagic, kCmdDiscover), DatagramKind::Request, false},
        {"foreign", Header(0x12345678u, kReplyCommand), DatagramKind::ForeignMagic, false},
        {"reply magic, other command", Header(kReplyMagic, 5378), DatagramKind::WrongCommand, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedDatagram parsed = ParseDatagram(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(parsed.kind, c.kind);
        EXPECT_EQ(parsed.recordShort, c.recordShort);
        DiscoveryDeviceRecord accepted;
        // A reply with a short record, even the bare header, is still accepted; every other kind
        // is refused.
        EXPECT_EQ(AcceptDeviceReply(c.bytes.data(), c.bytes.size(), &accepted), c.kind == DatagramKind::DeviceReply);
    }

    // The first 25 record bytes came; the rest reads as zero.
    const ParsedDatagram parsed = ParseDatagram(shortReply.data(), shortReply.size());
    // The braces zero the whole array, so the bytes after the first 25 already hold the expected
    // value.
    std::array<std::uint8_t, kRecordSize> expected{};
    std::copy(record.begin(), record.begin() + 25, expected.begin());
    EXPECT_EQ(parsed.record.ToBytes(), expected);
    EXPECT_EQ(parsed.record.ipAddress, MakeAddress(192, 168, 1, 10));
    // Of the port's bytes AC 08 00 00 only AC arrived, so 2220 reads as 172.
    EXPECT_EQ(parsed.record.basePort, 0xAC);  // only the port's first byte came
    // A null pointer counts as TooShort even when the stated length would be enough for a full
    // reply.
    EXPECT_EQ(ParseDatagram(nullptr, 96).kind, DatagramKind::TooShort);
}
