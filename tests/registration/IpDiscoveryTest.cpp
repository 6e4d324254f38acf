// The UDP discovery listener against an in-test device on 127.0.0.1.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "DiscoveryTestSupport.h"
#include "support/ReusedPorts.h"
#include "support/TestEnv.h"
#include "tools/DiscoveryResponder.h"

using namespace std::chrono_literals;
using discoverytest::LoopbackDiscoveryTest;
using testsupport::WaitUntil;

namespace {

// Collects what a callback receives.
struct Received {
    // Guards both vectors, since the callback may append while the test's own thread is reading.
    std::mutex lock;
    std::vector<std::vector<std::uint8_t>> datagrams;
    std::vector<IpDiscovery::Sender> senders;

    IpDiscovery::ReplyCallback Callback()
    {
        // Captures `this` and copies the bytes into a vector of its own, so a test can compare
        // them after the callback has returned. The datagram and its sender go in under one lock
        // and share an index.
        return [this](const std::uint8_t* data, std::size_t length, const IpDiscovery::Sender& sender) {
            std::lock_guard l(lock);
            datagrams.emplace_back(data, data + length);
            senders.push_back(sender);
        };
    }
    std::size_t Size()
    {
        std::lock_guard l(lock);
        return datagrams.size();
    }
};

// Writes the magic into bytes 0 to 3 and the command into bytes 4 to 7, lowest byte first, and
// leaves the rest zero. Magic 0x87345234 becomes 34 52 34 87 and command 1281 (0x501) becomes 01
// 05 00 00. `size` must be at least 8.
std::vector<std::uint8_t> IpDiscoveryHeader(std::uint32_t magic, std::uint32_t command, std::size_t size = 24)
{
    std::vector<std::uint8_t> out(size, 0);
    for (int i = 0; i < 4; ++i) {
        out[i] = std::uint8_t(magic >> (8 * i));
        out[4 + i] = std::uint8_t(command >> (8 * i));
    }
    return out;
}

}  // namespace

using IpDiscoveryListener = LoopbackDiscoveryTest;

TEST_F(IpDiscoveryListener, SendNeedsARunningListener)
{
    // The fixture's SetUp only sets the listener's options; starting it is left to the test.
    EXPECT_FALSE(IpDiscovery::IsRunning());
    EXPECT_FALSE(IpDiscovery::Send(discovery::kCmdDiscover));
    Received got;
    ASSERT_EQ(IpDiscovery::Start(got.Callback()), 1);
    EXPECT_TRUE(IpDiscovery::Send(discovery::kCmdDiscover));
    IpDiscovery::Stop();
    EXPECT_FALSE(IpDiscovery::IsRunning());
    EXPECT_FALSE(IpDiscovery::Send(discovery::kCmdDiscover));
    IpDiscovery::Stop();  // idle: nothing happens
    ASSERT_TRUE(WaitUntil([&] { return responder.DiscoverRequests() == 1; }));
    // Waiting for a count of 1 ends as soon as the first request arrives. The pause gives a stray
    // second one time to show before the count is checked again.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(responder.DiscoverRequests(), 1);  // nothing went out after Stop
}

TEST_F(IpDiscoveryListener, ASecondStartKeepsTheFirstCallback)
{
    Received first, second;
    ASSERT_EQ(IpDiscovery::Start(first.Callback()), 1);
    // Start gives 1 for a fresh start, 0 when the listener already runs and -1 when it cannot
    // bind. On 0 the new callback is not taken over, which the empty `second` shows below.
    EXPECT_EQ(IpDiscovery::Start(second.Callback()), 0);
    responder.SetReplies({tools::DiscoveryResponder::ReplyFor(discoverytest::Device(1, "Corvane"))});
    ASSERT_TRUE(IpDiscovery::Send(discovery::kCmdDiscover));
    ASSERT_TRUE(WaitUntil([&] { return first.Size() == 1; }));
    EXPECT_EQ(second.Size(), 0u);
    EXPECT_EQ(first.senders[0].address, discovery::MakeAddress(127, 0, 0, 1));
    EXPECT_EQ(first.senders[0].port, responder.Port());
}

