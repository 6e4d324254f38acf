// The monitor core with its real connection managers against recorder
// simulators on 127.0.0.1, with short periods.

#include "MonitorTestSupport.h"
#include "link/kelmc_internal.h"
#include "monitor/MonitorCore.h"
#include "monitor/MonitorTexts.h"
#include "support/LongKelmWaits.h"
#include "support/SilentNameServer.h"
#include "support/TestEnv.h"
#include "support/UnreachableListener.h"
#include "tools/RecorderSim.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <thread>

using namespace monitortest;
using namespace std::chrono_literals;
using testsupport::WaitUntil;

namespace {

// Log rows of one recorder, in order.
std::vector<QString> EventsOf(const MonitorCore& core, const QString& name)
{
    std::vector<QString> events;
    auto* log = const_cast<MonitorCore&>(core).Log();
    for (int r = 0; r < log->rowCount(); ++r)
        if (log->RowAt(r)[kLogName] == name)
            events.push_back(log->RowAt(r)[kLogEvent]);
    return events;
}

}  // namespace

TEST(MonitorNetworkTest, RecordersOnOneAddressWithTheirOwnPorts)
{
    RestoreDefaultMonitorTexts();
    Simulators sims(3, "disk-full");
    ASSERT_TRUE(sims.Started()) << sims.Error();
    ASSERT_EQ(sims.Execute("at 2 login 12"), "ok login 12");

    MonitorTiming timing = FastTiming();
    timing.firstWaitMs = 300;
    MonitorCore core(NetworkMonitorLinkFactory(200), timing);
    const QString ip = QStringLiteral("127.0.0.1");
    ASSERT_EQ(core.SetNvrConfigXML(ListXml({{"One", ip, QString::number(sims.Port(0))},
                                            {"Two", ip, QString::number(sims.Port(1))},
                                            {"Three", ip, QString::number(sims.Port(2))}})),
              S_OK);
    core.WaitForBackgroundWork();
    EXPECT_EQ(core.ManagerKeys().size(), 3u);
    core.Start();

    auto cell = [&](int row, int column) { return core.Status()->RowAt(row).cells[static_cast<std::size_t>(column)]; };
    // every row settled: the recorders that let the monitor in show their
    // storage, the one that refuses it has logged the refusal (until its
    // manager's first attempt has ended, its record is not looked at yet)
    ASSERT_TRUE(WaitUntil(
        [&] {
            core.Tick();
            return cell(0, kColTotal) != "-" && cell(2, kColTotal) != "-" && !EventsOf(core, "Two").empty();
        },
        20s));
    EXPECT_EQ(cell(0, kColStatus), "Connected");
    EXPECT_EQ(cell(1, kColStatus), "Trying to connect (Password missmatch)");
    EXPECT_EQ(cell(2, kColStatus), "Connected");
    EXPECT_EQ(core.Status()->RowAt(0).icon, StatusIcon::Connected);
    EXPECT_EQ(core.Status()->RowAt(1).icon, StatusIcon::NotConnected);
    EXPECT_EQ(cell(0, kColRecordStatus), "Disk full");
    EXPECT_EQ(cell(0, kColRecycle), "Stopped");
    EXPECT_EQ(cell(0, kColUsed), "465.8GB");
    EXPECT_EQ(cell(0, kColFree), "0.0GB");
    EXPECT_EQ(cell(1, kColTotal), "-");
    EXPECT_EQ(core.Records()[1].connectionState, 12);
    const QString connected = QStringLiteral("Connection status is changed. (Connected)");
    const QString disconnected = QStringLiteral("Connection status is changed. (Disconnected)");
    const QString diskFull = QStringLiteral("Recording status is changed. (Disk full)");
    EXPECT_EQ(EventsOf(core, "One"), (std::vector<QString>{connected, diskFull}));
    EXPECT_EQ(EventsOf(core, "Two"), (std::vector<QString>{disconnected}));

    // the first recorder goes away (its peers dropped, nobody listening): one
    // row, its storage columns back to "-", and no further row while it stays away
    sims.Group().At(0).Stop();
    ASSERT_TRUE(WaitUntil(
        [&] {
            core.Tick();
            return EventsOf(core, "One").size() >= 3;
        },
        10s));
    EXPECT_EQ(EventsOf(core, "One").back(), disconnected);
    EXPECT_EQ(cell(0, kColTotal), "-");
    EXPECT_EQ(cell(0, kColRecordStatus), "-");
    EXPECT_EQ(cell(0, kColRecycle), "-");
    ASSERT_TRUE(WaitUntil(
        [&] {
            core.Tick();
            return core.Records()[0].connectionState == -1 && cell(0, kColStatus) != "Connected";
        },
        10s));
    EXPECT_EQ(cell(0, kColStatus), "Trying to connect (NVR unreachable)");
    ASSERT_TRUE(WaitCycles(core, 3));
    core.Tick();
    EXPECT_EQ(EventsOf(core, "One").size(), 3u);
    EXPECT_EQ(EventsOf(core, "Three"), (std::vector<QString>{connected, diskFull}));

    core.Stop();
    EXPECT_FALSE(core.IsRunning());
}

