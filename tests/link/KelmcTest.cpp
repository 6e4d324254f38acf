// The kelm command library over 127.0.0.1: against a scripted recorder on raw
// sockets (exact frames) and against the library's own accepting mode.

#include "KelmTestSupport.h"
#include "link/kelmc_internal.h"
#include "support/SilentNameServer.h"
#include "support/TestEnv.h"
#include "support/UnreachableListener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <iterator>
#include <latch>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kelmtest;
using namespace std::chrono_literals;
using testsupport::WaitUntil;

namespace {

struct CommandResult {
    int rc = 0;
    std::uint32_t len = 0;
    Bytes reply;
};

// Runs one command on another thread, so that the test can play the recorder.
std::future<CommandResult> CommandAsync(kelmc_instance_t* inst, int peer, std::uint32_t id, Bytes request,
                                        std::uint32_t capacity, int timeout_s)
{
    return std::async(std::launch::async, [=] {
        CommandResult r;
        r.reply.assign(capacity, 0);
        r.len = capacity;
        r.rc = kelmc_command(inst, peer, 0, id, request.data(), static_cast<std::uint32_t>(request.size()),
                             r.reply.data(), &r.len, timeout_s);
        if (r.rc == 0)
            r.reply.resize(r.len);
        return r;
    });
}

class KelmcFake : public ::testing::Test {
protected:
    void Open(int keepalive = 0, int timeout = 10)
    {
        client = std::make_unique<Client>(ClientParams(keepalive, timeout), &CommandLog::Callback, &commands);
        ASSERT_TRUE(client->inst);
        auto connected = std::async(std::launch::async, [this] { return client->Connect(fake.port()); });
        ASSERT_TRUE(fake.AcceptPeer());
        ASSERT_EQ(connected.get(), 0);
        ASSERT_GT(client->peer, 0);
    }
    bool LostOnce()
    {
        return WaitUntil([&] { return client->notes.Count(LNC_PEER_LOST, client->peer) == 1; }, 20s);
    }

    FakeRecorder fake;
    CommandLog commands;
    std::unique_ptr<Client> client;
};

}  // namespace

TEST(Kelmc, ArgumentsAndUnknownHandles)
{
    char host[16] = "127.0.0.1";
    int peer = 0;
    std::uint32_t addr = 0;
    int count = 0;
    EXPECT_EQ(kelmc_connect(nullptr, host, sizeof host, 1, &peer, nullptr, nullptr), KELMC_ENOINSTANCE);
    EXPECT_EQ(kelmc_command(nullptr, 1, 0, 1, nullptr, 0, nullptr, nullptr, 1), KELMC_ENOINSTANCE);
    EXPECT_EQ(kelmc_disconnect(nullptr, 1), KELMC_ENOINSTANCE);
    EXPECT_EQ(kelmc_check_peer(nullptr, 1), KELMC_ENOINSTANCE);
    EXPECT_EQ(kelmc_get_peer_count(nullptr, &count), KELMC_ENOINSTANCE);
    kelmc_term(nullptr);

    Client c;
    kelmc_instance_t* inst = c.inst.get();
    EXPECT_EQ(kelmc_connect(inst, nullptr, 0, 1, &peer, nullptr, nullptr), KELMC_EARG);
    EXPECT_EQ(kelmc_connect(inst, host, sizeof host, 1, nullptr, nullptr, nullptr), KELMC_EARG);
    EXPECT_EQ(kelmc_command(inst, 0, 0, 2608, nullptr, 0, nullptr, nullptr, 1), KELMC_ENOTFOUND);
    EXPECT_EQ(kelmc_command(inst, 12345, 0, 2608, nullptr, 0, nullptr, nullptr, 1), KELMC_EIO);
    EXPECT_EQ(kelmc_send(inst, 12345, 0, 2608, nullptr, 0), KELMC_EIO);
    EXPECT_EQ(kelmc_disconnect(inst, 12345), KELMC_ENOTFOUND);
    EXPECT_EQ(kelmc_check_peer(inst, 12345), KELMC_ENOPEER);
    EXPECT_EQ(kelmc_bind_notify(inst, 12345, 0, nullptr, nullptr), KELMC_ENOPEER);
    EXPECT_EQ(kelmc_getpeeraddr(inst, 12345, &addr), KELMC_ENOTFOUND);
    EXPECT_EQ(kelmc_get_peer_count(inst, nullptr), KELMC_EARG);
    EXPECT_EQ(kelmc_get_peer_count(inst, &count), 0);
    EXPECT_EQ(count, 0);
    int port = 0;
    EXPECT_EQ(kelmc_get_listen_port(inst, &port), KELMC_ECONNECT) << "a client-only instance does not listen";
}

TEST(Kelmc, CreateWithoutParametersListensOnLocalhostWhenGivenANotifyCallback)
{
    NotifyLog notes;
    int err = -5;
    KelmcInstancePtr listening(kelmc_create(nullptr, &NotifyLog::Callback, &notes, &err));
    ASSERT_TRUE(listening);
    EXPECT_EQ(err, 0);
    int port = 0;
    ASSERT_EQ(kelmc_get_listen_port(listening.get(), &port), 0);
    EXPECT_GT(port, 0) << "port 0 takes any free port";

    KelmcInstancePtr plain(kelmc_create(nullptr, nullptr, nullptr, &err));
    ASSERT_TRUE(plain);
    EXPECT_EQ(kelmc_get_listen_port(plain.get(), &port), KELMC_ECONNECT);
    // keep-alive off and port 0: a connect on the default port cannot be made
    char host[16] = "127.0.0.1";
    int peer = 0;
    EXPECT_EQ(kelmc_connect(plain.get(), host, sizeof host, -1, &peer, nullptr, nullptr), KELMC_ECONNECT);
}

TEST(Kelmc, HostTextsThatCannotBeDialledFailBeforeAnyConnection)
{
    FakeRecorder fake;
    Client c;
    const char* cases[] = {"255.255.255.255", "", "1.2.3", "300.1.1.1", "127.0.0.1 "};
    for (const char* text : cases) {
        char host[32];
        std::strcpy(host, text);
        int peer = 7;
        EXPECT_EQ(kelmc_connect(c.inst.get(), host, sizeof host, fake.port(), &peer, nullptr, nullptr),
                  KELMC_ECONNECT)
            << "host '" << text << "'";
        EXPECT_EQ(peer, 0);
        EXPECT_STREQ(host, text) << "the host text stays as it was";
    }
    EXPECT_EQ(fake.AcceptOne(100), -1) << "nothing was dialled";
}

TEST(Kelmc, HostNameIsResolvedAndTheDialledAddressWrittenBackOnlyWhenItFits)
{
    FakeRecorder fake;
    Client c;
    // capacity 10: room for "127.0.0.1" and its NUL
    char roomy[12] = "localhost";
    roomy[11] = 'Z';
    auto first = std::async(std::launch::async, [&] {
        int peer = 0;
        int rc = kelmc_connect(c.inst.get(), roomy, 10, fake.port(), &peer, nullptr, nullptr);
        return rc == 0 ? peer : -rc;
    });
    ASSERT_TRUE(fake.AcceptPeer());
    EXPECT_GT(first.get(), 0);
    EXPECT_STREQ(roomy, "127.0.0.1");
    EXPECT_EQ(roomy[11], 'Z');

    // capacity 9: the dotted text does not fit and nothing is written
    char tight[12] = "localhost";
    tight[9] = 'X';
    tight[10] = 'Y';
    auto second = std::async(std::launch::async, [&] {
        int peer = 0;
        return kelmc_connect(c.inst.get(), tight, 9, fake.port(), &peer, nullptr, nullptr);
    });
    ASSERT_TRUE(fake.AcceptPeer());
    EXPECT_EQ(second.get(), 0);
    EXPECT_EQ(std::string(tight, 11), std::string("localhostXY"));
}

