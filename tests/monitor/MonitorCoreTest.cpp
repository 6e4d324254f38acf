// The monitor core on manager doubles: the recorder list and its managers,
// the monitor thread's rules, the grid timer's rows and log rows, and a GUI
// thread that never waits for a recorder.

#include "MonitorTestSupport.h"
#include "monitor/MonitorCore.h"
#include "monitor/MonitorTexts.h"
#include "monitor/StorageStatus.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

using namespace monitortest;
using namespace std::chrono_literals;
using testsupport::WaitUntil;

namespace {

const QString kDiskFullReply = QStringLiteral(
    "<?xml version=\"1.0\"?><s><storage_state>1</storage_state><start_time>05-06-2014  13:07:09</start_time>"
    "<disk><total_size>2048</total_size><free_size>512</free_size><is_recycle>1</is_recycle>"
    "<duration>2014/06/05 13:07:09 ~ 2014/06/06 00:00:00</duration></disk></s>");

class MonitorCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RestoreDefaultMonitorTexts();
        core = std::make_unique<MonitorCore>(factory.Factory(), FastTiming());
    }
    void TearDown() override
    {
        core.reset();
        RestoreDefaultMonitorTexts();
    }

    QString Cell(int row, int column) const
    {
        return core->Status()->RowAt(row).cells[static_cast<std::size_t>(column)];
    }
    StatusIcon Icon(int row) const { return core->Status()->RowAt(row).icon; }
    QString LogCell(int row, int column) const
    {
        return core->Log()->RowAt(row)[static_cast<std::size_t>(column)];
    }
    int LogRows() const { return core->Log()->rowCount(); }
    // The log rows' event texts from `first` on.
    std::vector<QString> Events(int first = 0) const
    {
        std::vector<QString> events;
        for (int i = first; i < LogRows(); ++i)
            events.push_back(LogCell(i, kLogEvent));
        return events;
    }
    // A list, and its managers made.
    HRESULT Configure(const QString& xml)
    {
        const HRESULT hr = core->SetNvrConfigXML(xml);
        core->WaitForBackgroundWork();
        return hr;
    }
    // Lets the thread look at every recorder after a change, then runs the grid timer.
    void CycleAndTick()
    {
        ASSERT_TRUE(WaitCycles(*core, 2));
        core->Tick();
    }
    // A new core with a list of logged-in recorders on `net`.1, .2, ...: the
    // silent ones ahead of the healthy ones, which answer kDiskFullReply.
    struct Recorders {
        std::vector<std::shared_ptr<FakeLink>> silent;
        std::vector<std::shared_ptr<FakeLink>> healthy;
    };
    Recorders SilentAhead(int silentCount, int healthyCount, const QString& net, const MonitorTiming& timing)
    {
        core = std::make_unique<MonitorCore>(factory.Factory(), timing);
        std::vector<Nvr> nvrs;
        for (int i = 0; i < silentCount + healthyCount; ++i)
            nvrs.push_back({QStringLiteral("R%1").arg(i), QStringLiteral("%1.%2").arg(net).arg(i + 1)});
        EXPECT_EQ(Configure(ListXml(nvrs)), S_OK);
        Recorders recorders;
        for (int i = 0; i < silentCount + healthyCount; ++i) {
            auto link = factory.Find(nvrs[static_cast<std::size_t>(i)].ip, 2220);
            if (!link) {
                ADD_FAILURE() << "no manager for " << nvrs[static_cast<std::size_t>(i)].ip.toStdString();
                return {};
            }
            link->up = true;
            link->SetReply(kDiskFullReply);
            link->silent = i < silentCount;
            (i < silentCount ? recorders.silent : recorders.healthy).push_back(link);
        }
        return recorders;
    }

    FakeFactory factory;
    std::unique_ptr<MonitorCore> core;
};

const QString kConnectedRow = QStringLiteral("Connection status is changed. (Connected)");
const QString kDisconnectedRow = QStringLiteral("Connection status is changed. (Disconnected)");

}  // namespace

