// The monitor core with its real connection managers against recorder
// simulators on 127.0.0.1, with short periods.

#include "MonitorTestSupport.h"
#include "monitor/MonitorCore.h"
#include "monitor/MonitorTexts.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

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
    ASSERT_TRUE(WaitUntil(
        [&] {
            core.Tick();
            return core.Log()->rowCount() >= 3 && cell(0, kColTotal) != "-" && cell(2, kColTotal) != "-";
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

    // the first recorder goes away and then refuses the login: its storage goes,
    // and a row for each failure (the loss, then the refusal, when a cycle sees both)
    ASSERT_EQ(sims.Execute("at 1 login 12"), "ok login 12");
    ASSERT_EQ(sims.Execute("at 1 drop").rfind("ok drop", 0), 0u);
    ASSERT_TRUE(WaitUntil(
        [&] {
            core.Tick();
            return core.Records()[0].connectionState == 12 && EventsOf(core, "One").size() >= 3;
        },
        10s));
    const auto rows = EventsOf(core, "One");
    ASSERT_LE(rows.size(), 4u);
    for (std::size_t i = 2; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], disconnected);
    EXPECT_EQ(cell(0, kColStatus), "Trying to connect (Password missmatch)");
    EXPECT_EQ(cell(0, kColTotal), "-");
    EXPECT_EQ(cell(0, kColRecordStatus), "-");
    // no further row while the refusal stays
    ASSERT_TRUE(WaitCycles(core, 3));
    core.Tick();
    EXPECT_EQ(EventsOf(core, "One").size(), rows.size());
    EXPECT_EQ(EventsOf(core, "Three"), (std::vector<QString>{connected, diskFull}));

    core.Stop();
    EXPECT_FALSE(core.IsRunning());
}
