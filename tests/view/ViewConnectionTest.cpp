// Connecting the view to a recorder (the simulator on 127.0.0.1): routing,
// the reconnect routine, the client poll, disconnection, the time-difference
// notice and the network page's apply.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "ViewTestSupport.h"
#include "XmlTestHelpers.h"
#include "link/NetworkMngr.h"
#include "platform/Prompt.h"
#include "support/RecorderReplies.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"
#include "view/ClientSettings.h"
#include "view/ServersConfigXml.h"
#include "view/ViewMessages.h"

namespace viewtest {
namespace {

using namespace std::chrono_literals;
using testsupport::WaitUntil;

const QDateTime kPcTime(QDate(2024, 3, 5), QTime(9, 7, 3));

// A time-out far beyond a test's time bound (kQuickBound): a step that waited
// it out shows plainly, and a busy machine's slow steps never reach it.
constexpr int kLongTimeOutS = 300;
constexpr qint64 kQuickBoundMs = 30000;

using testsupport::RecorderClockReply;

QString ServersReply(int count)
{
    QString text = QStringLiteral("<servers><start_time>01.02.2024, 08:00:00</start_time>");
    for (int i = 0; i < count; ++i) {
        text += QStringLiteral(
                    "<server id=\"%1\"><name>cam %1</name><group>Lobby</group><ss_name>relay 1</ss_name>"
                    "<ss_address>10.9.9.9:2323</ss_address><address>kelm://10.0.0.%1:2220//video1</address>%2"
                    "</server>")
                    .arg(i + 1)
                    .arg(i == 0 ? QStringLiteral("<users><user name=\"guard\"/></users>") : QString());
    }
    return text + QStringLiteral("</servers>");
}

// A setup dialog double: the network page's values and what the view handed it.
class ConnectionSetup : public ISetupDialog {
public:
    bool GetPtzSchedule(const QString&, PtzScheduleMap*) const override { return false; }
    void SetServerList(const CameraList& cameras) override { serverListSizes.push_back(cameras.size()); }
    void SetMPEGTSReceiversXML(const QString& xml) override { receivers = xml; }
    void SetNetworkValuesRead(bool read) override { networkValuesRead = read; }
    void SetNetworkSettings(const CClientSettings& settings) override
    {
        networkSettings = settings;
        ++networkSettingsCalls;
    }
    bool GetNetworkPageSettings(CClientSettings* settings) const override
    {
        *settings = page;
        return true;
    }
    bool GetCameraList(CameraList* cameras) const override
    {
        cameras->clear();
        for (int i = 0; i < dialogCameras; ++i) {
            auto camera = std::make_unique<CCameraInfo>();
            camera->SetName(QStringLiteral("page cam %1").arg(i));
            // each camera its own, as a page's cameras are
            camera->SetAddress(QStringLiteral("10.9.9.9"));
            camera->SetChannel(QString::number(i + 1));
            cameras->push_back(std::move(camera));
        }
        return true;
    }
    bool GetMpegTsReceiverList(XmlNode* out) const override
    {
        return CreateNodeFromXmlText(u"<receivers/>", out) == S_OK;
    }
    QString BuildNetworkXML() const override { return networkXml; }
    bool IsNetworkPageRemote() const override { return remote; }

    std::vector<std::size_t> serverListSizes;
    QString receivers;
    bool networkValuesRead = false;
    CClientSettings networkSettings;
    int networkSettingsCalls = 0;
    CClientSettings page;
    QString networkXml = QStringLiteral("<network><port control=\"2220\"/></network>");
    bool remote = true;
    int dialogCameras = 2;
};

class ViewConnectionTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        WriteReply(2608, ServersReply(12));
        WriteReply(2672, QStringLiteral("<info><channel_n>8</channel_n></info>"));
        WriteReply(2631, RecorderClockReply(kPcTime));
        WriteReply(2645, QStringLiteral("<holidays><holiday>1.1</holiday></holidays>"));
        WriteReply(2668, QStringLiteral("<mpeg_ts><server addr=\"x\" dest=\"1\"/></mpeg_ts>"));
        WriteReply(2627, QStringLiteral("<network><port control=\"%1\" http=\"8080\"/><dns><automatic>1</automatic>"
                                        "</dns></network>"));
        WriteReply(2610, QStringLiteral("<relays><relay id=\"1\"><client><addr>10.0.0.2</addr></client><client><addr>"
                                        "10.0.0.2</addr></client><client><addr>127.0.0.1</addr></client></relay>"
                                        "<relay id=\"2\"><client><addr>10.0.0.5</addr></client></relay></relays>"));
        std::string error;
        sim = StartRecorder(dir.path(), QStringLiteral("commands.log"), &error);
        ASSERT_TRUE(sim) << error;
        // The network reply names the simulator's own port.
        WriteReply(2627, QStringLiteral("<network><port control=\"%1\" http=\"8080\"/><dns><automatic>1</automatic>"
                                        "</dns><ip_address><ip_mode>0</ip_mode><local_ip>10.0.0.20</local_ip>"
                                        "<local_gat>10.0.0.1</local_gat><local_sub>255.255.255.0</local_sub>"
                                        "</ip_address></network>")
                             .arg(sim->Port()));
        previousPrompt = platform::SetPromptService(std::make_unique<platform::ScriptedPromptService>());
        prompt = static_cast<platform::ScriptedPromptService*>(&platform::Prompt());
    }
    void TearDown() override
    {
        ViewTest::TearDown();
        sim.reset();
        platform::SetPromptService(std::move(previousPrompt));
    }

    void WriteReply(int code, const QString& text) { testsupport::WriteRecorderReply(dir.path(), code, text); }

    QStringList SimLog() const { return testsupport::WholeLogLines(dir.filePath(QStringLiteral("commands.log"))); }
    int Commands(int code) const
    {
        return static_cast<int>(testsupport::LoggedCommands(dir.filePath(QStringLiteral("commands.log")), code).size());
    }