TEST_F(KelmcFake, HandshakeThenCommandRoundTrip)
{
    Open();
    EXPECT_NE(fake.token, 0u);
    EXPECT_EQ(fake.tokenTail, 0xFFFFFFFFu);

    auto pending = CommandAsync(client->inst.get(), client->peer, 2608, Message("<q/>"), 4096, 5);
    auto cmd = ReadFrame(fake.cmd);
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->mark, KELMC_MARK);
    EXPECT_EQ(cmd->id, 2608u);
    EXPECT_EQ(cmd->payload, Message("<q/>"));
    ASSERT_TRUE(WriteAll(fake.cmd, Frame(2608, Message("<servers/>"), 0x0A0B0C0D)));
    CommandResult r = pending.get();
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.reply, Message("<servers/>"));

    std::uint32_t addr = 0;
    ASSERT_EQ(kelmc_getpeeraddr(client->inst.get(), client->peer, &addr), 0);
    EXPECT_EQ(addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(kelmc_check_peer(client->inst.get(), client->peer), 0);
}

TEST_F(KelmcFake, IncomingCommandsAndStrayFramesReachTheCallback)
{
    Open();
    // a command on the receive connection: the reply carries its mark and id
    commands.SetReply(Text("pong"));
    ASSERT_TRUE(WriteAll(fake.push, Frame(2834, Text("ping"), 0x11223344)));
    auto reply = ReadFrame(fake.push);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->mark, 0x11223344u);
    EXPECT_EQ(reply->id, 2834u);
    EXPECT_EQ(reply->payload, Text("pong"));

    // an empty answer sends nothing back
    commands.SetReply({});
    ASSERT_TRUE(WriteAll(fake.push, Frame(2832, Message("<e/>", 0))));
    EXPECT_FALSE(ReadFrame(fake.push, 300));

    // a frame on the send connection outside any command: to the callback, without an area
    ASSERT_TRUE(WriteAll(fake.cmd, Frame(2608, Text("late"))));
    ASSERT_TRUE(WaitUntil([&] { return commands.Size() == 3; }, 20s));
    auto got = commands.Entries();
    EXPECT_EQ(got[0].payload, Text("ping"));
    EXPECT_TRUE(got[0].hadArea);
    EXPECT_EQ(got[1].id, 2832u);
    EXPECT_EQ(got[2].id, 2608u);
    EXPECT_EQ(got[2].payload, Text("late"));
    EXPECT_FALSE(got[2].hadArea);
    EXPECT_FALSE(ReadFrame(fake.cmd, 300)) << "never answered";
    EXPECT_EQ(client->notes.Count(LNC_PEER_LOST), 0);
}

TEST_F(KelmcFake, TokensDifferBetweenPeersOpenedTogether)
{
    Open();
    const std::uint32_t firstToken = fake.token;
    auto again = std::async(std::launch::async, [this] {
        char host[16] = "127.0.0.1";
        int peer = 0;
        return kelmc_connect(client->inst.get(), host, sizeof host, fake.port(), &peer, nullptr, nullptr);
    });
    FakeRecorder second;  // keeps the first pair open while the second comes in
    std::swap(second.cmd, fake.cmd);
    std::swap(second.push, fake.push);
    ASSERT_TRUE(fake.AcceptPeer());
    EXPECT_EQ(again.get(), 0);
    EXPECT_NE(fake.token, firstToken);
    EXPECT_NE(fake.token, 0u);
}

TEST_F(KelmcFake, NoReplyIsAwaitedWithoutTimeOutOrReplyLength)
{
    Open();
    std::uint32_t len = 64;
    Bytes buf(64);
    const Bytes req = Message("<x/>");
    EXPECT_EQ(kelmc_command(client->inst.get(), client->peer, 0, 2609, req.data(), (std::uint32_t)req.size(),
                            buf.data(), &len, 0),
              0);
    EXPECT_EQ(kelmc_command(client->inst.get(), client->peer, 0, 2610, req.data(), (std::uint32_t)req.size(),
                            nullptr, nullptr, 5),
              0);
    EXPECT_EQ(kelmc_send(client->inst.get(), client->peer, 0, 2673, req.data(), (std::uint32_t)req.size()), 0);
    for (std::uint32_t id : {2609u, 2610u, 2673u}) {
        auto f = ReadFrame(fake.cmd);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->id, id);
    }
}

TEST_F(KelmcFake, LateReplyIsSkippedAndTheMatchingOneReturned)
{
    Open();
    // the first command gives up before its reply comes
    auto late = CommandAsync(client->inst.get(), client->peer, 2608, Message("a"), 4096, 1);
    ASSERT_TRUE(ReadFrame(fake.cmd));
    EXPECT_EQ(late.get().rc, KELMC_EIO);
    EXPECT_EQ(kelmc_check_peer(client->inst.get(), client->peer), 0) << "a time-out does not end the peer";

    auto next = CommandAsync(client->inst.get(), client->peer, 2672, Message("b"), 4096, 5);
    ASSERT_TRUE(ReadFrame(fake.cmd));
    Bytes stream = Frame(2608, Message("late"));
    Bytes oversizeLate = Frame(2613, Bytes(9000, 'L'));
    Bytes keepAlive = Header(CMD_KEEP_ALIVE, 0);
    Bytes match = Frame(2672, Message("mine"));
    for (const Bytes* b : {&oversizeLate, &keepAlive, &match})
        stream.insert(stream.end(), b->begin(), b->end());
    ASSERT_TRUE(WriteAll(fake.cmd, stream));
    CommandResult r = next.get();
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.reply, Message("mine"));
    EXPECT_EQ(client->notes.Count(LNC_PEER_LOST), 0);
}

// A reply and a frame that came right behind it in one receive: the reply is
// returned whole, and the frame behind it is read next (outside a command,
// handed to the callback), whether the receive put it in the caller's area
// or in the connection's own buffer.
TEST_F(KelmcFake, BytesThatCameBehindTheReplyAreReadNext)
{
    Open();
    std::size_t strays = 0;
    for (std::uint32_t capacity : {4096u, 200u}) {
        SCOPED_TRACE(capacity);
        auto pending = CommandAsync(client->inst.get(), client->peer, 2672, Message("q"), capacity, 5);
        ASSERT_TRUE(ReadFrame(fake.cmd));
        Bytes stream = Frame(2672, Message("mine"));
        const Bytes behind = Frame(2999, Text(std::string(1500, 'b')));
        stream.insert(stream.end(), behind.begin(), behind.end());
        ASSERT_TRUE(WriteAll(fake.cmd, stream));
        CommandResult r = pending.get();
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.reply, Message("mine"));
        ASSERT_TRUE(WaitUntil([&] { return commands.Size() == strays + 1; }, 20s));
        const auto entry = commands.Entries().back();
        EXPECT_EQ(entry.id, 2999u);
        EXPECT_EQ(entry.payload, Text(std::string(1500, 'b')));
        EXPECT_FALSE(entry.hadArea);
        ++strays;
    }
    // still in step
    auto next = CommandAsync(client->inst.get(), client->peer, 2613, Message("q"), 4096, 5);
    ASSERT_TRUE(ReadFrame(fake.cmd));
    ASSERT_TRUE(WriteAll(fake.cmd, Frame(2613, Message("again"))));
    EXPECT_EQ(next.get().reply, Message("again"));
    EXPECT_EQ(client->notes.Count(LNC_PEER_LOST), 0);
}

