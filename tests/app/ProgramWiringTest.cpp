// The program's objects made as the program makes them (the frame, its view,
// the setup dialog and the controls from the program folder) against the
// recorder simulator on 127.0.0.1: every step of connecting, of the controls'
// requests and of a secondary monitor reaches the operation that does it, and
// what the client keeps of its own (handlers, the cameras' client-side values,
// presets, the recorder's address) survives a session. No seam is filled by
// the test.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "AppTestSupport.h"
#include "RecorderFrame.h"
#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "common/CameraKey.h"
#include "common/RecorderUid.h"
#include "common/ServiceThread.h"
#include "common/XmlHelpers.h"
#include "link/NetworkMngr.h"
#include "link/kelmc_internal.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelRecordCtl.h"
#include "platform/controls/RavelSearchCtl.h"
#include "siblings/controls/StandIn.h"
#include "siblings/controls/StandInHost.h"
#include "support/LogCapture.h"
#include "support/LongKelmWaits.h"
#include "support/RecorderReplies.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"
#include "view/NvrAppView.h"
#include "view/StatusBar.h"

using namespace std::chrono_literals;
using apptest::AppTest;
using platform::Variant;
using testsupport::WaitUntil;

namespace {

// The recorder: two cameras, the second of another group, a clock close to the PC's.
QString ServersReply()
{
    return QStringLiteral(
        "<servers><start_time>01.02.2024, 08:00:00</start_time>"
        "<server id=\"1\"><name>Gate</name><group>Outside</group><address>kelm://10.0.0.1:2220//video1</address>"
        "<users><user name=\"admin\"/></users></server>"
        "<server id=\"2\"><name>Hall</name><group>Inside</group><address>kelm://10.0.0.2:2220//video1</address>"
        "<users><user name=\"admin\"/></users></server></servers>");
}

// The presets of a file naming no recorder, of the Gate camera.
const QString kGateKey = QString::number(ComputeCameraKey(u"10.0.0.1", u"2220", u"1"));
const QString kPresets =
    QStringLiteral("<presets><camera key=\"%1\"><preset number=\"1\">Door</preset></camera></presets>").arg(kGateKey);

class ProgramWiringTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(replies.IsValid());
        WriteReply(2608, ServersReply());
        WriteReply(2672, QStringLiteral("<info><channel_n>8</channel_n></info>"));
        WriteReply(2631, testsupport::RecorderClockReply(QDateTime::currentDateTime()));
        WriteReply(2645, QStringLiteral("<holidays><day date=\"2024.12.25\" description=\"x\"/></holidays>"));
        // The recorder names no port: the client keeps the ones it holds.
        WriteReply(2627, QStringLiteral("<network><dns><automatic>1</automatic></dns></network>"));
        tools::RecorderOptions options;
        options.replyDir = replies.Path().toStdString();
        options.logPath = replies.LogPath().toStdString();
        sim = std::make_unique<tools::RecorderSim>(options);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        WriteDataFolder();
    }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        frame.reset();
        sim.reset();
        AppTest::TearDown();
    }

    void WriteReply(int code, const QString& text) { replies.Write(code, text); }

    // The recorder of the server file with the client's own values of its
    // first camera, the presets, and a settings file with one client handler
    // and one handler schedule.
    void WriteDataFolder()
    {
        apptest::WriteBytes(
            DataFolder() + QStringLiteral("ravelmserver.ncf"),
            QStringLiteral("<?xml version=\"1.0\"?><xmldata>"
                           "<server><name>Gate</name><ip>10.0.0.1</ip><port>2220</port><channel>1</channel>"
                           "<ftp_folder>/srv/ftp/gate</ftp_folder><stream>0</stream><stream_settings stream=\"0\">"
                           "<resolution>3</resolution><framerate>12.0</framerate><bitrate>777</bitrate>"
                           "</stream_settings></server>"
                           "<nvr_server><nvr_name>Lobby</nvr_name><nvr_ip>127.0.0.1</nvr_ip><nvr_port>%1</nvr_port>"
                           "<nvr_login>admin</nvr_login><nvr_password>rec-secret</nvr_password><nvr_chid>0</nvr_chid></nvr_server>"
                           "</xmldata>")
                .arg(sim->Port())
                .toUtf8());
        apptest::WriteBytes(DataFolder() + QStringLiteral("ravelmpreset.ncf"), kPresets.toUtf8());
        apptest::WriteBytes(
            SettingsPath(),
            QStringLiteral("<?xml version=\"1.0\"?><xmldata><settings><ip_ss>127.0.0.1</ip_ss>"
                           "<port_control>%1</port_control></settings>"
                           "<event_handler server_id=\"-1\" name=\"Night door\" sheduler=\"Nights\" enabled=\"1\">"
                           "<event name=\"Motion\" type=\"512\" param=\"1\"/>"
                           "<action type=\"4\" param=\"0\" timeout=\"5\" textparam=\"door\" handle_my_cam=\"0\"/>"
                           "</event_handler><handler_sheduler name=\"Nights\" bits0=\"255\" bits1=\"255\" bits2=\"255\""
                           " bits3=\"255\" bits4=\"255\" bits5=\"255\" bits6=\"255\" bits7=\"0\"/></xmldata>")
                .arg(sim->Port())
                .toUtf8());
    }

    void MakeFrame()
    {
        frame = std::make_unique<CMainFrame>(apptest::QuickFrameOptions());
        frame->resize(1024, 768);
        frame->show();
        ASSERT_TRUE(frame->Create(apptest::AdminWithEveryRight(QStringLiteral("6083"))));
        view = frame->View();
        // Reconnections follow each other at once here (the client waits 5 s).
        CNvrAppView::ConnectionTimings timings;
        timings.spacingMs = 0;
        timings.disconnectPauseMs = 50;
        view->SetConnectionTimings(timings);
    }

    platform::ComPtr<IStandInControl> Live(int monitor = 0) const
    {
        return standin::Of(view->State().controls.live[static_cast<std::size_t>(monitor)]);
    }
    platform::ComPtr<IStandInControl> Record() const { return standin::Of(view->State().controls.record); }
    platform::ComPtr<IStandInControl> Search() const { return standin::Of(view->State().controls.search); }

    // The documents a control got through one slot (its text argument at index).
    static QStringList Texts(IStandInControl* control, int slot, std::size_t index, LONG kind = kAnyKey,
                             std::size_t kindIndex = 0)
    {
        QStringList texts;
        for (const StandInCall& call : standin::CallsOf(control, slot)) {
            if (kind == kAnyKey || call.Int(kindIndex) == kind)
                texts << call.Text(index);
        }
        return texts;
    }
    QString Status() const { return view->StatusBar()->Text(1); }
    bool Ready() const { return view->State().flags.ready.load() == 1; }

    QStringList Commands(int code) const { return replies.Logged(code); }

    // Nothing a step met was empty.
    static void ExpectNoEmptySeam(const testsupport::LogCapture& log)
    {
        for (const QString& line : log.Lines()) {
            EXPECT_FALSE(line.contains(QStringLiteral("has no operation"))) << line.toStdString();
            EXPECT_FALSE(line.contains(QStringLiteral("not handled yet"))) << line.toStdString();
        }
    }

    // The monitor control's grid of recorders.
    QTableView* MonitorGrid() const
    {
        QWidget* placeholder = view->Placeholder(CNvrAppView::kMonitorPlaceholder);
        return placeholder ? placeholder->findChild<QTableView*>() : nullptr;
    }

    testsupport::ReplyFolder replies;
    std::unique_ptr<tools::RecorderSim> sim;
    std::unique_ptr<CMainFrame> frame;
    CNvrAppView* view = nullptr;
};