    // The view as the frame starts it, with a manager, the recorder registered
    // and short periods.
    void StartView(CNvrAppView::ConnectionTimings timings = Fast())
    {
        Make();
        ViewWindows windows;
        windows.host = &host;
        auto eventsWindow = std::make_unique<RecordingEvents>();
        auto statsWindows = std::make_unique<RecordingStats>();
        auto setupDialog = std::make_unique<ConnectionSetup>();
        events = eventsWindow.get();
        stats = statsWindows.get();
        setup = setupDialog.get();
        windows.events = std::move(eventsWindow);
        windows.stats = std::move(statsWindows);
        windows.setup = std::move(setupDialog);
        view->SetWindows(std::move(windows));
        view->SetConnectionTimings(timings);
        view->SetNetworkManagerOptions(managerOptions);
        view->SetClock([this] {
            std::lock_guard lock(clockLock);
            return pcTime;
        });
        InstallHooks();
        ASSERT_TRUE(view->Create(frame.get()));
        view->SetControls(controls->recordHandle, controls->liveHandle, controls->searchHandle, {});
        ASSERT_EQ(view->CreateNetworkManager(), 1);
        view->SetCurrentUser(QStringLiteral("admin"), QStringLiteral("pw"));
        host.recorders = {ViewRecorder{0x0000000100000002ull, QStringLiteral("NVR"), QStringLiteral("127.0.0.1"),
                                       sim->Port(), QStringLiteral("admin"), QStringLiteral("pw")}};
        journal.Clear();
        host.calls.clear();
    }

    static CNvrAppView::ConnectionTimings Fast()
    {
        CNvrAppView::ConnectionTimings t;
        t.spacingMs = 0;
        t.disconnectPauseMs = 50;
        t.retryWaitMs = 100;
        t.settleMs = 50;
        t.pollPeriodMs = 200;  // (the request time-outs stay the view's own)
        return t;
    }

    void InstallHooks()
    {
        ConnectionHooks& h = view->Hooks();
        h.parseRecordSettings = [this](const XmlNode&, CCameraInfo*) { ++recordSettingsRead; };
        h.serverListXml = [this] {
            journal.Add(QStringLiteral("hook serverListXml"));
            return QStringLiteral("<server_list/>");
        };
        h.pushDisplayRecords = [this] { journal.Add(QStringLiteral("hook pushDisplayRecords")); };
        h.loadServerFile = [this](CameraList& cameras) {
            journal.Add(QStringLiteral("hook loadServerFile %1").arg(cameras.size()));
            return 0;
        };
        h.setLiveServers = [this](int kind, int monitor, int flag) {
            journal.Add(QStringLiteral("hook setLiveServers %1 %2 %3").arg(kind).arg(monitor).arg(flag));
        };
        h.buildPrivileges = [this] {
            journal.Add(QStringLiteral("hook buildPrivileges ready=%1").arg(view->State().flags.ready.load()));
        };
        h.loadPresets = [this] {
            journal.Add(QStringLiteral("hook loadPresets"));
            return 0;
        };
        h.sendSearchSettings = [this] { journal.Add(QStringLiteral("hook sendSearchSettings")); };
        h.setSearchSettings = [this](int kind) { journal.Add(QStringLiteral("hook setSearchSettings %1").arg(kind)); };
        h.fillHolidays = [this](const QString& xml) { journal.Add(QStringLiteral("hook fillHolidays ") + xml); };
        h.setLiveSettings = [this](int monitor) { journal.Add(QStringLiteral("hook setLiveSettings %1").arg(monitor)); };
        h.clearEventQueues = [this] { journal.Add(QStringLiteral("hook clearEventQueues")); };
        h.rebuildServersConfig = [this] {
            journal.Add(QStringLiteral("hook rebuildServersConfig"));
            return true;
        };
        h.showTimeDifference = [this](bool* hide) {
            ++noticesShown;
            *hide = hideNotice;
            return true;
        };
    }

    void ConnectAndWaitReady()
    {
        view->OnNvrConnectionState(40, 100, 0);
        ASSERT_TRUE(WaitUntil([&] { return view->State().flags.ready.load() == 1; }, 30s));
    }

    QString Status() const { return view->StatusBar()->Text(1); }
    std::size_t CameraCount() const
    {
        std::lock_guard lock(view->State().cameraLock);
        return view->State().cameras.size();
    }
    QTemporaryDir dir;
    std::unique_ptr<tools::RecorderSim> sim;
    std::unique_ptr<platform::PromptService> previousPrompt;
    platform::ScriptedPromptService* prompt = nullptr;
    ConnectionSetup* setup = nullptr;
    // The PC's clock as the view reads it (its threads too).
    void SetPcTime(const QDateTime& time)
    {
        std::lock_guard lock(clockLock);
        pcTime = time;
    }
    std::mutex clockLock;
    QDateTime pcTime = kPcTime;
    // How many times the PC's time of that minute went to the recorder.
    int PcTimeSent(const QDateTime& time) const
    {
        return static_cast<int>(SimLog()
                                    .filter(QStringLiteral(" 2692 "))
                                    .filter(QStringLiteral("<hour>%1</hour><min>%2</min>")
                                                .arg(time.time().hour())
                                                .arg(time.time().minute()))
                                    .size());
    }
    NetworkMngrOptions managerOptions = FastOptions();
    std::atomic<int> recordSettingsRead{0};
    int noticesShown = 0;
    bool hideNotice = false;
};

TEST_F(ViewConnectionTest, ConnectingRunsTheRoutineAndEndsReady)
{
    StartView();
    view->State().display.startupMonitorMask = 0b1010;  // monitors 1 and 3
    view->State().controls.monitorOpen[3] = true;       // 3 is open already
    ConnectAndWaitReady();
    const QString target = QStringLiteral("127.0.0.1:%1").arg(sim->Port());
    EXPECT_TRUE(InOrder(journal.Lines(),
                        {QStringLiteral("live 21 -1 202 3 0 \"%1\"").arg(target), QStringLiteral("record 16 4 %1").arg(target),
                         QStringLiteral("hook sendSearchSettings"), QStringLiteral("record 16 3 3"),
                         QStringLiteral("live 21 -1 202 2 0 <null>"), QStringLiteral("hook loadServerFile 8"),
                         QStringLiteral("hook serverListXml"), QStringLiteral("record 9 \"<server_list/>\" 0"),
                         QStringLiteral("hook pushDisplayRecords"), QStringLiteral("hook setLiveServers 1 -1 1"),
                         QStringLiteral("hook buildPrivileges ready=0"), QStringLiteral("hook loadPresets"),
                         QStringLiteral("hook sendSearchSettings"), QStringLiteral("hook fillHolidays <holidays>"),
                         QStringLiteral("hook setLiveServers 2 -1 1"), QStringLiteral("hook buildPrivileges ready=0")}));
    EXPECT_TRUE(journal.Lines().contains(QStringLiteral("live 9 11 \"<mpeg_ts><server addr=\"x\" dest=\"1\"/></mpeg_ts>\"")));
    // 8 channels, 12 server elements: 8 records; groups and the relay once.
    EXPECT_EQ(CameraCount(), 8u);
    EXPECT_EQ(recordSettingsRead.load(), 0);
    {
        std::lock_guard lock(view->State().cameraLock);
        EXPECT_EQ(view->State().groups.size(), 1u);
        ASSERT_EQ(view->State().relays.size(), 1u);
        EXPECT_EQ(view->State().relays[0]->GetAddress(), QStringLiteral("10.9.9.9"));
        EXPECT_EQ(view->State().cameras[0]->GetUserAccess(QStringLiteral("admin")), 1);
    }
    EXPECT_EQ(view->State().connection.channelCount.load(), 8);
    EXPECT_EQ(view->ConnectedRecorderUid(), 0x0000000100000002ull);
    EXPECT_EQ(view->State().connection.StartTime(), QDateTime(QDate(2024, 2, 1), QTime(8, 0)));
    EXPECT_EQ(setup->serverListSizes, std::vector<std::size_t>{8});
    EXPECT_TRUE(setup->receivers.startsWith(QStringLiteral("<mpeg_ts>")));
    // The recorder's network settings reached the client settings and the network page.
    ASSERT_TRUE(WaitUntil([&] { return setup->networkSettingsCalls == 1; }, 20s));
    EXPECT_EQ(view->State().settings.m_bstrPortHttp, QStringLiteral("8080"));
    EXPECT_EQ(view->State().settings.m_bDnsAutomatic, 1);
    EXPECT_EQ(setup->networkSettings.m_bstrPortHttp, QStringLiteral("8080"));
    // 32906 to the frame; monitor 1 opened, 3 stayed as it was.
    EXPECT_TRUE(host.calls.contains(QStringLiteral("32906")));
    EXPECT_TRUE(host.calls.contains(QStringLiteral("toggle 1")));
    EXPECT_FALSE(host.calls.contains(QStringLiteral("toggle 3")));
    EXPECT_EQ(noticesShown, 0) << "the clocks agree";
    // The client poll counts the relays' clients.
    ASSERT_TRUE(WaitUntil([&] { return Status() == QStringLiteral("Clients: 1"); }, 20s)) << Status().toStdString();
    EXPECT_EQ(view->State().flags.connectionState.load(), 2);
}