TEST_F(KelmcFake, OversizeReplyGives4104AndItsStartWithoutWritingPastTheCapacity)
{
    Open();
    const Bytes big(1500, 'R');
    for (std::uint32_t capacity : {1499u, 100u, 1u}) {
        SCOPED_TRACE(capacity);
        Bytes area(capacity + 16, 0xAA);
        std::uint32_t len = capacity;
        const Bytes req = Message("q");
        auto pending = std::async(std::launch::async, [&] {
            return kelmc_command(client->inst.get(), client->peer, 0, 2613, req.data(), (std::uint32_t)req.size(),
                                 area.data(), &len, 5);
        });
        ASSERT_TRUE(ReadFrame(fake.cmd));
        ASSERT_TRUE(WriteAll(fake.cmd, Frame(2613, big)));
        EXPECT_EQ(pending.get(), KELMC_ETOOBIG);
        EXPECT_EQ(len, big.size()) << "the needed size";
        Bytes expected(capacity, 'R');  // the start of the reply, within the capacity only
        expected.resize(capacity + 16, 0xAA);
        EXPECT_EQ(area, expected);
    }
    // the connection is still in step
    auto next = CommandAsync(client->inst.get(), client->peer, 2613, Message("q"), 1500, 5);
    ASSERT_TRUE(ReadFrame(fake.cmd));
    ASSERT_TRUE(WriteAll(fake.cmd, Frame(2613, big)));
    CommandResult r = next.get();
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.reply, big);
}

// Frames that cannot be trusted end the peer: reported lost once, never a
// crash. A size above the limit ends it at once, without waiting for bytes
// that would never be taken.
TEST_F(KelmcFake, TornOrHugeFramesOnTheReceiveConnectionDropThePeer)
{
    struct Case {
        const char* name;
        Bytes bytes;
        bool close;
        int timeout_s;
    };
    Bytes torn = Header(2832, 100);
    torn.resize(torn.size() + 10, 'x');
    const Case cases[] = {
        // (a time-out of minutes where none may be waited out)
        {"size far above the limit", Header(2832, 0xFFFFFFF0u), false, 300},
        {"size just above the limit", Header(2832, KELMC_MAX_FRAME_PAYLOAD + 1), false, 300},
        {"a second CMD_ACCEPT_ME", Frame(CMD_ACCEPT_ME, Bytes{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), false, 300},
        {"half a header, then silence", Bytes{4, 3, 2, 1, 0x10}, false, 1},
        {"payload cut by a close", torn, true, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(0, c.timeout_s);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(WriteAll(fake.push, c.bytes));
        if (c.close)
            fake.Close();
        EXPECT_TRUE(LostOnce());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
        EXPECT_EQ(kelmc_check_peer(client->inst.get(), client->peer), KELMC_ENOPEER);
        EXPECT_EQ(kelmc_command(client->inst.get(), client->peer, 0, 1, nullptr, 0, nullptr, nullptr, 1), KELMC_EIO);
        EXPECT_EQ(kelmc_disconnect(client->inst.get(), client->peer), KELMC_ENOTFOUND);
        if (!c.close) {
            EXPECT_TRUE(SeesClose(fake.push));
        }
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(client->notes.Count(LNC_PEER_LOST), 1);
    }
}

TEST_F(KelmcFake, TornOrHugeRepliesFailTheCommandAndDropThePeer)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int timeout_s;
    };
    Bytes torn = Header(2608, 400);
    torn.resize(torn.size() + 100, 'x');
    const Case cases[] = {
        {"size above the limit", Header(2608, 0x7FFFFFFFu), 300},  // (not to be waited out)
        {"payload stops half way", torn, 1},
        {"header stops half way", Bytes{4, 3, 2, 1, 0x30, 0x0A}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        auto pending = CommandAsync(client->inst.get(), client->peer, 2608, Message("q"), 4096, c.timeout_s);
        ASSERT_TRUE(ReadFrame(fake.cmd));
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(WriteAll(fake.cmd, c.bytes));
        EXPECT_EQ(pending.get().rc, KELMC_EIO);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
        EXPECT_TRUE(LostOnce());
        EXPECT_TRUE(SeesClose(fake.cmd));
    }
}

// A reply that trickles in a byte at a time ends at the command's time-out,
// like one that never comes, wherever the trickle begins; the connection is
// out of step then, so the peer is dropped.
TEST_F(KelmcFake, ReplyThatTricklesInEndsAtTheCommandsTimeOutAndDropsThePeer)
{
    struct Case {
        const char* name;
        Bytes whole;    // written at once
        Bytes dripped;  // then a byte every 200 ms, far longer than the time-out
        std::uint32_t capacity;
    };
    // (a trickle of over 200 s: a read that waited for it would be plain)
    const Bytes reply = Frame(2642, Message(std::string(1000, 's')));
    const Bytes header(reply.begin(), reply.begin() + 12);
    const Bytes payload(reply.begin() + 12, reply.end());
    Bytes lateThenReply = Frame(2608, Message(std::string(1000, 'l')));
    lateThenReply.insert(lateThenReply.end(), reply.begin(), reply.end());
    const Case cases[] = {
        {"from the header on", {}, reply, 4096},
        {"after the header", header, payload, 4096},
        {"a late reply ahead of it", {}, lateThenReply, 4096},
        {"a reply larger than the area", header, payload, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        auto pending = CommandAsync(client->inst.get(), client->peer, 2642, Message(""), c.capacity, 1);
        ASSERT_TRUE(ReadFrame(fake.cmd));
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(c.whole.empty() || WriteAll(fake.cmd, c.whole));
        Dripper drip(fake.cmd, c.dripped, 200ms);
        // (the trickle would last over 200 s)
        ASSERT_EQ(pending.wait_for(60s), std::future_status::ready) << "still reading a trickle";
        EXPECT_EQ(pending.get().rc, KELMC_EIO);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
        EXPECT_TRUE(LostOnce());
        EXPECT_TRUE(SeesClose(fake.cmd));
    }
}

TEST_F(KelmcFake, KeepAliveKeepsAQuietPeerUpAndSilenceLosesIt)
{
    Open(/*keepalive*/ 2);
    // the recorder sends nothing but keep-alives, every 200 ms (ten to the
    // period, room for a busy machine), for 4.5 s
    int seen = 0;
    auto until = std::chrono::steady_clock::now() + 4500ms;
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(WriteAll(fake.push, Header(CMD_KEEP_ALIVE, 0)));
        std::this_thread::sleep_for(200ms);
    }
    while (auto f = ReadFrame(fake.cmd, 0)) {
        EXPECT_EQ(f->id, CMD_KEEP_ALIVE);
        EXPECT_TRUE(f->payload.empty());
        ++seen;
    }
    EXPECT_GE(seen, 1) << "the client sends keep-alives on its send connection";
    EXPECT_EQ(client->notes.Count(LNC_PEER_LOST), 0);
    EXPECT_EQ(kelmc_check_peer(client->inst.get(), client->peer), 0);

    // then silence, although the connections stay open
    EXPECT_TRUE(LostOnce());
    std::this_thread::sleep_for(2200ms);
    EXPECT_EQ(client->notes.Count(LNC_PEER_LOST), 1) << "reported once";
}

TEST_F(KelmcFake, WhileACommandWaitsNotificationsAndKeepAlivesGoOn)
{
    Open(/*keepalive*/ 1);
    auto pending = CommandAsync(client->inst.get(), client->peer, 2651, Message("search"), 4096, 60);
    ASSERT_TRUE(ReadFrame(fake.cmd));
    // longer than the keep-alive period without a frame: the waiting command keeps the peer
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(WriteAll(fake.push, Frame(2832, Message("<event/>", 0))));
    // (the command, answered only after this, would end at its 60 s)
    EXPECT_TRUE(WaitUntil([&] { return commands.Size() == 1; }, 20s)) << "a notification is not held back";
    auto keepAlive = ReadFrame(fake.cmd, 5000);
    ASSERT_TRUE(keepAlive);
    EXPECT_EQ(keepAlive->id, CMD_KEEP_ALIVE) << "keep-alives go out during the wait";
    ASSERT_TRUE(WriteAll(fake.cmd, Frame(2651, Message("<found/>", 0))));
    CommandResult r = pending.get();
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.reply, Message("<found/>", 0));
    EXPECT_EQ(client->notes.Count(LNC_PEER_LOST), 0);
}

