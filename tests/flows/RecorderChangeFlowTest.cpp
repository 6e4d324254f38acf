// Another operator changes the recorder while this client is connected: what
// this client sends afterwards is its operator's edits onto the recorder's
// values as the recorder holds them now. The camera list is read again when
// the recorder reports the change or the client's poll sees it; the network
// page and the events window's Log page read the recorder's values as they
// open. An edit of a value the recorder changed meanwhile is refused and told.

#include <gtest/gtest.h>

#include <optional>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include "common/HolidayRows.h"
#include "common/ScheduleStore.h"

#include "FlowSupport.h"
#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "events/EventLogRules.h"
#include "events/EventsDlg.h"
#include "events/GeneralScheduleDlg.h"
#include "events/TimeEventAssignDlg.h"
#include "setup/NetworkSetup.h"
#include "setup/RecordGridRules.h"
#include "setup/RecorgSetup.h"
#include "setup/SetupDlg.h"
#include "support/OtherClient.h"
#include "support/TestEnv.h"
#include "support/TimeEventGrid.h"
#include "view/NvrAppView.h"
#include "view/SetupPageMask.h"

namespace flows {
namespace {

using testsupport::WaitUntil;

// How the recorder names the Yard camera in its events.
const char* const kYardChanged = "notify 2833 <local_event><addr>192.168.10.22:2220:1</addr>"
                                 "<cfg_modify>1</cfg_modify><server_id>15a000000</server_id></local_event>";
const QString kChangedMessage = QStringLiteral("These settings changed while this window was open");

class RecorderChangeFlows : public FlowTest {
protected:
    bool OwnReplies() const override { return true; }

