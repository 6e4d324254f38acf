// What a window hands back and what the client keeps are only what someone
// changed, and each recorder's own. Windows opened before the recorder's
// cameras came, or while the recorder changed its list, hand back only
// their edits: the list the view holds and the servers configuration the
// recorder gets stay the recorder's. The handlers of a recorder's cameras
// outlive a switch to a recorder that is off. The server file's entries
// belong to their recorder: a camera the recorder removed leaves no values
// for the next camera at its address, another recorder's values stay that
// recorder's, and the recorder's own names stand over the file's.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "FlowSupport.h"
#include "app/ControlLoader.h"
#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "common/RecorderUid.h"
#include "events/EventLogRules.h"
#include "events/EventsDlg.h"
#include "events/TimeEventAssignDlg.h"
#include "platform/controls/RavelLiveCtl.h"
#include "registration/CameraRegistration.h"
#include "setup/NetworkSetup.h"
#include "setup/SearchPlaybackDlg.h"
#include "setup/SetupDlg.h"
#include "siblings/controls/StandInHost.h"
#include "support/TestEnv.h"
#include "view/NvrAppView.h"
#include "view/SetupPageMask.h"
#include "widgets/PropertySheet.h"

namespace flows {
namespace {

using testsupport::WaitUntil;


QString ViewFtpFolder(const Program& program, const QString& address, const QString& channel)
{
    ViewState& state = program.View().State();
    std::lock_guard lock(state.cameraLock);
    for (const auto& camera : state.cameras)
        if (camera->GetAddress() == address && camera->GetChannel() == channel)
            return camera->GetFtpFolder();
    return QStringLiteral("<no camera>");
}

// The camera names a servers configuration carries, in order.
QStringList ConfiguredNames(const QString& payload)
{
    static const QRegularExpression name(QStringLiteral("<server\\b[^>]*>\\s*<name>([^<]*)</name>"));
    QStringList names;
    for (const QRegularExpressionMatch& m : name.globalMatch(payload))
        names << m.captured(1);
    return names;
}

// The preset names the live control gives for the Front door's key.
QString FrontDoorPresets(const Program& program)
{
    QString xml;
    program.Frame().Controls()->Live().Call(&IRavelLiveCtl::GetPtzXML, kFrontDoorKey, 0, &xml);
    static const QRegularExpression name(QStringLiteral("<name>([^<]*)</name>"));
    QStringList names;
    for (const QRegularExpressionMatch& m : name.globalMatch(xml))
        names << m.captured(1);
    return names.join(u", ");
}

class HandBackFlows : public FlowTest {
protected:
    bool OwnReplies() const override { return true; }
    // The installation connected to the simulator, a second recorder
    // registered as `second` (address and port), and in the settings a
    // handler of the Front door camera.
    void WriteTwoRecorders(const QString& secondAddress, int secondPort)
    {
        apptest::WriteBytes(
            ServerFilePath(),
            QStringLiteral("<?xml version=\"1.0\"?>\n<xmldata>\n"
                           "  <nvr_server><nvr_name>Simulator</nvr_name><nvr_ip>127.0.0.1</nvr_ip>"
                           "<nvr_port>%1</nvr_port><nvr_login>admin</nvr_login><nvr_password>6083</nvr_password>"
                           "<nvr_chid>%2</nvr_chid></nvr_server>\n"
                           "  <nvr_server><nvr_name>Recorder B</nvr_name><nvr_ip>%3</nvr_ip>"
                           "<nvr_port>%4</nvr_port><nvr_login>admin</nvr_login><nvr_password>6083</nvr_password>"
                           "</nvr_server>\n</xmldata>\n")
                .arg(Recorder().Port())
                .arg(NvrUidText(RecorderUid()))
                .arg(secondAddress)
                .arg(secondPort)
                .toUtf8());
        apptest::WriteBytes(SettingsPath(),
                            QStringLiteral("<?xml version=\"1.0\"?>\n<xmldata><settings><ip_ss>127.0.0.1</ip_ss>"
                                           "<port_control>%1</port_control></settings>"
                                           "<event_handler server_id=\"%2\" name=\"Door motion\" enabled=\"1\">"
                                           "<event name=\"Motion\" type=\"4096\" param=\"1\"/></event_handler>"
                                           "</xmldata>\n")
                                .arg(Recorder().Port())
                                .arg(kFrontDoorKey)
                                .toUtf8());
    }
    // The operator switches to Recorder B from the monitoring grid.
    void SwitchToRecorderB(const Program& program)
    {
        program.Press(QKeySequence(Qt::CTRL | Qt::Key_N));
        QTableView* grid = program.MonitorGrid();
        ASSERT_NE(grid, nullptr);
        int row = -1;
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (int r = 0; r < grid->model()->rowCount(); ++r)
                    if (grid->model()->index(r, 1).data().toString() == QStringLiteral("Recorder B"))
                        row = r;
                return row >= 0;
            },
            kStateWait));
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_TRUE(WaitUntil([&] { return program.CameraNames().isEmpty(); }, kStateWait))
            << "the first recorder's cameras went";
    }
    // The operator applies the setup dialog before the recorder's cameras
    // came: told so, nothing goes to the recorder, the page stays changed.
    void ApplyBeforeTheCamerasCame(CSetupDlg& setup, setupdlg::Slot slot)
    {
        Operator().AnswerMessage(QStringLiteral("cameras have not been read"), platform::IDOK);
        const qsizetype before = Recorder().Count(2609);
        const std::size_t told = Operator().Messages().size();
        Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
        ASSERT_GT(Operator().Messages().size(), told) << "the operator is told";
        EXPECT_FALSE(Operator().Messages().back().text.contains(QStringLiteral("once the recorder is connected")))
            << "the recorder is connected: " << Operator().Messages().back().text.toStdString();
        EXPECT_EQ(Recorder().Count(2609), before) << Recorder().LastPayload(2609).toStdString();
        EXPECT_TRUE(setup.IsSlotMarked(slot));
    }
    // The operator checks "show unregistered cameras" on the search and
    // playback page of the manager setup and leaves it with OK.
    void ShowUnregisteredCameras(const Program& program)
    {
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("manager setup"), [&] { program.Choose(cmd::kManagerSetup); },
            [&](CSetupDlg& setup) {
                ASSERT_TRUE(setup.ShowGroup(setuppages::kSearchPlayback));
                auto* unregistered = Child<QCheckBox>(setup.Pages().searchPlayback->Page().Window(),
                                                      CSearchPlaybackDlg::IDC_SHOW_UNREGISTERED);
                ASSERT_NE(unregistered, nullptr);
                ASSERT_FALSE(unregistered->isChecked());
                // Its box, where the operator clicks.
                QTest::mouseClick(unregistered, Qt::LeftButton, {}, QPoint(6, unregistered->height() / 2));
                ASSERT_TRUE(unregistered->isChecked());
            },
            platform::IDOK));
    }
    // The live view shows none of the cameras that went.
    void ExpectLiveViewEmptied(const Program& program)
    {
        const auto live = program.Live();
        ASSERT_TRUE(live);
        EXPECT_TRUE(WaitUntil([&] { return live->CameraNames().isEmpty(); }, kQuickWait))
            << live->CameraNames().join(u", ").toStdString();
    }
    // The recorder gives its configuration now; the view takes its cameras.
    void CamerasCome(const Program& program)
    {
        ASSERT_TRUE(Recorder().Control("status 2608 0"));
        ASSERT_TRUE(WaitUntil([&] { return program.CameraNames() == kCameraNames; }, kStateWait))
            << program.CameraNames().join(u", ").toStdString();
    }
};