// The recorder tells which cameras it connects; a connection never changes
// that, however late the GUI thread runs the connection's steps, and the next
// servers configuration sends the recorder's flags back as they were.
TEST_F(ViewConnectionTest, TheRecordersConnectionFlagsStandHoweverLateTheGuiThreadIs)
{
    QString servers = QStringLiteral("<servers>");
    const int flags[] = {1, 1, 1, 0};
    for (int i = 0; i < 4; ++i)
        servers += QStringLiteral("<server id=\"%1\"><name>cam %1</name><connection_state>%2</connection_state>"
                                  "<address>kelm://10.0.0.%1:2220//video1</address></server>")
                       .arg(i + 1)
                       .arg(flags[i]);
    WriteReply(2608, servers + QStringLiteral("</servers>"));
    StartView();
    for (const auto hold : {0ms, 2500ms}) {
        SCOPED_TRACE(hold.count());
        view->OnNvrConnectionState(40, 100, 0);
        // The GUI thread is busy elsewhere (a modal window, a loaded machine)
        // while the routine logs in and reads the configuration.
        std::this_thread::sleep_for(hold);
        ASSERT_TRUE(WaitUntil([&] { return view->State().flags.ready.load() == 1; }, 30s));
        {
            std::lock_guard lock(view->State().cameraLock);
            ASSERT_EQ(view->State().cameras.size(), 4u);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(view->State().cameras[i]->GetConnectState(), flags[i]) << "camera " << i;
        }
        QString xml;
        ASSERT_EQ(view->BuildServersConfigXML(&xml, serversconfig::kMaskCameras, 0), 0);
        XmlDocument document;
        ASSERT_EQ(LoadXmlString(xml, &document), S_OK);
        EXPECT_EQ(Texts(document, QStringLiteral("//server/connection_state")), (QStringList{"1", "1", "1", "0"}));
        view->OnNvrConnectionState(3, 0, 0);
    }
}

// The network page may send back only network values read from the recorder
// connected now: a disconnection, or a connection to another recorder, takes
// the last recorder's values off until the new one gave its own.
TEST_F(ViewConnectionTest, TheNetworkValuesReadAreTheConnectedRecordersOnly)
{
    StartView();
    ConnectAndWaitReady();
    ASSERT_TRUE(WaitUntil([&] { return setup->networkValuesRead; }, 20s));
    view->OnNvrConnectionState(3, 0, 0);
    EXPECT_FALSE(setup->networkValuesRead) << "disconnected";
    // The next recorder does not give its values: none are read.
    sim->SetReplyStatus(2627, 1);
    ConnectAndWaitReady();
    QCoreApplication::processEvents();
    EXPECT_FALSE(setup->networkValuesRead);
    sim->SetReplyStatus(2627, 0);
}

TEST_F(ViewConnectionTest, ChannelCountOfHundredCountsAsNine)
{
    WriteReply(2672, QStringLiteral("<info><channel_n>100</channel_n></info>"));
    StartView();
    ConnectAndWaitReady();
    EXPECT_EQ(CameraCount(), 9u);
    EXPECT_EQ(view->State().connection.channelCount.load(), 9);
}

TEST_F(ViewConnectionTest, MalformedRepliesAreRetriedUntilTheRecorderAnswersWell)
{
    WriteReply(2672, QStringLiteral("<info>no channel count here</info>"));
    WriteReply(2631, RecorderClockReply(kPcTime).replace(QStringLiteral("<month>3"), QStringLiteral("<month>13")));
    StartView();
    view->OnNvrConnectionState(40, 100, 0);
    ASSERT_TRUE(WaitUntil([&] { return Commands(2672) >= 2; }, 20s));
    EXPECT_EQ(Commands(2631), 0) << "the version is unparsable";
    WriteReply(2672, QStringLiteral("<info><channel_n>4</channel_n></info>"));
    ASSERT_TRUE(WaitUntil([&] { return Commands(2631) >= 2; }, 20s));
    EXPECT_EQ(view->State().flags.ready.load(), 0);
    WriteReply(2631, RecorderClockReply(kPcTime));
    ASSERT_TRUE(WaitUntil([&] { return view->State().flags.ready.load() == 1; }, 20s));
    EXPECT_EQ(CameraCount(), 4u);
}

TEST_F(ViewConnectionTest, AConfigurationThatDoesNotParseLoadsNoCameras)
{
    WriteReply(2608, QStringLiteral("<holidays/>"));
    StartView();
    view->OnNvrConnectionState(40, 100, 0);
    ASSERT_TRUE(WaitUntil([&] { return Commands(2631) >= 1; }, 20s));
    ASSERT_TRUE(WaitUntil([&] { return !view->Threads().IsRunning("&ThreadForReconnect"); }, 20s));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->State().flags.ready.load(), 0);
    EXPECT_EQ(CameraCount(), 0u);
    EXPECT_EQ(Commands(2645), 0);
}