TEST_F(IpDiscoveryListener, RequestsAreByteExact)
{
    Received got;
    ASSERT_EQ(IpDiscovery::Start(got.Callback()), 1);
    discovery::DiscoveryDeviceRecord record;
    // The fields hold different values, so a swapped or shifted byte would show in the comparison.
    record.mac = {1, 2, 3, 4, 5, 6};
    record.reserved1 = {7, 8};
    record.ipAddress = discovery::MakeAddress(192, 168, 1, 10);
    record.reserved2 = {9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(IpDiscovery::Send(discovery::kCmdDiscover));
    ASSERT_TRUE(IpDiscovery::Send(discovery::kCmdSetIpSettings, &record));
    ASSERT_TRUE(WaitUntil([&] { return responder.Received().size() == 2; }));
    const auto received = responder.Received();
    EXPECT_EQ(received[0], IpDiscoveryHeader(0x87345234u, 1281));
    std::vector<std::uint8_t> setIp = IpDiscoveryHeader(0x87345234u, 1282);
    const auto bytes = record.ToBytes();
    setIp.insert(setIp.end(), bytes.begin(), bytes.end());
    // 24 bytes of header and 72 of record.
    ASSERT_EQ(received[1].size(), 96u);
    EXPECT_EQ(received[1], setIp);
    EXPECT_EQ(std::vector<std::uint8_t>(received[1].begin() + 36, received[1].begin() + 40),
              (std::vector<std::uint8_t>{0x0A, 0x01, 0xA8, 0xC0}));
}

TEST_F(IpDiscoveryListener, HostileDatagramsAreDroppedAndCountedByReason)
{
    Received got;
    ASSERT_EQ(IpDiscovery::Start(got.Callback()), 1);
    // The options ask for port 0, so the real port is known only once the listener is bound.
    const int port = IpDiscovery::BoundPort();
    ASSERT_GT(port, 0);
    const auto reply = tools::DiscoveryResponder::ReplyFor(discoverytest::Device(5, "Corvane"));
    // 40 bytes hold the whole 24-byte header but only 16 bytes of the record, so the reply passes
    // the header tests and counts as a short record.
    std::vector<std::uint8_t> shortReply(reply.begin(), reply.begin() + 40);
    std::vector<std::uint8_t> longReply = reply;
    longReply.resize(1000, 0x5A);
    const std::vector<std::vector<std::uint8_t>> datagrams = {
        {},                                        // empty
        std::vector<std::uint8_t>(23, 0x10),       // too short
        IpDiscoveryHeader(0x87345234u, 1281),      // a request coming back
        IpDiscoveryHeader(0xDEADBEEFu, 5377, 96),  // foreign
        IpDiscoveryHeader(0x10546823u, 5378, 96),  // wrong command
        shortReply,                                // read zero-filled
        longReply,                                 // cut at 256
        reply,
    };
    // Five of the eight are dropped: two too short, one request, one foreign and one with the
    // wrong command. The other three are delivered. The short and the cut reply count both under
    // their own reason and as delivered, so the counters add up to more than 8.
    for (const auto& d : datagrams)
        ASSERT_TRUE(responder.SendTo(port, d));
    ASSERT_TRUE(WaitUntil([] { return IpDiscovery::GetCounters().received == 8; }));
    const IpDiscovery::Counters c = IpDiscovery::GetCounters();
    EXPECT_EQ(c.tooShort, 2u);
    EXPECT_EQ(c.requests, 1u);
    EXPECT_EQ(c.foreignMagic, 1u);
    EXPECT_EQ(c.wrongCommand, 1u);
    EXPECT_EQ(c.shortRecord, 1u);
    EXPECT_EQ(c.truncated, 1u);
    EXPECT_EQ(c.delivered, 3u);
    // The counters and the callback's list are filled separately, so the list gets its own wait.
    ASSERT_TRUE(WaitUntil([&] { return got.Size() == 3; }));
    std::lock_guard l(got.lock);
    // The callback is given the 40 bytes that came, not a padded record; the long reply reaches it
    // with 256 of its 1000 bytes.
    EXPECT_EQ(got.datagrams[0], shortReply);
    EXPECT_EQ(got.datagrams[1].size(), 256u);
    EXPECT_EQ(got.datagrams[2], reply);
}

TEST_F(IpDiscoveryListener, StopIsPromptAndARestartWorks)
{
    std::atomic<int> calls{0};
    ASSERT_EQ(IpDiscovery::Start([&](const std::uint8_t*, std::size_t, const IpDiscovery::Sender&) { ++calls; }), 1);
    const auto started = std::chrono::steady_clock::now();
    IpDiscovery::Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);  // its wait has no end of its own
    ASSERT_EQ(IpDiscovery::Start([&](const std::uint8_t*, std::size_t, const IpDiscovery::Sender&) { ++calls; }), 1);
    responder.SetReplies({tools::DiscoveryResponder::ReplyFor(discoverytest::Device(2, "X"))});
    ASSERT_TRUE(IpDiscovery::Send(discovery::kCmdDiscover));
    EXPECT_TRUE(WaitUntil([&] { return calls == 1; }));
}

TEST_F(IpDiscoveryListener, AFailedBindIsNeverSuccess)
{
    // Starts from the fixture's options and changes the bind address alone, so the failure can
    // come only from there.
    IpDiscovery::Options options = IpDiscovery::GetOptions();
    options.bindAddress = discovery::MakeAddress(192, 0, 2, 1);  // not an address of this host
    IpDiscovery::SetOptions(options);
    Received got;
    EXPECT_EQ(IpDiscovery::Start(got.Callback()), -1);
    EXPECT_FALSE(IpDiscovery::LastError().isEmpty());
    EXPECT_FALSE(IpDiscovery::IsRunning());
    EXPECT_FALSE(IpDiscovery::Send(discovery::kCmdDiscover));
}

// The listener and the in-test device let the system pick their port; while
// other sockets hold ports with address reuse (a second run of the tests
// beside this one), each gets a port of its own, never one of theirs, which
// would take its datagrams.
TEST_F(IpDiscoveryListener, APortTheSystemPicksIsNoOtherSocketsOwn)
{
    const testsupport::ReusedPorts others(12000);
    // With few ports held, a clash would be rare and the loop would prove little.
    ASSERT_GE(others.Count(), 500u) << "too few sockets to hold ports";
    Received got;
    // One pick can miss the held ports by luck, so the test takes 200 rounds and ends at the first
    // failure. Stop frees the listener's port, and `device` goes out of scope with the round, so
    // each round binds both anew.
    for (int i = 0; i < 200 && !HasFailure(); ++i) {
        ASSERT_EQ(IpDiscovery::Start(got.Callback()), 1) << IpDiscovery::LastError().toStdString();
        EXPECT_FALSE(others.Holds(IpDiscovery::BoundPort())) << "the listener got port " << IpDiscovery::BoundPort();
        IpDiscovery::Stop();
        tools::DiscoveryResponder device;
        std::string error;
        ASSERT_TRUE(device.Start("127.0.0.1", 0, &error)) << error;
        EXPECT_FALSE(others.Holds(device.Port())) << "the device got port " << device.Port();
    }
}
