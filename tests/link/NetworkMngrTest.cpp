// The network manager against the recorder simulator on 127.0.0.1: logins,
// requests and commands, the queue, reconnection, notifications and shutdown.

#include "NetMngrTestSupport.h"
#include "link/CommandCodes.h"
#include "link/NetworkMngr.h"
#include "link/KelmcInstance.h"
#include "link/kelmc_internal.h"
#include "platform/ThreadHandOff.h"
#include "support/LongKelmWaits.h"
#include "support/RecorderReplies.h"
#include "support/SilentNameServer.h"
#include "support/TestEnv.h"
#include "support/UnreachableListener.h"
#include "tools/RecorderSim.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <mutex>
#include <sstream>
#include <thread>

using namespace netmgrtest;
using namespace std::chrono_literals;
using testsupport::WaitUntil;
using Clock = std::chrono::steady_clock;
using State = CNetworkMngr::SessionState;
using Session = CNetworkMngr::Session;

namespace {

const QString kPassword = QStringLiteral("pw-Zq81!x");

// No reconnection attempt while a test looks at the outcome of its own.
NetworkMngrOptions Quiet()
{
    NetworkMngrOptions options = Fast();
    options.reconnectPeriodMs = 60000;
    return options;
}

class NetMngrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::make_unique<QTemporaryDir>(testsupport::TestRoot() + QStringLiteral("/netmgr-XXXXXX"));
        ASSERT_TRUE(dir->isValid());
        replies = dir->filePath(QStringLiteral("replies")).toStdString();
        QDir().mkpath(QString::fromStdString(replies));
        logPath = dir->filePath(QStringLiteral("commands.log")).toStdString();
        StartSim(0);
    }

    void TearDown() override
    {
        mngr.reset();
        // what the manager posted and nobody read yet: handled, so that texts are freed
        QCoreApplication::sendPostedEvents(&window);
        sim.reset();
    }

    void StartSim(int port)
    {
        tools::RecorderOptions options;
        options.port = port;
        options.replyDir = replies;
        options.logPath = logPath;
        sim = std::make_unique<tools::RecorderSim>(options);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
    }

    CNetworkMngr& Make(NetworkMngrOptions options = Fast())
    {
        mngr = std::make_unique<CNetworkMngr>(&window, nullptr, std::move(options));
        return *mngr;
    }

    CNetworkMngr& Connected(NetworkMngrOptions options = Fast())
    {
        Make(std::move(options));
        EXPECT_GT(mngr->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"), kPassword), 0);
        EXPECT_GT(mngr->GetControlPeer(), 0);
        return *mngr;
    }

    void WriteReply(std::uint32_t code, const std::string& text)
    {
        std::ofstream out(replies + "/" + std::to_string(code) + ".xml", std::ios::binary | std::ios::trunc);
        out << text;
    }

    std::string SimLog() const
    {
        std::ifstream in(logPath, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A wait for the queue from the mark, on a thread of its own; once it is
    // past `bound` it is cancelled and nothing is returned (a test that
    // fails ends instead of hanging).
    std::optional<CNetworkMngr::QueueWaitEnd> WaitForQueueAtMost(const CNetworkMngr::QueueMark& mark,
                                                                 std::chrono::seconds bound = 20s)
    {
        platform::Event cancel;
        auto wait = std::async(std::launch::async, [&] { return mngr->WaitForQueue(mark, {&cancel}); });
        if (wait.wait_for(bound) != std::future_status::ready) {
            cancel.Set();
            wait.wait();
            return std::nullopt;
        }
        return wait.get();
    }

    // How often the needle occurs in the log's command lines (not in the
    // lines on the writes the simulator remembers or the notifications it sends).
    int SimLogCount(const std::string& needle) const
    {
        int n = 0;
        for (const QString& whole : testsupport::LoggedCommands(QString::fromStdString(logPath), 0)) {
            const std::string line = whole.toStdString();
            for (std::size_t at = line.find(needle); at != std::string::npos; at = line.find(needle, at + 1))
                ++n;
        }
        return n;
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::string replies;
    std::string logPath;
    std::unique_ptr<tools::RecorderSim> sim;
    Window window;
    std::unique_ptr<CNetworkMngr> mngr;
};

// ---- Options -------------------------------------------------------------------------

TEST(NetworkMngrOptionsTest, ClientAndMonitorBuildsDifferOnlyWhereTheyShould)
{
    const NetworkMngrOptions client = NetworkMngrOptions::Client();
    EXPECT_EQ(client.reconnectPeriodMs, 1000);
    EXPECT_EQ(client.controlLoginTimeoutS, 100);
    EXPECT_EQ(client.secondLoginTimeoutS, 5);
    EXPECT_EQ(client.defaultPort, 2220);
    EXPECT_EQ(client.keepaliveS, 60);
    EXPECT_EQ(client.sessionTimeoutS, 10);
    EXPECT_EQ(client.queuedSendTimeoutS, 20);
    EXPECT_EQ(client.queuedSendTries, 5);
    EXPECT_EQ(client.queuedRetryDelayMs, 10);
    EXPECT_TRUE(client.readClientSettings);
    EXPECT_TRUE(client.relayNotifications);
    EXPECT_FALSE(client.commandThreadOnDemand);
    EXPECT_EQ(client.refusedRetryFirstMs, 10000);
    EXPECT_EQ(client.refusedRetryLaterMs, 60000);
    EXPECT_EQ(client.localService, QStringLiteral("nvrs"));
    EXPECT_EQ(client.serviceStopWaitMs, 10000u);

    const NetworkMngrOptions monitor = NetworkMngrOptions::Monitor();
    EXPECT_EQ(monitor.reconnectPeriodMs, 5000);
    EXPECT_EQ(monitor.controlLoginTimeoutS, 5);
    EXPECT_EQ(monitor.secondLoginTimeoutS, 5);
    EXPECT_EQ(monitor.keepaliveS, 60);
    EXPECT_EQ(monitor.sessionTimeoutS, 10);
    EXPECT_EQ(monitor.queuedSendTries, 5);
    EXPECT_FALSE(monitor.readClientSettings);
    EXPECT_FALSE(monitor.relayNotifications);
    EXPECT_TRUE(monitor.commandThreadOnDemand);
    EXPECT_FALSE(client.spreadFirstAttempt);
    EXPECT_TRUE(monitor.spreadFirstAttempt);
    EXPECT_EQ(monitor.refusedRetryFirstMs, 10000);
    EXPECT_EQ(monitor.refusedRetryLaterMs, 60000);
    EXPECT_TRUE(monitor.localService.isEmpty());
}

// ---- Login -----------------------------------------------------------------------------

TEST_F(NetMngrTest, LoginAcceptedBringsBothSessionsUp)
{
    Make();
    EXPECT_EQ(mngr->GetLoginStatus(), 0);  // before the first attempt
    EXPECT_EQ(mngr->GetAddress(), QStringLiteral("localhost"));
    const int second = mngr->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"), kPassword);
    EXPECT_GT(second, 0);
    EXPECT_EQ(mngr->GetSecondPeer(), second);
    EXPECT_GT(mngr->GetControlPeer(), 0);
    EXPECT_NE(mngr->GetControlPeer(), second);
    EXPECT_EQ(mngr->GetLoginStatus(), 0);
    EXPECT_EQ(mngr->GetAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(mngr->GetSessionStatus(Session::Control).state, State::Up);
    EXPECT_EQ(mngr->GetSessionStatus(Session::Second).state, State::Up);
    EXPECT_EQ(sim->Peers().size(), 2u);
    EXPECT_EQ(SimLogCount("login=admin"), 2);
}

TEST_F(NetMngrTest, HostNameIsResolvedAndKeptAsGivenForReconnection)
{
    Make();
    EXPECT_GT(mngr->ConnectTo(QStringLiteral("localhost"), sim->Port(), QStringLiteral("admin"), kPassword), 0);
    EXPECT_EQ(mngr->GetAddress(), QStringLiteral("localhost"));
    mngr->DropSessions();
    ASSERT_TRUE(WaitUntil([&] { return mngr->GetControlPeer() > 0 && mngr->GetSecondPeer() > 0; }, 20s));
    EXPECT_EQ(mngr->GetAddress(), QStringLiteral("localhost"));
}

TEST_F(NetMngrTest, RefusedLoginLeavesBothSessionsDownWithTheRecordersStatus)
{
    for (int status : {12, 15}) {
        SCOPED_TRACE(status);
        sim->SetLoginStatus(status);
        Make(Quiet());
        EXPECT_EQ(mngr->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"), kPassword), 0);
        EXPECT_EQ(mngr->GetControlPeer(), 0);
        EXPECT_EQ(mngr->GetSecondPeer(), 0);
        EXPECT_EQ(mngr->GetLoginStatus(), status);
        // (The control session may not have reached the recorder again before
    // the second session heard the refusal: then it is down.)
    EXPECT_NE(mngr->GetSessionStatus(Session::Control).state, State::Up);
        EXPECT_EQ(mngr->GetSessionStatus(Session::Second).state, State::Refused);
        // the refused peers are disconnected again
        EXPECT_TRUE(WaitUntil([&] { return sim->Peers().empty(); }, 20s));
        mngr.reset();
    }
    // the second session was tried after the control session's refusal, each time
    EXPECT_EQ(SimLogCount("login=admin"), 4);
}

// After a refused login the reconnect thread does not try again at its
// period but after a wait that grows (here 700 ms, then 60 s), and then only
// the control session's login; the wait ends when the owner connects anew or
// gives other connection data. Both builds share the rule.
TEST_F(NetMngrTest, RefusedLoginIsTriedAgainOnlyAfterAWaitThatGrows)
{
    struct Case {
        const char* name;
        bool monitor;
        std::function<void(CNetworkMngr&, int port)> startOver;
    };
    const Case cases[] = {
        {"client, connected anew", false,
         [](CNetworkMngr& m, int port) {
             EXPECT_GT(m.ConnectTo(QStringLiteral("127.0.0.1"), port, QStringLiteral("admin"), kPassword), 0);
         }},
        {"monitor, other connection data", true,
         [](CNetworkMngr& m, int port) {
             m.SetConnectParams(QStringLiteral("127.0.0.1"), port, QStringLiteral("admin"), QStringLiteral("new-pw"));
         }},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logPath = dir->filePath(QStringLiteral("refused-%1.log").arg(++run)).toStdString();
        StartSim(0);
        sim->SetLoginStatus(12);
        NetworkMngrOptions options = Fast(c.monitor ? NetworkMngrOptions::Monitor() : NetworkMngrOptions::Client());
        options.refusedRetryFirstMs = 700;
        options.refusedRetryLaterMs = 60000;
        if (c.monitor) {
            mngr = std::make_unique<CNetworkMngr>(&window, nullptr, QStringLiteral("127.0.0.1"), sim->Port(),
                                                  QStringLiteral("admin"), kPassword, options);
            // the reconnect thread's attempt: the second session is not tried after the refusal
            ASSERT_TRUE(WaitUntil([&] { return mngr->IsRetryAfterRefusal(); }, 20s));
            EXPECT_EQ(SimLogCount("login=admin"), 1);
        } else {
            Make(options);
            EXPECT_EQ(mngr->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"), kPassword),
                      0);
            EXPECT_EQ(SimLogCount("login=admin"), 2);
        }
        const int first = SimLogCount("login=admin");
        EXPECT_TRUE(mngr->IsRetryAfterRefusal());
        EXPECT_EQ(mngr->GetSettledLoginStatus(), 12);
        // the first wait, then the control session's login alone
        ASSERT_TRUE(WaitUntil([&] { return SimLogCount("login=admin") == first + 1; }, 20s));
        std::this_thread::sleep_for(1000ms);  // ten reconnect periods, within the second wait
        EXPECT_EQ(SimLogCount("login=admin"), first + 1) << "tried again before the wait was over";
        EXPECT_EQ(mngr->GetSettledLoginStatus(), 12);
        EXPECT_EQ(mngr->GetControlPeer(), 0);

        // starting over logs in at once
        sim->SetLoginStatus(0);
        c.startOver(*mngr, sim->Port());
        ASSERT_TRUE(WaitUntil([&] { return mngr->GetControlPeer() > 0 && mngr->GetSecondPeer() > 0; }, 20s))
            << "the login waited for the end of the 60 s wait";
        EXPECT_FALSE(mngr->IsRetryAfterRefusal());
        EXPECT_EQ(mngr->GetSettledLoginStatus(), 0);
        mngr.reset();
    }
}

TEST_F(NetMngrTest, LoginWithoutReplyIsAFailure)
{
    NetworkMngrOptions options = Quiet();
    options.controlLoginTimeoutS = 1;
    options.secondLoginTimeoutS = 1;
    Make(options);
    sim->SetAnswering(false);
    EXPECT_EQ(mngr->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"), kPassword), 0);
    EXPECT_EQ(mngr->GetControlPeer(), 0);
    EXPECT_EQ(mngr->GetSecondPeer(), 0);
    EXPECT_EQ(mngr->GetLoginStatus(), -1);
    EXPECT_EQ(mngr->GetSessionStatus(Session::Control).state, State::Down);
    EXPECT_EQ(SimLogCount("login=admin (not answered)"), 2);
}

TEST_F(NetMngrTest, UnreachableRecorderLeavesTheStatusAtMinusOne)
{
    Make(Quiet());
    const int port = sim->Port();
    sim.reset();
    EXPECT_EQ(mngr->ConnectTo(QStringLiteral("127.0.0.1"), port, QStringLiteral("admin"), kPassword), 0);
    EXPECT_EQ(mngr->GetLoginStatus(), -1);
    EXPECT_EQ(mngr->GetControlPeer(), 0);
}

TEST_F(NetMngrTest, PasswordsNeverReachTheDiagnosticOutput)
{
    LogCapture capture;
    NetworkMngrOptions options = Fast();
    options.controlLoginTimeoutS = 1;
    options.secondLoginTimeoutS = 1;
    Connected(options);
    sim->SetLoginStatus(12);
    mngr->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"), kPassword);
    sim->SetAnswering(false);
    mngr->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"), kPassword);
    mngr.reset();
    EXPECT_TRUE(capture.Contains(QStringLiteral("refused with status 12")));
    EXPECT_TRUE(capture.Contains(QStringLiteral("got no reply")));
    EXPECT_FALSE(capture.Contains(kPassword));
}

// ---- Requests and commands ------------------------------------------------------------

TEST_F(NetMngrTest, LargeReplyIsFetchedAgainWithAnAreaOfItsSize)
{
    std::string big = "<servers>";
    while (big.size() < 200000)
        big += "<server><name>camera</name></server>";
    big += "</servers>";
    ASSERT_GT(big.size() + 21, CNetworkMngr::kReplyAreaSize);
    WriteReply(kelm::kCmdGetServersConfig, big);
    Connected();
    QString out;
    EXPECT_EQ(mngr->GetData(kelm::kCmdGetServersConfig, &out, 5), S_OK);
    EXPECT_EQ(out.toStdString(), big);
    // the same on the second session
    WriteReply(kelm::kCmdGetControlData, big);
    EXPECT_EQ(mngr->GetData2(kelm::kCmdGetControlData, &out), S_OK);
    EXPECT_EQ(out.size(), static_cast<qsizetype>(big.size()));
    // asked twice: the first reply area was too small
    EXPECT_EQ(SimLogCount(" 2608 20 status=0"), 2);
}

TEST_F(NetMngrTest, TextsTravelAsUtf8BothWays)
{
    const QString reply = QStringLiteral(u"<camera name=\"Einfahrt Süd 東門 🎥\"/>");
    const QString request = QStringLiteral(u"<search text=\"Größe ≥ 5 日本\"/>");
    WriteReply(kelm::kCmdSearchEvents, reply.toStdString());
    WriteReply(kelm::kCmdGetCameraStatistics, reply.toStdString());
    Connected();
    QString out;
    EXPECT_EQ(mngr->Request(kelm::kCmdSearchEvents, request, &out, 5), S_OK);
    EXPECT_EQ(out, reply);
    EXPECT_EQ(mngr->Request2(kelm::kCmdGetCameraStatistics, request, &out), S_OK);
    EXPECT_EQ(out, reply);
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetHolidays, request, true, 5), S_OK);
    // the recorder saw the UTF-8 text each time
    EXPECT_EQ(SimLogCount("status=-1 text=" + request.toStdString()), 3);
}

TEST_F(NetMngrTest, ReplyStatusOtherThanZeroFails)
{
    WriteReply(kelm::kCmdGetHolidays, "<holidays/>");
    Connected();
    QString out = QStringLiteral("stale");
    sim->SetReplyStatus(kelm::kCmdGetHolidays, 5);
    EXPECT_EQ(mngr->GetData(kelm::kCmdGetHolidays, &out, 5), E_FAIL);
    EXPECT_TRUE(out.isEmpty());
    sim->SetReplyStatus(kelm::kCmdSetHolidays, 3);
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetHolidays, QStringLiteral("<holidays/>"), true, 5), E_FAIL);
    sim->SetReplyStatus(kelm::kCmdGetStorageStatus, -7);
    EXPECT_EQ(mngr->GetData2(kelm::kCmdGetStorageStatus, &out), E_FAIL);
    // a failed request is not a lost session
    EXPECT_GT(mngr->GetControlPeer(), 0);
    sim->SetReplyStatus(kelm::kCmdGetHolidays, 0);
    EXPECT_EQ(mngr->GetData(kelm::kCmdGetHolidays, &out, 5), S_OK);
    EXPECT_EQ(out, QStringLiteral("<holidays/>"));
}

TEST_F(NetMngrTest, SetCmdWhoseReplyIsLongerThanItsRequestSucceedsOnce)
{
    WriteReply(kelm::kCmdSetRecordValues, std::string(3000, 'r'));
    Connected();
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetRecordValues, QStringLiteral("<a/>"), true, 5), S_OK);
    EXPECT_EQ(SimLogCount(" 2617 "), 1);
}