    // Another operator sets the recorder's primary DNS to 10.20.30.40, before
    // NVR remote setup opens or while its network page shows; this operator
    // changes the HTTP port and applies: the other operator's DNS goes along.
    enum class DnsChange { BeforeTheSetupOpens, WhileThePageShows };
    void ChangeTheDnsAndApplyAPort(DnsChange when)
    {
        auto changeTheDns = [this] {
            EditReply(QStringLiteral("2627.xml"), [](QString& text) {
                text.replace(QStringLiteral("<prim_dns>192.168.10.1</prim_dns>"),
                             QStringLiteral("<prim_dns>10.20.30.40</prim_dns>"));
            });
        };
        WriteConnectedInstallation();
        const int code = RunProgram([&](Program& program) {
            ASSERT_TRUE(WaitConnected(program));
            if (when == DnsChange::BeforeTheSetupOpens)
                changeTheDns();
            RunRemoteSetup(program, [&](CSetupDlg& setup) {
                Click(Child<QToolButton>(&setup, kNetworkGroupButton));
                QWidget* network = setup.Pages().network->Page().Window();
                ASSERT_NE(network, nullptr);
                auto* dns = Child<QLineEdit>(network, CNetworkSetup::kPrimDns);
                auto* http = Child<QLineEdit>(network, CNetworkSetup::kPortHttp);
                ASSERT_TRUE(dns && http);
                if (when == DnsChange::WhileThePageShows) {
                    EXPECT_EQ(dns->text(), QStringLiteral("192.168.10.1"));
                    changeTheDns();
                } else {
                    EXPECT_EQ(dns->text(), QStringLiteral("10.20.30.40")) << "read as the setup opened";
                }
                const qsizetype sends = Recorder().Count(2628);
                Operator().AnswerMessage(QStringLiteral("Connection to NVR will be lost"), platform::IDOK);
                Type(http, QStringLiteral("8080"));
                Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
                ASSERT_TRUE(Recorder().WaitForCommands(2628, sends + 1));
                const QString sent = Recorder().LastPayload(2628);
                EXPECT_TRUE(sent.contains(QStringLiteral("<prim_dns>10.20.30.40</prim_dns>")))
                    << "the other operator's change stays: " << sent.toStdString();
                EXPECT_TRUE(sent.contains(QStringLiteral("http=\"8080\""))) << sent.toStdString();
                EXPECT_TRUE(sent.contains(QStringLiteral("<sec_dns>8.8.8.8</sec_dns>"))) << sent.toStdString();
            });
        });
        EXPECT_EQ(code, 1);
    }
    std::optional<QString> ToldSince(std::size_t from, const QString& text)
    {
        return Operator().ToldSince(from, text);
    }
    void EditReply(const QString& file, const std::function<void(QString&)>& edit)
    {
        QFile reply(RepliesFolder() + QLatin1Char('/') + file);
        ASSERT_TRUE(reply.open(QIODevice::ReadOnly)) << file.toStdString();
        QString text = QString::fromUtf8(reply.readAll());
        reply.close();
        const QString before = text;
        edit(text);
        ASSERT_NE(text, before) << file.toStdString();
        apptest::WriteBytes(reply.fileName(), text.toUtf8());
    }
    // Another operator renames the Yard camera and sets its frame rate to 12;
    // the recorder gives the camera a new configuration id.
    void ChangeYardOnTheRecorder() { EditReply(QStringLiteral("2608.xml"), ChangeYard); }
    static void ChangeYard(QString& text)
    {
        const qsizetype from = text.indexOf(QStringLiteral("<server id=\"3\""));
        const qsizetype to = text.indexOf(QStringLiteral("</server>"), from);
        QString yard = text.mid(from, to - from);
        yard.replace(QStringLiteral("parmid=\"0\""), QStringLiteral("parmid=\"5804916736\""));
        yard.replace(QStringLiteral("<name>Yard</name>"), QStringLiteral("<name>Yard east</name>"));
        yard.replace(QStringLiteral("<framerate>15.0</framerate>"), QStringLiteral("<framerate>12.0</framerate>"));
        text.replace(from, to - from, yard);
    }
    // The recorder reports the change, and the client takes the report: its
    // list is stale from then on, until the list read again is in place. (An
    // apply made before a report arrives goes onto the list as held, as it
    // would on any machine: the flows wait for the client, not a time.)
    void ReportTheYardChanged(const Program& program)
    {
        ASSERT_TRUE(Recorder().Control(kYardChanged));
        ASSERT_TRUE(WaitUntil(
            [&] {
                return program.View().IsCameraListStale() ||
                       program.CameraNames().contains(QStringLiteral("Yard east"));
            },
            kStateWait))
            << "the client never took the report";
    }
    void RunRemoteSetup(const Program& program, const std::function<void(CSetupDlg&)>& operate)
    {
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); }, operate, platform::IDCANCEL))
            << "NVR remote setup opened the setup dialog";
    }
    // The program connected to the recorder, NVR remote setup open on its
    // recording page; `operate` works there, then the dialog is cancelled.
    void OnRecordingPage(const std::function<void(Program&, CSetupDlg&, CRecorgSetup&)>& operate)
    {
        WriteConnectedInstallation();
        const int code = RunProgram([&](Program& program) {
            ASSERT_TRUE(WaitConnected(program));
            RunRemoteSetup(program, [&](CSetupDlg& setup) {
                CRecorgSetup* page = RecordingPage(setup);
                ASSERT_NE(page, nullptr);
                operate(program, setup, *page);
            });
        });
        EXPECT_EQ(code, 1);
    }
    // The recording page of the open remote setup.
    static CRecorgSetup* RecordingPage(CSetupDlg& setup)
    {
        Click(Child<QToolButton>(&setup, kRecordGroupButton));
        auto* tabs = Child<QTabBar>(&setup, CSetupDlg::IDC_TABS);
        if (!tabs || tabs->count() < 2)
            return nullptr;
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        return dynamic_cast<CRecorgSetup*>(setup.Pages().recordSetup.get());
    }
    // The operator enters a value into a cell of a camera's row.
    static void EditCell(CRecorgSetup& page, int row, int column, int value)
    {
        ASSERT_TRUE(page.Grid()->Grid().SetCurrentRow(row));
        page.Grid()->SetValue(row, column, platform::Variant(value));
        page.OnModified(CRecorgSetup::IDC_GRID, column, platform::Variant(value));
    }
    // Applies the dialog and waits for the next servers configuration.
    QString ApplyAndTakeServers(CSetupDlg& setup)
    {
        const qsizetype sends = Recorder().Count(2609);
        Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
        EXPECT_TRUE(Recorder().WaitForCommands(2609, sends + 1));
        return Recorder().LastPayload(2609);
    }
    // The servers configuration carries the other operator's change of the
    // Yard (with its new id) and this operator's I-frame of the Front door.
    static void ExpectBothChanges(const QString& sent, int frontDoorIFrame)
    {
        const QString yard = ConfiguredCamera(sent, QStringLiteral("Yard east"));
        ASSERT_FALSE(yard.isEmpty()) << sent.toStdString();
        EXPECT_TRUE(yard.contains(QStringLiteral("<framerate>12.0</framerate>"))) << yard.toStdString();
        EXPECT_TRUE(yard.contains(QStringLiteral("parmid=\"5804916736\""))) << yard.toStdString();
        EXPECT_TRUE(ConfiguredCamera(sent, QStringLiteral("Yard")).isEmpty()) << "the old name is gone";
        const QString door = ConfiguredCamera(sent, QStringLiteral("Front door"));
        EXPECT_TRUE(door.contains(QStringLiteral("<iframe>%1</iframe>").arg(frontDoorIFrame))) << door.toStdString();
        EXPECT_TRUE(door.contains(QStringLiteral("<framerate>25.0</framerate>"))) << door.toStdString();
        // a value nobody edited goes back as the recorder holds it
        EXPECT_TRUE(door.contains(QStringLiteral("<use_backward_audio>0</use_backward_audio>"))) << door.toStdString();
    }
};