TEST_F(ProgramWiringTest, TheMonitorGridConnectsAndEveryConnectionStepReachesItsPart)
{
    testsupport::LogCapture log;
    MakeFrame();
    // The settings file's handler and schedule are the view's, once, behind the two built-in ones.
    {
        std::lock_guard lock(view->State().cameraLock);
        ASSERT_EQ(view->State().clientHandlers.size(), 1u);
        EXPECT_EQ(view->State().clientHandlers[0]->name, QStringLiteral("Night door"));
        ASSERT_EQ(view->State().handlerSchedules.size(), 3u);
        EXPECT_EQ(view->State().handlerSchedules[2].name, QStringLiteral("Nights"));
    }
    // The status bar lies at the bottom from the start.
    EXPECT_EQ(view->StatusBar()->geometry().bottom(), view->height() - 1);

    // The frame connects to its current recorder at start; once it is done,
    // the operator picks it again in the monitoring mode's grid.
    ASSERT_TRUE(WaitUntil([&] { return Ready(); }, 20s)) << Status().toStdString();
    view->OnNvrConnectionState(3, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !Ready(); }, 10s));
    frame->Commands().SetViewMode(3, true);
    QTableView* grid = MonitorGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return grid->model() && grid->model()->rowCount() == 1; }, 10s));
    // The monitor library's own copy of the kelm library draws on the same
    // connect limit as the program's: both count on the program's state.
    EXPECT_TRUE(WaitUntil([] { return kelmc_process_copies() == 2; }, 10s)) << kelmc_process_copies();
    // The saved presets went to the live control with the first connection.
    const QStringList presets = Texts(Live().Get(), 9, 1, LiveXmlKind::Presets);
    ASSERT_EQ(presets.size(), 1);
    EXPECT_TRUE(presets[0].contains(QStringLiteral("Door")));
    Live()->ClearCalls();
    Record()->ClearCalls();
    Search()->ClearCalls();
    const QPoint row = grid->visualRect(grid->model()->index(0, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, row);
    ASSERT_TRUE(WaitUntil([&] { return Ready(); }, 20s)) << Status().toStdString();
    EXPECT_EQ(Status(), QStringLiteral("Clients: 0"));
    EXPECT_EQ(frame->Commands().Mode(), 0) << "the monitor's choice shows the recording mode";

    // The cameras reached the live and record controls with the operator's privileges.
    const QStringList cameras = Texts(Live().Get(), 7, 0);
    ASSERT_FALSE(cameras.isEmpty());
    EXPECT_TRUE(cameras.last().contains(QStringLiteral("Gate")) && cameras.last().contains(QStringLiteral("Hall")));
    EXPECT_FALSE(Texts(Live().Get(), 9, 1, LiveXmlKind::Privileges).isEmpty());
    const QStringList serverLists = Texts(Record().Get(), 9, 0);
    ASSERT_FALSE(serverLists.isEmpty());
    EXPECT_TRUE(serverLists.last().contains(QStringLiteral("Gate")));
    EXPECT_FALSE(standin::CallsOf(Record().Get(), 11).empty()) << "the record control's privileges";
    // The live control keeps the presets it holds (the file is no newer); the
    // display rectangles went to the live and search controls.
    EXPECT_TRUE(Texts(Live().Get(), 9, 1, LiveXmlKind::Presets).isEmpty());
    EXPECT_FALSE(standin::CallsOf(Live().Get(), 22).empty());
    EXPECT_FALSE(standin::CallsOf(Search().Get(), 13).empty());
    // The search control got its settings document.
    EXPECT_FALSE(standin::CallsOf(Search().Get(), 10).empty());
    // The server file's client-side values refined the recorder's camera.
    {
        std::lock_guard lock(view->State().cameraLock);
        ASSERT_FALSE(view->State().cameras.empty());
        const CCameraInfo& gate = *view->State().cameras[0];
        EXPECT_EQ(gate.GetBitrate(0, 0), 777);
        EXPECT_EQ(gate.GetFtpFolder(), QStringLiteral("/srv/ftp/gate"));
    }
    ExpectNoEmptySeam(log);

    // A preset edited in the live control is what the file keeps.
    view->State().controls.live[0].Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::Presets,
                                         QStringLiteral("<presets><camera key=\"%1\"/></presets>").arg(kGateKey));
    frame->Destroy();
    frame.reset();

    XmlDocument server;
    ASSERT_EQ(LoadXmlFile(DataFolder() + QStringLiteral("ravelmserver.ncf"), &server), S_OK);
    QString text;
    ASSERT_EQ(GetNodeTextByXPath(server, u"/xmldata/server[name='Gate']/stream_settings/bitrate", &text), S_OK);
    EXPECT_EQ(text, QStringLiteral("777"));
    ASSERT_EQ(GetNodeTextByXPath(server, u"/xmldata/server[name='Gate']/ftp_folder", &text), S_OK);
    EXPECT_EQ(text, QStringLiteral("/srv/ftp/gate"));
    XmlDocument presetsFile;
    ASSERT_EQ(LoadXmlFile(DataFolder() + QStringLiteral("ravelmpreset.ncf"), &presetsFile), S_OK);
    EXPECT_EQ(presetsFile.Xml().contains(QStringLiteral("Door")), false);
    XmlDocument settings;
    ASSERT_EQ(LoadXmlFile(SettingsPath(), &settings), S_OK);
    std::vector<XmlNode> nodes;
    SelectNodesToVector(settings, u"/xmldata/event_handler", &nodes);
    EXPECT_EQ(nodes.size(), 1u);
    nodes.clear();
    SelectNodesToVector(settings, u"/xmldata/handler_sheduler", &nodes);
    ASSERT_EQ(nodes.size(), 1u) << "the built-in schedules are never written";
    EXPECT_EQ(nodes[0].Attribute(u"name"), QStringLiteral("Nights"));
    ASSERT_EQ(GetNodeTextByXPath(settings, u"/xmldata/settings/ip_ss", &text), S_OK);
    EXPECT_EQ(text, QStringLiteral("127.0.0.1"));
    ASSERT_EQ(GetNodeTextByXPath(settings, u"/xmldata/settings/port_control", &text), S_OK);
    EXPECT_EQ(text, QString::number(sim->Port())) << "a network reply without ports keeps the saved one";
}