TEST(MonitorNetworkTest, StopIsPromptWhileARecorderIsSilent)
{
    // each request waits 200 s for its reply
    const testsupport::LongKelmWaits longWaits(std::chrono::milliseconds(0), 10);
    Simulators sims(1, "recording");
    ASSERT_TRUE(sims.Started()) << sims.Error();
    MonitorTiming timing = FastTiming();
    timing.firstWaitMs = 200;
    MonitorCore core(TimedStopLinkFactory(100), timing);
    ASSERT_EQ(core.SetNvrConfigXML(ListXml({{"Silent", "127.0.0.1", QString::number(sims.Port(0))}})), S_OK);
    core.Start();
    ASSERT_TRUE(WaitUntil(
        [&] {
            core.Tick();
            return core.Status()->rowCount() == 1 && core.Status()->RowAt(0).cells[kColTotal] != "-";
        },
        20s));
    // logged in, then it stops answering: the next storage request waits
    ASSERT_EQ(sims.Execute("answer off"), "ok answer off");
    ASSERT_TRUE(WaitUntil([&] { return sims.Logged(" 2642 ", "(not answered)") > 0; }, 10s))
        << "no storage request waits";

    QElapsedTimer t;
    t.start();
    core.Stop();
    EXPECT_LT(t.elapsed(), 30000) << "the manager's request waited out its 200 s";
    EXPECT_FALSE(core.IsRunning());
}

// A hundred recorders that cannot be reached (their connection requests
// dropped), the managers in connects that would last their 120 s: Stop tells
// every manager to stop before it joins any, and a stop ends a connect's wait,
// so it returns at once instead of waiting out their connects.
TEST(MonitorNetworkTest, StopIsPromptWithManyUnreachableRecorders)
{
    testsupport::UnreachableListeners unreachable(100);
    ASSERT_TRUE(unreachable.Ready());
    MonitorCore core(TimedStopLinkFactory(100), FastTiming());
    std::vector<Nvr> nvrs;
    for (int i = 0; i < unreachable.Count(); ++i)
        nvrs.push_back({QStringLiteral("Unreachable %1").arg(i), QStringLiteral("127.0.0.1"),
                        QString::number(unreachable.Port(i))});
    ASSERT_EQ(core.SetNvrConfigXML(ListXml(nvrs)), S_OK);
    core.WaitForBackgroundWork();
    ASSERT_EQ(core.ManagerKeys().size(), nvrs.size());
    core.Start();
    // every manager's first attempt (within 100 ms) waits in its connect, as
    // many at once as the process may have (the others wait for their turn)
    const int connects = std::min(unreachable.Count(), KELMC_CONNECT_LIMIT);
    ASSERT_TRUE(WaitUntil([&] { return unreachable.PendingConnects() >= connects; }, 10s))
        << unreachable.PendingConnects() << " connects under way";

    QElapsedTimer t;
    t.start();
    core.Stop();
    // (the hundred managers' threads run at the low priority the program
    // gives them, which a busy machine serves last; their connects would
    // last two minutes)
    EXPECT_LT(t.elapsed(), 60000) << "the managers' connects were waited out";
    EXPECT_FALSE(core.IsRunning());
}