// The recording page is open when another operator changes the Yard and the
// recorder reports it. The next apply sends the Yard as the recorder holds it
// now with this operator's edit of the Front door; an edit of the Yard's
// frame rate, which the other operator changed, is refused and the page stays
// changed.
TEST_F(RecorderChangeFlows, AChangeTheRecorderReportsIsReadAgainBeforeTheNextServersConfiguration)
{
    OnRecordingPage([&](Program& program, CSetupDlg& setup, CRecorgSetup& page) {
        ASSERT_EQ(page.CameraOfRow(kYardRow)->GetName(), QStringLiteral("Yard"));
        const qsizetype reads = Recorder().Count(2608);
        ChangeYardOnTheRecorder();
        ReportTheYardChanged(program);
        // The operator's edit, made on the values the page was handed.
        EditCell(page, kFrontDoorRow, recgrid::kIFrame, 40);
        ASSERT_EQ(page.CameraOfRow(kFrontDoorRow)->GetIFrame(1, 0), 40);
        ExpectBothChanges(ApplyAndTakeServers(setup), 40);
        EXPECT_GT(Recorder().Count(2608), reads) << "the list was read again";
        EXPECT_FALSE(setup.IsSlotMarked(setupdlg::Slot::RecordSetup));

        // The Yard's frame rate, as the page still shows it, edited: the
        // recorder changed it meanwhile.
        Operator().AnswerMessage(kChangedMessage, platform::IDOK);
        const std::size_t told = Operator().Messages().size();
        EditCell(page, kYardRow, recgrid::kFrameRate, 9);
        ASSERT_NE(page.CameraOfRow(kYardRow)->GetFrameRate(1, 0), 15.0);
        Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
        ASSERT_TRUE(WaitUntil([&] { return Operator().Messages().size() > told; }, kQuickWait));
        EXPECT_TRUE(Operator().Messages()[told].text.contains(kChangedMessage))
            << Operator().Messages()[told].text.toStdString();
        EXPECT_TRUE(Operator().Messages()[told].text.contains(QStringLiteral("Yard")));
        EXPECT_TRUE(setup.IsSlotMarked(setupdlg::Slot::RecordSetup)) << "the edit waits on the page";
        {
            ViewState& state = program.View().State();
            std::lock_guard lock(state.cameraLock);
            ASSERT_EQ(state.cameras.size(), 4u);
            EXPECT_EQ(state.cameras[kYardRow]->GetName(), QStringLiteral("Yard east"));
            EXPECT_EQ(state.cameras[kYardRow]->GetFrameRate(1, 0), 12.0) << "the recorder's rate stays";
        }
        for (const LoggedCommand& sent : Recorder().Commands(2609))
            EXPECT_TRUE(ConfiguredCamera(sent.text, QStringLiteral("Yard east"))
                            .contains(QStringLiteral("<framerate>12.0</framerate>")))
                << sent.text.toStdString();
    });
}