TEST_F(ViewConnectionTest, DisconnectionEmptiesTheViewAndTellsTheControls)
{
    StartView();
    ConnectAndWaitReady();
    {
        // What the recorder gave besides its cameras: its holidays, groups and relays.
        std::lock_guard lock(view->State().cameraLock);
        view->State().holidays = {HolidayEntry{25, 12, -1}};
        view->State().holidaysXml = QStringLiteral("<holidays/>");
        EXPECT_FALSE(view->State().groups.empty());
        EXPECT_FALSE(view->State().relays.empty());
    }
    journal.Clear();
    view->OnNvrConnectionState(3, 0, 0);
    {
        std::lock_guard lock(view->State().cameraLock);
        EXPECT_TRUE(view->State().holidays.empty()) << "the holidays went with their recorder";
        EXPECT_TRUE(view->State().holidaysXml.isEmpty());
        EXPECT_TRUE(view->State().groups.empty());
        EXPECT_TRUE(view->State().relays.empty());
    }
    EXPECT_EQ(Status(), QStringLiteral("Disconnected"));
    EXPECT_EQ(view->State().flags.connectionState.load(), 3);
    EXPECT_EQ(view->State().flags.ready.load(), 0);
    EXPECT_EQ(CameraCount(), 0u);
    EXPECT_EQ(view->ConnectedRecorderUid(), ~0ull);
    EXPECT_FALSE(view->IsRecorderConnected(1));
    EXPECT_FALSE(view->Threads().IsStarted("&ThreadForReconnect"));
    EXPECT_TRUE(journal.Lines().contains(QStringLiteral("hook clearEventQueues")));
    const QString empty = QStringLiteral("\"<?xml version=\"1.0\" encoding=\"utf-8\"?><xmldata></xmldata>\"");
    ASSERT_TRUE(WaitUntil([&] { return journal.Lines().contains(QStringLiteral("hook setLiveSettings 0")); }, 20s));
    EXPECT_TRUE(InOrder(journal.Lines(), {QStringLiteral("record 16 3 2"), QStringLiteral("live 21 -1 202 1 0 <null>"),
                                          QStringLiteral("live 7 %1 1 0").arg(empty),
                                          QStringLiteral("record 9 %1 0").arg(empty),
                                          QStringLiteral("hook setLiveSettings 0")}));
    // The client poll is quiet while nothing is connected.
    const QString status = Status();
    std::this_thread::sleep_for(400ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(Status(), status);
}

// The recorder network values the settings hold are the recorder's whose
// address they name: connecting to another, they are the defaults until its
// own are read, never the other's under its address.
TEST_F(ViewConnectionTest, AnotherRecordersNetworkValuesAreNotKept)
{
    StartView();
    {
        std::lock_guard lock(view->State().settingsLock);
        CClientSettings& s = view->State().settings;
        s.m_bstrIpSs = QStringLiteral("10.9.9.9");
        s.m_bstrPortRelay = QStringLiteral("2400");
        s.m_bstrPortHttp = QStringLiteral("8080");
        s.m_bEnableRtsp = 1;
    }
    view->OnNvrConnectionState(40, 100, 0);
    const CClientSettings s = view->State().SettingsCopy();
    const CClientSettings defaults;
    EXPECT_EQ(s.m_bstrIpSs, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s.m_bstrPortRelay, defaults.m_bstrPortRelay);
    EXPECT_EQ(s.m_bstrPortHttp, defaults.m_bstrPortHttp);
    EXPECT_EQ(s.m_bEnableRtsp, defaults.m_bEnableRtsp);
}

// A recorder whose holidays cannot be read has none: the handlers' schedule
// test never uses another recorder's.
TEST_F(ViewConnectionTest, HolidaysNotReadAreNone)
{
    StartView();
    {
        std::lock_guard lock(view->State().cameraLock);
        view->State().holidays = {HolidayEntry{1, 5, 2015}};
    }
    sim->SetReplyStatus(2645, 1);
    ConnectAndWaitReady();
    std::lock_guard lock(view->State().cameraLock);
    EXPECT_TRUE(view->State().holidays.empty());
}

TEST_F(ViewConnectionTest, AConnectionWithinFiveSecondsOfADisconnectionWaitsTheRest)
{
    qint64 now = 100000;
    CNvrAppView::ConnectionTimings timings = Fast();
    timings.spacingMs = 5000;
    StartView(timings);
    view->SetTicks([&now] { return now; });
    view->OnNvrConnectionState(3, 0, 0);
    now += 2000;
    view->OnNvrConnectionState(40, 100, 0);
    const int delay = view->PendingConnectionDelay();
    EXPECT_GT(delay, 2900);
    EXPECT_LE(delay, 3000);
    EXPECT_FALSE(view->Threads().IsStarted("&ThreadForReconnect"));
    // A newer request replaces the waiting one; a disconnection drops it.
    now += 1000;
    view->OnNvrConnectionState(40, 100, 0);
    EXPECT_LE(view->PendingConnectionDelay(), 2000);
    view->OnNvrConnectionState(3, 0, 0);
    EXPECT_EQ(view->PendingConnectionDelay(), -1);
    // Past the spacing it connects at once.
    now += 5000;
    view->OnNvrConnectionState(40, 100, 0);
    EXPECT_EQ(view->PendingConnectionDelay(), -1);
    EXPECT_TRUE(view->Threads().IsStarted("&ThreadForReconnect"));
}

TEST_F(ViewConnectionTest, AnUnknownRecorderStartsNothing)
{
    StartView();
    view->OnNvrConnectionState(40, 105, 0);
    view->OnNvrConnectionState(4, 7, 7);
    EXPECT_FALSE(view->Threads().IsStarted("&ThreadForReconnect"));
    EXPECT_TRUE(journal.Lines().isEmpty());
}

TEST_F(ViewConnectionTest, RoutingOfTheOtherTypesAndSources)
{
    StartView();
    struct Case {
        CNvrAppView::ConnectionSource source;
        LONG type;
        LRESULT result;
        QStringList hostCalls;
    } cases[] = {
        {CNvrAppView::ConnectionSource::Record, 11, 0, {QStringLiteral("panel 11 5")}},
        {CNvrAppView::ConnectionSource::Live, 12, 0, {QStringLiteral("panel 12 5")}},
        {CNvrAppView::ConnectionSource::Search, 11, S_FALSE, {}},
        {CNvrAppView::ConnectionSource::Monitor, 10, 0, {QStringLiteral("panel 10 5"), QStringLiteral("mode 0 0")}},
        {CNvrAppView::ConnectionSource::Live, 2, 0, {}},
    };
    for (const Case& c : cases) {
        host.calls.clear();
        EXPECT_EQ(view->RouteConnectionRequest(c.source, c.type, 5, 0), c.result) << c.type;
        EXPECT_EQ(host.calls, c.hostCalls) << c.type;
    }
    // The search control's type 40 connects; a call from another thread is handed to the GUI thread.
    std::thread other([this] { view->OnNvrConnectionState(40, 100, 0); });
    other.join();
    EXPECT_FALSE(view->Threads().IsStarted("&ThreadForReconnect"));
    ASSERT_TRUE(WaitUntil([&] { return view->State().flags.ready.load() == 1; }, 30s));
}

TEST_F(ViewConnectionTest, TheTimeDifferenceNoticeShowsUntilHidden)
{
    struct Case {
        int minutesOff;
        bool hide;
        int shown;
        int noDisplayAfter;
    } cases[] = {{10, false, 0, 0}, {11, false, 1, 0}, {-11, true, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutesOff);
        frame.reset();
        noticesShown = 0;
        hideNotice = c.hide;
        SetPcTime(kPcTime.addSecs(c.minutesOff * 60));
        StartView();
        ConnectAndWaitReady();
        EXPECT_EQ(noticesShown, c.shown);
        EXPECT_EQ(view->State().settings.m_bNoDisplayTimeDiff, c.noDisplayAfter);
        // Once hidden, the next connection shows nothing.
        view->OnNvrConnectionState(3, 0, 0);
        ConnectAndWaitReady();
        EXPECT_EQ(noticesShown, c.shown + (c.shown && !c.hide ? 1 : 0));
    }
}

TEST_F(ViewConnectionTest, TheNoticeIsTheTimeDifferenceDialog)
{
    SetPcTime(kPcTime.addSecs(-20 * 60));
    StartView();
    view->Hooks().showTimeDifference = view->OwnConnectionHooks().showTimeDifference;
    prompt->QueueDialog([](QDialog& dialog) {
        auto* hide = dialog.findChild<QCheckBox*>(QStringLiteral("1778"));
        if (hide)
            hide->setChecked(true);
        return 1;
    });
    ConnectAndWaitReady();
    EXPECT_EQ(prompt->DialogsRun(), 1);
    EXPECT_EQ(view->State().settings.m_bNoDisplayTimeDiff, 1);
}

TEST_F(ViewConnectionTest, TheRecorderGoingAwayAndComingBack)
{
    // A login that got no reply would hold the return for this long.
    managerOptions.controlLoginTimeoutS = kLongTimeOutS;
    managerOptions.secondLoginTimeoutS = kLongTimeOutS;
    StartView();
    ConnectAndWaitReady();
    // The recorder drops its peers and stays away (its connections refused)
    // until the status shows it: a recorder back within the manager's period
    // could come back before the GUI thread showed it gone.
    const int port = sim->Port();
    ASSERT_GE(sim->Drop(0), 1);
    sim.reset();
    ASSERT_TRUE(WaitUntil([&] { return Status() == QStringLiteral("Trying connection : NVR unreachable"); }, 20s));
    EXPECT_TRUE(view->StatusBar()->IsOwnerDrawn(1));
    std::string error;
    sim = StartRecorder(dir.path(), QStringLiteral("commands.log"), &error, port);
    ASSERT_TRUE(sim) << error;
    // The manager's own reconnection (100 ms periods here) brings it back,
    // without the view waiting out anything.
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(WaitUntil([&] { return Status() == QStringLiteral("Clients: 0") || Status() == QStringLiteral("Clients: 1"); }, 30s));
    EXPECT_LT(back.elapsed(), kQuickBoundMs) << "the return waited out a login's time-out";
    // A notification after the return is handled.
    EXPECT_GE(sim->Notify(2832, "<event/>"), 1);
}

TEST_F(ViewConnectionTest, ARefusedLoginShowsWhyAndConnectsOnceAccepted)
{
    // Refusals are read between the manager's attempts: a slower period keeps
    // them apart on a busy machine.
    managerOptions.reconnectPeriodMs = 1500;
    for (int status : {12, 15}) {
        SCOPED_TRACE(status);
        frame.reset();
        sim->SetLoginStatus(status);
        StartView();
        view->OnNvrConnectionState(40, 100, 0);
        const QString expected = status == 12 ? QStringLiteral("Trying connection :ID/PW mismatch")
                                              : QStringLiteral("Trying connection : ID is invalid");
        ASSERT_TRUE(WaitUntil([&] { return Status() == expected; }, 30s)) << Status().toStdString();
        EXPECT_EQ(view->State().flags.connectionState.load(), 1);
        std::this_thread::sleep_for(300ms);
        QCoreApplication::processEvents();
        EXPECT_EQ(view->State().flags.ready.load(), 0);
        sim->SetLoginStatus(0);
        ASSERT_TRUE(WaitUntil([&] { return view->State().flags.ready.load() == 1; }, 30s));
    }
}

// A connection message that comes while the manager tries again (its login
// status is then "no reply yet") keeps telling why the last login failed.
TEST_F(ViewConnectionTest, ARefusalStaysOnTheLineWhileTheManagerTriesAgain)
{
    const QString refused = QStringLiteral("Trying connection :ID/PW mismatch");
    sim->SetLoginStatus(12);
    StartView();
    view->OnNvrConnectionState(40, 100, 0);
    ASSERT_TRUE(WaitUntil([&] { return Status() == refused; }, 30s)) << Status().toStdString();
    // The manager's next login gets no reply: it stays under way.
    sim->SetAnswering(false);
    CNetworkMngr* manager = view->NetworkManager();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return manager->GetSessionStatus(CNetworkMngr::Session::Control).state ==
                       CNetworkMngr::SessionState::LoggingIn &&
                   manager->GetLoginStatus() == -1;
        },
        30s));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(platform::PostMessage(view->MessageWindow(), WM_NVR_CONNECTION, kControlSessionDown,
                                          kFromLibrary));
        std::this_thread::sleep_for(20ms);
        QCoreApplication::processEvents();
        EXPECT_EQ(Status(), refused) << i;
    }
    EXPECT_TRUE(view->StatusBar()->IsOwnerDrawn(1));
    sim->SetAnswering(true);
}

