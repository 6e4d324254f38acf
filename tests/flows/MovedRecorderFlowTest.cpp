// A recorder is the one its registration names, not its address. The
// recorder moves to another port (a second simulator with the same cameras
// listens there): through NVR registration's Modify, after the Network page
// changed the recorder's base port or not, and in the files while the
// program was closed. What the client keeps for its cameras follows it: the
// Front door's motion handler runs and the handler sheet shows it, the
// server file's values are on the camera, and the servers configuration
// carries the presets' tours; the files name the recorder by its new
// identity. A camera the recorder removed takes its handlers with it: the
// camera put later at its address has none.

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "FlowSupport.h"
#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "common/EventTables.h"
#include "common/RecorderUid.h"
#include "events/EventhandlerDlg.h"
#include "setup/NetworkSetup.h"
#include "setup/SetupDlg.h"
#include "support/TestEnv.h"
#include "view/NvrAppView.h"
#include "widgets/PropertySheet.h"

namespace flows {
namespace moved {
namespace {

using testsupport::WaitUntil;

const QString kFtpFolder = QStringLiteral("/srv/ftp/front-door");

QString UidAt(int port) { return NvrUidText(ComputeNvrUid(QStringLiteral("127.0.0.1"), port)); }

// The camera the view holds at that address and channel, or null (under the lock of the caller).
const CCameraInfo* ViewCamera(const Program& program, const QString& address, const QString& channel)
{
    for (const auto& camera : program.View().State().cameras)
        if (camera->GetAddress() == address && camera->GetChannel() == channel)
            return camera.get();
    return nullptr;
}

QString FrontDoorFtpFolder(const Program& program)
{
    std::lock_guard lock(program.View().State().cameraLock);
    const CCameraInfo* camera = ViewCamera(program, QStringLiteral("192.168.10.21"), QStringLiteral("1"));
    return camera ? camera->GetFtpFolder() : QStringLiteral("<no camera>");
}

// The handler names the handler sheet lists for a camera.
QStringList SheetHandlers(QWidget& sheet, const QString& cameraName)
{
    auto* sources = Child<QTreeWidget>(&sheet, CEventhandlerDlg::IDC_SOURCES);
    if (!sources)
        return {QStringLiteral("<no sources>")};
    bool found = false;
    for (int i = 0; i < sources->topLevelItemCount() && !found; ++i) {
        QTreeWidgetItem* item = sources->topLevelItem(i);
        if (item->text(1) == cameraName) {
            sources->setCurrentItem(item);
            item->setSelected(true);
            found = true;
        }
    }
    if (!found)
        return {QStringLiteral("<no source ") + cameraName + QChar('>')};
    QStringList names;
    auto* list = Child<QListWidget>(&sheet, CEventhandlerDlg::IDC_HANDLERS);
    for (int i = 0; list && i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

class MovedRecorderFlows : public FlowTest {
protected:
    void SetUp() override
    {
        FlowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString folder = Profile() + QStringLiteral("/second");
        ASSERT_TRUE(QDir().mkpath(folder));
        std::string why;
        ASSERT_TRUE(second_.Start(folder, &why)) << why;
    }

    RecorderProcess& Second() { return second_; }

    // The installation connected to the recorder at `port`, whose files keep
    // with the tag of the recorder at `taggedPort`: the Front door's motion
    // handler (pops its video up), its FTP folder in the server file, and
    // its presets with a tour.
    void WriteKept(int port, int taggedPort)
    {
        const QString tag = UidAt(taggedPort);
        apptest::WriteBytes(
            ServerFilePath(),
            QStringLiteral("<?xml version=\"1.0\"?>\n<xmldata>\n"
                           "  <server><name>Front door</name><ip>192.168.10.21</ip><port>2220</port>"
                           "<channel>1</channel><ftp_folder>%1</ftp_folder><stream>0</stream><nvr_chid>%2</nvr_chid>"
                           "</server>\n"
                           "  <nvr_server><nvr_name>Simulator</nvr_name><nvr_ip>127.0.0.1</nvr_ip>"
                           "<nvr_port>%3</nvr_port><nvr_login>admin</nvr_login><nvr_password>6083</nvr_password><nvr_chid>%2</nvr_chid>"
                           "</nvr_server>\n</xmldata>\n")
                .arg(kFtpFolder, tag)
                .arg(port)
                .toUtf8());
        apptest::WriteBytes(
            SettingsPath(),
            QStringLiteral("<?xml version=\"1.0\"?>\n<xmldata><settings><ip_ss>127.0.0.1</ip_ss>"
                           "<port_control>%1</port_control></settings>"
                           "<event_handler server_id=\"%2\" name=\"%3\" enabled=\"1\" nvr_chid=\"%4\">"
                           "<event name=\"Motion\" type=\"%5\" param=\"1\"/>"
                           "<action type=\"%6\" param=\"0\" timeout=\"10\" textparam=\"\" handle_my_cam=\"1\"/>"
                           "</event_handler></xmldata>\n")
                .arg(port)
                .arg(kFrontDoorKey)
                .arg(kDoorMotionHandler, tag)
                .arg(kEventMotion)
                .arg(kActionPopupVideo)
                .toUtf8());
        apptest::WriteBytes(PresetsPath(),
                            QStringLiteral("<?xml version=\"1.0\"?>\n<ptz_presets><camera key=\"%1\" nvr_chid=\"%2\">"
                                           "<preset index=\"1\" name=\"Porch\"/><tour name=\"Round\"/></camera>"
                                           "</ptz_presets>\n")
                                .arg(kFrontDoorKey)
                                .arg(tag)
                                .toUtf8());
    }

    // The recorder at `recorder` reports motion of the Front door: the
    // handler pops its video up.
    ::testing::AssertionResult HandlerRunsOnMotion(const Program& program, RecorderProcess& recorder)
    {
        const auto live = program.Live();
        live->ClearCalls();
        const QString text = QStringLiteral("<event><addr>%1</addr><event_id>1000</event_id><state>1</state>"
                                            "<time>%2</time><server_id>1a2b</server_id></event>")
                                 .arg(kFrontDoorEventAddress)
                                 .arg(QDateTime::currentSecsSinceEpoch());
        if (!recorder.Control("notify 2832 " + text.toStdString()))
            return ::testing::AssertionFailure() << "the simulator did not push the event";
        if (!WaitUntil([&] { return FrontDoorPoppedUp(live.Get()); }, kStateWait))
            return ::testing::AssertionFailure() << "the handler did not pop the video up";
        return ::testing::AssertionSuccess();
    }

    // The operator moves the recorder to the second simulator's port in NVR
    // registration; the program connects there and the recorder's own
    // follow it.
    void MoveToSecond(const Program& program, RegistrationChange change = RegistrationChange::Modify)
    {
        const qsizetype configured = ConfiguredCount();
        MoveInRegistration(program, Second().Port(), change);
        ASSERT_TRUE(WaitConnected(program, configured)) << "connected at the new port";
        ASSERT_GE(Second().Count(2608), 1) << "the configuration came from the recorder at the new port";
        ExpectTheRecordersOwn(program, Second());
    }

    // Connected to `recorder` now: the handler runs and the sheet shows it,
    // the server file's value is on the camera, and a servers configuration
    // the operator sends carries the Front door's tour.
    void ExpectTheRecordersOwn(const Program& program, RecorderProcess& recorder)
    {
        EXPECT_TRUE(HandlerRunsOnMotion(program, recorder));
        EXPECT_TRUE(OperateDialog<PropertySheet>(
            QStringLiteral("handler sheet"), [&] { program.Press(QKeySequence(Qt::CTRL | Qt::Key_H)); },
            [&](PropertySheet& sheet) {
                EXPECT_EQ(SheetHandlers(sheet, QStringLiteral("Front door")), QStringList{kDoorMotionHandler});
            },
            platform::IDCANCEL));
        EXPECT_EQ(FrontDoorFtpFolder(program), kFtpFolder);
        // The record page's option changed and applied: the servers configuration goes.
        const qsizetype sent = recorder.Count(2609);
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("remote setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
            [&](CSetupDlg& setup) {
                ClickSendModifiedOnly(setup);
                Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
                ASSERT_TRUE(recorder.WaitForCommands(2609, sent + 1));
            },
            platform::IDCANCEL));
        const QString payload = recorder.LastPayload(2609);
        const qsizetype frontDoor = payload.indexOf(QStringLiteral("<name>Front door</name>"));
        const qsizetype lobby = payload.indexOf(QStringLiteral("<name>Lobby</name>"));
        ASSERT_GE(frontDoor, 0) << payload.toStdString();
        // (The Front door's element up to its record settings.)
        const QString frontDoorElement = payload.mid(frontDoor, lobby - frontDoor);
        EXPECT_TRUE(frontDoorElement.contains(QStringLiteral("<tour><name>Round</name></tour>")))
            << frontDoorElement.left(frontDoorElement.indexOf(QStringLiteral("<rec_cfg>"))).toStdString();
    }

    // The files name the recorder at `port`.
    void ExpectFilesTaggedFor(int port)
    {
        const QString tag = UidAt(port);
        EXPECT_EQ(TextsInFile(SettingsPath(), u"//event_handler/@nvr_chid"), QStringList{tag});
        EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/nvr_server/nvr_port"), QStringList{QString::number(port)});
        EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/server[name='Front door']/nvr_chid"), QStringList{tag});
        EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/server[name='Front door']/ftp_folder"),
                  QStringList{kFtpFolder});
        EXPECT_EQ(TextsInFile(PresetsPath(), u"//camera/@nvr_chid"), QStringList{tag});
        EXPECT_EQ(TextsInFile(PresetsPath(), u"//camera/tour/@name"), QStringList{QStringLiteral("Round")});
    }

private:
    const apptest::LoopbackDiscovery loopback_;  // the registration page's version requests stay on loopback
    RecorderProcess second_;
};

TEST_F(MovedRecorderFlows, ARecorderMovedInTheRegistrationKeepsItsHandlersValuesAndPresets)
{
    WriteKept(Recorder().Port(), Recorder().Port());
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ASSERT_TRUE(HandlerRunsOnMotion(program, Recorder())) << "before the move";
        MoveToSecond(program);
    });
    EXPECT_EQ(code, 1);
    ExpectFilesTaggedFor(Second().Port());
}

// The recorder is deleted and registered again at its new port: what named
// it by its old identity names no registered recorder now, and goes to the
// recorder that connects with its cameras.
TEST_F(MovedRecorderFlows, ARecorderRegisteredAgainAtAnotherPortKeepsTheRecordersOwn)
{
    WriteKept(Recorder().Port(), Recorder().Port());
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        MoveToSecond(program, RegistrationChange::RegisterAgain);
    });
    EXPECT_EQ(code, 1);
    ExpectFilesTaggedFor(Second().Port());
}