TEST_F(MonitorCoreTest, NothingBeforeTheFirstList)
{
    core->Start();
    EXPECT_FALSE(core->TimerActive());
    EXPECT_EQ(core->Status()->rowCount(), 0);
    ASSERT_TRUE(WaitCycles(*core, 2));
    core->Tick();
    EXPECT_EQ(core->Status()->rowCount(), 0);
    EXPECT_EQ(LogRows(), 0);
    EXPECT_TRUE(factory.Made().empty());
}

TEST_F(MonitorCoreTest, ManagersPairWithRecordsByAddressAndPort)
{
    struct Case {
        const char* what;
        std::vector<Nvr> list;
        std::vector<RecorderKey> managers;  // after the list
        int made;                           // managers made since the start
        int shut;                           // managers shut down since the start
    };
    const QString a = QStringLiteral("10.0.0.1");
    const QString b = QStringLiteral("10.0.0.2");
    const Case steps[] = {
        {"two recorders", {{"A", a, "2220"}, {"B", b, "2220"}}, {{a, 2220}, {b, 2220}}, 2, 0},
        {"the same list again", {{"A", a, "2220"}, {"B", b, "2220"}}, {{a, 2220}, {b, 2220}}, 2, 0},
        {"one address, a second port", {{"A", a, "2220"}, {"B", b, "2220"}, {"A2", a, "2221"}},
         {{a, 2220}, {b, 2220}, {a, 2221}}, 3, 0},
        {"a recorder twice", {{"A", a, "2220"}, {"A again", a, " 2220"}, {"A2", a, "2221"}},
         {{a, 2220}, {a, 2221}}, 3, 1},
        {"no port", {{"A", a, ""}}, {{a, 0}}, 4, 3},
        {"a changed port", {{"A", a, "2222"}}, {{a, 2222}}, 5, 4},
        {"empty", {}, {}, 5, 5},
    };
    for (const Case& step : steps) {
        ASSERT_EQ(Configure(ListXml(step.list)), S_OK) << step.what;
        const auto keys = core->ManagerKeys();
        EXPECT_EQ(QSet<RecorderKey>(keys.begin(), keys.end()),
                  QSet<RecorderKey>(step.managers.begin(), step.managers.end()))
            << step.what;
        EXPECT_EQ(keys.size(), step.managers.size()) << step.what;
        EXPECT_EQ(static_cast<int>(factory.Made().size()), step.made) << step.what;
        int shut = 0;
        for (const auto& link : factory.Made())
            shut += link->shutdowns.load();
        EXPECT_EQ(shut, step.shut) << step.what;
        EXPECT_EQ(core->Status()->rowCount(), static_cast<int>(step.list.size())) << step.what;
        EXPECT_TRUE(core->TimerActive()) << step.what;
    }
    // each manager was made with its recorder's data
    ASSERT_TRUE(factory.Find(a, 2220));
    const auto first = factory.Find(a, 2220)->Created();
    EXPECT_EQ(first.address, a);
    EXPECT_EQ(first.port, 2220);
    EXPECT_EQ(first.login, "admin");
    EXPECT_EQ(first.password, "pw");
}

TEST_F(MonitorCoreTest, ListThatIsNotXmlChangesNothing)
{
    ASSERT_EQ(Configure(ListXml({{"A"}, {"B", "10.0.0.9"}})), S_OK);
    const auto keys = core->ManagerKeys();
    for (const char16_t* bad : {u"", u"<xmldata><nvr>", u"plain text"}) {
        EXPECT_EQ(Configure(QString::fromUtf16(bad)), E_FAIL);
        EXPECT_EQ(core->ManagerKeys(), keys);
        EXPECT_EQ(core->Records().size(), 2u);
        EXPECT_EQ(core->Status()->rowCount(), 2);
        EXPECT_EQ(factory.Made().size(), 2u);
        EXPECT_TRUE(core->TimerActive());
    }
}