TEST_F(ViewConnectionTest, ASilentRecorderNeverStallsTheGuiThread)
{
    // Waits that end only by their time-out would be plain to see.
    managerOptions.controlLoginTimeoutS = kLongTimeOutS;
    managerOptions.secondLoginTimeoutS = kLongTimeOutS;
    CNvrAppView::ConnectionTimings timings = Fast();
    timings.requestTimeoutS = kLongTimeOutS;
    StartView(timings);
    sim->SetAnswering(false);
    view->OnNvrConnectionState(40, 100, 0);
    // A probe on the GUI thread keeps running while the login and requests wait.
    qint64 longest = 0;
    QElapsedTimer since;
    since.start();
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, since.restart());
    });
    probe.start(20);
    WaitUntil([] { return false; }, 3s);
    // a GUI thread that waited on the recorder would miss the whole 3 s (and
    // more: the waits last minutes); a busy machine's turns are far shorter
    EXPECT_LT(longest, 1500);
    // A connection to a second recorder ends the first one's routine promptly.
    std::string error;
    const auto second = StartRecorder(dir.path(), QStringLiteral("second.log"), &error);
    ASSERT_TRUE(second) << error;
    host.recorders.push_back(ViewRecorder{7, QStringLiteral("second"), QStringLiteral("127.0.0.1"), second->Port(),
                                          QStringLiteral("admin"), QStringLiteral("pw")});
    QElapsedTimer took;
    took.start();
    view->OnNvrConnectionState(40, 101, 0);
    EXPECT_LT(took.elapsed(), kQuickBoundMs) << "the switch waited out the first recorder's login";
    ASSERT_TRUE(WaitUntil([&] { return view->State().flags.ready.load() == 1; }, 30s));
    EXPECT_EQ(view->ConnectedRecorderUid(), 7u);
    // A disconnection while the recorder is silent is prompt too.
    second->SetAnswering(false);
    took.restart();
    view->OnNvrConnectionState(3, 0, 0);
    EXPECT_LT(took.elapsed(), kQuickBoundMs) << "the disconnection waited out a request";
    probe.stop();
}