TEST_F(KelmcFake, KeepAlivesNeverSplitACommandFrame)
{
    // keep-alives go out every second whatever the period; a period of 30 s
    // keeps a busy machine's slow reads of the big frames from losing the peer
    Open(/*keepalive*/ 30);
    // commands larger than the socket buffers (so that each is written in
    // several sends) for more than two seconds between keep-alives; every frame on the
    // send connection must parse whole
    constexpr std::size_t kBig = 1024 * 1024;
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::atomic<int> broken{0};
    const int cmdFd = fake.cmd;
    std::thread reader([&] {
        while (!stop.load()) {
            auto f = ReadFrame(cmdFd, 200);
            if (!f)
                continue;
            ++frames;
            const bool whole = f->id == CMD_KEEP_ALIVE
                                   ? f->payload.empty()
                                   : f->id == 2673 && f->payload.size() == kBig &&
                                         std::all_of(f->payload.begin(), f->payload.end(),
                                                     [](unsigned char c) { return c == 'C'; });
            if (f->mark != KELMC_MARK || !whole)
                ++broken;
        }
    });
    const Bytes big(kBig, 'C');
    auto until = std::chrono::steady_clock::now() + 2500ms;
    int sent = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (kelmc_send(client->inst.get(), client->peer, 0, 2673, big.data(), (std::uint32_t)big.size()) != 0 ||
            !WriteAll(fake.push, Header(CMD_KEEP_ALIVE, 0))) {
            ADD_FAILURE() << "send failed";
            break;
        }
        ++sent;
    }
    // The reader gets the last frames in its own time (a slow machine, a
    // sanitizer), bounded.
    const auto readBy = std::chrono::steady_clock::now() + 10s;
    while (frames.load() < sent && std::chrono::steady_clock::now() < readBy)
        std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(100ms);  // and nothing more arrives broken
    stop = true;
    reader.join();
    EXPECT_EQ(broken.load(), 0);
    EXPECT_GE(frames.load(), sent);
    EXPECT_EQ(client->notes.Count(LNC_PEER_LOST), 0);
}

TEST_F(KelmcFake, TerminateDuringAWaitingCommand)
{
    Open();
    auto pending = CommandAsync(client->inst.get(), client->peer, 2651, Message("search"), 4096, 300);
    ASSERT_TRUE(ReadFrame(fake.cmd));
    const auto start = std::chrono::steady_clock::now();
    client->inst.reset();
    EXPECT_EQ(pending.get().rc, KELMC_EIO);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);  // not its 300 s
    EXPECT_EQ(client->notes.Count(LNC_PEER_LOST), 0) << "termination is not a loss";
    EXPECT_TRUE(SeesClose(fake.cmd));
}

TEST(KelmcSocket, WritingToAClosedConnectionNeverRaisesSigpipe)
{
    auto previous = std::signal(SIGPIPE, SIG_DFL);  // the default would end the process
    FakeRecorder fake;
    RawClient raw;
    ASSERT_TRUE(raw.Connect(fake.port()));
    int far = fake.AcceptOne(1000);
    ASSERT_GE(far, 0);
    close(far);
    const Bytes big(300000, 'F');
    int failed = 0;
    for (int i = 0; i < 20 && !failed; ++i) {
        failed = kelmc_write_frame(raw.send, KELMC_MARK, 2673, big.data(), (std::uint32_t)big.size(), 1000, nullptr,
                                   nullptr) != 0;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(failed);
    std::signal(SIGPIPE, previous);
}

// kelmc_connect holds the new peer until it returns: a loss reported and
// reaped on another thread while the call finishes never frees it under the call.
TEST_F(KelmcFake, APeerLostWhileItsConnectFinishesIsNotFreedUnderTheCall)
{
    client = std::make_unique<Client>(ClientParams(0, 10), &CommandLog::Callback, &commands);
    static Client* current = nullptr;
    current = client.get();
    kelmc_connect_started_hook = [](kelmc_instance_t* inst, int peer) {
        // the far side has gone: the receive thread reports the loss ...
        WaitUntil([&] { return current->notes.Count(LNC_PEER_LOST, peer) == 1; }, 5s);
        std::this_thread::sleep_for(50ms);  // ... and ends
        kelmc_reap(inst, 0);  // as a call on another thread would
    };
    auto connected = std::async(std::launch::async, [this] { return client->Connect(fake.port()); });
    ASSERT_TRUE(fake.AcceptPeer());
    fake.Close();
    const int rc = connected.get();
    kelmc_connect_started_hook = nullptr;
    EXPECT_EQ(rc, 0);
    EXPECT_GT(client->peer, 0);
    EXPECT_EQ(client->notes.Count(LNC_PEER_LOST, client->peer), 1);
    EXPECT_EQ(kelmc_check_peer(client->inst.get(), client->peer), KELMC_ENOPEER);
}

TEST_F(KelmcFake, DisconnectEndsThePeerWithoutReportingALoss)
{
    Open();
    EXPECT_EQ(kelmc_disconnect(client->inst.get(), client->peer), 0);
    EXPECT_TRUE(SeesClose(fake.push));
    EXPECT_EQ(kelmc_disconnect(client->inst.get(), client->peer), KELMC_ENOTFOUND);
    EXPECT_EQ(kelmc_command(client->inst.get(), client->peer, 0, 1, nullptr, 0, nullptr, nullptr, 1), KELMC_EIO);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(client->notes.Count(LNC_PEER_LOST), 0);
}

// kelmc_connect of an instance to host:port, on a thread of its own.
static std::future<int> ConnectAsync(kelmc_instance_t* inst, int port, const std::string& to = "127.0.0.1")
{
    return std::async(std::launch::async, [inst, port, to] {
        char host[64] = {};
        to.copy(host, sizeof host - 1);
        int peer = 0;
        return kelmc_connect(inst, host, sizeof host, port, &peer, nullptr, nullptr);
    });
}

// The result of a connect to the port whose instance stops while the connect
// waits (for the limit, or for another pair to the port).
static int ConnectStoppedWhileWaiting(int port)
{
    Client stopped;
    auto waiting = ConnectAsync(stopped.inst.get(), port);
    std::this_thread::sleep_for(300ms);
    stopped.inst.reset();
    return waiting.get();
}

TEST(KelmcConnectLimit, SixtyFourConnectsAtOnceThenTheNextWaits)
{
    FakeRecorder fake;
    Client c;
    Client holder;  // takes the limit's units directly
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(kelmc_lock_connect_mutex(holder.inst.get()), 0);

    auto connecting = std::async(std::launch::async, [&] { return c.Connect(fake.port()); });
    EXPECT_EQ(fake.AcceptOne(300), -1) << "no connect starts while 64 are in progress";
    kelmc_unlock_connect_mutex();
    ASSERT_TRUE(fake.AcceptPeer());
    EXPECT_EQ(connecting.get(), 0);

    // a wait for the limit ends when the instance stops
    ASSERT_EQ(kelmc_lock_connect_mutex(holder.inst.get()), 0);
    EXPECT_EQ(ConnectStoppedWhileWaiting(fake.port()), KELMC_ENOINSTANCE);
    for (int i = 0; i < 64; ++i)
        kelmc_unlock_connect_mutex();
}

// While a pair to one address and port is being opened, another pair to it
// waits (and gives up when its instance stops); a pair to another port does not.
TEST(KelmcConnectLimit, APairToOneRecorderWaitsForTheOneBeingOpened)
{
    FakeRecorder busy;
    FakeRecorder other;
    Client holder;
    kelmc_opening_t opening;
    ASSERT_EQ(kelmc_lock_destination(holder.inst.get(), &opening, htonl(INADDR_LOOPBACK), busy.port()), 0);

    Client toOther;
    auto elsewhere = std::async(std::launch::async, [&] { return toOther.Connect(other.port()); });
    ASSERT_TRUE(other.AcceptPeer());
    EXPECT_EQ(elsewhere.get(), 0);

    Client waiting;
    auto connecting = std::async(std::launch::async, [&] { return waiting.Connect(busy.port()); });
    EXPECT_EQ(busy.AcceptOne(300), -1) << "no connection while the other pair is opened";
    kelmc_unlock_destination(&opening);
    ASSERT_TRUE(busy.AcceptPeer());
    EXPECT_EQ(connecting.get(), 0);

    ASSERT_EQ(kelmc_lock_destination(holder.inst.get(), &opening, htonl(INADDR_LOOPBACK), busy.port()), 0);
    EXPECT_EQ(ConnectStoppedWhileWaiting(busy.port()), KELMC_ENOINSTANCE);
    kelmc_unlock_destination(&opening);
}

// ---- the limits across copies of the library -------------------------------

// A second copy of the library, in a module of its own as the monitor
// library's is.
struct OtherCopy {
    OtherCopy() : handle(dlopen(KELMC_OTHER_COPY, RTLD_NOW | RTLD_LOCAL)) {}
    ~OtherCopy()
    {
        if (!handle)
            return;
        Call<void (*)()>("other_copy_end")();
        dlclose(handle);
    }
    template <typename F>
    F Call(const char* name)
    {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
    void* handle;
};

TEST(KelmcProcessWide, AnotherCopyOfTheLibraryDrawsOnTheSameLimits)
{
    OtherCopy other;
    ASSERT_NE(other.handle, nullptr) << dlerror();
    auto hold = other.Call<int (*)(int)>("other_copy_hold_connects");
    auto release = other.Call<void (*)(int)>("other_copy_release_connects");

    FakeRecorder fake;
    Client c;
    ASSERT_EQ(hold(64), 0);
    auto connecting = std::async(std::launch::async, [&] { return c.Connect(fake.port()); });
    EXPECT_EQ(fake.AcceptOne(300), -1) << "the other copy holds the process's 64 connects";
    release(1);
    ASSERT_TRUE(fake.AcceptPeer());
    EXPECT_EQ(connecting.get(), 0);
    release(63);

    FakeRecorder busy;
    ASSERT_EQ(other.Call<int (*)(uint32_t, int)>("other_copy_lock_destination")(htonl(INADDR_LOOPBACK), busy.port()),
              0);
    Client waiting;
    auto pairing = std::async(std::launch::async, [&] { return waiting.Connect(busy.port()); });
    EXPECT_EQ(busy.AcceptOne(300), -1) << "the other copy is opening a pair to this recorder";
    other.Call<void (*)()>("other_copy_unlock_destination")();
    ASSERT_TRUE(busy.AcceptPeer());
    EXPECT_EQ(pairing.get(), 0);
}

// The shared-memory names in /dev/shm that the process with id `pid` could
// ever have been given for a connect limit.
static std::vector<std::string> SharedNamesOf(pid_t pid)
{
    std::vector<std::string> names;
    const std::string prefix = std::to_string(pid) + "_";
    const std::string suffix = "_kelmc_connect_mutex";
    if (DIR* dir = opendir("/dev/shm")) {
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            if (name.starts_with(prefix) && name.ends_with(suffix))
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// Field 22 of a process's stat line: its start time in clock ticks since boot.
static std::string StartTimeOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int n = 3; n <= 22 && fields >> field; ++n) {
    }
    return field;
}

// Takes the whole connect limit and a pair opening to 127.0.0.1:port; 0 when
// all of it came within two seconds (a stop of the instance by a watchdog ends
// a wait that would not end by itself).
static int TakeTheLimitsWithin2s(int port)
{
    Client c;
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 200 && !done; ++i)
            std::this_thread::sleep_for(10ms);
        if (!done)
            kelmc_stop(c.inst.get());
    });
    int rc = 0;
    for (int i = 0; i < KELMC_CONNECT_LIMIT && rc == 0; ++i)
        rc = kelmc_lock_connect_mutex(c.inst.get());
    kelmc_opening_t opening{-1};
    if (rc == 0)
        rc = kelmc_lock_destination(c.inst.get(), &opening, htonl(INADDR_LOOPBACK), port);
    done = true;
    watchdog.join();
    return rc;
}