TEST_F(ProgramWiringTest, TheControlsRequestsReachTheRecorderAndComeBack)
{
    MakeFrame();
    ASSERT_TRUE(WaitUntil([&] { return Ready(); }, 20s)) << Status().toStdString();
    testsupport::LogCapture log;

    // The search control asks for the first recorder of its list; the record
    // and live controls for the recorder by its UID.
    const std::uint64_t uid = ComputeNvrUid(QStringLiteral("127.0.0.1"), sim->Port());
    const auto high = static_cast<std::int32_t>(uid >> 32);
    const auto low = static_cast<std::int32_t>(uid & 0xFFFFFFFFu);
    struct Case {
        const char* who;
        platform::ComPtr<IStandInControl> control;
        DISPID id;
        std::vector<Variant> args;
    } cases[] = {
        {"search", Search(), DISPID_SEARCH_CONNECTION_STATE, {Variant(40), Variant(0), Variant(0), Variant(0)}},
        {"record", Record(), DISPID_RECORD_CONNECTION_STATE, {Variant(4), Variant(high), Variant(low), Variant(0)}},
        {"live", Live(), DISPID_LIVE_CONNECTION_STATE, {Variant(4), Variant(high), Variant(low), Variant(0)}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.who);
        view->OnNvrConnectionState(3, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return !Ready(); }, 10s));
        const qsizetype logins = Commands(2570).size();
        EXPECT_EQ(c.control->Raise(c.id, c.args).hr, S_OK);
        ASSERT_TRUE(WaitUntil([&] { return Ready(); }, 20s)) << Status().toStdString();
        EXPECT_GT(Commands(2570).size(), logins);
    }

    // A context request: the recorder's two answers go back to the record control (slot 15).
    WriteReply(2625, QStringLiteral("<context_a/>"));
    WriteReply(2626, QStringLiteral("<context_b/>"));
    Record()->ClearCalls();
    EXPECT_EQ(Record()->Raise(DISPID_RECORD_CONTEXT_REQUEST, {Variant(QStringLiteral("cam <1>"))}).hr, S_OK);
    ASSERT_TRUE(WaitUntil([&] { return !standin::CallsOf(Record().Get(), 15).empty(); }, 10s));
    const StandInCall answers = standin::CallsOf(Record().Get(), 15).front();
    EXPECT_TRUE(answers.Text(0).contains(QStringLiteral("context_a"))) << answers.Text(0).toStdString();
    EXPECT_TRUE(answers.Text(1).contains(QStringLiteral("context_b"))) << answers.Text(1).toStdString();
    ASSERT_FALSE(Commands(2625).isEmpty());
    EXPECT_TRUE(Commands(2625).last().contains(QStringLiteral("cam &lt;1&gt;")));

    // A timeline request of the record control in the recording mode: the
    // recorder's answer to it comes back (slot 8).
    WriteReply(2644, QStringLiteral("<periods><period/></periods>"));
    frame->Commands().SetViewMode(0, true);
    Record()->ClearCalls();
    EXPECT_EQ(Record()->Raise(DISPID_RECORD_TIMELINE_REQUEST, {Variant(7), Variant(QStringLiteral("<ctx/>")), Variant(1)}).hr,
              S_OK);
    ASSERT_TRUE(WaitUntil([&] { return !standin::CallsOf(Record().Get(), 8).empty(); }, 10s));
    EXPECT_TRUE(standin::CallsOf(Record().Get(), 8).front().Text(0).contains(QStringLiteral("periods")));
    ASSERT_FALSE(Commands(2644).isEmpty());
    EXPECT_TRUE(Commands(2644).last().contains(QStringLiteral("ctx")));

    // A settings document of kind 2 goes to the recorder, and the control hears it was sent.
    const qsizetype sent = Commands(2649).size();
    EXPECT_EQ(Record()->Raise(DISPID_RECORD_CONTROL_SETTINGS, {Variant(QStringLiteral("<k2/>")), Variant(2)}).hr, S_OK);
    ASSERT_TRUE(WaitUntil([&] { return Commands(2649).size() > sent; }, 10s));
    ExpectNoEmptySeam(log);
}