// Manager setup opened while the recorder answers the login but not yet its
// configuration; only the SMTP server changes, which is the client's own:
// neither its apply before the cameras came nor OK once they came sends
// anything to the recorder, and the view keeps the recorder's list and the
// network values read meanwhile. The time events confirmed unchanged before
// the cameras came send nothing; a second monitor opened before they came
// shows them. Then a switch to another recorder (the simulator by another
// name) that is as slow: NVR remote setup opened before its cameras came
// hands back none of its (empty) list either.
TEST_F(HandBackFlows, SetupOpenedBeforeTheCamerasCameHandsBackOnlyItsEdits)
{
    WriteTwoRecorders(QStringLiteral("localhost"), Recorder().Port());
    ASSERT_TRUE(Recorder().Control("status 2608 1"));
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(program.WaitForStatus(kClientsUp)) << "logged in";
        ASSERT_TRUE(program.CameraNames().isEmpty()) << "no configuration read yet";
        // The time events confirmed unchanged with no camera to show: nothing
        // is sent, the recorder keeps its time events as it gave them.
        EXPECT_TRUE(OperateDialog<CVirtualEventCamAssignDlg>(
            QStringLiteral("time events"), [&] { program.Choose(cmd::kTimeEventSetup); },
            [](CVirtualEventCamAssignDlg&) {}, platform::IDOK));
        EXPECT_EQ(Recorder().Count(2664), 0) << Recorder().LastPayload(2664).toStdString();
        // A second monitor opened before the cameras came.
        program.Choose(cmd::kSecondMonitor1);
        ASSERT_TRUE(WaitUntil([&] { return program.View().IsSecondaryMonitorOpen(1); }, kQuickWait));
        const auto second = standin::Of(program.View().State().controls.live[1]);
        ASSERT_TRUE(second);
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("manager setup"), [&] { program.Choose(cmd::kManagerSetup); },
            [&](CSetupDlg& setup) {
                ASSERT_TRUE(setup.ShowGroup(setuppages::kNetwork));
                auto* server = Child<QLineEdit>(setup.Pages().network->Page().Window(), CNetworkSetup::kMailServer);
                ASSERT_NE(server, nullptr);
                Type(server, QStringLiteral("smtp.example.net"));
                // The e-mail settings are the client's own: nothing for the
                // recorder, nothing to wait for its cameras.
                const std::size_t told = Operator().Messages().size();
                Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
                EXPECT_EQ(Operator().Messages().size(), told);
                EXPECT_FALSE(setup.IsSlotMarked(setupdlg::Slot::Network));
                CamerasCome(program);
                EXPECT_TRUE(WaitUntil([&] { return second->CameraNames() == kCameraNames; }, kQuickWait))
                    << "the second monitor shows them too: " << second->CameraNames().join(u", ").toStdString();
            },
            platform::IDOK));
        EXPECT_EQ(program.CameraNames(), kCameraNames) << "the view's list stays the recorder's";
        {
            // The page's SMTP server is taken; the recorder's network values,
            // read after the page showed none, stay the recorder's.
            const CClientSettings settings = program.View().State().SettingsCopy();
            EXPECT_EQ(settings.m_bstrMailServer, QStringLiteral("smtp.example.net"));
            EXPECT_EQ(settings.m_bstrPortRelay, QStringLiteral("2323"));
            EXPECT_EQ(settings.m_bstrPrimDns, QStringLiteral("192.168.10.1"));
        }
        // Nothing of the recorder's was edited: no servers configuration went or waits.
        EXPECT_TRUE(program.View().NetworkManager()->PendingCommands().empty());
        EXPECT_EQ(Recorder().Count(2609), 0) << Recorder().LastPayload(2609).toStdString();

        ASSERT_TRUE(Recorder().Control("status 2608 1"));
        SwitchToRecorderB(program);
        ASSERT_TRUE(WaitUntil([&] { return program.ShowsConnected(); }, kStateWait)) << "logged in to B";
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("remote setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
            [&](CSetupDlg& setup) {
                // The camera page says that it shows no list of the recorder's.
                QTreeWidget* cameras = SetupCameraList(setup);
                ASSERT_NE(cameras, nullptr);
                EXPECT_EQ(cameras->topLevelItemCount(), 0);
                const auto* notice = setup.Pages().cameras->Page().Window()->findChild<QLabel*>(
                    QString::fromLatin1(CCameraRegistration::kCamerasNotRead));
                ASSERT_NE(notice, nullptr);
                EXPECT_TRUE(notice->isVisible()) << "the cameras are not read yet";
                ClickSendModifiedOnly(setup);
                ApplyBeforeTheCamerasCame(setup, setupdlg::Slot::RecordSetup);
                CamerasCome(program);
                const qsizetype before = Recorder().Count(2609);
                Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
                ASSERT_TRUE(Recorder().WaitForCommands(2609, before + 1, kQuickWait));
                EXPECT_EQ(ConfiguredNames(Recorder().LastPayload(2609)), kCameraNames);
            },
            platform::IDCANCEL));
        EXPECT_EQ(program.CameraNames(), kCameraNames);
    });
    EXPECT_EQ(code, 1);
}