// The process-wide state is the process's own memory: nothing of it is put
// where another process could meet it. A process killed while it held every
// unit of the limit and a pair opening leaves nothing behind, and whatever
// lies in /dev/shm under the names a later process with any id could be
// given is never taken for that process's state. A child of fork starts with
// a state of its own rather than its parent's units.
TEST(KelmcProcessWide, NothingOutlivesTheProcessOrIsMetByTheNext)
{
    Client parent;
    ASSERT_EQ(kelmc_lock_connect_mutex(parent.inst.get()), 0);
    kelmc_unlock_connect_mutex();
    EXPECT_TRUE(SharedNamesOf(getpid()).empty()) << "the state has no name outside the process";

    // A process that dies by kill -9 holding the limit and an opening.
    FakeRecorder recorder;
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    const pid_t killed = fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        close(held[0]);
        const int rc = TakeTheLimitsWithin2s(recorder.port());
        char c = rc == 0 ? 'y' : 'n';
        (void)!write(held[1], &c, 1);
        pause();
        _exit(0);
    }
    close(held[1]);
    char c = 0;
    ASSERT_EQ(read(held[0], &c, 1), 1);
    close(held[0]);
    EXPECT_EQ(c, 'y') << "a child of fork takes the limit as its own";
    kill(killed, SIGKILL);
    waitpid(killed, nullptr, 0);
    const std::vector<std::string> left = SharedNamesOf(killed);
    EXPECT_TRUE(left.empty()) << "left behind: " << left.front();

    // The next process, with whatever id it gets, meets what was left under
    // any name it could look for, and still takes everything at once.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t next = fork();
    ASSERT_GE(next, 0);
    if (next == 0) {
        close(go[1]);
        char wait = 0;
        (void)!read(go[0], &wait, 1);
        _exit(TakeTheLimitsWithin2s(recorder.port()) == 0 ? 0 : 1);
    }
    close(go[0]);
    std::vector<std::string> planted;
    for (const std::string& name : left) {
        for (const std::string& start : {std::string("0"), StartTimeOf(next)}) {
            const std::string as = "/dev/shm/" + std::to_string(next) + "_" + start + "_kelmc_connect_mutex";
            std::ifstream from("/dev/shm/" + name, std::ios::binary);
            std::ofstream(as, std::ios::binary) << from.rdbuf();
            chmod(as.c_str(), 0600);
            planted.push_back(as);
        }
    }
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    int status = 0;
    ASSERT_EQ(waitpid(next, &status, 0), next);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the next process waited: " << status;
    for (const std::string& name : left)
        unlink(("/dev/shm/" + name).c_str());
    for (const std::string& path : planted)
        unlink(path.c_str());
}

// Every copy of the library in the program counts on the program's state.
TEST(KelmcProcessWide, EachCopyCountsOnTheProgramsState)
{
    Client c;
    ASSERT_EQ(kelmc_lock_connect_mutex(c.inst.get()), 0);
    kelmc_unlock_connect_mutex();
    const int before = kelmc_process_copies();
    EXPECT_GE(before, 1);
    {
        OtherCopy other;
        ASSERT_NE(other.handle, nullptr) << dlerror();
        ASSERT_EQ(other.Call<int (*)(int)>("other_copy_hold_connects")(1), 0);
        other.Call<void (*)(int)>("other_copy_release_connects")(1);
        EXPECT_EQ(kelmc_process_copies(), before + 1);
    }
    EXPECT_EQ(kelmc_process_copies(), before) << "an unloaded copy no longer counts";
}