TEST_F(MonitorCoreTest, NewRowsShowDisconnectedUntilTheTimer)
{
    ASSERT_EQ(Configure(ListXml({{"A", "10.0.0.1", "2220"}, {"B", "10.0.0.2", "80x"}})), S_OK);
    factory.Find("10.0.0.1", 2220)->up = true;
    // the same list again: the rows start over, the images follow the managers
    ASSERT_EQ(Configure(ListXml({{"A", "10.0.0.1", "2220"}, {"B", "10.0.0.2", "80x"}})), S_OK);
    const char* expected[2][4] = {{"1", "A", "10.0.0.1", "2220"}, {"2", "B", "10.0.0.2", "80x"}};
    for (int row = 0; row < 2; ++row) {
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(Cell(row, c), QLatin1String(expected[row][c]));
        EXPECT_EQ(Cell(row, kColStatus), "Disconnected");
        for (int c = kColRecordStatus; c < kStatusColumnCount; ++c)
            EXPECT_EQ(Cell(row, c), "-") << row << "," << c;
    }
    EXPECT_EQ(Icon(0), StatusIcon::Connected);
    EXPECT_EQ(Icon(1), StatusIcon::NotConnected);
}

TEST_F(MonitorCoreTest, ConnectedRecorderIsPolledAndLogged)
{
    ASSERT_EQ(Configure(ListXml({{"Front", "10.0.0.1", "2220"}})), S_OK);
    auto link = factory.Find("10.0.0.1", 2220);
    link->up = true;
    link->SetReply(kDiskFullReply);
    core->Start();
    CycleAndTick();

    EXPECT_EQ(link->lastCode.load(), 2642);
    EXPECT_EQ(Cell(0, kColStatus), "Connected");
    EXPECT_EQ(Icon(0), StatusIcon::Connected);
    EXPECT_EQ(Cell(0, kColRecordStatus), "Disk full");
    EXPECT_EQ(Cell(0, kColStartTime), "2014-06-05 13:07:09");
    EXPECT_EQ(Cell(0, kColRecordTime), "2014-06-05 13:07:09 ~ 2014-06-06 00:00:00");
    EXPECT_EQ(Cell(0, kColTotal), "2.0GB");
    EXPECT_EQ(Cell(0, kColUsed), "1.5GB");
    EXPECT_EQ(Cell(0, kColFree), "0.5GB");
    EXPECT_EQ(Cell(0, kColRecycle), "Recycle");
    // a connection and a storage change of one cycle: two rows, the connection first
    ASSERT_EQ(LogRows(), 2);
    EXPECT_EQ(Events(), (std::vector<QString>{kConnectedRow, QStringLiteral("Recording status is changed. (Disk full)")}));
    EXPECT_EQ(LogCell(0, kLogName), "Front");
    EXPECT_EQ(LogCell(0, kLogAddress), "10.0.0.1");
    EXPECT_EQ(LogCell(0, kLogTime).size(), 19);
    EXPECT_EQ(LogCell(0, kLogDesc), "");
    EXPECT_EQ(LogCell(1, kLogNumber).toInt(), LogCell(0, kLogNumber).toInt() + 1);

    // nothing new while nothing changes
    CycleAndTick();
    EXPECT_EQ(LogRows(), 2);
}

