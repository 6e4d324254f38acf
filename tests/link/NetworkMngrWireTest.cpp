// The exact bytes the network manager puts on the wire, and how it takes
// replies and notifications that are short, long or malformed, against a
// recorder scripted on raw sockets.

#include "KelmTestSupport.h"
#include "NetMngrTestSupport.h"
#include "link/CommandCodes.h"
#include "link/NetworkMngr.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <unistd.h>

#include <future>

using namespace kelmtest;
using namespace netmgrtest;
using namespace std::chrono_literals;
using testsupport::WaitUntil;

namespace {

// The two connections of one session, seen from the recorder.
struct RawSession {
    int cmd = -1;   // the client's commands arrive here, we reply here
    int push = -1;  // we push notifications here
    ~RawSession() { Reset(); }
    void Reset()
    {
        if (cmd >= 0)
            close(cmd);
        if (push >= 0)
            close(push);
        cmd = push = -1;
    }
};

bool AcceptSession(FakeRecorder& recorder, RawSession& session)
{
    session.cmd = recorder.AcceptOne(3000);
    session.push = session.cmd >= 0 ? recorder.AcceptOne(3000) : -1;
    if (session.push < 0)
        return false;
    auto hello = ReadFrame(session.cmd, 3000);
    return hello && hello->id == CMD_ACCEPT_ME;
}

// The next frame that is not a keep-alive.
std::optional<RawFrame> ReadCommand(int fd)
{
    for (;;) {
        auto frame = ReadFrame(fd, 3000);
        if (!frame || frame->id != CMD_KEEP_ALIVE)
            return frame;
    }
}

Bytes Block(const Bytes& login, const Bytes& password)
{
    Bytes block(CNetworkMngr::kLoginBlockSize, 0);
    std::copy(login.begin(), login.end(), block.begin() + CNetworkMngr::kLoginIdOffset);
    std::copy(password.begin(), password.end(), block.begin() + CNetworkMngr::kPasswordOffset);
    return block;
}

Bytes LoginReply(std::uint32_t status)
{
    Bytes block(CNetworkMngr::kLoginBlockSize, 0);
    for (int i = 0; i < 4; ++i)
        block[static_cast<std::size_t>(i)] = static_cast<unsigned char>(status >> (8 * i));
    return block;
}

class WireTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        mngr.reset();
        QCoreApplication::sendPostedEvents(&window);
    }

    // Connects the manager, answering both logins with the given replies.
    void Connect(const QString& login, const QString& password, const Bytes& controlReply = LoginReply(0),
                 const Bytes& secondReply = LoginReply(0))
    {
        // No reconnect pass between the connection and the checks: a half-open
        // pair left by a refused login would otherwise be repaired at once.
        NetworkMngrOptions options = Fast();
        options.reconnectPeriodMs = 60000;
        mngr = std::make_unique<CNetworkMngr>(&window, nullptr, options);
        auto connecting = std::async(std::launch::async, [&] {
            return mngr->ConnectTo(QStringLiteral("127.0.0.1"), recorder.port(), login, password);
        });
        ASSERT_TRUE(AcceptSession(recorder, control));
        controlLogin = ReadCommand(control.cmd);
        ASSERT_TRUE(controlLogin);
        ASSERT_TRUE(WriteAll(control.cmd, Frame(kelm::kCmdLogin, controlReply)));
        ASSERT_TRUE(AcceptSession(recorder, second));
        secondLogin = ReadCommand(second.cmd);
        ASSERT_TRUE(secondLogin);
        ASSERT_TRUE(WriteAll(second.cmd, Frame(kelm::kCmdLogin, secondReply)));
        ASSERT_EQ(connecting.wait_for(20s), std::future_status::ready);
        secondPeer = connecting.get();
    }

    FakeRecorder recorder;
    RawSession control;
    RawSession second;
    std::optional<RawFrame> controlLogin;
    std::optional<RawFrame> secondLogin;
    int secondPeer = 0;
    Window window;
    std::unique_ptr<CNetworkMngr> mngr;
};