// A stop of the instance ends its waits at once, and no wait lasts for ever:
// a unit of the limit that never comes free, or an opening to the same
// recorder that outlasts its two connects, is given up on.
TEST(KelmcConnectLimit, WaitsEndAtAStopAndHaveABoundOfTheirOwn)
{
    FakeRecorder busy;
    Client holder;
    kelmc_opening_t opening;
    ASSERT_EQ(kelmc_lock_destination(holder.inst.get(), &opening, htonl(INADDR_LOOPBACK), busy.port()), 0);

    Client stopped;
    auto waiting = std::async(std::launch::async, [&] { return stopped.Connect(busy.port()); });
    EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
    const auto stop = std::chrono::steady_clock::now();
    kelmc_stop(stopped.inst.get());
    // (the opening under way holds others for KELMC_OPENING_WAIT_MS)
    ASSERT_EQ(waiting.wait_for(2500ms), std::future_status::ready) << "the stop ends the wait at once";
    EXPECT_LT(std::chrono::steady_clock::now() - stop, 2500ms);
    EXPECT_EQ(waiting.get(), KELMC_ENOINSTANCE);
    char host[16] = "127.0.0.1";
    int peer = 0;
    EXPECT_EQ(kelmc_connect(stopped.inst.get(), host, sizeof host, busy.port(), &peer, nullptr, nullptr),
              KELMC_ENOINSTANCE);

    // Bounds: an opening held past its connects, every unit held past a connect.
    Client late;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(late.Connect(busy.port()), KELMC_ECONNECT);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(KELMC_OPENING_WAIT_MS));
    EXPECT_LT(waited, std::chrono::milliseconds(KELMC_OPENING_WAIT_MS + 10000));  // it has an end
    kelmc_unlock_destination(&opening);

    for (int i = 0; i < KELMC_CONNECT_LIMIT; ++i)
        ASSERT_EQ(kelmc_lock_connect_mutex(holder.inst.get()), 0);
    FakeRecorder idle;
    EXPECT_EQ(late.Connect(idle.port()), KELMC_ECONNECT);
    EXPECT_EQ(idle.AcceptOne(0), -1);
    for (int i = 0; i < KELMC_CONNECT_LIMIT; ++i)
        kelmc_unlock_connect_mutex();
    EXPECT_EQ(late.Connect(idle.port()), 0);
    EXPECT_TRUE(idle.AcceptPeer());
}

// A connect to a recorder that cannot be reached (its SYNs dropped) neither
// completes nor fails until its second is up, or the wait set for its
// instance; the stop of its instance ends it at once, whichever way the
// instance is stopped, and a later connect of that instance fails at once.
TEST(KelmcConnectLimit, AConnectUnderWayEndsAtItsInstancesStop)
{
    testsupport::UnreachableListener unreachable;
    ASSERT_TRUE(unreachable.Ready());
    const int port = unreachable.Port();

    struct Wait {
        int set;  // 0: none set
        int ms;
    };
    for (const Wait w : {Wait{0, KELMC_CONNECT_WAIT_MS}, Wait{1500, 1500}}) {
        SCOPED_TRACE(w.set);
        Client bound;
        if (w.set) {
            ASSERT_EQ(kelmc_set_connect_wait(bound.inst.get(), w.set), 0);
        }
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(bound.Connect(port), KELMC_ECONNECT);
        const auto waited = std::chrono::steady_clock::now() - started;
        EXPECT_GE(waited, std::chrono::milliseconds(w.ms - 50)) << "the connect keeps its wait";
        EXPECT_LT(waited, std::chrono::milliseconds(w.ms + 10000));  // it has an end
    }
    EXPECT_EQ(kelmc_set_connect_wait(nullptr, 100), KELMC_ENOINSTANCE);

    struct Case {
        const char* name;
        bool term;  // kelmc_term rather than kelmc_stop
    };
    for (const Case& c : {Case{"kelmc_stop", false}, Case{"kelmc_term", true}}) {
        SCOPED_TRACE(c.name);
        Client client;
        kelmc_instance_t* raw = client.inst.get();
        // a connect that would wait long (until the system gives it up,
        // after about two minutes), so that one waited out is plain
        ASSERT_EQ(kelmc_set_connect_wait(raw, 300000), 0);
        auto connecting = ConnectAsync(raw, port);
        ASSERT_TRUE(WaitUntil([&] { return unreachable.PendingConnects() == 1; }, 5s)) << "no connect under way";
        const auto stop = std::chrono::steady_clock::now();
        if (c.term)
            client.inst.reset();
        else
            kelmc_stop(raw);
        ASSERT_EQ(connecting.wait_for(60s), std::future_status::ready);
        // (not the two minutes of the connect's wait)
        EXPECT_LT(std::chrono::steady_clock::now() - stop, 30s) << "the stop ends the connect's wait at once";
        EXPECT_EQ(connecting.get(), KELMC_ENOINSTANCE);
        if (!c.term) {
            EXPECT_EQ(ConnectAsync(raw, port).get(), KELMC_ENOINSTANCE);
        }
    }
}

// Host names are looked up a bounded number at a time: with every unit of the
// lookup limit taken, a connect to a host name waits for one (and gives up
// after its bound, or at once when its instance stops), while a connect to a
// dotted address, which needs no lookup, goes ahead.
TEST(KelmcConnectLimit, HostNamesAreLookedUpABoundedNumberAtATimeDottedAddressesNeedNoLookup)
{
    ASSERT_TRUE(WaitUntil([] { return kelmc_lookups_in_use() == 0; }, 20s));
    FakeRecorder byName;
    FakeRecorder dotted;
    Client holder;
    for (int i = 0; i < KELMC_LOOKUP_LIMIT; ++i)
        ASSERT_EQ(kelmc_lock_lookup(holder.inst.get()), 0);

    Client named;
    auto connecting = std::async(std::launch::async, [&] { return named.Connect(byName.port(), "localhost"); });
    Client plain;
    auto direct = std::async(std::launch::async, [&] { return plain.Connect(dotted.port()); });
    ASSERT_TRUE(dotted.AcceptPeer()) << "a dotted address waits for no lookup";
    EXPECT_EQ(direct.get(), 0);
    EXPECT_EQ(byName.AcceptOne(300), -1) << "no lookup starts while the limit's lookups are under way";
    kelmc_unlock_lookup();
    ASSERT_TRUE(byName.AcceptPeer());
    EXPECT_EQ(connecting.get(), 0);
    ASSERT_TRUE(WaitUntil([] { return kelmc_lookups_in_use() == KELMC_LOOKUP_LIMIT - 1; }, 20s));

    ASSERT_EQ(kelmc_lock_lookup(holder.inst.get()), 0);
    Client late;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(late.Connect(byName.port(), "localhost"), KELMC_ECONNECT);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(KELMC_CONNECT_UNIT_WAIT_MS - 50));
    EXPECT_LT(waited, std::chrono::milliseconds(KELMC_CONNECT_UNIT_WAIT_MS + 10000));  // it has an end

    Client stopped;
    auto waiting = std::async(std::launch::async, [&] { return stopped.Connect(byName.port(), "localhost"); });
    EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
    kelmc_stop(stopped.inst.get());
    ASSERT_EQ(waiting.wait_for(500ms), std::future_status::ready) << "the stop ends the wait at once";
    EXPECT_EQ(waiting.get(), KELMC_ENOINSTANCE);
    EXPECT_EQ(byName.AcceptOne(0), -1);
    for (int i = 0; i < KELMC_LOOKUP_LIMIT; ++i)
        kelmc_unlock_lookup();
}