TEST_F(MonitorCoreTest, ConnectionChangesAreLoggedOncePerChange)
{
    ASSERT_EQ(Configure(ListXml({{"A", "10.0.0.1", "2220", "op", "secret"}})), S_OK);
    auto link = factory.Find("10.0.0.1", 2220);
    link->SetReply(kDiskFullReply);
    core->Start();

    // no attempt has ended yet: neither connected nor a loss
    CycleAndTick();
    EXPECT_EQ(LogRows(), 0);
    EXPECT_EQ(core->Records()[0].connectionState, RavelMonitorRecord::kNotLookedAt);
    EXPECT_EQ(Cell(0, kColStatus), "Trying to connect (NVR unreachable)");
    EXPECT_EQ(Icon(0), StatusIcon::NotConnected);
    // the manager gets the recorder's data for its next attempt
    const auto params = link->LastParams();
    EXPECT_EQ(params.address, "10.0.0.1");
    EXPECT_EQ(params.port, 2220);
    EXPECT_EQ(params.login, "op");
    EXPECT_EQ(params.password, "secret");

    link->up = true;
    CycleAndTick();
    EXPECT_EQ(Events(), (std::vector<QString>{kConnectedRow, QStringLiteral("Recording status is changed. (Disk full)")}));

    // lost: one row, the storage columns back to "-", no further row while it stays so
    link->up = false;
    link->status = 0;
    CycleAndTick();
    EXPECT_EQ(Events(2), (std::vector<QString>{kDisconnectedRow}));
    for (int c : {kColRecordStatus, kColStartTime, kColTotal, kColUsed, kColFree, kColRecycle})
        EXPECT_EQ(Cell(0, c), "-") << c;
    EXPECT_EQ(Cell(0, kColRecordTime), "Unknown");
    CycleAndTick();
    EXPECT_EQ(LogRows(), 3);

    // each change from one failure status to another adds a row
    link->status = 12;
    CycleAndTick();
    EXPECT_EQ(Cell(0, kColStatus), "Trying to connect (Password missmatch)");
    EXPECT_EQ(core->Records()[0].connectionState, 12);
    link->status = 15;
    CycleAndTick();
    EXPECT_EQ(Cell(0, kColStatus), "Trying to connect (Password missmatch)");
    link->status = -1;
    CycleAndTick();
    EXPECT_EQ(Cell(0, kColStatus), "Trying to connect (NVR unreachable)");
    EXPECT_EQ(Events(3), (std::vector<QString>(3, kDisconnectedRow)));
    CycleAndTick();
    EXPECT_EQ(LogRows(), 6);
}

TEST_F(MonitorCoreTest, FailedOrBrokenRepliesLeaveTheTexts)
{
    ASSERT_EQ(Configure(ListXml({{"A"}})), S_OK);
    auto link = factory.Find("127.0.0.1", 2220);
    link->up = true;
    link->SetReply(kDiskFullReply);
    core->Start();
    CycleAndTick();
    const auto before = core->Records()[0];
    for (auto [text, result] : {std::pair{QStringLiteral("<s><storage_state>0</storage_state></s>"), E_FAIL},
                                std::pair{QStringLiteral("<s><storage_state>0</storage_"), S_OK},
                                std::pair{QString(), S_OK}}) {
        link->SetReply(text, result);
        CycleAndTick();
        const auto after = core->Records()[0];
        EXPECT_EQ(after.recordStatus, before.recordStatus);
        EXPECT_EQ(after.total, before.total);
        EXPECT_EQ(after.earliest, before.earliest);
        EXPECT_EQ(after.connectionState, 0);
    }
    EXPECT_EQ(LogRows(), 2);
}

TEST_F(MonitorCoreTest, RecordedSpanColumn)
{
    ASSERT_EQ(Configure(ListXml({{"A"}})), S_OK);
    auto link = factory.Find("127.0.0.1", 2220);
    link->up = true;
    link->SetReply(QStringLiteral("<s><disk><duration>2014/06/05 13:07:09 ~ x</duration></disk></s>"));
    core->Start();
    CycleAndTick();
    // only the earliest time: that time, " ~ " and "Unknown"
    EXPECT_EQ(Cell(0, kColRecordTime), "2014-06-05 13:07:09 ~ Unknown");
    link->SetReply(QStringLiteral("<s><disk><duration>NO DATA</duration></disk></s>"));
    CycleAndTick();
    EXPECT_EQ(Cell(0, kColRecordTime), "Unknown");

    // texts from the language document
    LoadMonitorLocalization(u"<l><MONSTATES><unknown>?</unknown><connected>on</connected>"
                            "<conn_log>Link: </conn_log></MONSTATES></l>");
    link->up = false;
    CycleAndTick();
    link->up = true;
    CycleAndTick();
    EXPECT_EQ(Cell(0, kColRecordTime), "?");
    EXPECT_EQ(Cell(0, kColStatus), "on");
    EXPECT_EQ(Events().back(), "Link: (on)");
}