// The handler sheet opened before the recorder's cameras came, OK once they
// came: the view keeps them. Then a switch to a recorder that is off, and
// the close before it answers: the Front door's handler and the cameras'
// entries of the first recorder stay in the files.
TEST_F(HandBackFlows, TheHandlerSheetAndASwitchToARecorderThatIsOffKeepTheRecordersOwn)
{
    WriteTwoRecorders(QStringLiteral("127.0.0.1"), 1);
    ASSERT_TRUE(Recorder().Control("status 2608 1"));
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(program.WaitForStatus(kClientsUp)) << "logged in";
        EXPECT_TRUE(OperateDialog<PropertySheet>(
            QStringLiteral("handler sheet"), [&] { program.Choose(cmd::kEventHandler); },
            [&](PropertySheet&) { CamerasCome(program); }, platform::IDOK));
        EXPECT_EQ(program.CameraNames(), kCameraNames);
        SwitchToRecorderB(program);
        ExpectLiveViewEmptied(program);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(TextsInFile(SettingsPath(), u"//event_handler[@name='Door motion']/@server_id"),
              QStringList{QString::number(kFrontDoorKey)})
        << "the Front door's handler outlived the switch";
    EXPECT_EQ(TextsInFile(SettingsPath(), u"//event_handler[@name='Door motion']/@nvr_chid"),
              QStringList{NvrUidText(RecorderUid())});
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/server/name"), kCameraNames);
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/server/nvr_chid"),
              QStringList(kCameraNames.size(), NvrUidText(RecorderUid())));
}