// With a name server that never answers (inside the namespace of
// run-with-silent-name-server.sh; skipped elsewhere), the lookup of a
// recorder's host name would last the resolver's 450 s: the stop of the
// connect's instance ends the connect at once, whichever way the instance is
// stopped. The lookups given up on end alone once the name server answers.
TEST(KelmcSilentNameServer, AConnectToAHostNameEndsAtItsInstancesStop)
{
    testsupport::SilentNameServer dns;
    if (!dns.Ready())
        GTEST_SKIP() << dns.Why();
    ASSERT_TRUE(WaitUntil([] { return kelmc_lookups_in_use() == 0; }, 20s));
    FakeRecorder fake;

    struct Case {
        const char* name;
        bool term;  // kelmc_term rather than kelmc_stop
    };
    for (const Case& c : {Case{"stop.silent.test", false}, Case{"term.silent.test", true}}) {
        SCOPED_TRACE(c.name);
        Client client;
        kelmc_instance_t* raw = client.inst.get();
        auto connecting = ConnectAsync(raw, fake.port(), c.name);
        ASSERT_TRUE(WaitUntil([&] { return dns.Asked(c.name); }, 20s)) << "the name server was not asked";
        EXPECT_EQ(connecting.wait_for(100ms), std::future_status::timeout) << "the lookup waits for its answer";
        const auto stop = std::chrono::steady_clock::now();
        if (c.term)
            client.inst.reset();
        else
            kelmc_stop(raw);
        const bool ended = connecting.wait_for(60s) == std::future_status::ready;
        const auto took = std::chrono::steady_clock::now() - stop;
        EXPECT_TRUE(ended) << "the connect waited for the lookup";
        if (!ended)
            dns.AnswerHeld();
        EXPECT_LT(took, 40s) << "the connect ended "
                               << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                               << " ms after the stop";
        EXPECT_EQ(connecting.get(), KELMC_ENOINSTANCE);
        if (!c.term) {
            EXPECT_EQ(client.Connect(fake.port(), c.name), KELMC_ENOINSTANCE);
        }
    }
    EXPECT_EQ(fake.AcceptOne(0), -1) << "nothing was dialled";

    EXPECT_EQ(kelmc_lookups_in_use(), 2) << "the lookups given up on still wait for their answers";
    dns.AnswerHeld();
    EXPECT_TRUE(WaitUntil([] { return kelmc_lookups_in_use() == 0; }, 20s)) << "each ends alone once answered";

    // a lookup waited for gives its answer: a name that has no address
    Client answered;
    auto unknown = std::async(std::launch::async, [&] { return answered.Connect(fake.port(), "unknown.silent.test"); });
    ASSERT_TRUE(WaitUntil([&] { return dns.Asked("unknown.silent.test"); }, 20s));
    dns.AnswerHeld();
    ASSERT_EQ(unknown.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(unknown.get(), KELMC_ECONNECT);
    EXPECT_TRUE(WaitUntil([] { return kelmc_lookups_in_use() == 0; }, 20s));
}

// ---- against the library's accepting mode --------------------------------

class KelmcPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.inst);
        ASSERT_GT(server.port, 0);
        client = std::make_unique<Client>(ClientParams(0, 10), &CommandLog::Callback, &clientCommands);
        ASSERT_EQ(client->Connect(server.port), 0);
        serverPeer = server.WaitPeer();
        ASSERT_GT(serverPeer, 0);
    }

    Server server;
    CommandLog clientCommands;
    std::unique_ptr<Client> client;
    int serverPeer = 0;
};