// The recorder goes away while the recording page is open; the operator's
// edit of the Front door waits for it (told, named by the page it comes from;
// a second apply adds no second copy). Meanwhile the Yard is changed on the
// recorder. When the recorder is back, the servers configuration goes out
// onto the cameras as the recorder holds them then: the Yard's change stays.
TEST_F(RecorderChangeFlows, AQueuedServersConfigurationGoesOntoTheCamerasAsTheRecorderHoldsThemWhenItIsBack)
{
    OnRecordingPage([&](Program& program, CSetupDlg& setup, CRecorgSetup& page) {
        const qsizetype sends = Recorder().Count(2609);
        ASSERT_TRUE(Recorder().Control("away 600"));
        ASSERT_TRUE(program.WaitForStatus(kUnreachable)) << program.Status().toStdString();
        const QString waits = QStringLiteral("will be sent when the NVR is connected again");
        Operator().AnswerMessage(waits, platform::IDOK);
        Operator().AnswerMessage(waits, platform::IDOK);
        const std::size_t told = Operator().Messages().size();
        for (int iframe : {40, 45}) {
            EditCell(page, kFrontDoorRow, recgrid::kIFrame, iframe);
            Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
        }
        ASSERT_TRUE(WaitUntil([&] { return Operator().Messages().size() >= told + 2; }, kQuickWait));
        for (std::size_t i = told; i < told + 2; ++i)
            EXPECT_TRUE(Operator().Messages()[i].text.contains(QStringLiteral("\"NVR setup (Record)\" will be sent")))
                << Operator().Messages()[i].text.toStdString();
        int waiting = 0;
        for (const PendingCommand& command : program.View().NetworkManager()->PendingCommands())
            waiting += command.code == 2609 ? 1 : 0;
        EXPECT_EQ(waiting, 1) << "one servers configuration waits for the recorder";

        ChangeYardOnTheRecorder();
        ASSERT_TRUE(Recorder().Control("away 0"));
        ASSERT_TRUE(Recorder().WaitForCommands(2609, sends + 1, kStateWait + kStateWait));
        ExpectBothChanges(Recorder().LastPayload(2609), 45);
        EXPECT_EQ(Recorder().Count(2609), sends + 1) << "one configuration went out";
    });
}

// The same outage, but the operator's waiting edit is of the Yard's frame
// rate, which the recorder's owner changes meanwhile: when the recorder is
// back the servers configuration is refused as it is built, nothing is sent,
// the operator is told what did not reach which recorder and why, and the
// page is changed again with his edit on it.
TEST_F(RecorderChangeFlows, AQueuedServersConfigurationThatMeetsAChangeIsRefusedWhenTheRecorderIsBack)
{
    OnRecordingPage([&](Program& program, CSetupDlg& setup, CRecorgSetup& page) {
        const qsizetype sends = Recorder().Count(2609);
        ASSERT_TRUE(Recorder().Control("away 600"));
        ASSERT_TRUE(program.WaitForStatus(kUnreachable)) << program.Status().toStdString();
        Operator().AnswerMessage(QStringLiteral("will be sent when the NVR is connected again"), platform::IDOK);
        const QString refused = QStringLiteral("were not sent to the NVR");
        Operator().AnswerMessage(refused, platform::IDOK);
        EditCell(page, kYardRow, recgrid::kFrameRate, 9);
        Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
        ASSERT_TRUE(WaitUntil([&] { return !setup.IsSlotMarked(setupdlg::Slot::RecordSetup); }, kQuickWait));
        const std::size_t told = Operator().Messages().size();

        ChangeYardOnTheRecorder();
        ASSERT_TRUE(Recorder().Control("away 0"));
        ASSERT_TRUE(WaitUntil([&] { return Operator().Messages().size() > told; }, kStateWait + kStateWait))
            << "the refusal was never told";
        const QString text = Operator().Messages()[told].text;
        EXPECT_TRUE(text.contains(refused) && text.contains(QStringLiteral("\"NVR setup (Record)\"")) &&
                    text.contains(QStringLiteral("127.0.0.1:%1").arg(Recorder().Port())) &&
                    text.contains(QStringLiteral("Yard")))
            << text.toStdString();
        EXPECT_TRUE(WaitUntil([&] { return setup.IsSlotMarked(setupdlg::Slot::RecordSetup); }, kQuickWait))
            << "the edit waits on the page again";
        EXPECT_EQ(Recorder().Count(2609), sends) << "nothing went over the owner's change";
    });
}

// A recorder that tells its other clients nothing of a change: another
// operator's client changes the Yard, and this operator applies his edit of
// the Front door before the client's poll could see it. The servers
// configuration is built from the cameras read as it goes out: the Yard
// stays as the other operator set it.
TEST_F(RecorderChangeFlows, AChangeNobodyToldIsReadAsTheServersConfigurationGoesOut)
{
    OnRecordingPage([&](Program& program, CSetupDlg& setup, CRecorgSetup& page) {
        ASSERT_TRUE(Recorder().Control("cfg-notify off"));
        testsupport::OtherClient other(Recorder().Port());
        ASSERT_TRUE(other.LoggedIn());
        const std::optional<QString> servers = other.Read(2608);
        ASSERT_TRUE(servers);
        QString changed = *servers;
        ChangeYard(changed);
        ASSERT_NE(changed, *servers);
        ASSERT_TRUE(other.Write(2609, changed));
        EXPECT_FALSE(program.View().IsCameraListStale()) << "nobody told this client";
        EditCell(page, kFrontDoorRow, recgrid::kIFrame, 40);
        ExpectBothChanges(ApplyAndTakeServers(setup), 40);
    });
}