// A reply too long for the reply area is read in part: its status decides,
// and the command is sent once.
TEST_F(NetMngrTest, SetCmdWhoseReplyIsLongerThanTheReplyAreaIsJudgedByItsStatus)
{
    const std::string longText(CNetworkMngr::kReplyAreaSize + 5000, 'r');
    WriteReply(kelm::kCmdSetRecordValues, longText);
    Connected();
    struct Case {
        std::int32_t status;
        HRESULT expected;
    };
    int sent = 0;
    for (const Case& c : {Case{0, S_OK}, Case{5, E_FAIL}, Case{-1, E_FAIL}, Case{0, S_OK}}) {
        SCOPED_TRACE(c.status);
        sim->SetReplyStatus(kelm::kCmdSetRecordValues, c.status);
        EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetRecordValues, QStringLiteral("<a/>"), true, 5), c.expected);
        EXPECT_EQ(SimLogCount(" 2617 "), ++sent) << "sent once";
        EXPECT_GT(mngr->GetControlPeer(), 0) << "the link stays in step";
    }
}

// A status query that fails or times out is a failure, never -1, which is the
// recorder's "format still running": a caller polling for the end would poll
// for ever.
TEST_F(NetMngrTest, AFailedStatusQueryIsNotStillRunning)
{
    Connected(Quiet());
    sim->SetAnswering(false);
    auto status = std::async(std::launch::async, [this] { return mngr->GetStatus(kelm::kCmdGetFormatStatus); });
    ASSERT_TRUE(WaitUntil([&] { return SimLogCount(" 2680 20 status=0 text= (not answered)") == 1; }, 20s));
    sim->Drop(0);  // the exchange fails while the query waits
    ASSERT_EQ(status.wait_for(15s), std::future_status::ready);
    const HRESULT hr = status.get();
    EXPECT_NE(hr, -1);
    EXPECT_EQ(hr, E_FAIL);
}