TEST_F(KelmcPair, CommandReplyAndThePeerLists)
{
    server.commands.SetReply(Message("<reply/>"));
    CommandResult r = CommandAsync(client->inst.get(), client->peer, 2608, Message("<get/>"), 4096, 5).get();
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.reply, Message("<reply/>"));
    auto got = server.commands.Entries();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 2608u);
    EXPECT_EQ(got[0].payload, Message("<get/>"));

    // a second client: the peer list in order, and its capacity checks
    Client other;
    ASSERT_EQ(other.Connect(server.port), 0);
    ASSERT_TRUE(WaitUntil([&] { return server.notes.Count(LNC_CLIENTJOINED) == 2; }));
    int peers[2] = {0, 0};
    int count = -1;
    EXPECT_EQ(kelmc_get_peer_list(server.inst.get(), 1, peers, &count), KELMC_ENOTFOUND);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(kelmc_get_peer_list(server.inst.get(), 2, peers, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(peers[0], serverPeer);
    EXPECT_EQ(server.notes.Count(LNC_CLIENT_CAN_ACCEPT), 2);
}

TEST_F(KelmcPair, LargeReplyFromTheResponsePool)
{
    Bytes big(300000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>(i * 7);
    server.commands.SetReply(big);
    CommandResult r = CommandAsync(client->inst.get(), client->peer, 2613, Message("q"), 0x20000, 5).get();
    EXPECT_EQ(r.rc, KELMC_ETOOBIG);
    EXPECT_EQ(r.len, big.size());
    r = CommandAsync(client->inst.get(), client->peer, 2613, Message("q"), r.len, 5).get();
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.reply, big);
    EXPECT_TRUE(WaitUntil([] { return kelmc_buf_isuse() == 0; })) << "pool areas are given back";

    // more than a pool area holds: no reply, the peer stays
    server.commands.SetReply(Bytes(KELMC_POOL_BUFFER + 1, 'x'));
    r = CommandAsync(client->inst.get(), client->peer, 2613, Message("q"), 16, 1).get();
    EXPECT_EQ(r.rc, KELMC_EIO);
    EXPECT_EQ(kelmc_check_peer(client->inst.get(), client->peer), 0);
}

TEST_F(KelmcPair, TwoThreadsCommandingOnePeerEachGetTheirOwnReply)
{
    // the server echoes each request
    struct Echo {
        static int Cb(void*, int, int, std::uint32_t, const void* payload, std::uint32_t size, void* response,
                      std::uint32_t* responseSize)
        {
            if (!response || size > *responseSize)
                return -1;
            std::memcpy(response, payload, size);
            *responseSize = size;
            return 0;
        }
    };
    ASSERT_EQ(kelmc_bind_notify(server.inst.get(), serverPeer, 0, &Echo::Cb, nullptr), 0);
    auto worker = [&](char tag) {
        int wrong = 0;
        for (int i = 0; i < 200; ++i) {
            const Bytes req = Message(std::string(1 + i % 50, tag) + std::to_string(i));
            CommandResult r = CommandAsync(client->inst.get(), client->peer, 2608, req, 4096, 5).get();
            wrong += r.rc != 0 || r.reply != req;
        }
        return wrong;
    };
    auto a = std::async(std::launch::async, worker, 'a');
    auto b = std::async(std::launch::async, worker, 'b');
    EXPECT_EQ(a.get(), 0);
    EXPECT_EQ(b.get(), 0);
}

TEST_F(KelmcPair, RecorderCommandReachesTheClientCallback)
{
    // a notification: the client callback answers with no bytes, so nothing comes back
    const Bytes note = Message("<event type=\"motion\"/>");
    EXPECT_EQ(kelmc_send(server.inst.get(), serverPeer, 0, 2832, note.data(), (std::uint32_t)note.size()), 0);
    ASSERT_TRUE(WaitUntil([&] { return clientCommands.Size() == 1; }));
    auto got = clientCommands.Entries();
    EXPECT_EQ(got[0].id, 2832u);
    EXPECT_EQ(got[0].payload, note);
    EXPECT_TRUE(got[0].hadArea);
    Bytes area(64);
    std::uint32_t len = 64;
    EXPECT_EQ(kelmc_command(server.inst.get(), serverPeer, 0, 2833, note.data(), (std::uint32_t)note.size(),
                            area.data(), &len, 1),
              KELMC_EIO)
        << "an empty answer sends no reply";

    // an answering callback, also with an answer larger than the first area
    for (std::size_t size : {std::size_t(5), std::size_t(5000)}) {
        clientCommands.SetReply(Bytes(size, 'A'));
        Bytes reply(8192);
        len = 8192;
        ASSERT_EQ(kelmc_command(server.inst.get(), serverPeer, 0, 2834, note.data(), (std::uint32_t)note.size(),
                                reply.data(), &len, 5),
                  0);
        EXPECT_EQ(len, size);
    }
    // peer 0: to every peer
    EXPECT_EQ(kelmc_send(server.inst.get(), 0, 0, 2835, note.data(), (std::uint32_t)note.size()), 0);
    EXPECT_TRUE(WaitUntil([&] { return clientCommands.Entries().back().id == 2835u; }));
}

TEST_F(KelmcPair, DisconnectOnOneSideIsALossOnTheOther)
{
    EXPECT_EQ(kelmc_disconnect(client->inst.get(), client->peer), 0);
    EXPECT_TRUE(WaitUntil([&] { return server.notes.Count(LNC_PEER_LOST, serverPeer) == 1; }));
    int count = -1;
    EXPECT_EQ(kelmc_get_peer_count(server.inst.get(), &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(client->notes.Count(LNC_PEER_LOST), 0);
}

// The accepting side pairs a peer's two connections by the address they come
// from: peers of the library opened to one recorder at the same moment must
// not cross their connections. Each
// client here opens its peer on its own thread at once and is answered on it.
// (The instances keep their usual time-outs and the commands wait long: what
// is checked is whose reply each gets, not how soon.)
TEST(KelmcAccepting, PeersOpenedToOneRecorderAtOnceEachGetTheirOwn)
{
    constexpr int kClients = 16;
    Server server;
    server.commands.SetReply(Message("<up/>"));
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kClients; ++i)
        clients.push_back(std::make_unique<Client>());
    std::latch ready(kClients);
    std::vector<std::future<CommandResult>> results;
    for (int i = 0; i < kClients; ++i) {
        results.push_back(std::async(std::launch::async, [&, i] {
            ready.arrive_and_wait();  // all start their connects together
            CommandResult failed;
            failed.rc = clients[i]->Connect(server.port);
            if (failed.rc != 0)
                return failed;
            return CommandAsync(clients[i]->inst.get(), clients[i]->peer, 2570, Message("c" + std::to_string(i)),
                                4096, 30)
                .get();
        }));
    }
    for (int i = 0; i < kClients; ++i) {
        SCOPED_TRACE(i);
        const CommandResult r = results[i].get();
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.reply, Message("<up/>"));
    }
    EXPECT_EQ(server.notes.Count(LNC_CLIENTJOINED), kClients);
}

TEST(KelmcAccepting, HandshakeDecidesMembership)
{
    struct Case {
        const char* name;
        Bytes first;
        bool joins;
        bool thenLost;
    };
    const Bytes hello = Frame(CMD_ACCEPT_ME, Bytes{9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    Bytes twice = hello;
    twice.insert(twice.end(), hello.begin(), hello.end());
    Bytes keepAliveFirst = Header(CMD_KEEP_ALIVE, 0);
    keepAliveFirst.insert(keepAliveFirst.end(), hello.begin(), hello.end());
    const Case cases[] = {
        {"CMD_ACCEPT_ME", hello, true, false},
        {"keep-alive, then CMD_ACCEPT_ME", keepAliveFirst, true, false},
        {"CMD_ACCEPT_ME twice", twice, true, true},
        {"token 0", Frame(CMD_ACCEPT_ME, Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), false, false},
        {"wrong size", Frame(CMD_ACCEPT_ME, Bytes{9, 0, 0, 0}), false, false},
        {"huge size", Header(CMD_ACCEPT_ME, 0xFFFFFFFFu), false, false},
        {"a command first", Frame(2608, Bytes(20, 0)), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server;  // the usual handshake deadline: each case is decided at once
        RawClient raw;
        ASSERT_TRUE(raw.Connect(server.port));
        ASSERT_TRUE(WriteAll(raw.send, c.first));
        if (c.joins) {
            EXPECT_TRUE(WaitUntil([&] { return server.notes.Count(LNC_CLIENTJOINED) == 1; }));
        } else {
            EXPECT_TRUE(SeesClose(raw.recv));
            EXPECT_EQ(server.notes.Count(LNC_CLIENTJOINED), 0);
        }
        if (c.thenLost) {
            EXPECT_TRUE(SeesClose(raw.recv));
            EXPECT_TRUE(WaitUntil([&] { return server.notes.Count(LNC_PEER_LOST) == 1; }));
        }
    }
}

// The accept thread serves every connection: a peer that sends its handshake
// in part, or a byte now and then, never delays another peer's join; it is
// dropped at its own deadline. A handshake that arrives in pieces still joins.
TEST(KelmcAccepting, ASlowHandshakeNeverDelaysAnotherPeer)
{
    const Bytes hello = Frame(CMD_ACCEPT_ME, Bytes{9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    {
        Server server(ServerParams(0, 30));  // a deadline far beyond the waits below
        RawClient slow;
        ASSERT_TRUE(slow.Connect(server.port));
        ASSERT_TRUE(WaitUntil([&] { return server.notes.Count(LNC_CLIENT_CAN_ACCEPT) == 1; }));
        ASSERT_TRUE(WriteAll(slow.send, Bytes(hello.begin(), hello.begin() + 1)));  // one byte of its header
        std::this_thread::sleep_for(100ms);  // the accept thread sees it first

        Client quick;
        ASSERT_EQ(quick.Connect(server.port), 0);
        EXPECT_TRUE(WaitUntil([&] { return server.notes.Count(LNC_CLIENTJOINED) == 1; }, 5s))
            << "the other peer joined while the slow one was still sending";
        ASSERT_TRUE(WriteAll(slow.send, Bytes(hello.begin() + 1, hello.begin() + 5)));
        Client third;
        ASSERT_EQ(third.Connect(server.port), 0);
        EXPECT_TRUE(WaitUntil([&] { return server.notes.Count(LNC_CLIENTJOINED) == 2; }, 5s));
    }
    {
        // the slow one ends at its deadline (the instance's time-out, here 1 s)
        Server server(ServerParams(0, 1));
        RawClient slow;
        ASSERT_TRUE(slow.Connect(server.port));
        ASSERT_TRUE(WaitUntil([&] { return server.notes.Count(LNC_CLIENT_CAN_ACCEPT) == 1; }));
        ASSERT_TRUE(WriteAll(slow.send, Bytes(hello.begin(), hello.begin() + 3)));
        EXPECT_TRUE(SeesClose(slow.recv, 10000));
        EXPECT_EQ(server.notes.Count(LNC_CLIENTJOINED), 0);
    }
    {
        // a keep-alive and the handshake, a byte at a time: the peer joins, and
        // the command written right behind them is left for its receive thread
        Server server(ServerParams(0, 10));
        server.commands.SetReply(Message("<r/>"));
        RawClient trickle;
        ASSERT_TRUE(trickle.Connect(server.port));
        Bytes bytes = Header(CMD_KEEP_ALIVE, 0);
        bytes.insert(bytes.end(), hello.begin(), hello.end());
        for (unsigned char b : bytes) {
            ASSERT_TRUE(WriteAll(trickle.send, Bytes{b}));
            std::this_thread::sleep_for(5ms);
        }
        const Bytes command = Frame(2608, Message("<q/>"));
        ASSERT_TRUE(WriteAll(trickle.send, command));
        EXPECT_TRUE(WaitUntil([&] { return server.notes.Count(LNC_CLIENTJOINED) == 1; }, 5s));
        auto reply = ReadFrame(trickle.send, 5000);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->id, 2608u);
        EXPECT_EQ(reply->payload, Message("<r/>"));
    }
}

TEST(KelmcAccepting, OwnerRefusalClosesThePeer)
{
    for (int refused : {LNC_CLIENT_CAN_ACCEPT, LNC_CLIENTJOINED}) {
        SCOPED_TRACE(refused);
        Server server;
        server.notes.refuse = refused;
        Client c;
        // the connecting side awaits nothing; only a refusal quicker than its
        // own steps can already fail the second connect or the handshake write
        const int rc = c.Connect(server.port);
        if (rc == 0)
            EXPECT_TRUE(WaitUntil([&] { return c.notes.Count(LNC_PEER_LOST, c.peer) == 1; }));
        else
            EXPECT_TRUE(rc == KELMC_EIO || rc == KELMC_ECONNECT) << rc;
        int count = -1;
        kelmc_get_peer_count(server.inst.get(), &count);
        EXPECT_EQ(count, 0);
    }
}