// The recorder is lost and refuses the logins that would bring it back; the
// operator switches to a recorder that is off: the live view keeps none of
// the lost recorder's cameras.
TEST_F(HandBackFlows, ASwitchAfterTheRecorderWasLostLeavesNoneOfItsCamerasShown)
{
    WriteTwoRecorders(QStringLiteral("127.0.0.1"), 1);
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ASSERT_TRUE(WaitUntil([&] { return program.Live()->CameraNames() == kCameraNames; }, kQuickWait));
        ASSERT_TRUE(Recorder().Control("login 12"));
        ASSERT_TRUE(Recorder().Control("drop"));
        ASSERT_TRUE(WaitUntil([&] { return !program.ShowsConnected(); }, kStateWait)) << program.Status().toStdString();
        SwitchToRecorderB(program);
        ExpectLiveViewEmptied(program);
    });
    EXPECT_EQ(code, 1);
}

// Between sessions the recorder renamed the Front door, removed the Yard
// and later put a Garage at the Yard's address; another recorder's entry
// names the Lobby's address. The recorder's names stand, the client's own
// values stay with their camera, and nothing of the Yard or of the other
// recorder reaches the Garage or the Lobby.
TEST_F(HandBackFlows, EachRecordersEntriesStayItsOwnAndItsNamesStand)
{
    WriteConnectedInstallation();
    const QString uid = NvrUidText(RecorderUid());
    const auto entry = [](const QString& name, const QString& ip, int channel, const QString& folder,
                          const QString& recorder) {
        return QStringLiteral("<server><name>%1</name><ip>%2</ip><port>2220</port><channel>%3</channel>"
                              "<ftp_folder>%4</ftp_folder><stream>0</stream><nvr_chid>%5</nvr_chid></server>\n")
            .arg(name, ip)
            .arg(channel)
            .arg(folder, recorder);
    };
    // The other recorder is registered (a tag that names no registered
    // recorder would be an entry naming none).
    const QString other = NvrUidText(ComputeNvrUid(QStringLiteral("10.9.9.9"), 2220));
    QByteArray file = apptest::ReadBytes(ServerFilePath());
    file.replace("</xmldata>", "  <nvr_server><nvr_name>Recorder B</nvr_name><nvr_ip>10.9.9.9</nvr_ip>"
                               "<nvr_port>2220</nvr_port><nvr_login>admin</nvr_login><nvr_password>6083</nvr_password>"
                               "</nvr_server>\n</xmldata>");
    file.replace("<xmldata>\n",
                 ("<xmldata>\n" + entry(QStringLiteral("Old front door"), QStringLiteral("192.168.10.21"), 1,
                                        QStringLiteral("/srv/ftp/front-door"), uid) +
                  entry(QStringLiteral("Yard"), QStringLiteral("192.168.10.22"), 1, QStringLiteral("/srv/ftp/yard"),
                        uid) +
                  entry(QStringLiteral("Lobby of B"), QStringLiteral("192.168.10.21"), 2,
                        QStringLiteral("/srv/ftp/b-lobby"), other))
                     .toUtf8());
    apptest::WriteBytes(ServerFilePath(), file);
    RemoveYard();

    const int first = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        EXPECT_EQ(program.CameraNames(),
                  (QStringList{QStringLiteral("Front door"), QStringLiteral("Lobby"), QStringLiteral("Loading bay")}));
        EXPECT_EQ(ViewFtpFolder(program, QStringLiteral("192.168.10.21"), QStringLiteral("1")),
                  QStringLiteral("/srv/ftp/front-door"));
        EXPECT_EQ(ViewFtpFolder(program, QStringLiteral("192.168.10.21"), QStringLiteral("2")), QString())
            << "another recorder's entry";
    });
    EXPECT_EQ(first, 1);
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"//server[ip='192.168.10.21' and channel='1']/name"),
              QStringList{QStringLiteral("Front door")});
    EXPECT_TRUE(TextsInFile(ServerFilePath(), u"//server[ip='192.168.10.22']/name").isEmpty())
        << "the camera the recorder removed leaves no entry";
    const std::u16string otherFolder = u"//server[nvr_chid='" + other.toStdU16String() + u"']/ftp_folder";
    EXPECT_EQ(TextsInFile(ServerFilePath(), otherFolder.c_str()),
              QStringList{QStringLiteral("/srv/ftp/b-lobby")});

    PutCameraAtTheYardsAddress(QStringLiteral("Garage"));
    const int second = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        EXPECT_TRUE(program.CameraNames().contains(QStringLiteral("Garage")));
        EXPECT_EQ(ViewFtpFolder(program, QStringLiteral("192.168.10.22"), QStringLiteral("1")), QString());
    });
    EXPECT_EQ(second, 1);
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"//server[ip='192.168.10.22']/name"), QStringList{QStringLiteral("Garage")});
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"//server[ip='192.168.10.22']/ftp_folder"), QStringList{QString()});
}