TEST_F(NetMngrTest, StatusQueryGivesTheStatusWordOrTheLibrarysCode)
{
    Connected();
    QString out = QStringLiteral("stale");
    sim->SetReplyStatus(kelm::kCmdGetFormatStatus, -1);
    EXPECT_EQ(mngr->GetStatus(kelm::kCmdGetFormatStatus, &out), -1);  // still running
    EXPECT_TRUE(out.isEmpty());
    sim->SetReplyStatus(kelm::kCmdGetFormatStatus, 0);
    EXPECT_EQ(mngr->GetStatus(kelm::kCmdGetFormatStatus), 0);  // done
    WriteReply(kelm::kCmdGetFormatStatus, "<more/>");
    EXPECT_EQ(mngr->GetStatus(kelm::kCmdGetFormatStatus), KELMC_ETOOBIG);
}

TEST_F(NetMngrTest, RawBytesGoOutAsTheWholePayload)
{
    Connected();
    const char drive[] = "D:";
    EXPECT_EQ(mngr->SendRaw(kelm::kCmdFormatDisk, drive, sizeof drive, 5), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return SimLogCount(" 2676 3 raw=44 3a 00") == 1; }, 20s));
}

TEST_F(NetMngrTest, EveryOperationFailsAtOnceWhileItsSessionIsDown)
{
    // every wait for a reply lasts minutes: one waited out would be plain
    const testsupport::LongKelmWaits longWaits(0ms, 10);
    Make();
    QString out;
    const auto start = Clock::now();
    EXPECT_EQ(mngr->GetData(kelm::kCmdGetServersConfig, &out, 300), E_FAIL);
    EXPECT_EQ(mngr->Request(kelm::kCmdSearchEvents, QStringLiteral("<q/>"), &out, 300), E_FAIL);
    EXPECT_EQ(mngr->GetData2(kelm::kCmdGetStorageStatus, &out), E_FAIL);
    EXPECT_EQ(mngr->Request2(kelm::kCmdGetCameraContext, QStringLiteral("<q/>"), &out), E_FAIL);
    EXPECT_EQ(mngr->SendRaw(kelm::kCmdFormatDisk, "D:", 3, 300), E_FAIL);
    EXPECT_EQ(mngr->GetStatus(kelm::kCmdGetFormatStatus, &out), E_FAIL);
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdReboot, QStringLiteral("<reboot>now</reboot>"), true, 300), E_FAIL);
    EXPECT_LT(Clock::now() - start, 30s);

    // a queued command waits, and says so; an empty one is not queued at all
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetServersConfig, QStringLiteral("<servers/>"), false, 20),
              kQueuedUntilConnected);
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetServersConfig, QString(), false, 20), S_FALSE);
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetServersConfig, QStringLiteral(""), false, 20), S_FALSE);
    EXPECT_EQ(mngr->QueuedCommandCount(), 1u);
}

// ---- The queue -------------------------------------------------------------------------

TEST_F(NetMngrTest, QueuedCommandsAreSentInOrder)
{
    Connected();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetGeneralSchedule, QStringLiteral("<s n=\"%1\"/>").arg(i), false, 20), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return SimLogCount(" 2666 ") == 5; }, 20s));
    const std::string log = SimLog();
    std::size_t last = 0;
    for (int i = 0; i < 5; ++i) {
        const std::size_t at = log.find("<s n=\"" + std::to_string(i) + "\"/>");
        ASSERT_NE(at, std::string::npos);
        EXPECT_GT(at, last);
        last = at;
    }
    EXPECT_TRUE(WaitUntil([&] { return mngr->QueuedCommandCount() == 0; }, 20s));
}

TEST_F(NetMngrTest, QueuedCommandIssuedWhileTheRecorderIsAwayIsDeliveredWhenItReturns)
{
    Connected();
    const int port = sim->Port();
    sim->Stop();
    ASSERT_TRUE(WaitUntil([&] { return mngr->GetControlPeer() == 0 && mngr->GetSecondPeer() == 0; }, 20s));
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetServersConfig, QStringLiteral("<servers n=\"1\"/>"), false, 20),
              kQueuedUntilConnected);
    std::this_thread::sleep_for(300ms);  // a few failed reconnect passes
    EXPECT_EQ(mngr->QueuedCommandCount(), 1u);

    StartSim(port);
    ASSERT_TRUE(WaitUntil([&] { return SimLogCount("text=<servers n=\"1\"/>") == 1; }, 20s));
    EXPECT_EQ(mngr->QueuedCommandCount(), 0u);
    EXPECT_GT(mngr->GetControlPeer(), 0);
}

// The reconnect thread ends a half-open pair (here the second session lost,
// the control session still up, with a send under way on it) and builds it
// anew: the commands still queued are kept and sent, the one under way again.
TEST_F(NetMngrTest, RepairOfAHalfOpenPairKeepsTheQueuedCommands)
{
    NetworkMngrOptions options = Fast();
    options.queuedSendTimeoutS = 100;  // the send under way ends with the pair, not at its time-out
    Connected(options);
    // The command thread waits on a first command that the recorder leaves
    // unanswered, so that a second one stays in the queue.
    sim->SetAnswering(false);
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetServersConfig, QStringLiteral("<servers n=\"1\"/>"), false, 20), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return SimLogCount("text=<servers n=\"1\"/> (not answered)") == 1; }, 20s));
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetServersConfig, QStringLiteral("<servers n=\"2\"/>"), false, 20), S_OK);
    EXPECT_EQ(mngr->QueuedCommandCount(), 1u);
    sim->SetAnswering(true);
    window.Clear();
    const int control = mngr->GetControlPeer();
    ASSERT_EQ(sim->Drop(sim->Peers().back()), 1);  // the second session's peer

    ASSERT_TRUE(WaitUntil(
        [&] { return SimLogCount("text=<servers n=\"2\"/>") == 1 && mngr->QueuedCommandCount() == 0; }, 20s));
    EXPECT_EQ(SimLogCount("text=<servers n=\"1\"/>"), 2) << "sent again once the pair was built anew";
    const auto connections = window.Connections();
    EXPECT_NE(std::find(connections.begin(), connections.end(), std::make_pair(kSecondSessionDown, kFromLibrary)),
              connections.end());
    EXPECT_TRUE(WaitUntil([&] { return mngr->GetControlPeer() > 0 && mngr->GetSecondPeer() > 0; }, 20s));
    EXPECT_NE(mngr->GetControlPeer(), control) << "the control session was ended with the pair";
}

TEST_F(NetMngrTest, QueuedCommandThatKeepsFailingIsDroppedAndLoggedByItsCodeOnly)
{
    LogCapture capture;
    Connected();
    sim->SetReplyStatus(kelm::kCmdSetLogFilter, 1);
    const QString secret = QStringLiteral("<log_events><password>%1</password></log_events>").arg(kPassword);
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetLogFilter, secret, false, 20), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return capture.Contains(QStringLiteral("Queued command 2653 dropped")); }, 20s));
    EXPECT_EQ(SimLogCount(" 2653 "), 5);  // five sends, then dropped
    EXPECT_EQ(mngr->QueuedCommandCount(), 0u);
    EXPECT_GT(mngr->GetControlPeer(), 0);
    mngr.reset();
    EXPECT_FALSE(capture.Contains(kPassword));
    EXPECT_FALSE(capture.Contains(QStringLiteral("log_events")));
}