TEST_F(ViewConnectionTest, AnUnreachableRecorderDoesNotHoldUpTheNextOne)
{
    StartView();
    host.recorders.insert(host.recorders.begin(), ViewRecorder{9, QStringLiteral("gone"), QStringLiteral("127.0.0.1"), 1,
                                                               QStringLiteral("admin"), QStringLiteral("pw")});
    view->OnNvrConnectionState(40, 100, 0);
    ASSERT_TRUE(WaitUntil([&] { return Status().startsWith(QStringLiteral("Trying connection")); }, 20s));
    EXPECT_TRUE(view->Threads().IsRunning("&ThreadForReconnect")) << "it keeps trying";
    view->OnNvrConnectionState(40, 101, 0);
    ASSERT_TRUE(WaitUntil([&] { return view->State().flags.ready.load() == 1; }, 30s));
    EXPECT_EQ(view->ConnectedRecorderUid(), 0x0000000100000002ull);
    EXPECT_EQ(CameraCount(), 8u);
}

TEST_F(ViewConnectionTest, ARestartedRecorderIsReadyAgain)
{
    StartView();
    ConnectAndWaitReady();
    const int port = sim->Port();
    sim.reset();
    ASSERT_TRUE(WaitUntil([&] { return Status().startsWith(QStringLiteral("Trying connection")); }, 20s));
    std::string error;
    sim = StartRecorder(dir.path(), QStringLiteral("commands.log"), &error, port);
    ASSERT_TRUE(sim) << error;
    view->OnNvrConnectionState(40, 100, 0);
    ASSERT_TRUE(WaitUntil([&] { return view->State().flags.ready.load() == 1; }, 30s));
    EXPECT_EQ(CameraCount(), 8u);
}

TEST_F(ViewConnectionTest, StreamSettingsFillTheCamerasAndTimeCommandsGoOut)
{
    StartView();
    ConnectAndWaitReady();
    WriteReply(2613, QStringLiteral("<reply><server id=\"2\"><stream id=\"0\"><bitrate>4096</bitrate>"
                                    "<capbitratemax>8192</capbitratemax></stream></server></reply>"));
    std::atomic<int> result{-1};
    ASSERT_TRUE(view->Threads().Start("&VideoSettings", [&](ViewThreadContext&) { result = view->GetVideoSettings(); }));
    ASSERT_TRUE(WaitUntil([&] { return result.load() != -1; }, 20s));
    EXPECT_EQ(result.load(), 0);
    {
        std::lock_guard lock(view->State().cameraLock);
        EXPECT_EQ(view->State().cameras[1]->GetBitrate(1, 0), 4096);
        EXPECT_EQ(view->State().cameras[1]->GetCapBitrateMax(0, 0), 8192u);
    }
    view->SyncRecorderTime(1);
    view->SyncRecorderTime(0);
    ASSERT_TRUE(WaitUntil([&] { return Commands(2692) == 1 && Commands(2688) == 1; }, 20s));
    const QStringList log = SimLog();
    EXPECT_FALSE(log.filter(QStringLiteral("text=<time_settings><date><day>5</day><month>3</month><year>2024</year>"))
                     .isEmpty());
    EXPECT_FALSE(log.filter(QStringLiteral("2688")).filter(QStringLiteral("text=<empty/>")).isEmpty());
    // MPEG-TS destinations reported by a live control.
    view->SetMPEGTSDestination(QStringLiteral("<list><server addr=\"10.0.0.3:2220:1\" dest=\"6\"/></list>"));
    std::lock_guard lock(view->State().cameraLock);
    EXPECT_EQ(view->State().cameras[2]->GetTsReceiver(), 6);
}

// The PC's time is read as it goes out and goes only while the recorder is
// connected: the hourly sync that falls in an outage is not kept for later
// (it would set the recorder's clock back by the outage, and the close would
// name it as settings not sent), and the recorder that comes back is
// synchronised once, with the PC's time of then.
TEST_F(ViewConnectionTest, ThePcTimeGoesOnlyWhileTheRecorderIsConnectedAndAfreshWhenItComesBack)
{
    StartView();
    {
        std::lock_guard lock(view->State().settingsLock);
        view->State().settings.m_bSyncNvrFromPc = 1;
    }
    ConnectAndWaitReady();
    ASSERT_TRUE(WaitUntil([&] { return PcTimeSent(kPcTime) == 1; }, 20s)) << "synchronised as it connected";

    const int port = sim->Port();
    ASSERT_GE(sim->Drop(0), 1);
    sim.reset();
    ASSERT_TRUE(WaitUntil([&] { return Status() == QStringLiteral("Trying connection : NVR unreachable"); }, 20s));
    const QDateTime hourLater = kPcTime.addSecs(3600);
    SetPcTime(hourLater);
    view->SyncRecorderTime(1);  // the frame's hourly sync, while the recorder is away
    view->SyncRecorderTime(0);
    ASSERT_TRUE(WaitUntil([&] { return !view->Threads().IsRunning("&TimeSyncFromPc"); }, 20s));
    EXPECT_TRUE(view->NetworkManager()->PendingCommands().empty()) << "nothing waits for the recorder";

    const QDateTime back = kPcTime.addSecs(2 * 3600 + 120);
    SetPcTime(back);
    std::string error;
    sim = StartRecorder(dir.path(), QStringLiteral("commands.log"), &error, port);
    ASSERT_TRUE(sim) << error;
    // The return reads the recorder anew, a dozen reads in turn, before the
    // sync: on a busy machine with the sanitizers that took over 30 s. What
    // this waits for is a sync that never comes.
    ASSERT_TRUE(WaitUntil([&] { return PcTimeSent(back) == 1; }, 180s))
        << "synchronised once it was back; the syncs sent:\n"
        << SimLog().filter(QStringLiteral(" 2692 ")).join(u'\n').toStdString();
    EXPECT_EQ(PcTimeSent(hourLater), 0) << "the time of the outage never reached it";
    EXPECT_EQ(Commands(2688), 0) << "the options ask only for the PC's time";
}