// The same change without a notification: the client's poll reads another
// list than the one held, and the list is put in place with what this run
// keeps; the page opened before it hands back only its edit.
TEST_F(RecorderChangeFlows, APollThatSeesAnotherListPutsItInPlace)
{
    OnRecordingPage([&](Program& program, CSetupDlg& setup, CRecorgSetup& page) {
        ChangeYardOnTheRecorder();
        // The poll runs every 20 seconds: a whole period, then as long as any state takes.
        ASSERT_TRUE(WaitUntil([&] { return program.CameraNames().contains(QStringLiteral("Yard east")); },
                              20s + kStateWait))
            << program.CameraNames().join(u", ").toStdString();
        EXPECT_EQ(program.CameraNames().size(), 4);
        EditCell(page, kFrontDoorRow, recgrid::kIFrame, 35);
        ExpectBothChanges(ApplyAndTakeServers(setup), 35);
    });
}

// The recorder reports a change but does not give its configuration: the
// apply sends nothing over the list it holds, tells the operator and keeps
// the page changed; once the recorder answers, the next apply goes onto the
// list as the recorder holds it.
TEST_F(RecorderChangeFlows, AListThatCannotBeReadAgainIsNotWrittenOver)
{
    OnRecordingPage([&](Program& program, CSetupDlg& setup, CRecorgSetup& page) {
        ChangeYardOnTheRecorder();
        ASSERT_TRUE(Recorder().Control("status 2608 1"));
        ReportTheYardChanged(program);
        EditCell(page, kFrontDoorRow, recgrid::kIFrame, 30);
        const QString notRead = QStringLiteral("could not be read again");
        Operator().AnswerMessage(notRead, platform::IDOK);
        const std::size_t told = Operator().Messages().size();
        const qsizetype sends = Recorder().Count(2609);
        Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
        ASSERT_TRUE(WaitUntil([&] { return Operator().Messages().size() > told; }, kStateWait));
        EXPECT_TRUE(Operator().Messages()[told].text.contains(notRead)) << Operator().Messages()[told].text.toStdString();
        EXPECT_TRUE(setup.IsSlotMarked(setupdlg::Slot::RecordSetup)) << "the edit waits on the page";

        ASSERT_TRUE(Recorder().Control("status 2608 0"));
        Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
        ASSERT_TRUE(Recorder().WaitForCommands(2609, sends + 1));
        ExpectBothChanges(Recorder().LastPayload(2609), 30);
        EXPECT_EQ(Recorder().Count(2609), sends + 1) << "nothing went before the list was read again";
    });
}

// The recorder's DNS changes while the network page is open; the port change
// the operator applies goes onto the values the recorder holds at the apply,
// the new DNS included, not onto those shown as the page opened.
TEST_F(RecorderChangeFlows, TheNetworkPageSendsItsEditOntoTheValuesTheRecorderHoldsAtTheApply)
{
    ChangeTheDnsAndApplyAPort(DnsChange::WhileThePageShows);
}

// The recorder's DNS changes after the connection read its network values;
// the network page, opened later, shows the recorder's present values, and a
// port change sends them along, not those of the connection.
TEST_F(RecorderChangeFlows, TheNetworkPageSendsItsEditOntoTheValuesReadAsItOpened)
{
    ChangeTheDnsAndApplyAPort(DnsChange::BeforeTheSetupOpens);
}

// The recorder sends recording values only when modified, or not, as its
// owner set it: the recording page shows the recorder's setting as the
// dialog opens; an apply of other values leaves it as the recorder holds it,
// and the operator's change of it goes.
TEST_F(RecorderChangeFlows, TheRecordingPageShowsTheRecordersSendOnlyModifiedSettingAndLeavesIt)
{
    apptest::WriteBytes(RepliesFolder() + QStringLiteral("/2624.xml"),
                        "<send_only_modified><record_value>0</record_value></send_only_modified>");
    OnRecordingPage([&](Program&, CSetupDlg& setup, CRecorgSetup& page) {
        auto* onlyModified = Child<QCheckBox>(page.Page().Window(), CRecorgSetup::IDC_SEND_MODIFIED_ONLY);
        ASSERT_NE(onlyModified, nullptr);
        EXPECT_FALSE(onlyModified->isChecked()) << "the recorder's setting";
        EditCell(page, kFrontDoorRow, recgrid::kIFrame, 45);
        const qsizetype sends = Recorder().Count(2617);
        Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
        EXPECT_EQ(Recorder().Count(2617), sends) << "nobody changed the setting";
        Click(onlyModified);
        Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
        ASSERT_TRUE(Recorder().WaitForCommands(2617, sends + 1));
        EXPECT_EQ(Recorder().LastPayload(2617),
                  QStringLiteral("<send_only_modified><record_value>1</record_value></send_only_modified>"));
    });
}