// Recorders named by host name while the name server never answers (inside
// the namespace of run-with-silent-name-server.sh; skipped elsewhere): each
// manager's lookup would last the resolver's 450 s, and Stop, which waits for
// every manager's shutdown, returns at once with one such recorder or twenty.
TEST(MonitorSilentNameServer, StopIsPromptWithOneOrTwentyRecordersByName)
{
    testsupport::SilentNameServer dns;
    if (!dns.Ready())
        GTEST_SKIP() << dns.Why();
    for (const int count : {1, 20}) {
        SCOPED_TRACE(count);
        MonitorCore core(TimedStopLinkFactory(100), FastTiming());
        std::vector<Nvr> nvrs;
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back("monitored-" + std::to_string(count) + "-" + std::to_string(i) + ".silent.test");
            nvrs.push_back({QStringLiteral("Named %1").arg(i), QString::fromStdString(names.back()),
                            QString::number(2220 + i)});
        }
        ASSERT_EQ(core.SetNvrConfigXML(ListXml(nvrs)), S_OK);
        core.WaitForBackgroundWork();
        ASSERT_EQ(core.ManagerKeys().size(), nvrs.size());
        core.Start();
        ASSERT_TRUE(WaitUntil(
            [&] {
                return std::all_of(names.begin(), names.end(), [&](const std::string& n) { return dns.Asked(n); });
            },
            20s))
            << "not every manager looked up its recorder's name";

        QElapsedTimer t;
        t.start();
        core.Stop();
        // (far below the lookups' 450 s, far above what the stop takes)
        EXPECT_LT(t.elapsed(), 40000) << "the stop took " << t.elapsed() << " ms";
        EXPECT_FALSE(core.IsRunning());
    }
}

// Two recorders ahead stop answering, more than the request threads may be:
// the healthy one behind them is still asked at once, not after their 20 s
// time-out, and a silent one given up shows as not connected.
TEST(MonitorNetworkTest, SilentRecordersBeyondTheRequestThreadsDoNotHoldAHealthyOne)
{
    RestoreDefaultMonitorTexts();
    Simulators sims(3, "disk-full");
    ASSERT_TRUE(sims.Started()) << sims.Error();
    // the healthy one refuses its storage requests until the others are silent
    ASSERT_EQ(sims.Execute("at 3 status 2642 1"), "ok status 2642 1");
    MonitorTiming timing = FastTiming();
    timing.firstWaitMs = 200;
    timing.requestThreads = 1;
    timing.requestThreadsMost = 2;
    MonitorCore core(NetworkMonitorLinkFactory(100), timing);
    const QString ip = QStringLiteral("127.0.0.1");
    ASSERT_EQ(core.SetNvrConfigXML(ListXml({{"Silent 1", ip, QString::number(sims.Port(0))},
                                            {"Silent 2", ip, QString::number(sims.Port(1))},
                                            {"Healthy", ip, QString::number(sims.Port(2))}})),
              S_OK);
    core.Start();
    auto cell = [&](int row, int column) { return core.Status()->RowAt(row).cells[static_cast<std::size_t>(column)]; };
    ASSERT_TRUE(WaitUntil(
        [&] {
            core.Tick();
            return cell(0, kColTotal) != "-" && cell(1, kColTotal) != "-" && cell(2, kColStatus) == "Connected";
        },
        20s));
    EXPECT_EQ(cell(2, kColTotal), "-");

    ASSERT_EQ(sims.Execute("at 1 answer off"), "ok answer off");
    ASSERT_EQ(sims.Execute("at 2 answer off"), "ok answer off");
    ASSERT_EQ(sims.Execute("at 3 status 2642 0"), "ok status 2642 0");
    ASSERT_TRUE(WaitUntil(
        [&] {
            core.Tick();
            return cell(2, kColTotal) != "-";
        },
        10s))
        << "the healthy recorder waited for the silent ones' time-out";
    EXPECT_EQ(cell(2, kColRecordStatus), "Disk full");
    ASSERT_TRUE(WaitUntil(
        [&] {
            core.Tick();
            return cell(0, kColStatus) != "Connected" || cell(1, kColStatus) != "Connected";
        },
        10s))
        << "the silent request given up drops the recorder's sessions";
    EXPECT_LE(core.RequestThreads(), 2u);
    core.Stop();
}