// The client poll's count may reach the status bar before the view handles
// the message that its session is back: the return still ends an outage, so
// the clock is synchronised (and the camera list read again).
TEST_F(ViewConnectionTest, AnOutageEndsAlsoWhenTheClientCountShowedFirst)
{
    StartView();
    {
        std::lock_guard lock(view->State().settingsLock);
        view->State().settings.m_bSyncNvrFromPc = 1;
    }
    ConnectAndWaitReady();
    ASSERT_TRUE(WaitUntil([&] { return PcTimeSent(kPcTime) == 1; }, 20s)) << "synchronised as it connected";

    view->ProcessWindowMessage(WM_NVR_CONNECTION, kControlSessionDown, 0);
    const QDateTime back = kPcTime.addSecs(3 * 3600);
    SetPcTime(back);
    view->SetConnectionStatus(QStringLiteral("Clients: 1"), false, 2);  // the poll's count, first
    view->ProcessWindowMessage(WM_NVR_CONNECTION, kControlSessionUp, 0);
    EXPECT_TRUE(WaitUntil([&] { return PcTimeSent(back) == 1; }, 30s)) << "synchronised once it was back";
}

// ---- The network page's apply ----------------------------------------------------------------

class ApplyNvrPortsTest : public ViewConnectionTest {
protected:
    void Ready()
    {
        StartView();
        ConnectAndWaitReady();
        ASSERT_TRUE(WaitUntil([&] { return setup->networkSettingsCalls == 1; }, 20s));
        QCoreApplication::processEvents();
        setup->page = view->State().SettingsCopy();
        WriteSettingsFile(true);
        journal.Clear();
        prompt->Clear();
    }
    void WriteSettingsFile(bool complete)
    {
        const QString path = view->State().clientSettingsPath;
        ASSERT_FALSE(path.isEmpty());
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("<xmldata><settings><port_control>2220</port_control><port_relay>2323</port_relay>"
                              "<port_http>80</port_http>") +
                   (complete ? QByteArray("<port_rtsp>554</port_rtsp>") : QByteArray()) +
                   QByteArray("<enable_rtsp>0</enable_rtsp></settings></xmldata>"));
    }
    QByteArray SettingsFile() const
    {
        QFile file(view->State().clientSettingsPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    LRESULT Apply() { return view->ProcessWindowMessage(WM_COMMAND, viewcmd::kApplyNvrPorts, 0); }
};

TEST_F(ApplyNvrPortsTest, TheManagerSetupOnlyTakesThePageIntoTheView)
{
    Ready();
    setup->remote = false;
    setup->page.m_bstrPortRtsp = QStringLiteral("8554");
    setup->page.m_bstrMailServer = QStringLiteral("mail.example");
    EXPECT_EQ(Apply(), 0);
    EXPECT_EQ(view->State().settings.m_bstrMailServer, QStringLiteral("mail.example"));
    EXPECT_EQ(view->State().settings.m_bstrPortRtsp, QStringLiteral("8554")) << "the manager setup takes what the page changed, the recorder's values too";
    EXPECT_EQ(CameraCount(), 2u) << "the dialog's cameras as the view's";
    EXPECT_TRUE(InOrder(journal.Lines(), {QStringLiteral("live 9 11 \"<receivers/>\""),
                                          QStringLiteral("hook setLiveServers 2 0 0"),
                                          QStringLiteral("hook setLiveServers 2 1 0"),
                                          QStringLiteral("hook rebuildServersConfig")}));
    EXPECT_TRUE(prompt->Messages().empty());
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Commands(2628), 0);
}

TEST_F(ApplyNvrPortsTest, AnRtspChangeIsSentAndTheSessionsDropped)
{
    Ready();
    setup->page.m_bstrPortRtsp = QStringLiteral("8554");
    EXPECT_EQ(Apply(), 0);
    ASSERT_EQ(prompt->Messages().size(), 1u);
    EXPECT_EQ(prompt->Messages()[0].text,
              QStringLiteral("Connection to NVR will be lost.\nPlease reconnect with new IP address or port."));
    ASSERT_TRUE(WaitUntil([&] { return view->State().settings.m_bstrPortRtsp == QStringLiteral("8554"); }, 20s));
    EXPECT_EQ(Commands(2628), 1);
    EXPECT_TRUE(SettingsFile().contains("<port_rtsp>8554</port_rtsp>"));
    EXPECT_FALSE(journal.Lines().contains(QStringLiteral("hook setSearchSettings 32")));
    EXPECT_NE(Status(), QStringLiteral("Disconnected"));
    // The sessions were dropped and come back on their own.
    ASSERT_TRUE(WaitUntil([&] { return sim->Peers().size() >= 2 && view->IsRecorderConnected(0); }, 20s));
}

// The recorder gives no RTSP port: the operator sets one, and after the
// sessions came back sets another, each taken (the port is no field of what
// the page was shown, then it is what the first apply made).
TEST_F(ApplyNvrPortsTest, AValueTheRecorderDoesNotGiveIsSetAgainAndAgain)
{
    Ready();
    for (const char* port : {"8554", "8555"}) {
        SCOPED_TRACE(port);
        const int sends = Commands(2628);
        prompt->Clear();
        setup->page.m_bstrPortRtsp = QString::fromUtf8(port);
        EXPECT_EQ(Apply(), 0);
        ASSERT_TRUE(WaitUntil([&] { return Commands(2628) == sends + 1; }, 20s));
        const QString sent = testsupport::SentTexts(dir.filePath(QStringLiteral("commands.log")), 2628).last();
        EXPECT_TRUE(sent.contains(QStringLiteral("rtsp=\"%1\"").arg(QString::fromUtf8(port)))) << sent.toStdString();
        ASSERT_EQ(prompt->Messages().size(), 1u) << prompt->Messages().back().text.toStdString();
        EXPECT_TRUE(prompt->Messages()[0].text.startsWith(QStringLiteral("Connection to NVR will be lost.")));
        ASSERT_TRUE(WaitUntil([&] { return sim->Peers().size() >= 2 && view->IsRecorderConnected(0); }, 20s));
        setup->page = view->State().SettingsCopy();
    }
}