TEST_F(MonitorCoreTest, LogNumbersContinueAcrossListsAndControls)
{
    ASSERT_EQ(Configure(ListXml({{"A"}})), S_OK);
    auto link = factory.Find("127.0.0.1", 2220);
    link->up = true;
    core->Start();
    CycleAndTick();
    ASSERT_EQ(LogRows(), 1);
    const int first = LogCell(0, kLogNumber).toInt();

    // the new list starts the records over: the connection is logged once more
    ASSERT_EQ(Configure(ListXml({{"A"}})), S_OK);
    CycleAndTick();
    ASSERT_EQ(LogRows(), 2);
    EXPECT_EQ(LogCell(1, kLogNumber).toInt(), first + 1);

    FakeFactory otherFactory;
    MonitorCore other(otherFactory.Factory(), FastTiming());
    ASSERT_EQ(other.SetNvrConfigXML(ListXml({{"B"}})), S_OK);
    other.WaitForBackgroundWork();
    otherFactory.Find("127.0.0.1", 2220)->up = true;
    other.Start();
    ASSERT_TRUE(WaitCycles(other, 2));
    other.Tick();
    ASSERT_EQ(other.Log()->rowCount(), 1);
    EXPECT_EQ(other.Log()->RowAt(0)[kLogNumber].toInt(), first + 2);
}

TEST_F(MonitorCoreTest, ReorderedListKeepsEachRowsConnection)
{
    ASSERT_EQ(Configure(ListXml({{"A", "10.0.0.1"}, {"B", "10.0.0.2"}})), S_OK);
    factory.Find("10.0.0.1", 2220)->up = true;
    factory.Find("10.0.0.2", 2220)->status = 12;
    core->Tick();
    EXPECT_EQ(Cell(0, kColStatus), "Connected");
    ASSERT_EQ(Configure(ListXml({{"B", "10.0.0.2"}, {"A", "10.0.0.1"}})), S_OK);
    core->Tick();
    EXPECT_EQ(Cell(0, kColName), "B");
    EXPECT_EQ(Cell(0, kColStatus), "Trying to connect (Password missmatch)");
    EXPECT_EQ(Cell(1, kColStatus), "Connected");
    EXPECT_EQ(factory.Made().size(), 2u);
}

TEST_F(MonitorCoreTest, ChangedLoginReachesTheManagerThatStays)
{
    ASSERT_EQ(Configure(ListXml({{"A", "10.0.0.1", "2220", "old", "pw1"}})), S_OK);
    ASSERT_EQ(Configure(ListXml({{"A", "10.0.0.1", "2220", "new", "pw2"}})), S_OK);
    ASSERT_EQ(factory.Made().size(), 1u);
    core->Start();
    ASSERT_TRUE(WaitCycles(*core, 2));
    const auto params = factory.Made()[0]->LastParams();
    EXPECT_EQ(params.login, "new");
    EXPECT_EQ(params.password, "pw2");
}

TEST_F(MonitorCoreTest, RecorderIdsOfRows)
{
    ASSERT_EQ(Configure(ListXml({{"A", "1", "1", "", "", "-8069529253914279131"},
                                             {"B", "2", "1", "", "", ""},
                                             {"C", "3", "1", "", "", "0x10"}})),
              S_OK);
    EXPECT_EQ(core->RecorderIdOfRow(0), -8069529253914279131LL);
    EXPECT_EQ(core->RecorderIdOfRow(1), -1);
    EXPECT_EQ(core->RecorderIdOfRow(2), 16);
    EXPECT_FALSE(core->RecorderIdOfRow(3).has_value());
    EXPECT_FALSE(core->RecorderIdOfRow(-1).has_value());
}

// ---- The GUI thread never waits for a recorder ----------------------------------------