// The recorder's log filter changes after the connection read it; the events
// window opened later shows it, and its Apply sends the operator's row onto it.
TEST_F(RecorderChangeFlows, TheLogPageEditsTheFilterAsTheRecorderHoldsItWhenItOpens)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        QAction* eventLog = program.Frame().Action(cmd::kEventLog);
        ASSERT_TRUE(WaitUntil([&] { return eventLog->isEnabled(); }, kStateWait)) << "the log filter was read";
        apptest::WriteBytes(RepliesFolder() + QStringLiteral("/2652.xml"),
                            "<log_events><server_events>0x18</server_events><local_events>0x0</local_events>"
                            "</log_events>");
        program.Press(QKeySequence(Qt::CTRL | Qt::Key_E));
        auto* events = dynamic_cast<CEventsDlg*>(program.View().EventsWindow());
        ASSERT_TRUE(events && WaitUntil([&] { return events->Exists() && events->isVisible(); }, kQuickWait));
        QListWidget* types = events->LogPage()->Types();
        EXPECT_EQ(types->item(eventlog::kLocalEventsRow)->checkState(), Qt::Unchecked)
            << "the recorder's filter as it holds it now";
        QListWidgetItem* motion = types->item(9);
        motion->setCheckState(motion->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        const qsizetype sends = Recorder().Count(2653);
        Click(Child<QAbstractButton>(events->LogPage(), 1701));
        ASSERT_TRUE(Recorder().WaitForCommands(2653, sends + 1));
        const QString sent = Recorder().LastPayload(2653);
        EXPECT_TRUE(sent.contains(QStringLiteral("<local_events>0x0</local_events>"))) << sent.toStdString();
        EXPECT_FALSE(sent.contains(QStringLiteral("0x1ff8"))) << sent.toStdString();
    });
    EXPECT_EQ(code, 1);
}


// Time event setup is open when another operator gives the Lobby time event 2
// on the recorder. This operator's apply of the Front door's time event 3
// goes onto the recorder's time events as they are now: the Lobby keeps its
// time event. An edit of the Lobby's time event 2, as the window still shows
// it, is refused and told; nothing goes, and the window stays open.
TEST_F(RecorderChangeFlows, TimeEventSetupSendsItsEditsOntoTheTimeEventsAsTheRecorderHoldsThemNow)
{
    const QString lobbyOfficeHours =
        QStringLiteral("<entry camera_addr=\"192.168.10.21\" camera_port=\"2220\" camera_chnl=\"1\" "
                       "schedule=\"1700000001\"/>");
    const QString frontDoorNightRound =
        QStringLiteral("<entry camera_addr=\"192.168.10.21\" camera_port=\"2220\" camera_chnl=\"0\" "
                       "schedule=\"1700000002\"/>");
    const QString changedOnTheRecorder = QStringLiteral("These time events changed on the NVR");
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        EXPECT_TRUE(OperateDialog<CVirtualEventCamAssignDlg>(
            QStringLiteral("time events"), [&] { program.Choose(cmd::kTimeEventSetup); },
            [&](CVirtualEventCamAssignDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                EditReply(QStringLiteral("2665.xml"), [&](QString& text) {
                    text.replace(QStringLiteral("<virtual_event id=\"1\" />"),
                                 QStringLiteral("<virtual_event id=\"1\">%1</virtual_event>").arg(lobbyOfficeHours));
                });
                testsupport::ChooseTimeEventItem(dialog, 0, 3, QStringLiteral("Night round"));
                Click(Child<QAbstractButton>(&dialog, CVirtualEventCamAssignDlg::IDC_APPLY));
                ASSERT_TRUE(Recorder().WaitForCommands(2664, 1));
                const QString sent = Recorder().LastPayload(2664);
                EXPECT_TRUE(sent.contains(QStringLiteral("<virtual_event id=\"1\">%1</virtual_event>")
                                              .arg(lobbyOfficeHours)))
                    << "the other operator's time event stays: " << sent.toStdString();
                EXPECT_TRUE(sent.contains(QStringLiteral("<virtual_event id=\"2\">%1</virtual_event>")
                                              .arg(frontDoorNightRound)))
                    << "this operator's edit goes: " << sent.toStdString();

                // The Lobby's time event 2 as the window shows it (none), edited.
                Operator().AnswerMessage(changedOnTheRecorder, platform::IDOK);
                const std::size_t told = Operator().Messages().size();
                testsupport::ChooseTimeEventItem(dialog, 1, 2, QStringLiteral("Night round"));
                Click(Child<QAbstractButton>(&dialog, CVirtualEventCamAssignDlg::IDC_APPLY));
                ASSERT_TRUE(WaitUntil([&] { return Operator().Messages().size() > told; }, kStateWait));
                EXPECT_TRUE(Operator().Messages()[told].text.contains(changedOnTheRecorder))
                    << Operator().Messages()[told].text.toStdString();
                EXPECT_TRUE(Operator().Messages()[told].text.contains(QStringLiteral("Lobby: Time event 2")))
                    << Operator().Messages()[told].text.toStdString();
                EXPECT_EQ(Operator().Messages().size(), told + 1) << "told once";
                EXPECT_EQ(Recorder().Count(2664), 1) << "nothing more went";
                EXPECT_TRUE(dialog.IsModified()) << "the window keeps the edit";
            },
            platform::IDCANCEL));
    });
    EXPECT_EQ(code, 1);
}