// The Network page changes the recorder's base port; the program says the
// connection will be lost, and the operator reconnects at the new port in
// NVR registration.
TEST_F(MovedRecorderFlows, ABasePortChangedOnTheNetworkPageAndThenInTheRegistrationKeepsTheRecordersOwn)
{
    WriteKept(Recorder().Port(), Recorder().Port());
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        const qsizetype networkSends = Recorder().Count(2628);
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("remote setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
            [&](CSetupDlg& setup) {
                Click(Child<QToolButton>(&setup, kNetworkGroupButton));
                QWidget* network = setup.Pages().network->Page().Window();
                ASSERT_NE(network, nullptr);
                auto* port = Child<QLineEdit>(network, CNetworkSetup::kPortControl);
                ASSERT_NE(port, nullptr);
                ASSERT_TRUE(WaitUntil([&] { return port->text() == QString::number(Recorder().Port()); }, kStateWait))
                    << "the recorder's network values were read";
                Operator().AnswerMessage(QStringLiteral("Connection to NVR will be lost"), platform::IDOK);
                Type(port, QString::number(Second().Port()));
            },
            platform::IDOK));
        ASSERT_TRUE(Recorder().WaitForCommands(2628, networkSends + 1));
        EXPECT_TRUE(Recorder().LastPayload(2628).contains(QStringLiteral("control=\"%1\"").arg(Second().Port())))
            << Recorder().LastPayload(2628).toStdString();
        const QStringList told = [&] {
            QStringList texts;
            for (const OperatorPrompts::Message& m : Operator().Messages())
                texts << m.text;
            return texts;
        }();
        EXPECT_TRUE(told.contains(QStringLiteral("Connection to NVR will be lost.\nPlease reconnect with new IP "
                                                 "address or port.")))
            << told.join(u'|').toStdString();
        MoveToSecond(program);
    });
    EXPECT_EQ(code, 1);
    ExpectFilesTaggedFor(Second().Port());
}