TEST_F(NetMngrTest, DroppingTheSessionsEmptiesTheQueueAndLogsEachCommand)
{
    LogCapture capture;
    Make();
    mngr->SetCmd(kelm::kCmdSetServersConfig, QStringLiteral("<a/>"), false, 20);
    mngr->SetCmd(kelm::kCmdSetVirtualEventSchedule, QStringLiteral("<b/>"), false, 20);
    mngr->DropSessions();
    EXPECT_EQ(mngr->QueuedCommandCount(), 0u);
    EXPECT_TRUE(capture.Contains(QStringLiteral("Queued command 2609 dropped")));
    EXPECT_TRUE(capture.Contains(QStringLiteral("Queued command 2664 dropped")));
}

TEST_F(NetMngrTest, TheOwnerIsToldTheCodeOfEveryQueuedCommandDroppedWhileItRuns)
{
    std::mutex lock;
    std::vector<int> reported;
    NetworkMngrOptions options = Fast();
    options.reportDropped = [&](const PendingCommand& dropped) {
        std::lock_guard l(lock);
        reported.push_back(dropped.code);
    };
    Connected(options);
    sim->SetReplyStatus(kelm::kCmdSetServersConfig, 1);
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetServersConfig, QStringLiteral("<servers/>"), false, 20), S_OK);
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard l(lock);
            return !reported.empty();
        },
        5s));
    {
        std::lock_guard l(lock);
        EXPECT_EQ(reported, std::vector<int>{2609}) << "refused at every send";
    }

    // Queued while the sessions are down, then dropped with them.
    mngr->Disconnect();
    mngr->SetCmd(kelm::kCmdSetVirtualEventSchedule, QStringLiteral("<b/>"), false, 20);
    mngr->DropSessions();
    {
        std::lock_guard l(lock);
        EXPECT_EQ(reported, (std::vector<int>{2609, 2664}));
    }

    // Nothing is reported for what the manager's own stop drops.
    mngr->SetCmd(kelm::kCmdSetVirtualEventSchedule, QStringLiteral("<c/>"), false, 20);
    mngr->Shutdown();
    std::lock_guard l(lock);
    EXPECT_EQ(reported.size(), 2u);
}

// ---- What the queue holds, and waits for it ---------------------------------------------

// A command queued while the control session is down is not answered as sent:
// it waits for the session, and the owner sees what waits (its code and its
// recorder, never its text) until it goes out.
TEST_F(NetMngrTest, WhatWaitsInTheQueueIsSeenUntilItIsSent)
{
    Connected();
    const int port = sim->Port();
    EXPECT_TRUE(mngr->PendingCommands().empty());
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetGeneralSchedule, QStringLiteral("<up/>"), false, 20), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return SimLogCount("text=<up/>") == 1; }, 20s));
    ASSERT_TRUE(WaitUntil([&] { return mngr->PendingCommands().empty(); }, 20s));

    sim->Stop();
    ASSERT_TRUE(WaitUntil([&] { return mngr->GetControlPeer() == 0 && mngr->GetSecondPeer() == 0; }, 20s));
    const QString secret = QStringLiteral("<log_events><password>%1</password></log_events>").arg(kPassword);
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetVirtualEventSchedule, QStringLiteral("<time/>"), false, 20),
              kQueuedUntilConnected);
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetLogFilter, secret, false, 20), kQueuedUntilConnected);
    const std::vector<PendingCommand> want{{2664, QStringLiteral("127.0.0.1"), port},
                                           {2653, QStringLiteral("127.0.0.1"), port}};
    EXPECT_EQ(mngr->PendingCommands(), want);

    const CNetworkMngr::QueueMark mark = mngr->MarkQueue();
    EXPECT_EQ(WaitForQueueAtMost(mark, 0s), std::nullopt) << "nothing was sent yet";
    StartSim(port);
    EXPECT_EQ(WaitForQueueAtMost(mark), CNetworkMngr::QueueWaitEnd::Sent);
    EXPECT_EQ(SimLogCount("text=<time/>"), 1);
    EXPECT_EQ(SimLogCount("text=<log_events>"), 1);
    EXPECT_TRUE(mngr->PendingCommands().empty());
}

// The command being sent counts as pending until it has gone out: first, as
// the oldest.
TEST_F(NetMngrTest, TheCommandInFlightIsPendingAsTheOldest)
{
    Connected();
    sim->SetAnswering(false);
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetServersConfig, QStringLiteral("<first/>"), false, 20), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return SimLogCount("text=<first/> (not answered)") == 1; }, 20s));
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetGeneralSchedule, QStringLiteral("<second/>"), false, 20), S_OK);
    const std::vector<PendingCommand> pending = mngr->PendingCommands();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].code, 2609);
    EXPECT_EQ(pending[1].code, 2666);
}

// A wait for the queue with a bound ends at the bound while the recorder,
// connected, does not answer the command in flight; at once when nothing is
// pending.
TEST_F(NetMngrTest, ABoundedWaitForTheQueueEndsAtItsBoundWhileTheRecorderDoesNotAnswer)
{
    Connected();
    {
        const CNetworkMngr::QueueMark mark = mngr->MarkQueue();
        EXPECT_EQ(mngr->WaitForQueue(mark, {}, 60000), CNetworkMngr::QueueWaitEnd::Sent);
    }
    sim->SetAnswering(false);
    const CNetworkMngr::QueueMark mark = mngr->MarkQueue();
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetServersConfig, QStringLiteral("<silent/>"), false, 20), S_OK);
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(mngr->WaitForQueue(mark, {}, 300), CNetworkMngr::QueueWaitEnd::TimedOut);
    EXPECT_GE(waited.elapsed(), 300);
    EXPECT_LT(waited.elapsed(), 15000) << "the send's own time-out is 20 s";
    EXPECT_EQ(mngr->PendingCommands().size(), 1u);
}

// A wait for the queue ends when the recorder refuses the login it is asked
// for again, when a queued command is dropped unsent, at the caller's cancel
// and at the manager's stop; never as "sent".
TEST_F(NetMngrTest, AWaitForTheQueueEndsOnARefusalADropACancelAndTheStop)
{
    NetworkMngrOptions options = Fast();
    options.refusedRetryFirstMs = 60000;  // a further login only when asked for
    options.refusedRetryLaterMs = 60000;
    Connected(options);
    sim->SetLoginStatus(12);
    // Both sessions go; a session the recorder already lost on its own is gone too.
    WaitUntil([&] { return sim->Peers().size() == 2; }, 20s);
    ASSERT_GE(sim->Drop(0), 1);
    ASSERT_TRUE(WaitUntil([&] { return mngr->IsRetryAfterRefusal(); }, 20s));
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetVirtualEventSchedule, QStringLiteral("<t/>"), false, 20),
              kQueuedUntilConnected);
    {
        const CNetworkMngr::QueueMark mark = mngr->MarkQueue();
        const int logins = SimLogCount(" 2570 ");
        mngr->RetryLoginNow();
        EXPECT_EQ(WaitForQueueAtMost(mark), CNetworkMngr::QueueWaitEnd::Refused);
        EXPECT_GT(SimLogCount(" 2570 "), logins) << "asked again at once";
        EXPECT_EQ(mngr->PendingCommands().size(), 1u) << "the command still waits";
    }
    {
        platform::Event cancel;
        const CNetworkMngr::QueueMark mark = mngr->MarkQueue();
        auto wait = std::async(std::launch::async, [&] { return mngr->WaitForQueue(mark, {&cancel}); });
        cancel.Set();
        ASSERT_EQ(wait.wait_for(20s), std::future_status::ready);
        EXPECT_EQ(wait.get(), CNetworkMngr::QueueWaitEnd::Cancelled);
    }
    {
        const CNetworkMngr::QueueMark mark = mngr->MarkQueue();
        mngr->DropSessions();
        EXPECT_EQ(WaitForQueueAtMost(mark), CNetworkMngr::QueueWaitEnd::Dropped);
    }
    {
        EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetGeneralSchedule, QStringLiteral("<s/>"), false, 20),
                  kQueuedUntilConnected);
        const CNetworkMngr::QueueMark mark = mngr->MarkQueue();
        platform::Event cancel;
        auto wait = std::async(std::launch::async, [&] { return mngr->WaitForQueue(mark, {&cancel}); });
        mngr->RequestStop();
        const bool ended = wait.wait_for(20s) == std::future_status::ready;
        cancel.Set();
        ASSERT_TRUE(ended);
        EXPECT_EQ(wait.get(), CNetworkMngr::QueueWaitEnd::Stopped);
    }
    mngr->Shutdown();
    EXPECT_EQ(mngr->UnsentAtStop(),
              (std::vector<PendingCommand>{{2666, QStringLiteral("127.0.0.1"), sim->Port()}}));
}