TEST_F(MonitorCoreTest, GuiWorkGoesOnWhileARecorderIsSilent)
{
    ASSERT_EQ(Configure(ListXml({{"Silent", "10.0.0.1"}, {"B", "10.0.0.2"}})), S_OK);
    auto silent = factory.Find("10.0.0.1", 2220);
    silent->up = true;
    silent->silent = true;
    core->Start();
    ASSERT_TRUE(silent->requestStarted.Wait(5000));

    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 10; ++i)
        core->Tick();
    EXPECT_EQ(core->Records().size(), 2u);
    ASSERT_EQ(core->SetNvrConfigXML(ListXml({{"Silent", "10.0.0.1"}, {"C", "10.0.0.3"}})), S_OK);
    // (the silent request waits until the stop)
    EXPECT_LT(t.elapsed(), 30000) << "the timer, the records and a new list do not wait for the request";
    EXPECT_EQ(silent->shutdowns.load(), 0);

    // stopping ends the request: bounded, and every manager is shut down
    t.restart();
    core->Stop();
    EXPECT_LT(t.elapsed(), 30000);
    EXPECT_FALSE(core->IsRunning());
    for (const auto& link : factory.Made())
        EXPECT_EQ(link->shutdowns.load(), 1);
    EXPECT_EQ(core->Status()->rowCount(), 0);
    EXPECT_TRUE(core->ManagerKeys().empty());
}

// Silent recorders ahead in the list, more of them than requests run side by
// side: every healthy recorder is still asked in every cycle, and a silent one
// is not asked again while its request waits.
TEST_F(MonitorCoreTest, HealthyRecordersAreAskedEveryCycleWhateverTheSilentOnesDo)
{
    for (int silentCount : {1, 5, 20}) {
        SCOPED_TRACE(silentCount);
        const Recorders recorders =
            SilentAhead(silentCount, 5, QStringLiteral("10.1.%1").arg(silentCount), FastTiming());
        const auto& silent = recorders.silent;
        const auto& healthy = recorders.healthy;
        ASSERT_EQ(healthy.size(), 5u);
        core->Start();
        ASSERT_TRUE(WaitUntil([&] {
            return std::all_of(healthy.begin(), healthy.end(), [](const auto& l) { return l->requests.load() >= 1; });
        }, 10s)) << "the healthy recorders behind the silent ones were never asked";
        std::vector<int> before;
        for (const auto& l : healthy)
            before.push_back(l->requests.load());
        ASSERT_TRUE(WaitCycles(*core, 2));
        for (std::size_t i = 0; i < healthy.size(); ++i)
            EXPECT_GE(healthy[i]->requests.load(), before[i] + 1) << "healthy recorder " << i;
        for (const auto& l : silent)
            EXPECT_EQ(l->requests.load(), 1);
        core->Tick();
        EXPECT_EQ(Cell(silentCount, kColRecordStatus), "Disk full");
        core->Stop();
    }
}

// More silent recorders ahead than there may be request threads: once every
// thread waits on one of them, the requests silent longest are given up (the
// recorders' sessions dropped, as after a time-out) for the healthy recorders
// waiting, which are asked at once and in every later cycle; the threads stay
// within their bound.
TEST_F(MonitorCoreTest, SilentRecordersBeyondTheRequestThreadsMakeWayForHealthyOnes)
{
    MonitorTiming timing = FastTiming();
    timing.requestThreads = 2;
    timing.requestThreadsMost = 4;
    timing.slowRequestMs = 100;
    timing.giveUpRequestMs = 200;
    constexpr int kSilent = 6;
    const Recorders recorders = SilentAhead(kSilent, 3, QStringLiteral("10.3.0"), timing);
    const auto& silent = recorders.silent;
    const auto& healthy = recorders.healthy;
    ASSERT_EQ(healthy.size(), 3u);
    core->Start();
    auto allAsked = [&](int times) {
        return std::all_of(healthy.begin(), healthy.end(), [&](const auto& l) { return l->requests.load() >= times; });
    };
    ASSERT_TRUE(WaitUntil([&] { return allAsked(1); }, 20s))
        << "the healthy recorders waited for the silent ones, which hold every request thread";
    ASSERT_TRUE(WaitUntil([&] { return allAsked(3); }, 20s));
    EXPECT_LE(core->RequestThreads(), 4u);
    int givenUp = 0;
    for (const auto& l : silent) {
        EXPECT_EQ(l->requests.load(), 1);
        givenUp += l->drops.load();
    }
    EXPECT_GE(givenUp, 1) << "a silent request given up has its recorder's sessions dropped";
    core->Tick();
    EXPECT_EQ(Cell(kSilent, kColRecordStatus), "Disk full");
    core->Stop();
}