TEST_F(WireTest, LoginBlockHoldsTheLoginAndPasswordInTheLegacyCodePage)
{
    const QString password = QString(70, QLatin1Char('p'));  // longer than the field
    Connect(QStringLiteral(u"J\u00f6rg"), password);
    EXPECT_GT(secondPeer, 0);
    // "Jörg" in the legacy code page; the password cut to 63 bytes and its NUL
    const Bytes expected = Block({'J', 0xF6, 'r', 'g'}, Bytes(63, 'p'));
    for (const auto* login : {&controlLogin, &secondLogin}) {
        EXPECT_EQ((*login)->mark, KELMC_MARK);
        EXPECT_EQ((*login)->id, kelm::kCmdLogin);
        EXPECT_EQ((*login)->payload, expected);
    }
    EXPECT_EQ(mngr->GetLoginStatus(), 0);
}

// Only a whole login block is a login reply: a shorter one, even with a
// status of 0, leaves the session down as if none had come.
TEST_F(WireTest, LoginReplyShorterThanTheLoginBlockIsNoReply)
{
    for (std::size_t size : {std::size_t{0}, std::size_t{2}, std::size_t{4}, std::size_t{100},
                             std::size_t{CNetworkMngr::kLoginBlockSize - 1}}) {
        SCOPED_TRACE(size);
        Bytes reply = LoginReply(0);
        reply.resize(size);
        Connect(QStringLiteral("admin"), QStringLiteral("x"), reply, LoginReply(0));
        EXPECT_EQ(mngr->GetControlPeer(), 0);
        EXPECT_EQ(mngr->GetSessionStatus(CNetworkMngr::Session::Control).state, CNetworkMngr::SessionState::Down);
        // the second session was still tried, and its status is the last one
        EXPECT_GT(secondPeer, 0);
        EXPECT_EQ(mngr->GetLoginStatus(), 0);
        mngr.reset();
        control.Reset();
        second.Reset();
    }
}

TEST_F(WireTest, RequestsAndCommandsInTheMessageFormat)
{
    Connect(QStringLiteral("admin"), QStringLiteral("x"));
    ASSERT_GT(mngr->GetControlPeer(), 0);

    struct Case {
        const char* name;
        std::function<HRESULT(QString*)> call;
        bool onSecond;
        std::uint32_t code;
        Bytes request;          // expected payload
        Bytes reply;            // empty: none is sent
        HRESULT result;
        std::string text;       // expected reply text
    };
    const std::string utf8 = "<a>\xc3\xa9\xe6\x97\xa5</a>";  // "<a>é日</a>"
    const std::string longReply(300, 'r');
    const std::vector<Case> cases = {
        {"synchronous command", [&](QString*) { return mngr->SetCmd(2646, QString::fromUtf8(utf8), true, 5); },
         false, 2646, Message(utf8), Message(longReply, 0), S_OK, ""},
        {"command refused", [&](QString*) { return mngr->SetCmd(2646, QStringLiteral("<b/>"), true, 5); }, false,
         2646, Message("<b/>"), Message("", 7), E_FAIL, ""},
        {"query", [&](QString* out) { return mngr->GetData(2608, out, 5); }, false, 2608, Bytes(20, 0),
         Message("<servers/>", 0), S_OK, "<servers/>"},
        {"reply shorter than its header", [&](QString* out) { return mngr->GetData(2608, out, 5); }, false, 2608,
         Bytes(20, 0), Bytes{0, 0, 0, 0}, E_FAIL, ""},
        {"exchange", [&](QString* out) { return mngr->Request2(2614, QStringLiteral("<c/>"), out); }, true, 2614,
         Message("<c/>"), Message("<stream/>", 0), S_OK, "<stream/>"},
        {"raw", [&](QString*) { return mngr->SendRaw(2676, "E:", 3, 5); }, true, 2676, Bytes{'E', ':', 0}, {}, S_OK,
         ""},
        {"status query", [&](QString* out) { return mngr->GetStatus(2680, out); }, true, 2680, Bytes(20, 0),
         Message("", 0xFFFFFFFFu), -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString out;
        auto call = std::async(std::launch::async, [&] { return c.call(&out); });
        const int fd = c.onSecond ? second.cmd : control.cmd;
        auto frame = ReadCommand(fd);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->mark, KELMC_MARK);
        EXPECT_EQ(frame->id, c.code);
        EXPECT_EQ(frame->payload, c.request);
        if (!c.reply.empty()) {
            ASSERT_TRUE(WriteAll(fd, Frame(c.code, c.reply)));
        }
        ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
        EXPECT_EQ(call.get(), c.result);
        EXPECT_EQ(out.toStdString(), c.text);
    }
}