// A command the recorder refuses at every send is dropped: a wait ends on it.
TEST_F(NetMngrTest, AWaitForTheQueueEndsWhenTheRecorderRefusesTheCommand)
{
    Connected();
    sim->SetReplyStatus(kelm::kCmdSetLogFilter, 1);
    // counted from before the command went in, however soon it is dropped
    const CNetworkMngr::QueueMark mark = mngr->MarkQueue();
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetLogFilter, QStringLiteral("<f/>"), false, 20), S_OK);
    EXPECT_EQ(WaitForQueueAtMost(mark), CNetworkMngr::QueueWaitEnd::Dropped);
    EXPECT_TRUE(mngr->PendingCommands().empty());
}

// What the manager's own stop leaves unsent is kept for its owner, the
// command in flight first; nothing the recorder took is among it.
TEST_F(NetMngrTest, TheStopKeepsWhatItLeftUnsentInflightFirst)
{
    Connected();
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetServersConfig, QStringLiteral("<sent/>"), false, 20), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return mngr->PendingCommands().empty(); }, 20s));
    sim->SetAnswering(false);
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetVirtualEventSchedule, QStringLiteral("<a/>"), false, 20), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return SimLogCount("text=<a/> (not answered)") == 1; }, 20s));
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetGeneralSchedule, QStringLiteral("<b/>"), false, 20), S_OK);
    mngr->Shutdown();
    const std::vector<PendingCommand> unsent = mngr->UnsentAtStop();
    ASSERT_EQ(unsent.size(), 2u);
    EXPECT_EQ(unsent[0].code, 2664);
    EXPECT_EQ(unsent[1].code, 2666);
}

// ---- Writes built when they go out ---------------------------------------------------------

// A write for the tests: it reads `readCode` at each build and sends what it
// read wrapped as <built>...</built>; or refuses, or finds nothing to send,
// when what it read says so.
class ReadThenWrite final : public RecorderWrite {
public:
    ReadThenWrite(int code, int readCode, QString name, bool absorbs = false)
        : RecorderWrite(code, std::move(name)), readCode_(readCode), absorbs_(absorbs)
    {
    }
    WriteBuild Build(IRecorderReads& reads) override
    {
        ++builds;
        QString read;
        if (!reads.Read(readCode_, &read))
            return WriteBuild::Unread(QStringLiteral("could not read %1").arg(readCode_));
        if (read.contains(QStringLiteral("<conflict/>")))
            return WriteBuild::RefusedFor(QStringLiteral("changed meanwhile"));
        if (read.contains(QStringLiteral("<same/>")))
            return WriteBuild::NothingToSend();
        return WriteBuild::Sending(QStringLiteral("<built>") + read + QStringLiteral("</built>"));
    }
    bool Absorb(RecorderWrite& older) override
    {
        if (!absorbs_)
            return false;
        SetName(older.Name() + QStringLiteral(" + ") + Name());
        return true;
    }
    void Ended(End end) override
    {
        std::lock_guard l(lock_);
        ended_.push_back(end);
    }
    std::vector<End> Ends() const
    {
        std::lock_guard l(lock_);
        return ended_;
    }

    std::atomic<int> builds{0};

private:
    const int readCode_;
    const bool absorbs_;
    mutable std::mutex lock_;
    std::vector<End> ended_;
};

// What a queued write sends is built from the recorder's values as they are
// when it goes out, not when it was queued: the recorder changed them while
// it was away.
TEST_F(NetMngrTest, AQueuedWriteIsBuiltFromAReadMadeAsItGoesOut)
{
    Connected();
    const int port = sim->Port();
    WriteReply(kelm::kCmdGetVirtualEvents, "<v>before</v>");
    sim->Stop();
    ASSERT_TRUE(WaitUntil([&] { return mngr->GetControlPeer() == 0 && mngr->GetSecondPeer() == 0; }, 20s));
    auto write = std::make_shared<ReadThenWrite>(2664, 2665, QStringLiteral("Time events"));
    EXPECT_EQ(mngr->QueueWrite(write), kQueuedUntilConnected);
    EXPECT_EQ(write->builds, 0) << "nothing is built while the recorder is away";
    EXPECT_EQ(mngr->PendingCommands(),
              (std::vector<PendingCommand>{{2664, QStringLiteral("127.0.0.1"), port, QStringLiteral("Time events")}}));
    WriteReply(kelm::kCmdGetVirtualEvents, "<v>after</v>");  // another client changed them meanwhile

    StartSim(port);
    ASSERT_TRUE(WaitUntil([&] { return SimLogCount("text=<built><v>after</v></built>") == 1; }, 20s));
    EXPECT_EQ(SimLogCount("<v>before</v>"), 0);
    const std::string log = SimLog();
    EXPECT_LT(log.find(" 2665 "), log.find(" 2664 ")) << "read, then written";
    ASSERT_TRUE(WaitUntil([&] { return mngr->PendingCommands().empty(); }, 20s));
    EXPECT_EQ(write->Ends(), std::vector<RecorderWrite::End>{RecorderWrite::End::Sent});
}

// A build that refuses (the recorder changed what the operator edited), or
// that cannot read what it rests on while the session stays up, ends the
// write unsent; the owner is told which and why, and a wait for the queue ends
// on it. A build with nothing to send sends nothing.
TEST_F(NetMngrTest, AWriteWhoseBuildRefusesOrCannotReadIsNotSentAndTheOwnerIsToldWhy)
{
    struct Case {
        const char* what;
        std::string reply;  // the 2665 read's reply; empty: the read fails
        std::optional<QString> told;
        RecorderWrite::End end;
    };
    const std::vector<Case> cases{
        {"refused", "<conflict/>", QStringLiteral("changed meanwhile"), RecorderWrite::End::Refused},
        {"unread", "", QStringLiteral("could not read 2665"), RecorderWrite::End::Refused},
        {"nothing to send", "<same/>", std::nullopt, RecorderWrite::End::Sent},
    };
    std::mutex lock;
    std::vector<std::pair<PendingCommand, QString>> reported;
    NetworkMngrOptions options = Fast();
    options.reportRefused = [&](const PendingCommand& refused, const QString& reason) {
        std::lock_guard l(lock);
        reported.emplace_back(refused, reason);
    };
    Connected(options);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard l(lock);
            reported.clear();
        }
        if (c.reply.empty())
            sim->SetReplyStatus(kelm::kCmdGetVirtualEvents, 1);
        else
            WriteReply(kelm::kCmdGetVirtualEvents, c.reply);
        const int sends = SimLogCount(" 2664 ");
        auto write = std::make_shared<ReadThenWrite>(2664, 2665, QStringLiteral("Time events"));
        const CNetworkMngr::QueueMark mark = mngr->MarkQueue();
        EXPECT_EQ(mngr->QueueWrite(write), S_OK);
        EXPECT_EQ(WaitForQueueAtMost(mark),
                  c.told ? CNetworkMngr::QueueWaitEnd::Dropped : CNetworkMngr::QueueWaitEnd::Sent);
        EXPECT_EQ(SimLogCount(" 2664 "), sends) << "nothing was sent";
        ASSERT_TRUE(WaitUntil([&] { return !write->Ends().empty(); }, 20s));
        EXPECT_EQ(write->Ends(), std::vector<RecorderWrite::End>{c.end});
        std::lock_guard l(lock);
        if (c.told) {
            ASSERT_EQ(reported.size(), 1u);
            EXPECT_EQ(reported[0].first.code, 2664);
            EXPECT_EQ(reported[0].first.name, QStringLiteral("Time events"));
            EXPECT_EQ(reported[0].second, *c.told);
        } else {
            EXPECT_TRUE(reported.empty());
        }
        sim->SetReplyStatus(kelm::kCmdGetVirtualEvents, 0);
    }
    EXPECT_GT(mngr->GetControlPeer(), 0) << "a refusal ends no session";
}

// A write queued while an older one of its command waits for the same
// recorder may take the older one's place (it carries its edits): one
// command goes out, named for both.
TEST_F(NetMngrTest, AWriteThatAbsorbsAnOlderOneTakesItsPlaceInTheQueue)
{
    Make();
    auto older = std::make_shared<ReadThenWrite>(2609, 2608, QStringLiteral("Cameras"));
    auto other = std::make_shared<ReadThenWrite>(2666, 2667, QStringLiteral("Schedules"));
    auto newer = std::make_shared<ReadThenWrite>(2609, 2608, QStringLiteral("Network"), true);
    EXPECT_EQ(mngr->QueueWrite(older), kQueuedUntilConnected);
    EXPECT_EQ(mngr->QueueWrite(other), kQueuedUntilConnected);
    EXPECT_EQ(mngr->QueueWrite(newer), kQueuedUntilConnected);
    const std::vector<PendingCommand> pending = mngr->PendingCommands();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].code, 2609) << "in the older one's place";
    EXPECT_EQ(pending[0].name, QStringLiteral("Cameras + Network"));
    EXPECT_EQ(pending[1].code, 2666);
    EXPECT_EQ(older->Ends(), std::vector<RecorderWrite::End>{RecorderWrite::End::Absorbed});

    WriteReply(kelm::kCmdGetServersConfig, "<s/>");
    WriteReply(kelm::kCmdGetGeneralSchedule, "<g/>");
    EXPECT_GT(mngr->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"), kPassword), 0);
    // ConnectTo empties the queue; queued again once connected, both go
    EXPECT_EQ(mngr->QueueWrite(older = std::make_shared<ReadThenWrite>(2609, 2608, QStringLiteral("Cameras"))), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return SimLogCount("text=<built><s/></built>") == 1; }, 20s));
    EXPECT_EQ(older->builds, 1);
}

