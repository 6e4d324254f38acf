// The one reading of typed addresses and ports.

#include <gtest/gtest.h>

#include "common/NetInput.h"

namespace {

// Accepted are 1 to 65535 in plain ASCII digits, with leading zeros allowed: "02222" reads as
// 2222. Signs, blanks, hexadecimal and other scripts' digits are turned down. "4294967297" is 2^32
// + 1, which would pass as 1 if the number were cut to 32 bits.
TEST(NetInput, PortsAreOneToFiftyFiveThousandAndKeptInOneForm)
{
    struct Case {
        const char* text;
        int port;  // 0: not a port
    } const cases[] = {
        {"1", 1},         {"2222", 2222}, {"02222", 2222}, {"0000080", 80}, {"65535", 65535},
        {"0", 0},         {"65536", 0},   {"70000", 0},    {"99999", 0},    {"4294967297", 0},
        {"", 0},          {"+80", 0},     {"-1", 0},       {" 80", 0},      {"80 ", 0},
        {"8o", 0},        {"0x50", 0},    {"\u0668\u0660", 0},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        const auto port = netinput::ParsePort(text);
        // 0 can stand for "no port" in the table because it is never a valid result itself.
        EXPECT_EQ(port.value_or(0), c.port);
        EXPECT_EQ(netinput::CanonicalPort(text), c.port ? std::optional(QString::number(c.port)) : std::nullopt);
        // CanonicalPort has no value for a text that is no port, while KeptPort hands such a text
        // back as typed; for a port both give the number without leading zeros.
        EXPECT_EQ(netinput::KeptPort(text), c.port ? QString::number(c.port) : text);
    }
    EXPECT_TRUE(netinput::SamePort(u"2222", u"02222"));
    EXPECT_FALSE(netinput::SamePort(u"2222", u"2223"));
    EXPECT_TRUE(netinput::SamePort(u"abc", u"abc")) << "texts that are no ports compare as texts";
    // 70000 - 65536 = 4464, so the two would be equal if the first were cut to 16 bits.
    EXPECT_FALSE(netinput::SamePort(u"70000", u"4464"));
}

TEST(NetInput, Ipv4AddressesAreFourFieldsOfZeroToTwoFiftyFiveWithoutLeadingZeros)
{
    struct Case {
        const char* text;
        bool ipv4;
        bool host;
    } const cases[] = {
        {"0.0.0.0", true, true},       {"10.1.0.9", true, true},      {"255.255.255.255", true, true},
        {"999.1.1.1", false, false},   {"1.2.3.400", false, false},   {"256.0.0.1", false, false},
        {"1.2.3", false, false},       {"1.2.3.4.5", false, false},   {"1..3.4", false, false},
        {"010.0.0.1", false, false},   {"10.0.0.01", false, false},   {"1.2.3.4 ", false, false},
        {"", false, false},            {"-1.2.3.4", false, false},    {"1.2.3.+4", false, false},
        {"nvr.lan", false, true},      {"NVR-2.example.org", false, true}, {"host_1", false, true},
        {"nvr.lan.", false, true},     {"nvr..lan", false, false},    {"-nvr.lan", false, false},
        {"nvr-.lan", false, false},    {"nvr lan", false, false},     {"nvr/lan", false, false},
        {"1.2.3.4a", false, true},     {"r\u00e9corder", false, false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(netinput::IsIpv4(text), c.ipv4);
        EXPECT_EQ(netinput::IsHost(text), c.host);
    }
    // The first field goes into the highest byte: 192, 168, 1, 2 are C0, A8, 01, 02.
    EXPECT_EQ(netinput::ParseIpv4(u"192.168.1.2"), std::optional<std::uint32_t>(0xC0A80102u));
    EXPECT_FALSE(netinput::IsHost(QString(64, QChar('a')))) << "a label holds at most 63 characters";
    QString longName;
    // 64 times 4 gives 256 characters. Each label is short and the trailing dot is allowed, so the
    // total length alone rules the name out.
    for (int i = 0; i < 64; ++i)
        longName += QStringLiteral("abc.");
    EXPECT_FALSE(netinput::IsHost(longName)) << "a name holds at most 253 characters";
}

TEST(NetInput, MessagesNameTheFieldAndQuoteWhatWasTyped)
{
    EXPECT_EQ(netinput::PortMessage(QStringLiteral("Base Port"), QStringLiteral("70000")),
              QStringLiteral("Base Port: \"70000\" is not a port. Enter a number from 1 to 65535."));
    EXPECT_TRUE(netinput::Ipv4Message(QStringLiteral("Gateway"), QStringLiteral("1.2.3.400"))
                    .startsWith(QStringLiteral("Gateway: \"1.2.3.400\" is not an IPv4 address.")));
    // Typed text is quoted up to 40 characters and then ends in "...", so 100 nines must show as
    // exactly 40.
    const QString message = netinput::HostMessage(QStringLiteral("Address"), QString(100, QChar('9')));
    EXPECT_TRUE(message.contains(QString(40, QChar('9')) + QStringLiteral("...\""))) << message.toStdString();
    EXPECT_FALSE(message.contains(QString(41, QChar('9'))));
}

}  // namespace