// What the operator changed in this run outlives a switch to another
// recorder (the simulator by another name): the toolbar hidden, a search
// and playback option, a preset the live control stored. The files of the
// last run are not read back over them as the new recorder connects. What
// the recorder holds is the new recorder's: the events window, open across
// the switch, shows its log filter, and the type the operator checks goes
// onto that filter. The presets of a camera are its recorder's: the other
// recorder's camera at the same key has none of them, and the file keeps
// each recorder's presets apart.
TEST_F(HandBackFlows, ASwitchKeepsWhatThisRunChangedAndTakesTheNewRecordersOwn)
{
    WriteTwoRecorders(QStringLiteral("localhost"), Recorder().Port());
    apptest::WriteBytes(DataFolder() + QStringLiteral("ravelmsearch.ncf"),
                        "<?xml version=\"1.0\"?>\n<nvr_search><playback font_size=\"0\" show_playback_time=\"1\" "
                        "decode_only_keyframes=\"0\" buffering_time=\"0\" show_unregistered=\"0\"/></nvr_search>\n");
    const QString uidA = NvrUidText(RecorderUid());
    const QString uidB = NvrUidText(ComputeNvrUid(QStringLiteral("localhost"), Recorder().Port()));
    apptest::WriteBytes(PresetsPath(),
                        QStringLiteral("<?xml version=\"1.0\"?>\n<ptz_presets><preset name=\"Gate\"/>"
                                       "<camera key=\"%1\" nvr_chid=\"%2\"><preset index=\"1\" name=\"Porch\"/>"
                                       "</camera></ptz_presets>\n")
                            .arg(kFrontDoorKey)
                            .arg(uidA)
                            .toUtf8());
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ShowUnregisteredCameras(program);
        program.Choose(cmd::kToolbar);
        ASSERT_FALSE(program.Frame().Action(cmd::kToolbar)->isChecked());
        // The events window shows the first recorder's log filter.
        CEventsDlg* events = OpenEventLog(program);
        ASSERT_NE(events, nullptr);
        QListWidget* types = events->LogPage()->Types();
        ASSERT_EQ(types->item(eventlog::kLocalEventsRow)->checkState(), Qt::Checked);
        // The first recorder's Front door has its preset; the operator
        // stores another in the live view.
        EXPECT_TRUE(WaitUntil([&] { return FrontDoorPresets(program) == QStringLiteral("Porch"); }, kQuickWait))
            << FrontDoorPresets(program).toStdString();
        program.Frame().Controls()->Live().Call(
            &IRavelLiveCtl::SetConfigXML, LiveXmlKind::Presets,
            QStringLiteral("<ptz_presets><preset name=\"Gate\"/><preset name=\"Dock\"/><camera key=\"%1\">"
                           "<preset index=\"1\" name=\"Porch\"/><preset index=\"2\" name=\"Pergola\"/></camera>"
                           "</ptz_presets>")
                .arg(kFrontDoorKey));
        const qsizetype configured = ConfiguredCount();
        const qsizetype filtersRead = Recorder().Count(2652);
        apptest::WriteBytes(RepliesFolder() + QStringLiteral("/2652.xml"),
                            "<log_events><server_events>0x18</server_events><local_events>0x0</local_events>"
                            "</log_events>");
        SwitchToRecorderB(program);
        ASSERT_TRUE(WaitConnected(program, configured));
        EXPECT_TRUE(Recorder().WaitForCommands(2652, filtersRead + 1, kQuickWait)) << "the new recorder's filter";
        EXPECT_TRUE(WaitUntil([&] { return types->item(eventlog::kLocalEventsRow)->checkState() == Qt::Unchecked; },
                              kQuickWait));
        QListWidgetItem* motion = types->item(9);
        motion->setCheckState(motion->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        const qsizetype filtersSent = Recorder().Count(2653);
        Click(Child<QAbstractButton>(events->LogPage(), 1701));
        ASSERT_TRUE(Recorder().WaitForCommands(2653, filtersSent + 1, kQuickWait));
        EXPECT_TRUE(Recorder().LastPayload(2653).contains(QStringLiteral("<local_events>0x0</local_events>")))
            << Recorder().LastPayload(2653).toStdString();
        EXPECT_FALSE(Recorder().LastPayload(2653).contains(QStringLiteral("0x1ff8")))
            << Recorder().LastPayload(2653).toStdString();
        // The second recorder's camera at the same key has none of the
        // first one's presets; the operator stores one of its own.
        EXPECT_TRUE(WaitUntil([&] { return FrontDoorPresets(program).isEmpty(); }, kQuickWait))
            << FrontDoorPresets(program).toStdString();
        program.Frame().Controls()->Live().Call(
            &IRavelLiveCtl::SetConfigXML, LiveXmlKind::Presets,
            QStringLiteral("<ptz_presets><preset name=\"Gate\"/><preset name=\"Dock\"/><camera key=\"%1\">"
                           "<preset index=\"1\" name=\"Side gate\"/></camera></ptz_presets>")
                .arg(kFrontDoorKey));
        EXPECT_FALSE(program.Frame().Action(cmd::kToolbar)->isChecked()) << "the toolbar stays hidden";
        EXPECT_EQ(program.View().State().SettingsCopy().m_bShowUnregistered, 1);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(TextsInFile(SettingsPath(), u"/xmldata/settings/show_toolbar"), QStringList{QStringLiteral("0")});
    EXPECT_EQ(TextsInFile(DataFolder() + QStringLiteral("ravelmsearch.ncf"), u"//playback/@show_unregistered"),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(TextsInFile(PresetsPath(), u"/ptz_presets/preset/@name"),
              (QStringList{QStringLiteral("Gate"), QStringLiteral("Dock")}));
    // Each recorder's presets stay with its recorder.
    const QString file = QString::fromUtf8(apptest::ReadBytes(PresetsPath()));
    EXPECT_EQ(TextsInFile(PresetsPath(), u"//camera/@nvr_chid"), (QStringList{uidA, uidB})) << file.toStdString();
    EXPECT_EQ(TextsInFile(PresetsPath(), u"//camera[1]/preset/@name"),
              (QStringList{QStringLiteral("Porch"), QStringLiteral("Pergola")}))
        << file.toStdString();
    EXPECT_EQ(TextsInFile(PresetsPath(), u"//camera[2]/preset/@name"), QStringList{QStringLiteral("Side gate")})
        << file.toStdString();
    EXPECT_EQ(TextsInFile(PresetsPath(), u"//camera/@key"),
              QStringList(2, QString::number(kFrontDoorKey)));
}

// The operator changes a playback option before the first connection: the
// search settings file, read as the recorder connects, gives its other
// values but not that one; a close before any connection writes it into the
// file with the file's others.
TEST_F(HandBackFlows, APlaybackOptionSetBeforeTheFirstConnectionStands)
{
    WriteServerFile();
    const QString searchPath = DataFolder() + QStringLiteral("ravelmsearch.ncf");
    for (const bool connect : {false, true}) {
        SCOPED_TRACE(connect ? "connected" : "closed before a connection");
        apptest::WriteBytes(searchPath,
                            "<?xml version=\"1.0\"?>\n<nvr_search><playback font_size=\"0\" show_playback_time=\"1\" "
                            "decode_only_keyframes=\"0\" buffering_time=\"2\" show_unregistered=\"0\"/>"
                            "<bookmark name=\"Night\"/></nvr_search>\n");
        const int code = RunProgram([&](Program& program) {
            ShowUnregisteredCameras(program);
            ASSERT_EQ(program.View().State().SettingsCopy().m_bShowUnregistered, 1);
            if (!connect)
                return;
            program.Press(QKeySequence(Qt::CTRL | Qt::Key_N));
            QTableView* grid = program.MonitorGrid();
            ASSERT_NE(grid, nullptr);
            ASSERT_TRUE(WaitUntil([&] { return grid->model()->rowCount() == 1; }, kStateWait));
            const QRect cell = grid->visualRect(grid->model()->index(0, 1));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            ASSERT_TRUE(WaitConnected(program, ConfiguredCount()));
            // The search control was given the file with the client's values.
            ASSERT_TRUE(WaitUntil(
                [&] {
                    for (const StandInCall& call : CallsNamed(program.Search().Get(), QStringLiteral("SetSettings")))
                        if (call.Text(1).contains(QStringLiteral("oriel")))
                            return true;
                    return false;
                },
                kQuickWait));
            const CClientSettings settings = program.View().State().SettingsCopy();
            EXPECT_EQ(settings.m_bShowUnregistered, 1) << "the operator's edit stands";
            EXPECT_EQ(settings.m_nBufferingTime, 2) << "the file's own value";
        });
        EXPECT_EQ(code, 1);
        EXPECT_EQ(TextsInFile(searchPath, u"//playback/@show_unregistered"), QStringList{QStringLiteral("1")});
        EXPECT_EQ(TextsInFile(searchPath, u"//playback/@buffering_time"), QStringList{QStringLiteral("2")});
        if (!connect) {
            EXPECT_EQ(TextsInFile(searchPath, u"//bookmark/@name"), QStringList{QStringLiteral("Night")});
        }
    }
}

}  // namespace
}  // namespace flows