// A write sent at once is built then too: sent, nothing to send, refused or
// unread each give their answer and what the build said.
TEST_F(NetMngrTest, AWriteSentAtOnceIsBuiltFromAReadMadeThen)
{
    Connected();
    struct Case {
        std::string reply;
        HRESULT hr;
        WriteBuild::Kind kind;
        bool sent;
    };
    const std::vector<Case> cases{
        {"<v>now</v>", S_OK, WriteBuild::Kind::Send, true},
        {"<same/>", S_FALSE, WriteBuild::Kind::Nothing, false},
        {"<conflict/>", E_FAIL, WriteBuild::Kind::Refused, false},
        {"", E_FAIL, WriteBuild::Kind::ReadFailed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        if (c.reply.empty())
            sim->SetReplyStatus(kelm::kCmdGetVirtualEvents, 1);
        else
            WriteReply(kelm::kCmdGetVirtualEvents, c.reply);
        const int sends = SimLogCount(" 2664 ");
        ReadThenWrite write(2664, 2665, QStringLiteral("Time events"));
        WriteBuild built;
        EXPECT_EQ(mngr->SendWrite(write, 20, &built), c.hr);
        EXPECT_EQ(built.kind, c.kind);
        EXPECT_EQ(SimLogCount(" 2664 "), sends + (c.sent ? 1 : 0));
        EXPECT_TRUE(write.Ends().empty()) << "a write sent at once is not told how it ended";
        sim->SetReplyStatus(kelm::kCmdGetVirtualEvents, 0);
    }
    mngr->Disconnect();
    ReadThenWrite write(2664, 2665, QString());
    EXPECT_EQ(mngr->SendWrite(write, 20), E_FAIL);
    EXPECT_EQ(write.builds, 0) << "nothing is read without the recorder";
}

// ---- Reconnection ------------------------------------------------------------------------

TEST_F(NetMngrTest, LostControlPeerIsReportedAndTheSessionsComeBack)
{
    Connected();
    const int oldControl = mngr->GetControlPeer();
    const auto upSince = mngr->GetSessionStatus(Session::Control).since;
    window.Clear();
    ASSERT_EQ(sim->Drop(sim->Peers().front()), 1);

    ASSERT_TRUE(WaitUntil([&] { return window.Connections().size() >= 2; }, 20s));
    const auto connections = window.Connections();
    EXPECT_EQ(connections[0], std::make_pair(kControlSessionDown, kFromLibrary));
    EXPECT_EQ(connections[1], std::make_pair(kControlSessionUp, kFromReconnect));
    EXPECT_GT(mngr->GetControlPeer(), 0);
    EXPECT_NE(mngr->GetControlPeer(), oldControl);
    EXPECT_GT(mngr->GetSecondPeer(), 0);
    const auto status = mngr->GetSessionStatus(Session::Control);
    EXPECT_EQ(status.state, State::Up);
    EXPECT_GT(status.since, upSince);

    // notifications flow again on the new session
    sim->Notify(kelm::kNotifyServerEvent, "<event n=\"after\"/>");
    ASSERT_TRUE(WaitUntil([&] { return window.Count(WM_NVR_SERVER_EVENT) == 1; }, 20s));
    EXPECT_EQ(window.Messages().back().text, QStringLiteral("<event n=\"after\"/>"));
}

// The loss is reported before anyone knows why the sessions stay down; when
// the recorder then refuses the login, that is reported too, so that the
// owner reads the refusal and can tell the operator. The two sessions' losses
// are seen on threads of their own: the reconnect thread may find one of them
// still up and end that half-open pair in the pass that tries the login (one
// report for both), so which losses the library reports is not fixed; that a
// loss comes first and the refused login last is.
TEST_F(NetMngrTest, ALoginRefusedAfterALossIsReported)
{
    NetworkMngrOptions options = Fast();
    options.refusedRetryFirstMs = 600000;  // one refused login within the test
    Connected(options);
    window.Clear();
    sim->SetLoginStatus(12);
    // both sessions, as a restart of the recorder ends them (the manager may
    // end the second itself first, as half of a pair)
    ASSERT_GE(sim->Drop(0), 1);

    const std::pair<WPARAM, LPARAM> refused{kControlSessionDown, kFromReconnect};
    const auto refusals = [&] {
        const auto connections = window.Connections();
        return std::count(connections.begin(), connections.end(), refused);
    };
    ASSERT_TRUE(WaitUntil([&] { return refusals() == 1; }, 30s)) << window.Connections().size() << " reports";
    EXPECT_EQ(mngr->GetLoginStatus(), 12);
    EXPECT_EQ(mngr->GetSessionStatus(Session::Control).state, State::Refused);
    EXPECT_EQ(SimLogCount("login=admin"), 3) << "the two first logins and the refused one";
    const auto connections = window.Connections();
    ASSERT_GE(connections.size(), 2u);
    EXPECT_EQ(connections.back(), refused);
    for (std::size_t i = 0; i + 1 < connections.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(connections[i] == std::make_pair(kControlSessionDown, kFromLibrary) ||
                    connections[i] == std::make_pair(kSecondSessionDown, kFromLibrary));
    }
    // three reconnect periods: nothing more within the wait after a refusal
    EXPECT_FALSE(WaitUntil([&] { return window.Connections() != connections; }, 300ms));
}

TEST_F(NetMngrTest, DroppedSessionsAreRebuiltByTheReconnectThread)
{
    Connected();
    window.Clear();
    mngr->DropSessions();
    EXPECT_EQ(mngr->GetControlPeer(), 0);
    EXPECT_EQ(mngr->GetAddress(), QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(WaitUntil([&] { return mngr->GetControlPeer() > 0 && mngr->GetSecondPeer() > 0; }, 20s));
    EXPECT_TRUE(WaitUntil([&] { return !window.Connections().empty(); }, 20s));
    EXPECT_EQ(window.Connections().front(), std::make_pair(kControlSessionUp, kFromReconnect));
}

TEST_F(NetMngrTest, DisconnectStopsReconnection)
{
    Connected();
    mngr->Disconnect();
    EXPECT_EQ(mngr->GetControlPeer(), 0);
    EXPECT_EQ(mngr->GetSecondPeer(), 0);
    EXPECT_TRUE(mngr->GetAddress().isEmpty());
    EXPECT_TRUE(WaitUntil([&] { return sim->Peers().empty(); }, 20s));
    std::this_thread::sleep_for(400ms);  // four reconnect periods
    EXPECT_TRUE(sim->Peers().empty());
    EXPECT_EQ(mngr->GetControlPeer(), 0);
}

TEST_F(NetMngrTest, CallersNeverWaitForTheReconnectThreadsLogin)
{
    // a recorder that takes the connection but never answers the login
    sim->SetAnswering(false);
    NetworkMngrOptions options = Fast(NetworkMngrOptions::Monitor());
    options.controlLoginTimeoutS = 300;
    mngr = std::make_unique<CNetworkMngr>(&window, nullptr, QStringLiteral("127.0.0.1"), sim->Port(),
                                          QStringLiteral("admin"), kPassword, options);
    ASSERT_TRUE(WaitUntil(
        [&] { return mngr->GetSessionStatus(Session::Control).state == State::LoggingIn; }, 20s));

    const auto start = Clock::now();
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetServersConfig, QStringLiteral("<a/>"), false, 20), kQueuedUntilConnected);
    EXPECT_EQ(mngr->GetAddress(), QStringLiteral("127.0.0.1"));
    mngr->SetConnectParams(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("other"), kPassword);
    QString out;
    EXPECT_EQ(mngr->GetData(kelm::kCmdGetServersConfig, &out, 300), E_FAIL);
    mngr->DropSessions();  // also ends the login in progress
    EXPECT_LT(Clock::now() - start, 30s);  // not the login's or the request's 300 s
    // the next attempt comes a period later, with the new login
    EXPECT_TRUE(WaitUntil([&] { return SimLogCount("login=other (not answered)") >= 1; }, 20s));
}

// ---- Notifications -----------------------------------------------------------------------