// A request that fails at once leaves the recorder to the next cycle; one that
// fails only after a long wait (no answer) drops its sessions, and the
// recorder is asked again once it has logged in anew.
TEST_F(MonitorCoreTest, ARecorderThatDidNotAnswerIsAskedAgainAfterANewLogin)
{
    struct Case {
        const char* name;
        int failAfterMs;
        int drops;
    };
    for (const Case& c : {Case{"fails at once", 0, 0}, Case{"fails after a long wait", 400, 1}}) {
        SCOPED_TRACE(c.name);
        core = std::make_unique<MonitorCore>(factory.Factory(), FastTiming());
        const QString ip = QStringLiteral("10.2.0.%1").arg(c.failAfterMs > 0 ? 2 : 1);
        ASSERT_EQ(Configure(ListXml({{"A", ip}})), S_OK);
        auto link = factory.Find(ip, 2220);
        link->up = true;
        link->SetReply(QString(), E_FAIL);
        link->failAfterMs = c.failAfterMs;
        core->Start();
        ASSERT_TRUE(WaitUntil([&] { return link->requests.load() >= 1 && link->drops.load() >= c.drops; }));
        ASSERT_TRUE(WaitCycles(*core, 4));
        EXPECT_EQ(link->drops.load(), c.drops);
        if (c.drops == 0) {
            EXPECT_GE(link->requests.load(), 3);
            core->Stop();
            continue;
        }
        EXPECT_EQ(link->requests.load(), 1) << "not asked while its sessions are down";
        core->Tick();
        EXPECT_EQ(Icon(0), StatusIcon::NotConnected);
        link->failAfterMs = 0;
        link->SetReply(kDiskFullReply);
        link->up = true;  // logged in anew
        ASSERT_TRUE(WaitUntil([&] { return link->requests.load() >= 2; }));
        core->Stop();
    }
}

TEST_F(MonitorCoreTest, DroppedManagersShutDownInTheBackground)
{
    ASSERT_EQ(Configure(ListXml({{"A", "10.0.0.1"}, {"B", "10.0.0.2"}})), S_OK);
    // the shutdowns last until the test lets them end
    auto release = std::make_shared<platform::Event>(platform::Event::Reset::Manual);
    for (const auto& link : factory.Made())
        link->onShutdown = [release] { release->Wait(300000); };
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(core->SetNvrConfigXML(ListXml({})), S_OK);
    EXPECT_LT(t.elapsed(), 30000) << "the new list waited for the shutdowns";
    EXPECT_GT(core->BackgroundWork(), 0u);
    release->Set();
    core->WaitForBackgroundWork();
    for (const auto& link : factory.Made())
        EXPECT_EQ(link->shutdowns.load(), 1);
}

// Stop tells every manager to stop (their waits on the recorders end) before
// it joins any of them.
TEST_F(MonitorCoreTest, StopTellsEveryManagerToStopBeforeItJoinsAny)
{
    std::vector<Nvr> nvrs;
    for (int i = 1; i <= 20; ++i)
        nvrs.push_back({QStringLiteral("R%1").arg(i), QStringLiteral("10.0.0.%1").arg(i)});
    ASSERT_EQ(Configure(ListXml(nvrs)), S_OK);
    const auto made = factory.Made();
    ASSERT_EQ(made.size(), nvrs.size());
    std::atomic<int> joinedBeforeAllStopped{0};
    for (const auto& link : made) {
        link->onShutdown = [&made, &joinedBeforeAllStopped] {
            for (const auto& other : made)
                if (other->stopRequests.load() == 0)
                    joinedBeforeAllStopped.fetch_add(1);
        };
    }
    core->Stop();
    EXPECT_EQ(joinedBeforeAllStopped.load(), 0);
    for (const auto& link : made) {
        EXPECT_EQ(link->stopRequests.load(), 1);
        EXPECT_EQ(link->shutdowns.load(), 1);
    }
}