// The recorder's port was changed in the server file while the program was
// closed; the handlers, entries and presets still name it by its old
// identity, which no registered recorder has now.
TEST_F(MovedRecorderFlows, ARecorderMovedInTheFilesBetweenRunsKeepsTheRecordersOwn)
{
    WriteKept(Second().Port(), Recorder().Port());
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ASSERT_GE(Second().Count(2608), 1) << "connected to the recorder at the port the file names";
        ExpectTheRecordersOwn(program, Second());
    });
    EXPECT_EQ(code, 1);
    ExpectFilesTaggedFor(Second().Port());
}

class RemovedCameraFlows : public FlowTest {
protected:
    bool OwnReplies() const override { return true; }
};

// The recorder removed the Yard before this session; the next session finds a
// Garage at the Yard's address (the same camera key): the Yard's handler is
// not the Garage's. The Front door's stays.
TEST_F(RemovedCameraFlows, ARemovedCamerasHandlersDoNotComeBackOnTheNextCameraAtItsAddress)
{
    WriteConnectedInstallation();
    const QString tag = NvrUidText(RecorderUid());
    const DWORD yardKey = CCameraInfo(u"", u"Yard", u"192.168.10.22", u"2220", u"1", 0, u"TCP", u"admin", u"pw")
                              .GetCameraKey();
    const auto handler = [&](DWORD key, const QString& name) {
        return QStringLiteral("<event_handler server_id=\"%1\" name=\"%2\" enabled=\"1\" nvr_chid=\"%3\">"
                              "<event name=\"Motion\" type=\"%4\" param=\"1\"/></event_handler>")
            .arg(static_cast<std::int32_t>(key))
            .arg(name, tag)
            .arg(kEventMotion);
    };
    QByteArray settings = apptest::ReadBytes(SettingsPath());
    settings.replace("</xmldata>", (handler(kFrontDoorKey, kDoorMotionHandler) +
                                    handler(yardKey, QStringLiteral("Yard motion")) + QStringLiteral("</xmldata>"))
                                       .toUtf8());
    apptest::WriteBytes(SettingsPath(), settings);
    RemoveYard();

    const int first = RunProgram([&](Program& program) { ASSERT_TRUE(WaitConnected(program)); });
    EXPECT_EQ(first, 1);
    EXPECT_EQ(TextsInFile(SettingsPath(), u"//event_handler/@name"), QStringList{kDoorMotionHandler})
        << "the handler of the camera the recorder no longer has went";

    PutCameraAtTheYardsAddress(QStringLiteral("Garage"));
    const int second = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program, ConfiguredCount()));
        std::lock_guard lock(program.View().State().cameraLock);
        const CCameraInfo* garage = ViewCamera(program, QStringLiteral("192.168.10.22"), QStringLiteral("1"));
        ASSERT_NE(garage, nullptr);
        EXPECT_EQ(garage->GetName(), QStringLiteral("Garage"));
        EXPECT_TRUE(garage->GetEventHandlers().empty());
        const CCameraInfo* frontDoor = ViewCamera(program, QStringLiteral("192.168.10.21"), QStringLiteral("1"));
        ASSERT_NE(frontDoor, nullptr);
        EXPECT_EQ(frontDoor->GetEventHandlers().size(), 1u);
    });
    EXPECT_EQ(second, 1);
    EXPECT_EQ(TextsInFile(SettingsPath(), u"//event_handler/@name"), QStringList{kDoorMotionHandler});
}

}  // namespace
}  // namespace moved
}  // namespace flows