// Schedule setup is open when another operator adds the schedule "Weekend"
// on the recorder and moves "Night round" to Sundays. This operator looks at
// "Night round", takes Friday off "Office hours" and applies: the recorder's
// schedules as they are now go with that edit, "Weekend" and the new
// "Night round" included. An edit of "Night round" as the window still shows
// it is refused and told; nothing goes, and the window keeps the edit.
TEST_F(RecorderChangeFlows, ScheduleSetupSendsItsEditsOntoTheSchedulesAsTheRecorderHoldsThemNow)
{
    constexpr std::int32_t kOfficeHours = 1700000001, kNightRound = 1700000002, kWeekend = 1700000003;
    const QString changedOnTheRecorder = QStringLiteral("These schedules changed on the NVR");
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        EXPECT_TRUE(OperateDialog<CGeneralScheduleDlg>(
            QStringLiteral("schedules"), [&] { program.Choose(cmd::kScheduleSetup); },
            [&](CGeneralScheduleDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                ASSERT_EQ(dialog.Store().ListedIds(), (std::vector<std::int32_t>{kOfficeHours, kNightRound}));
                EditReply(QStringLiteral("2667.xml"), [&](QString& text) {
                    text.replace(QStringLiteral("<name>Night round</name><weekly_mask>255l</weekly_mask>"),
                                 QStringLiteral("<name>Night round</name><weekly_mask>1l</weekly_mask>"));
                    text.replace(QStringLiteral("</general_schedule>"),
                                 QStringLiteral("<schedule id=\"%1\"><name>Weekend</name><weekly_mask>65l</weekly_mask>"
                                                "<daily enabled=\"1\">0</daily></schedule>\n</general_schedule>")
                                     .arg(kWeekend));
                });
                QTreeWidget* list = dialog.List();
                ASSERT_EQ(list->topLevelItemCount(), 2);
                list->setCurrentItem(list->topLevelItem(1));  // looked at, not changed
                list->setCurrentItem(list->topLevelItem(0));
                ASSERT_EQ(dialog.CurrentSchedule(), kOfficeHours);
                ASSERT_TRUE(dialog.DayBox(5)->isChecked());
                dialog.DayBox(5)->click();
                Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY));
                ASSERT_TRUE(Recorder().WaitForCommands(2666, 1))
                    << (Operator().Messages().empty() ? std::string("nothing told")
                                                      : Operator().Messages().back().text.toStdString());
                CScheduleStore sent;
                ASSERT_EQ(sent.SetXmlText(Recorder().LastPayload(2666)), S_OK)
                    << Recorder().LastPayload(2666).toStdString();
                EXPECT_EQ(sent.ListedIds(), (std::vector<std::int32_t>{kOfficeHours, kNightRound, kWeekend}));
                ASSERT_TRUE(sent.Find(kOfficeHours) && sent.Find(kNightRound));
                EXPECT_EQ(sent.Find(kOfficeHours)->weeklyMask, 62u & ~(1u << 5)) << "this operator's edit";
                EXPECT_EQ(sent.Find(kNightRound)->weeklyMask, 1u) << "the other operator's change stays";

                // "Night round" as the window still shows it, edited.
                Operator().AnswerMessage(changedOnTheRecorder, platform::IDOK);
                const std::size_t told = Operator().Messages().size();
                list->setCurrentItem(list->topLevelItem(1));
                ASSERT_EQ(dialog.CurrentSchedule(), kNightRound);
                dialog.DayBox(3)->click();
                Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY));
                ASSERT_TRUE(WaitUntil([&] { return Operator().Messages().size() > told; }, kStateWait));
                EXPECT_TRUE(Operator().Messages()[told].text.contains(changedOnTheRecorder))
                    << Operator().Messages()[told].text.toStdString();
                EXPECT_TRUE(Operator().Messages()[told].text.contains(QStringLiteral("Night round")));
                EXPECT_EQ(Operator().Messages().size(), told + 1) << "told once";
                EXPECT_EQ(Recorder().Count(2666), 1) << "nothing more went";
                EXPECT_TRUE(dialog.IsModified()) << "the window keeps the edit";
            },
            platform::IDCANCEL));
    });
    EXPECT_EQ(code, 1);
}