TEST_F(ProgramWiringTest, ASecondaryMonitorGetsItsCamerasPrivilegesLayoutAndEvents)
{
    MakeFrame();
    ASSERT_TRUE(WaitUntil([&] { return Ready(); }, 20s)) << Status().toStdString();
    testsupport::LogCapture log;
    frame->ToggleSecondLive(1);
    ASSERT_TRUE(view->IsSecondaryMonitorOpen(1));
    platform::ComPtr<IStandInControl> second = Live(1);
    ASSERT_TRUE(second);
    EXPECT_FALSE(standin::CallsOf(second.Get(), 22).empty()) << "the display rectangles";
    const QStringList cameras = Texts(second.Get(), 7, 0);
    ASSERT_FALSE(cameras.isEmpty());
    EXPECT_TRUE(cameras.last().contains(QStringLiteral("Gate")));
    EXPECT_FALSE(Texts(second.Get(), 9, 1, LiveXmlKind::Privileges).isEmpty());
    EXPECT_FALSE(standin::CallsOf(second.Get(), 35).empty()) << "the screen layout";
    // Its events reach the view: a preset in use is answered.
    EXPECT_EQ(second->Raise(DISPID_LIVE_NOTICE, {Variant(3), Variant(1), Variant(1)}).sinks, 1);
    // The frame's show command reaches its window.
    QWidget* window = view->SecondaryMonitorWindow(1);
    ASSERT_NE(window, nullptr);
    view->CallLiveControls(1, 2, SW_HIDE, 0, 0, 0, QString(), 0);
    EXPECT_FALSE(window->isVisible());
    frame->ToggleSecondLive(1);
    EXPECT_FALSE(view->IsSecondaryMonitorOpen(1));
    ExpectNoEmptySeam(log);
}