TEST_F(WireTest, ReplyTextIsBoundedByItsLengthAndThePayload)
{
    Connect(QStringLiteral("admin"), QStringLiteral("x"));
    // length says 3: the rest of the payload is not text
    Bytes reply = Message("abcdef", 0);
    reply[12] = 3;
    QString out;
    auto call = std::async(std::launch::async, [&] { return mngr->GetData(2645, &out, 5); });
    ASSERT_TRUE(ReadCommand(control.cmd));
    ASSERT_TRUE(WriteAll(control.cmd, Frame(2645, reply)));
    EXPECT_EQ(call.get(), S_OK);
    EXPECT_EQ(out, QStringLiteral("abc"));
}

TEST_F(WireTest, SessionLostRightAfterItsLoginIsNotShownAsUp)
{
    Connect(QStringLiteral("admin"), QStringLiteral("x"));
    ASSERT_GT(mngr->GetControlPeer(), 0);
    close(control.cmd);
    close(control.push);
    control.cmd = control.push = -1;
    ASSERT_TRUE(WaitUntil([&] { return mngr->GetControlPeer() == 0; }, 20s));
    EXPECT_TRUE(WaitUntil([&] { return !window.Connections().empty(); }, 20s));
    EXPECT_EQ(window.Connections().front(), std::make_pair(kControlSessionDown, kFromLibrary));
}

TEST_F(WireTest, MalformedNotificationsAreCutOrDropped)
{
    Connect(QStringLiteral("admin"), QStringLiteral("x"));
    // length far beyond the payload and no NUL: the text ends with the payload
    Bytes overlong = Message("", 0);
    overlong[12] = 0xFF;
    overlong[13] = 0xFF;
    for (char c : std::string("<e/>"))
        overlong.push_back(static_cast<unsigned char>(c));
    // a negative length: dropped
    Bytes negative = Message("<x/>", 0);
    negative[15] = 0x80;
    // invalid UTF-8: replaced, not dropped
    Bytes invalid = Message("<\xff\xfe/>", 0);
    for (const Bytes& payload : {overlong, negative, invalid})
        ASSERT_TRUE(WriteAll(control.push, Frame(kelm::kNotifyLocalEvent, payload)));
    ASSERT_TRUE(WriteAll(control.push, Frame(kelm::kNotifySystemEvent, Message("<end/>", 0))));
    ASSERT_TRUE(WaitUntil([&] { return window.Count(WM_NVR_SYSTEM_EVENT) == 1; }, 20s));

    std::vector<QString> local;
    for (const auto& m : window.Messages())
        if (m.msg == WM_NVR_LOCAL_EVENT)
            local.push_back(m.text);
    ASSERT_EQ(local.size(), 2u);
    EXPECT_EQ(local[0], QStringLiteral("<e/>"));
    EXPECT_EQ(local[1], QStringLiteral(u"<\ufffd\ufffd/>"));
    EXPECT_GT(mngr->GetControlPeer(), 0);
    // nothing was answered: the next frame on the push connection's back channel is none
    EXPECT_FALSE(ReadFrame(control.push, 200));
}

}  // namespace