TEST_F(NetMngrTest, NotificationsArePostedAsTextsToTheTargetsThread)
{
    QThread thread;
    thread.start();
    auto* target = new Window;
    target->moveToThread(&thread);
    NetworkMngrOptions options = Fast();
    mngr = std::make_unique<CNetworkMngr>(target, nullptr, options);
    ASSERT_GT(mngr->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"), kPassword), 0);

    struct Case {
        std::uint32_t code;
        std::string text;
        UINT expected;  // 0: nothing posted
    };
    const std::vector<Case> cases = {
        {kelm::kNotifyLocalEvent, "<local><drive_lost>3</drive_lost></local>", WM_NVR_LOCAL_EVENT},
        {kelm::kNotifyServerEvent, "<server n=\"1\"/>", WM_NVR_SERVER_EVENT},
        {kelm::kNotifyTourCommand, "", 0},  // header only: nothing
        {kelm::kNotifyTourCommand, "<tour cmd=\"tour_select\"/>", WM_NVR_TOUR_COMMAND},
        {2836, "<unknown/>", 0},
        {kelm::kCmdGetServersConfig, "<not-a-notification/>", 0},
        {kelm::kNotifySystemEvent, "<system n=\"last\"/>", WM_NVR_SYSTEM_EVENT},
    };
    for (const Case& c : cases)
        sim->Notify(c.code, c.text);
    ASSERT_TRUE(WaitUntil([&] { return target->Count(WM_NVR_SYSTEM_EVENT) == 1; }, 20s));
    std::this_thread::sleep_for(100ms);

    std::vector<Window::Msg> got;
    for (const Window::Msg& m : target->Messages())
        if (m.msg != WM_NVR_CONNECTION)
            got.push_back(m);
    std::vector<const Case*> expected;
    for (const Case& c : cases)
        if (c.expected)
            expected.push_back(&c);
    // the second session got every notification too, and posted nothing
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].msg, expected[i]->expected);
        EXPECT_TRUE(got[i].hasText);
        EXPECT_EQ(got[i].text.toStdString(), expected[i]->text);
        EXPECT_EQ(got[i].thread, &thread);
        EXPECT_EQ(got[i].lParam, 0);
    }

    mngr.reset();
    // Handles what is left. Qt's waits for that call and for the thread are
    // not seen by ThreadSanitizer: the target's thread marks its last work.
    QMetaObject::invokeMethod(target, platform::HandedCall([target] { platform::HandOffRelease(target); }),
                              Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    platform::HandOffAcquire(target);
    delete target;
}

TEST_F(NetMngrTest, MonitorBuildConnectsOnItsOwnAndDropsNotifications)
{
    NetworkMngrOptions options = Fast(NetworkMngrOptions::Monitor());
    mngr = std::make_unique<CNetworkMngr>(&window, nullptr, QStringLiteral("127.0.0.1"), sim->Port(),
                                          QStringLiteral("admin"), kPassword, options);
    EXPECT_EQ(mngr->GetLoginStatus(), 0);
    ASSERT_TRUE(WaitUntil([&] { return mngr->GetControlPeer() > 0 && mngr->GetSecondPeer() > 0; }, 20s));
    EXPECT_TRUE(WaitUntil([&] { return !window.Connections().empty(); }, 20s));
    EXPECT_EQ(window.Connections().front(), std::make_pair(kControlSessionUp, kFromReconnect));
    EXPECT_EQ(mngr->GetAddress(), QStringLiteral("127.0.0.1"));

    for (std::uint32_t code : {kelm::kNotifyServerEvent, kelm::kNotifyLocalEvent, kelm::kNotifyTourCommand,
                               kelm::kNotifySystemEvent})
        sim->Notify(code, "<event/>");
    std::this_thread::sleep_for(300ms);
    QCoreApplication::processEvents();
    for (UINT msg : {WM_NVR_SERVER_EVENT, WM_NVR_LOCAL_EVENT, WM_NVR_TOUR_COMMAND, WM_NVR_SYSTEM_EVENT})
        EXPECT_EQ(window.Count(msg), 0);
    EXPECT_GT(mngr->GetControlPeer(), 0);  // dropped silently, the session stays
}