// Manager setup's holidays: another client adds a holiday while the dialog is
// open; this operator adds another, and both are on the recorder after OK.
// A date this operator adds that the recorder got meanwhile in another form
// is refused and told, and nothing goes.
TEST_F(RecorderChangeFlows, TheGeneralPageSendsItsHolidaysOntoTheHolidaysAsTheRecorderHoldsThemNow)
{
    const QString changedOnTheRecorder = QStringLiteral("These holidays changed on the NVR");
    auto dates = [](const QString& document) {
        QStringList out;
        for (const holidays::HolidayRow& row : holidays::ReadRows(document))
            out << row.date + QLatin1Char(' ') + row.description;
        return out;
    };
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("manager setup"), [&] { program.Choose(cmd::kManagerSetup); },
            [&](CSetupDlg& setup) {
                EditReply(QStringLiteral("2645.xml"), [](QString& text) {
                    text.replace(QStringLiteral("</holidays>"),
                                 QStringLiteral("  <day><date>2026.05.01</date><description>Labour Day</description>"
                                                "</day>\n</holidays>"));
                });
                AddHolidayOnTheGeneralPage(setup, QDate(2026, 7, 14));
            },
            platform::IDOK));
        ASSERT_TRUE(Recorder().WaitForCommands(2646, 1))
            << (Operator().Messages().empty() ? std::string("nothing told")
                                              : Operator().Messages().back().text.toStdString());
        const QStringList sent = dates(Recorder().LastPayload(2646));
        EXPECT_TRUE(sent.contains(QStringLiteral("2026.05.01 Labour Day"))) << "the other client's holiday stays";
        EXPECT_TRUE(sent.contains(QStringLiteral("2026.07.14 "))) << "this operator's holiday";
        EXPECT_TRUE(sent.contains(QStringLiteral("2026.04.06 Easter Monday")));
        EXPECT_EQ(sent.size(), 5) << sent.join(u" | ").toStdString();

        // The same date given another form on the recorder meanwhile.
        Operator().AnswerMessage(changedOnTheRecorder, platform::IDOK);
        const std::size_t told = Operator().Messages().size();
        bool ran = false;
        Operator().Expect<CSetupDlg>(QStringLiteral("manager setup again"), [&](CSetupDlg& setup) {
            ran = true;
            Show(&setup);
            EditReply(QStringLiteral("2645.xml"), [](QString& text) {
                text.replace(QStringLiteral("</holidays>"),
                             QStringLiteral("  <day><date>2026.08.15</date><description>Assumption</description>"
                                            "</day>\n</holidays>"));
            });
            AddHolidayOnTheGeneralPage(setup, QDate(2026, 8, 15));
            Click(Child<QAbstractButton>(&setup, platform::IDOK));
            EXPECT_TRUE(WaitUntil([&] { return ToldSince(told, changedOnTheRecorder).has_value(); }, kStateWait));
            Click(Child<QAbstractButton>(&setup, platform::IDCANCEL));
            return setup.result();
        });
        program.Choose(cmd::kManagerSetup);
        Operator().Withdraw(QStringLiteral("manager setup again"));
        ASSERT_TRUE(ran);
        // (The apply tells its other pages' outcomes beside it.)
        const std::optional<QString> refusal = ToldSince(told, changedOnTheRecorder);
        ASSERT_TRUE(refusal) << "the refusal is told";
        EXPECT_TRUE(refusal->contains(QStringLiteral("2026.08.15"))) << refusal->toStdString();
        EXPECT_EQ(Recorder().Count(2646), 1) << "nothing more went";
    });
    EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace flows