TEST_F(MonitorCoreTest, AReplyForARecordThatWentIsDropped)
{
    ASSERT_EQ(Configure(ListXml({{"A", "10.0.0.1"}})), S_OK);
    auto link = factory.Find("10.0.0.1", 2220);
    link->up = true;
    link->gated = true;
    link->SetReply(kDiskFullReply);
    core->Start();
    ASSERT_TRUE(link->requestStarted.Wait(5000));
    // while the request runs, the list starts over: the answer is not for the new record
    ASSERT_EQ(Configure(ListXml({{"A again", "10.0.0.1"}})), S_OK);
    link->gated = false;
    link->gate.Set();
    const int requests = link->requests.load();
    ASSERT_TRUE(WaitUntil([&] { return link->requests.load() > requests; }));
    // the next cycle found it connected and applied its own reply
    ASSERT_TRUE(WaitCycles(*core, 1));
    core->Tick();
    EXPECT_EQ(Cell(0, kColName), "A again");
    EXPECT_EQ(Events(), (std::vector<QString>{kConnectedRow, QStringLiteral("Recording status is changed. (Disk full)")}));
}

TEST_F(MonitorCoreTest, EveryRecordOfAPairGetsItsRecordersState)
{
    // the records of one address and port share a manager and what it reads;
    // a second port on the address, or another address, stays apart
    const QString a = QStringLiteral("10.0.0.1");
    const QString b = QStringLiteral("10.0.0.2");
    ASSERT_EQ(Configure(ListXml({{"A", a, "2220"}, {"A2", a, "2221"}, {"A again", a, " 2220"}, {"B", b, "2220"}})),
              S_OK);
    auto shared = factory.Find(a, 2220);
    shared->up = true;
    shared->SetReply(kDiskFullReply);
    factory.Find(a, 2221)->status = 12;
    core->Start();
    CycleAndTick();

    struct Expect {
        QString name, status, recordStatus;
    };
    auto check = [&](const char* what, const std::vector<Expect>& rows) {
        ASSERT_EQ(core->Status()->rowCount(), static_cast<int>(rows.size())) << what;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int row = static_cast<int>(i);
            EXPECT_EQ(Cell(row, kColName), rows[i].name) << what << " row " << row;
            EXPECT_EQ(Cell(row, kColStatus), rows[i].status) << what << " row " << row;
            EXPECT_EQ(Cell(row, kColRecordStatus), rows[i].recordStatus) << what << " row " << row;
        }
    };
    const QString refused = QStringLiteral("Trying to connect (Password missmatch)");
    const QString unreachable =
        QStringLiteral("Trying to connect (%1)").arg((*CurrentMonitorTexts())[MonText::Unreachable]);
    check("first list", {{"A", "Connected", "Disk full"},
                         {"A2", refused, "-"},
                         {"A again", "Connected", "Disk full"},
                         {"B", unreachable, "-"}});
    // a connection and a recording row for each record of the pair, the refusal of the other port
    EXPECT_EQ(Events(), (std::vector<QString>{kConnectedRow, QStringLiteral("Recording status is changed. (Disk full)"),
                                              kDisconnectedRow, kConnectedRow,
                                              QStringLiteral("Recording status is changed. (Disk full)")}));

    // a new order: the rows of the pair are found again where they are now
    ASSERT_EQ(Configure(ListXml({{"B", b, "2220"}, {"A again", a, "2220"}, {"A2", a, "2221"}, {"A", a, "2220"}})),
              S_OK);
    CycleAndTick();
    check("reordered", {{"B", unreachable, "-"},
                        {"A again", "Connected", "Disk full"},
                        {"A2", refused, "-"},
                        {"A", "Connected", "Disk full"}});
}