// The monitor's managers never queue a command: their command thread starts
// with the first queued command, not with the manager.
TEST_F(NetMngrTest, MonitorBuildStartsItsCommandThreadWithTheFirstQueuedCommand)
{
    auto threads = [] { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    const auto base = threads();
    NetworkMngrOptions options = Quiet();
    {
        CNetworkMngr client(&window, nullptr, options);
        EXPECT_EQ(threads(), base + 2) << "the client build: reconnect and command threads";
    }
    options = Fast(NetworkMngrOptions::Monitor());
    options.reconnectPeriodMs = 60000;
    std::atomic<int> started{0};  // the owner's hook runs first on each of the manager's threads
    options.threadStarted = [&started] { started.fetch_add(1); };
    mngr = std::make_unique<CNetworkMngr>(&window, nullptr, QStringLiteral("127.0.0.1"), sim->Port(),
                                          QStringLiteral("admin"), kPassword, options);
    EXPECT_EQ(threads(), base + 1) << "the monitor build: the reconnect thread alone";
    EXPECT_TRUE(WaitUntil([&] { return started.load() == 1; }, 20s));
    EXPECT_GT(mngr->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"), kPassword), 0);
    const auto connected = threads();  // and a receive thread per session
    ASSERT_EQ(mngr->SetCmd(kelm::kCmdSetServersConfig, QStringLiteral("<queued/>"), false, 20), S_OK);
    EXPECT_EQ(threads(), connected + 1);
    EXPECT_TRUE(WaitUntil([&] { return SimLogCount("text=<queued/>") == 1; }, 20s));
    EXPECT_EQ(started.load(), 2);
    mngr.reset();
    EXPECT_TRUE(WaitUntil([&] { return threads() == base; }, 20s));
}

TEST_F(NetMngrTest, MonitorBuildKeepsARefusalReadableAndRecoversWithNewConnectParams)
{
    NetworkMngrOptions options = Fast(NetworkMngrOptions::Monitor());
    // port 0 is tried as given until the owner hands over another
    mngr = std::make_unique<CNetworkMngr>(&window, nullptr, QString(), 0, QStringLiteral("admin"), kPassword, options);
    EXPECT_EQ(mngr->GetAddress(), QStringLiteral("localhost"));
    ASSERT_TRUE(WaitUntil([&] { return mngr->GetLoginStatus() == -1; }, 20s));

    sim->SetLoginStatus(12);
    mngr->SetConnectParams(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"), QStringLiteral("wrong"));
    ASSERT_TRUE(WaitUntil([&] { return mngr->GetLoginStatus() == 12; }, 20s));
    EXPECT_EQ(mngr->GetControlPeer(), 0);
    EXPECT_TRUE(WaitUntil([&] { return mngr->GetSessionStatus(Session::Control).state == State::Refused; }, 20s));

    sim->SetLoginStatus(0);
    ASSERT_TRUE(WaitUntil([&] { return mngr->GetControlPeer() > 0 && mngr->GetSecondPeer() > 0; }, 20s));
    EXPECT_EQ(mngr->GetLoginStatus(), 0);
    EXPECT_EQ(mngr->GetAddress(), QStringLiteral("localhost"));  // the address itself never changes
}

// Managers made together (the monitor's, one per recorder) log in at moments
// spread over their first period, not all at its end; without the spread (the
// client's build) the first attempt waits the whole period. (The first of
// twelve moments at random falls in the first 6.9 s of the 10 s but for a
// chance below one in a million, which leaves a login on a busy machine
// nearly three seconds before the bound.)
TEST_F(NetMngrTest, ManagersMadeTogetherSpreadTheirFirstLoginsOverThePeriod)
{
    constexpr int kManagers = 12;
    constexpr auto kPeriod = 10000ms;
    for (const bool spread : {false, true}) {
        SCOPED_TRACE(spread ? "spread" : "at the end of the period");
        NetworkMngrOptions options = Fast(NetworkMngrOptions::Monitor());
        options.reconnectPeriodMs = static_cast<int>(kPeriod.count());
        options.spreadFirstAttempt = spread;
        std::vector<std::unique_ptr<CNetworkMngr>> managers;
        const auto made = Clock::now();
        for (int i = 0; i < kManagers; ++i)
            managers.push_back(std::make_unique<CNetworkMngr>(nullptr, nullptr, QStringLiteral("127.0.0.1"),
                                                              sim->Port(), QStringLiteral("admin"), kPassword,
                                                              options));
        std::vector<Clock::duration> up(kManagers, Clock::duration::max());
        ASSERT_TRUE(WaitUntil(
            [&] {
                bool all = true;
                for (int i = 0; i < kManagers; ++i) {
                    if (up[i] == Clock::duration::max() && managers[i]->GetControlPeer() > 0)
                        up[i] = Clock::now() - made;
                    all = all && up[i] != Clock::duration::max();
                }
                return all;
            },
            kPeriod + 30s));
        const auto [first, last] = std::minmax_element(up.begin(), up.end());
        if (spread) {
            EXPECT_LT(*first, kPeriod - 200ms);
            EXPECT_GT(*last - *first, 300ms);
        } else {
            EXPECT_GE(*first, kPeriod - 20ms);
        }
        managers.clear();
    }
}

// ---- Shutdown ----------------------------------------------------------------------------

TEST_F(NetMngrTest, ShutdownEndsEveryWaitOnASilentRecorder)
{
    // every wait for a reply lasts minutes: one waited out would be plain
    const testsupport::LongKelmWaits longWaits(0ms, 10);
    NetworkMngrOptions options = Fast();
    options.queuedSendTimeoutS = 300;
    Connected(options);
    sim->SetAnswering(false);
    ASSERT_EQ(mngr->SetCmd(kelm::kCmdSetServersConfig, QStringLiteral("<queued/>"), false, 20), S_OK);
    auto request = std::async(std::launch::async, [&] {
        QString out;
        return mngr->GetData2(kelm::kCmdGetStorageStatus, &out);
    });
    ASSERT_TRUE(WaitUntil([&] { return SimLogCount("(not answered)") == 2; }, 20s));

    const auto start = Clock::now();
    mngr->Shutdown();
    EXPECT_LT(Clock::now() - start, 30s);
    ASSERT_EQ(request.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(request.get(), E_FAIL);
    EXPECT_EQ(mngr->GetControlPeer(), 0);
    QString out;
    EXPECT_EQ(mngr->GetData(kelm::kCmdGetServersConfig, &out, 1), E_FAIL);
    EXPECT_EQ(mngr->SetCmd(kelm::kCmdSetServersConfig, QStringLiteral("<late/>"), false, 20), E_FAIL);
    mngr->Shutdown();  // once is enough; again does nothing
}

// A connect that waits for another pair to the same recorder (one that a
// copy of the library in the process opens, or one that will never end) does
// not hold the shutdown: it ends at once.
TEST_F(NetMngrTest, ShutdownEndsAConnectThatWaitsForAnotherPairToTheRecorder)
{
    KelmcInstancePtr other(kelmc_create(nullptr, nullptr, nullptr, nullptr));
    kelmc_opening_t opening{-1};
    ASSERT_EQ(kelmc_lock_destination(other.get(), &opening, htonl(INADDR_LOOPBACK), sim->Port()), 0);
    Make(Quiet());
    auto connect = std::async(std::launch::async, [&] {
        return mngr->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"), kPassword);
    });
    EXPECT_EQ(connect.wait_for(300ms), std::future_status::timeout) << "the connect waits for the other pair";
    const auto start = Clock::now();
    // (an opening under way holds another for KELMC_OPENING_WAIT_MS)
    auto shutdown = std::async(std::launch::async, [&] { mngr->Shutdown(); });
    const bool quick = shutdown.wait_for(2500ms) == std::future_status::ready;
    EXPECT_TRUE(quick) << "the shutdown waited for the other pair";
    kelmc_unlock_destination(&opening);  // lets a shutdown that waited end
    shutdown.wait();
    EXPECT_LT(Clock::now() - start, 2500ms);
    ASSERT_EQ(connect.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(mngr->GetControlPeer(), 0);
}

// A connect to a recorder that cannot be reached (its connection requests
// dropped) would last its wait (10 s here); the manager's stop ends it at
// once, whether the caller's ConnectTo or the reconnect thread waits in it:
// RequestStop ends the wait without joining anything, and Shutdown then
// returns at once.
TEST_F(NetMngrTest, StopEndsAConnectToAnUnreachableRecorderAtOnce)
{
    testsupport::UnreachableListener unreachable;
    ASSERT_TRUE(unreachable.Ready());
    const QString host = QStringLiteral("127.0.0.1");
    const QString login = QStringLiteral("admin");
    for (const bool byReconnectThread : {false, true}) {
        SCOPED_TRACE(byReconnectThread ? "the reconnect thread's attempt" : "ConnectTo");
        NetworkMngrOptions options = byReconnectThread ? Fast() : Quiet();
        options.connectWaitMs = 300000;  // the system gives it up after about two minutes
        Make(options);
        std::future<int> connect;
        if (byReconnectThread)
            mngr->SetConnectParams(host, unreachable.Port(), login, kPassword);
        else
            connect = std::async(std::launch::async,
                                 [&] { return mngr->ConnectTo(host, unreachable.Port(), login, kPassword); });
        ASSERT_TRUE(WaitUntil([&] { return unreachable.PendingConnects() == 1; }, 20s)) << "no connect under way";
        const auto start = Clock::now();
        mngr->RequestStop();
        if (connect.valid()) {
            ASSERT_EQ(connect.wait_for(60s), std::future_status::ready);
            EXPECT_LT(Clock::now() - start, 30s) << "the stop alone did not end the connect";
            EXPECT_EQ(connect.get(), 0);
        }
        mngr->Shutdown();
        EXPECT_LT(Clock::now() - start, 30s) << "a connect was waited out";
        EXPECT_EQ(mngr->GetControlPeer(), 0);
        mngr.reset();
    }
}

// A connect waits for its completion as long as the options say.
TEST_F(NetMngrTest, AConnectWaitsAsLongAsTheOptionsSay)
{
    testsupport::UnreachableListener unreachable;
    ASSERT_TRUE(unreachable.Ready());
    NetworkMngrOptions options = Quiet();
    options.connectWaitMs = 1500;
    Make(options);
    auto connect = std::async(std::launch::async, [&] {
        return mngr->ConnectTo(QStringLiteral("127.0.0.1"), unreachable.Port(), QStringLiteral("admin"), kPassword);
    });
    CNetworkMngr::SessionStatus connecting;
    ASSERT_TRUE(WaitUntil(
        [&] {
            connecting = mngr->GetSessionStatus(Session::Control);
            return connecting.state == State::Connecting;
        },
        5s));
    ASSERT_TRUE(WaitUntil([&] { return mngr->GetSessionStatus(Session::Control).state != State::Connecting; }, 10s));
    const auto ended = mngr->GetSessionStatus(Session::Control);
    EXPECT_EQ(ended.state, State::Down);
    EXPECT_GE(ended.since - connecting.since, 1450ms) << "the connect did not keep its wait";
    mngr->RequestStop();  // (the second session's connect)
    ASSERT_EQ(connect.wait_for(15s), std::future_status::ready);
    EXPECT_EQ(connect.get(), 0);
}

// With a name server that never answers (inside the namespace of
// run-with-silent-name-server.sh; skipped elsewhere), the lookup of a
// recorder's host name would last the resolver's 450 s: the stop of one
// manager, or of twenty, each in the lookup of its recorder's name, is
// prompt, whether the caller's ConnectTo or the reconnect thread waits in it.
class NetMngrSilentNameServer : public NetMngrTest {};

TEST_F(NetMngrSilentNameServer, StopIsPromptWithOneOrTwentyRecordersByName)
{
    testsupport::SilentNameServer dns;
    if (!dns.Ready())
        GTEST_SKIP() << dns.Why();
    struct Case {
        int recorders;
        bool byConnectTo;  // the caller's ConnectTo rather than the reconnect thread
    };
    int round = 0;
    for (const Case& c : {Case{1, true}, Case{1, false}, Case{20, false}}) {
        ++round;
        SCOPED_TRACE(std::to_string(c.recorders) + (c.byConnectTo ? " by ConnectTo" : " by the reconnect thread"));
        std::vector<std::unique_ptr<CNetworkMngr>> managers;
        std::vector<std::string> names;
        std::vector<std::future<int>> connects;
        for (int i = 0; i < c.recorders; ++i) {
            names.push_back("recorder-" + std::to_string(round) + "-" + std::to_string(i) + ".silent.test");
            managers.push_back(std::make_unique<CNetworkMngr>(&window, nullptr, Fast()));
            CNetworkMngr* m = managers.back().get();
            const QString host = QString::fromStdString(names.back());
            const int port = sim->Port();
            if (c.byConnectTo)
                connects.push_back(std::async(std::launch::async, [m, host, port] {
                    return m->ConnectTo(host, port, QStringLiteral("admin"), kPassword);
                }));
            else
                m->SetConnectParams(host, port, QStringLiteral("admin"), kPassword);
        }
        ASSERT_TRUE(WaitUntil(
            [&] { return std::all_of(names.begin(), names.end(), [&](const std::string& n) { return dns.Asked(n); }); },
            20s))
            << "not every manager looked up its recorder's name";
        std::this_thread::sleep_for(100ms);

        const auto start = Clock::now();
        for (auto& m : managers)
            m->RequestStop();
        for (auto& m : managers)
            m->Shutdown();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        // (far below the lookup's 450 s, far above what the stop takes)
        EXPECT_LT(took, 40s) << "the stop took " << took.count() << " ms";
        for (auto& connect : connects) {
            ASSERT_EQ(connect.wait_for(5s), std::future_status::ready) << "the stop alone ends the connect";
            EXPECT_EQ(connect.get(), 0);
        }
        for (auto& m : managers)
            EXPECT_EQ(m->GetControlPeer(), 0);
        managers.clear();
    }
}

TEST_F(NetMngrTest, ShutdownEndsALoginThatWaitsForItsReply)
{
    sim->SetAnswering(false);
    // the client's login time-out, ten times as long: 1000 s
    const testsupport::LongKelmWaits longWaits(0ms, 10);
    NetworkMngrOptions options = Fast();
    options.controlLoginTimeoutS = NetworkMngrOptions::Client().controlLoginTimeoutS;
    Make(options);
    auto connect = std::async(std::launch::async, [&] {
        return mngr->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"), kPassword);
    });
    ASSERT_TRUE(WaitUntil(
        [&] { return mngr->GetSessionStatus(Session::Control).state == State::LoggingIn; }, 20s));
    const auto start = Clock::now();
    mngr->Shutdown();
    EXPECT_LT(Clock::now() - start, 30s);
    ASSERT_EQ(connect.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(connect.get(), 0);
    EXPECT_EQ(mngr->GetControlPeer(), 0);
}

}  // namespace