TEST_F(ApplyNvrPortsTest, AControlPortChangeDisconnectsFirst)
{
    Ready();
    setup->page.m_bstrPortControl = QStringLiteral("3000");
    EXPECT_EQ(Apply(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Status() == QStringLiteral("Disconnected"); }, 20s));
    EXPECT_EQ(view->State().settings.m_bstrPortControl, QStringLiteral("3000"));
    EXPECT_TRUE(SettingsFile().contains("<port_control>3000</port_control>"));
    EXPECT_TRUE(journal.Lines().contains(QStringLiteral("hook setSearchSettings 32")));
}

// The network values are built when they go out, after the question, from
// the recorder's values read then: when that read fails, nothing goes, the
// operator is told why, and the change stays pending.
TEST_F(ApplyNvrPortsTest, AReadThatFailsAtTheSendRefusesAndTellsWhy)
{
    Ready();
    const QString http = view->State().settings.m_bstrPortHttp;
    sim->SetReplyStatus(2627, 1);
    setup->page.m_bstrPortHttp = QStringLiteral("8081");
    EXPECT_NE(Apply(), 0) << "the page keeps the change pending";
    ASSERT_EQ(prompt->Messages().size(), 2u);
    EXPECT_TRUE(prompt->Messages()[0].text.startsWith(QStringLiteral("Connection to NVR will be lost.")));
    EXPECT_TRUE(prompt->Messages()[1].text.startsWith(QStringLiteral("Failed settings.\n\n")))
        << prompt->Messages()[1].text.toStdString();
    EXPECT_TRUE(prompt->Messages()[1].text.contains(QStringLiteral("could not be read")))
        << prompt->Messages()[1].text.toStdString();
    EXPECT_EQ(Commands(2628), 0);
    EXPECT_EQ(view->State().settings.m_bstrPortHttp, http);
    EXPECT_TRUE(view->IsRecorderConnected(0)) << "nothing dropped the link";
    EXPECT_FALSE(view->IsReconnectingAfterNetworkChange());

    // Once the recorder answers, the same change goes, and nothing else of the page.
    sim->SetReplyStatus(2627, 0);
    prompt->Clear();
    EXPECT_EQ(Apply(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Commands(2628) == 1; }, 20s));
    const QString sent = testsupport::SentTexts(dir.filePath(QStringLiteral("commands.log")), 2628).last();
    EXPECT_TRUE(sent.contains(QStringLiteral("http=\"8081\""))) << sent.toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("<local_ip>10.0.0.20</local_ip>"))) << sent.toStdString();
    EXPECT_FALSE(sent.contains(QStringLiteral("rtsp"))) << "a value the recorder did not give: " << sent.toStdString();
}

// A control port change drops the link on purpose; a connection made anew
// (the operator connects again, say after a Modify in the registration) ends
// that: a later loss of the link is a loss like any other.
TEST_F(ApplyNvrPortsTest, ANewConnectionEndsTheLinkDroppedForTheNetworkChange)
{
    Ready();
    setup->page.m_bstrPortControl = QStringLiteral("3000");
    EXPECT_EQ(Apply(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Status() == QStringLiteral("Disconnected"); }, 20s));
    EXPECT_TRUE(view->IsReconnectingAfterNetworkChange());
    ConnectAndWaitReady();
    EXPECT_FALSE(view->IsReconnectingAfterNetworkChange());
}

TEST_F(ApplyNvrPortsTest, RefusalCancelAndBadValuesKeepTheOldValues)
{
    Ready();
    const QByteArray file = SettingsFile();
    const QString control = view->State().settings.m_bstrPortControl;

    // Refused by the recorder.
    sim->SetReplyStatus(2628, 1);
    setup->page.m_bstrPortControl = QStringLiteral("3000");
    EXPECT_NE(Apply(), 0) << "the page keeps the change pending";
    ASSERT_TRUE(WaitUntil([&] { return prompt->Messages().size() == 2; }, 20s));
    EXPECT_TRUE(prompt->Messages()[1].text.startsWith(QStringLiteral("Failed settings.\n\nThe NVR did not confirm")))
        << prompt->Messages()[1].text.toStdString();
    EXPECT_EQ(view->State().settings.m_bstrPortControl, control);
    EXPECT_EQ(SettingsFile(), file);
    EXPECT_TRUE(view->IsRecorderConnected(0));
    sim->SetReplyStatus(2628, 0);
    const int sent = Commands(2628);
    EXPECT_EQ(sent, 1);

    // Cancel on the warning.
    prompt->Clear();
    prompt->QueueAnswer(platform::IDCANCEL);
    EXPECT_NE(Apply(), 0);
    EXPECT_EQ(prompt->Messages().size(), 1u);
    EXPECT_EQ(view->State().settings.m_bstrPortControl, control);

    // Values that cannot go to the recorder: the field is named, nothing is sent.
    for (const char* port : {"0", "65536", "12a"}) {
        prompt->Clear();
        setup->page.m_bstrPortControl = QString::fromLatin1(port);
        EXPECT_NE(Apply(), 0) << port;
        ASSERT_EQ(prompt->Messages().size(), 1u) << port;
        EXPECT_TRUE(prompt->Messages()[0].text.contains(QStringLiteral("Base Port: \"%1\"").arg(port)))
            << prompt->Messages()[0].text.toStdString();
        EXPECT_FALSE(prompt->Messages()[0].text.contains(QStringLiteral("port_control")));
    }
    // A settings file without one of the port elements: reported, nothing sent.
    WriteSettingsFile(false);
    const QByteArray incomplete = SettingsFile();
    prompt->Clear();
    setup->page.m_bstrPortControl = QStringLiteral("3000");
    EXPECT_NE(Apply(), 0);
    ASSERT_EQ(prompt->Messages().size(), 1u);
    EXPECT_TRUE(prompt->Messages()[0].text.contains(QStringLiteral("port_rtsp")));
    EXPECT_EQ(SettingsFile(), incomplete);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Commands(2628), sent);
    EXPECT_EQ(view->State().settings.m_bstrPortControl, control);
}

}  // namespace
}  // namespace viewtest