TEST_F(ProgramWiringTest, TheEventLogCommandsAreOfferedOnceTheRecorderGaveItsFilter)
{
    WriteReply(2652, QStringLiteral("<log_filter><server_events>0xFF</server_events>"
                                    "<local_events>0xFF</local_events></log_filter>"));
    MakeFrame();
    ASSERT_TRUE(WaitUntil([&] { return Ready(); }, 20s)) << Status().toStdString();
    for (int id : {cmd::kEventLog, cmd::kEventSearch, cmd::kTbLog}) {
        ASSERT_TRUE(WaitUntil([&] { return frame->Action(id) && frame->Action(id)->isEnabled(); }, 10s)) << id;
    }
    frame->Action(cmd::kEventLog)->trigger();
    ASSERT_NE(view->EventsWindow(), nullptr);
    EXPECT_TRUE(view->EventsWindow()->Exists());
}

TEST_F(ProgramWiringTest, ClosingWithASilentRecorderDoesNotWaitForItsRequests)
{
    // Each request waits 200 s for its reply: a destroy that waited for one
    // would take minutes.
    const testsupport::LongKelmWaits longWaits(std::chrono::milliseconds(0), 10);
    MakeFrame();
    ASSERT_TRUE(WaitUntil([&] { return Ready(); }, 20s)) << Status().toStdString();
    // The recorder stops answering; the frame's worker is soon waiting on it.
    sim->SetAnswering(false);
    const qsizetype asked = Commands(0).size();
    ASSERT_TRUE(WaitUntil([&] { return Commands(0).size() > asked; }, 10s));
    QElapsedTimer closing;
    closing.start();
    frame->Destroy();
    // Far below the requests' 200 s: nothing waits for the recorder.
    EXPECT_LT(closing.elapsed(), 30000);
    // The frame's destroy starts the service thread first.
    const std::optional<ServiceThreadInfo> service = GlobalThreadInfo();
    ASSERT_TRUE(service);
    EXPECT_EQ(service->a, 30);
    EXPECT_EQ(service->b, 1);
    EXPECT_EQ(service->c, 0);
}

}  // namespace
