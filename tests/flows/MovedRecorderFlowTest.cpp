// A recorder is the one its registration names, not its address. The
// recorder moves to another port (a second simulator with the same cameras
// listens there): through NVR registration's Modify, after the Network page
// changed the recorder's base port or not, and in the files while the
// program was closed. What the client keeps for its cameras follows it: the
// Front door's motion handler runs and the handler sheet shows it, the
// server file's values are on the camera, and the servers configuration
// carries the presets' tours; the files name the recorder by its new
// identity. A port mistyped in Modify, where another recorder with other
// cameras answers, and typed back: nothing the client keeps is dropped on the
// other recorder's list, and the operator is told. A recorder deleted in the
// registration takes what the client kept for it along: another recorder
// whose cameras sit at the same addresses adopts none of it. A camera the
// recorder removed takes its handlers with it: the camera put later at its
// address has none; two recorders whose ports are swapped keep their own;
// one short list (a recorder restarting, a camera deleted
// and added back) drops nothing.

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
#include "registration/NvrRecorderDialogs.h"
#include "registration/NvrRegistration.h"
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

// The names of the handlers the view holds for the camera at that address (channel 1).
QStringList CameraHandlers(const Program& program, const QString& address)
{
    std::lock_guard lock(program.View().State().cameraLock);
    const CCameraInfo* camera = ViewCamera(program, address, QStringLiteral("1"));
    if (!camera)
        return {QStringLiteral("<no camera>")};
    QStringList names;
    for (const auto& handler : camera->GetEventHandlers())
        names << handler->name;
    return names;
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

    // A third recorder whose cameras are others (192.168.20.x), started on
    // first use.
    RecorderProcess& Other()
    {
        if (other_.Port() > 0)
            return other_;
        const QString folder = Profile() + QStringLiteral("/other");
        const QString replies = folder + QStringLiteral("/replies");
        EXPECT_TRUE(QDir().mkpath(replies));
        const QDir shipped(QStringLiteral(FLOWS_REPLIES_DIR));
        for (const QString& name : shipped.entryList(QDir::Files)) {
            QByteArray bytes = apptest::ReadBytes(shipped.filePath(name));
            if (name == QStringLiteral("2608.xml"))
                bytes.replace("192.168.10.", "192.168.20.");
            apptest::WriteBytes(replies + QChar('/') + name, bytes);
        }
        std::string why;
        EXPECT_TRUE(other_.Start(folder, &why, {}, replies)) << why;
        return other_;
    }

    // A handler element of the client settings file: motion of the camera
    // of that key runs the action.
    static QString HandlerElement(const QString& tag, const QString& name, LONG key, int action)
    {
        return QStringLiteral("<event_handler server_id=\"%1\" name=\"%2\" enabled=\"1\"%3>"
                              "<event name=\"Motion\" type=\"%4\" param=\"1\"/>"
                              "<action type=\"%5\" param=\"0\" timeout=\"10\" textparam=\"\" handle_my_cam=\"1\"/>"
                              "</event_handler>")
            .arg(key)
            .arg(name, tag.isEmpty() ? QString() : QStringLiteral(" nvr_chid=\"%1\"").arg(tag))
            .arg(kEventMotion)
            .arg(action);
    }


    // The second simulator registered too, with a motion handler of its own
    // for its Front door (whose key is the first's): the handler's name.
    QString RegisterSecondWithItsOwnHandler()
    {
        const QString handler = QStringLiteral("Second's door motion");
        const QString tag = UidAt(Second().Port());
        QByteArray server = apptest::ReadBytes(ServerFilePath());
        server.replace("</xmldata>",
                       QStringLiteral("  <nvr_server><nvr_name>Second</nvr_name><nvr_ip>127.0.0.1</nvr_ip>"
                                      "<nvr_port>%1</nvr_port><nvr_login>admin</nvr_login><nvr_password>6083"
                                      "</nvr_password><nvr_chid>%2</nvr_chid></nvr_server>\n</xmldata>")
                           .arg(Second().Port())
                           .arg(tag)
                           .toUtf8());
        apptest::WriteBytes(ServerFilePath(), server);
        QByteArray settings = apptest::ReadBytes(SettingsPath());
        settings.replace("</xmldata>",
                         (HandlerElement(tag, handler, kFrontDoorKey, kActionBlinkChannel) + QStringLiteral("</xmldata>"))
                             .toUtf8());
        apptest::WriteBytes(SettingsPath(), settings);
        return handler;
    }

    // Waits until the operator was told a message that holds the text
    // (since the `from`-th message).
    ::testing::AssertionResult WaitTold(const QString& text, std::size_t from = 0)
    {
        if (WaitUntil([&] { return ToldSince(from, text).has_value(); }, kStateWait))
            return ::testing::AssertionSuccess();
        QStringList told;
        for (const OperatorPrompts::Message& m : Operator().Messages())
            told << m.text;
        return ::testing::AssertionFailure() << "not told \"" << text.toStdString() << "\"; told: "
                                             << told.join(QChar('|')).toStdString();
    }

    // The other recorder answers with the first's cameras (192.168.10.x)
    // from now on: the recorder registered at its port is back there.
    void OtherAnswersWithTheFirstsCameras()
    {
        Other();
        const QString replies = Profile() + QStringLiteral("/other/replies/2608.xml");
        apptest::WriteBytes(replies, apptest::ReadBytes(QStringLiteral(FLOWS_REPLIES_DIR "/2608.xml")));
    }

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
        MoveTo(program, Second(), change);
    }
    // The same to the port of `recorder`.
    void MoveTo(const Program& program, RecorderProcess& recorder,
                RegistrationChange change = RegistrationChange::Modify)
    {
        const qsizetype configured = ConfiguredCount();
        const qsizetype reads = recorder.Count(2608);
        MoveInRegistration(program, recorder.Port(), change);
        ASSERT_TRUE(WaitConnected(program, configured)) << "connected at the new port";
        ASSERT_GT(recorder.Count(2608), reads) << "the configuration came from the recorder at the new port";
        ExpectTheRecordersOwn(program, recorder);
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
    RecorderProcess other_;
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

// The recorder is deleted and added back at its address and port in one OK:
// it is that recorder, and keeps what the client kept for it.
TEST_F(MovedRecorderFlows, ARecorderDeletedAndAddedBackAtItsAddressInOneOkKeepsTheRecordersOwn)
{
    WriteKept(Recorder().Port(), Recorder().Port());
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        MoveTo(program, Recorder(), RegistrationChange::RegisterAgain);
    });
    EXPECT_EQ(code, 1);
    ExpectFilesTaggedFor(Recorder().Port());
}

// A Modify mistypes the recorder's port: the port of another recorder, whose
// cameras are others, answers. That list holds none of the recorder's
// cameras: it is not the recorder's, nothing kept for the recorder is
// dropped on it (handlers, server-file values, presets stay aside, tagged as
// they are), and the operator is told. Typed back, the recorder has all of
// it again.
TEST_F(MovedRecorderFlows, APortMistypedInModifyAndTypedBackKeepsTheRecordersOwn)
{
    WriteKept(Recorder().Port(), Recorder().Port());
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ASSERT_TRUE(HandlerRunsOnMotion(program, Recorder())) << "before the move";
        const qsizetype configured = ConfiguredCount();
        MoveInRegistration(program, Other().Port(), RegistrationChange::Modify);
        ASSERT_TRUE(WaitConnected(program, configured)) << "connected at the mistyped port";
        ASSERT_GE(Other().Count(2608), 1);
        EXPECT_TRUE(WaitTold(QStringLiteral("has none of the cameras the client keeps for the NVR registered there")));
        EXPECT_EQ(CameraHandlers(program, QStringLiteral("192.168.20.21")), QStringList{});
        // The other recorder's list read again changes nothing of it.
        const qsizetype reads = Other().Count(2608);
        ASSERT_TRUE(Other().Control("notify 2833 <local_event><addr>192.168.20.21:2220:1</addr><cfg_modify>1</cfg_modify>"
                                    "<server_id>1a2b</server_id></local_event>"));
        ASSERT_TRUE(Other().WaitForCommands(2608, reads + 1)) << "read again";
        MoveTo(program, Recorder());
    });
    EXPECT_EQ(code, 1);
    ExpectFilesTaggedFor(Recorder().Port());
}

const QString kOtherCamerasTold = QStringLiteral("has none of the cameras the client keeps for the NVR registered there");

// A Modify mistypes the recorder's port (another recorder with other cameras
// answers there), and the program is closed and started again before the
// port is typed back. The other recorder's list never becomes the
// recorder's: the files keep the recorder's own under its record and none
// of the other's cameras, the next start judges the other's list again as
// not the recorder's (nothing dropped, the operator told again), and typed
// back the recorder has everything: its handler runs, its FTP folder is on
// its camera, its tour goes with the servers configuration.
TEST_F(MovedRecorderFlows, APortMistypedInModifyAcrossARestartAndTypedBackKeepsTheRecordersOwn)
{
    WriteKept(Recorder().Port(), Recorder().Port());
    const QString mistyped = UidAt(Other().Port());
    const int first = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        const qsizetype configured = ConfiguredCount();
        MoveInRegistration(program, Other().Port(), RegistrationChange::Modify);
        ASSERT_TRUE(WaitConnected(program, configured)) << "connected at the mistyped port";
        EXPECT_TRUE(WaitTold(kOtherCamerasTold));
    });
    EXPECT_EQ(first, 1);
    // The recorder's own stay under its record; the other's cameras are not its.
    EXPECT_EQ(TextsInFile(SettingsPath(), u"//event_handler/@nvr_chid"), QStringList{mistyped});
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/server/ip").filter(QStringLiteral("192.168.20.")),
              QStringList{});
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/server[name='Front door']/ftp_folder"), QStringList{kFtpFolder});
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/server[name='Front door']/nvr_chid"), QStringList{mistyped});
    EXPECT_EQ(TextsInFile(PresetsPath(), u"//camera/tour/@name"), QStringList{QStringLiteral("Round")});

    const std::size_t toldBefore = Operator().Messages().size();
    const qsizetype configuredBefore = ConfiguredCount();
    const int second = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program, configuredBefore));
        ASSERT_GE(Other().Count(2608), 2) << "the next start connected at the mistyped port again";
        EXPECT_TRUE(WaitTold(kOtherCamerasTold, toldBefore)) << "told again in the next run";
        EXPECT_EQ(CameraHandlers(program, QStringLiteral("192.168.20.21")), QStringList{});
        MoveTo(program, Recorder());
    });
    EXPECT_EQ(second, 1);
    ExpectFilesTaggedFor(Recorder().Port());
}

// Another recorder (other cameras) comes to answer at a registered
// recorder's address and port with no operator action (an address taken
// over), for two runs; then the registered one is back there. Nothing the
// client keeps for the registered recorder is dropped on the other's lists,
// the operator is told in each of those runs, and the recorder back at its
// address is its own: its handler runs, its FTP folder and tour are there.
TEST_F(MovedRecorderFlows, AnotherRecorderAtARegisteredAddressForTwoRunsTakesNothingOfTheRecordersOwn)
{
    const int port = Other().Port();
    WriteKept(port, port);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the first run" : "the second run");
        const std::size_t toldBefore = Operator().Messages().size();
        const qsizetype configuredBefore = ConfiguredCount();
        const int code = RunProgram([&](Program& program) {
            ASSERT_TRUE(WaitConnected(program, configuredBefore));
            EXPECT_TRUE(WaitTold(kOtherCamerasTold, toldBefore));
            EXPECT_EQ(CameraHandlers(program, QStringLiteral("192.168.20.21")), QStringList{});
        });
        EXPECT_EQ(code, 1);
        EXPECT_EQ(TextsInFile(SettingsPath(), u"//event_handler/@name"), QStringList{kDoorMotionHandler});
        EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/server/ip"), QStringList{QStringLiteral("192.168.10.21")});
        EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/server/ftp_folder"), QStringList{kFtpFolder});
    }
    OtherAnswersWithTheFirstsCameras();
    const std::size_t toldBefore = Operator().Messages().size();
    const qsizetype configuredBefore = ConfiguredCount();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program, configuredBefore));
        ExpectTheRecordersOwn(program, Other());
        EXPECT_EQ(ToldSince(toldBefore, kOtherCamerasTold), std::nullopt) << "the recorder back is its own";
    });
    EXPECT_EQ(code, 1);
    ExpectFilesTaggedFor(port);
}

// One OK of NVR registration deletes the first recorder (connected) and
// moves the second onto the first's address and port. The first counts as
// deleted (no new record took its address), and what the client kept for it
// goes before the second's values follow the second: a motion of the Front
// door runs the second's handler alone (one mail), the second keeps its own
// FTP folder and tour, and nothing of the first is left in the files.
TEST_F(MovedRecorderFlows, ARecorderMovedOntoADeletedOnesAddressInOneOkKeepsItsOwnAndNothingOfTheDeleted)
{
    MailSink mail;
    ASSERT_GT(mail.Port(), 0);
    const QString first = UidAt(Recorder().Port());
    const QString second = UidAt(Second().Port());
    const LONG lobbyKey = static_cast<LONG>(
        CCameraInfo(u"", u"Lobby", u"192.168.10.21", u"2220", u"2", 0, u"TCP", u"admin", u"pw").GetCameraKey());
    const auto server = [](const QString& folder, const QString& tag) {
        return QStringLiteral("  <server><name>Front door</name><ip>192.168.10.21</ip><port>2220</port>"
                              "<channel>1</channel><ftp_folder>%1</ftp_folder><stream>0</stream>"
                              "<nvr_chid>%2</nvr_chid></server>\n")
            .arg(folder, tag);
    };
    const auto recorder = [](const QString& name, int port, const QString& tag) {
        return QStringLiteral("  <nvr_server><nvr_name>%1</nvr_name><nvr_ip>127.0.0.1</nvr_ip><nvr_port>%2</nvr_port>"
                              "<nvr_login>admin</nvr_login><nvr_password>6083</nvr_password><nvr_chid>%3</nvr_chid>"
                              "</nvr_server>\n")
            .arg(name)
            .arg(port)
            .arg(tag);
    };
    apptest::WriteBytes(ServerFilePath(), (QStringLiteral("<?xml version=\"1.0\"?>\n<xmldata>\n") +
                                           server(QStringLiteral("/srv/ftp/first-door"), first) +
                                           server(QStringLiteral("/srv/ftp/second-door"), second) +
                                           recorder(QStringLiteral("First"), Recorder().Port(), first) +
                                           recorder(QStringLiteral("Second"), Second().Port(), second) +
                                           QStringLiteral("</xmldata>\n"))
                                              .toUtf8());
    apptest::WriteBytes(
        SettingsPath(),
        (QStringLiteral("<?xml version=\"1.0\"?>\n<xmldata><settings><ip_ss>127.0.0.1</ip_ss>"
                        "<port_control>%1</port_control>%2</settings>")
             .arg(Recorder().Port())
             .arg(mail.SettingsElements()) +
         HandlerElement(first, QStringLiteral("First's door mail"), kFrontDoorKey, kActionEmail) +
         HandlerElement(second, QStringLiteral("Second's door mail"), kFrontDoorKey, kActionEmail) +
         HandlerElement(second, QStringLiteral("Second's lobby mail"), lobbyKey, kActionEmail) +
         QStringLiteral("</xmldata>\n"))
            .toUtf8());
    apptest::WriteBytes(PresetsPath(),
                        QStringLiteral("<?xml version=\"1.0\"?>\n<ptz_presets>"
                                       "<camera key=\"%1\" nvr_chid=\"%2\"><tour name=\"First round\"/></camera>"
                                       "<camera key=\"%1\" nvr_chid=\"%3\"><tour name=\"Second round\"/></camera>"
                                       "</ptz_presets>\n")
                            .arg(kFrontDoorKey)
                            .arg(first, second)
                            .toUtf8());
    const QString secondsDoor = QStringLiteral("Second's door mail");
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        EXPECT_EQ(CameraHandlers(program, QStringLiteral("192.168.10.21")), QStringList{QStringLiteral("First's door mail")});
        const qsizetype configured = ConfiguredCount();
        const qsizetype reads = Recorder().Count(2608);
        InRegistration(program, 2, [&](PropertySheet& sheet, QTreeWidget* list) {
            QTreeWidgetItem* firstRow = nullptr;
            QTreeWidgetItem* secondRow = nullptr;
            for (int i = 0; i < 2; ++i) {
                QTreeWidgetItem* row = list->topLevelItem(i);
                (row->text(2) == QString::number(Recorder().Port()) ? firstRow : secondRow) = row;
            }
            ASSERT_TRUE(firstRow && secondRow);
            secondRow->setCheckState(0, Qt::Checked);
            list->clearSelection();
            firstRow->setSelected(true);
            list->setCurrentItem(firstRow);
            Operator().AnswerMessage(QStringLiteral("You really want to remove?"), platform::IDYES);
            Click(Child<QAbstractButton>(&sheet, CNVRRegistration::IDC_DELETE));
            ASSERT_EQ(list->topLevelItemCount(), 1);
            QTreeWidgetItem* row = list->topLevelItem(0);
            list->clearSelection();
            row->setSelected(true);
            list->setCurrentItem(row);
            Operator().Expect<CNVRAddCamera>(QStringLiteral("NVR dialog"), [&](CNVRAddCamera& dialog) {
                Show(&dialog);
                Type(Child<QLineEdit>(&dialog, CNVRAddCamera::IDC_PORT), QString::number(Recorder().Port()));
                Click(Child<QAbstractButton>(&dialog, platform::IDOK));
                return dialog.result();
            });
            Click(Child<QAbstractButton>(&sheet, CNVRRegistration::IDC_MODIFY));
            Operator().Withdraw(QStringLiteral("NVR dialog"));
            EXPECT_EQ(list->topLevelItem(0)->text(2), QString::number(Recorder().Port()));
        });
        ASSERT_TRUE(WaitConnected(program, configured)) << "connected to the second record at its new port";
        ASSERT_GT(Recorder().Count(2608), reads);
        EXPECT_EQ(CameraHandlers(program, QStringLiteral("192.168.10.21")), QStringList{secondsDoor});
        EXPECT_EQ(FrontDoorFtpFolder(program), QStringLiteral("/srv/ftp/second-door"));

        // A motion of the Front door, then one of the Lobby: once the Lobby's
        // mail came, every mail of the Front door's motion came before it.
        ASSERT_TRUE(PushFrontDoorEvent(QStringLiteral("1000"), 1));
        const QString lobby = QStringLiteral("<event><addr>192.168.10.21:2220:2</addr><event_id>1000</event_id>"
                                             "<state>1</state><time>%1</time><server_id>1a2b</server_id></event>")
                                  .arg(QDateTime::currentSecsSinceEpoch());
        ASSERT_TRUE(Recorder().Control("notify 2832 " + lobby.toStdString()));
        EXPECT_TRUE(WaitUntil([&] { return !mail.Mails().filter(QStringLiteral("Lobby")).isEmpty(); }, kStateWait))
            << mail.Mails().join(QStringLiteral("|")).toStdString();
        EXPECT_EQ(mail.Mails().filter(QStringLiteral("Front door")).size(), 1)
            << mail.Mails().join(QStringLiteral("|")).toStdString();

        // The servers configuration carries the second's tour alone.
        const qsizetype sent = Recorder().Count(2609);
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("remote setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
            [&](CSetupDlg& setup) {
                ClickSendModifiedOnly(setup);
                Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
                ASSERT_TRUE(Recorder().WaitForCommands(2609, sent + 1));
            },
            platform::IDCANCEL));
        const QString frontDoor = ConfiguredCamera(Recorder().LastPayload(2609), QStringLiteral("Front door"));
        EXPECT_TRUE(frontDoor.contains(QStringLiteral("<tour><name>Second round</name></tour>")))
            << frontDoor.left(frontDoor.indexOf(QStringLiteral("<rec_cfg>"))).toStdString();
        EXPECT_FALSE(frontDoor.contains(QStringLiteral("First round")));
    });
    EXPECT_EQ(code, 1);
    // Nothing of the first is left; the second's own under its new identity.
    EXPECT_EQ(TextsInFile(SettingsPath(), u"//event_handler/@name"),
              (QStringList{secondsDoor, QStringLiteral("Second's lobby mail")}));
    EXPECT_EQ(TextsInFile(SettingsPath(), u"//event_handler/@nvr_chid"), (QStringList{first, first}));
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/server[name='Front door']/ftp_folder"),
              QStringList{QStringLiteral("/srv/ftp/second-door")});
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"//ftp_folder").filter(QStringLiteral("first-door")), QStringList{});
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/nvr_server/nvr_name"), QStringList{QStringLiteral("Second")});
    EXPECT_EQ(TextsInFile(PresetsPath(), u"//camera/tour/@name"), QStringList{QStringLiteral("Second round")});
    EXPECT_EQ(TextsInFile(PresetsPath(), u"//camera/@nvr_chid"), QStringList{first});
}

// Two recorders whose cameras sit at the same addresses, ports and channels
// (each on a network of its own), both registered. The first is deleted in
// NVR registration and the second connected: the first's motion handler, FTP
// folder and tour went with its record; the second's Front door has its own
// handler alone, and nothing of the first reaches the second or the files.
TEST_F(MovedRecorderFlows, ADeletedRecordersValuesGoWithItAndNoOtherRecorderAdoptsThem)
{
    WriteKept(Recorder().Port(), Recorder().Port());
    const QString first = UidAt(Recorder().Port());
    const QString second = UidAt(Second().Port());
    const QString secondHandler = RegisterSecondWithItsOwnHandler();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        EXPECT_EQ(CameraHandlers(program, QStringLiteral("192.168.10.21")), QStringList{kDoorMotionHandler});
        const qsizetype configured = ConfiguredCount();
        InRegistration(program, 2, [&](PropertySheet& sheet, QTreeWidget* list) {
            QTreeWidgetItem* firstRow = nullptr;
            QTreeWidgetItem* secondRow = nullptr;
            for (int i = 0; i < 2; ++i) {
                QTreeWidgetItem* row = list->topLevelItem(i);
                (row->text(2) == QString::number(Recorder().Port()) ? firstRow : secondRow) = row;
            }
            ASSERT_TRUE(firstRow && secondRow);
            secondRow->setCheckState(0, Qt::Checked);
            list->clearSelection();
            firstRow->setSelected(true);
            list->setCurrentItem(firstRow);
            Operator().AnswerMessage(QStringLiteral("You really want to remove?"), platform::IDYES);
            Click(Child<QAbstractButton>(&sheet, CNVRRegistration::IDC_DELETE));
            ASSERT_EQ(list->topLevelItemCount(), 1);
            EXPECT_EQ(list->topLevelItem(0)->text(2), QString::number(Second().Port()));
        });
        ASSERT_TRUE(WaitConnected(program, configured)) << "connected to the second recorder";
        ASSERT_GE(Second().Count(2608), 1);
        EXPECT_EQ(CameraHandlers(program, QStringLiteral("192.168.10.21")), QStringList{secondHandler});
        EXPECT_EQ(FrontDoorFtpFolder(program), QString());
        EXPECT_TRUE(OperateDialog<PropertySheet>(
            QStringLiteral("handler sheet"), [&] { program.Press(QKeySequence(Qt::CTRL | Qt::Key_H)); },
            [&](PropertySheet& sheet) {
                EXPECT_EQ(SheetHandlers(sheet, QStringLiteral("Front door")), QStringList{secondHandler});
            },
            platform::IDCANCEL));
        // The record page's option changed and applied: the servers configuration goes.
        const qsizetype sent = Second().Count(2609);
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("remote setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
            [&](CSetupDlg& setup) {
                ClickSendModifiedOnly(setup);
                Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
                ASSERT_TRUE(Second().WaitForCommands(2609, sent + 1));
            },
            platform::IDCANCEL));
        EXPECT_FALSE(Second().LastPayload(2609).contains(QStringLiteral("<name>Round</name>")))
            << "the deleted recorder's tour is not written into the second recorder";
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(TextsInFile(SettingsPath(), u"//event_handler/@name"), QStringList{secondHandler});
    EXPECT_EQ(TextsInFile(SettingsPath(), u"//event_handler/@nvr_chid"), QStringList{second});
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"//server/ftp_folder").filter(kFtpFolder), QStringList{});
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"//server/nvr_chid").filter(first), QStringList{});
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/nvr_server/nvr_port"), QStringList{QString::number(Second().Port())});
    EXPECT_EQ(TextsInFile(PresetsPath(), u"//camera/tour/@name"), QStringList{});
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

// Two registered recorders, each with a motion handler of the Front door
// (their cameras sit at the same addresses). Their ports are swapped in one
// OK of NVR registration (through a free port): each record keeps its own.
// The client stays on the first record, now at the second simulator's port.
TEST_F(MovedRecorderFlows, TwoRecordersWhosePortsAreSwappedInOneOkKeepTheirOwn)
{
    WriteKept(Recorder().Port(), Recorder().Port());
    RegisterSecondWithItsOwnHandler();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        const qsizetype configured = ConfiguredCount();
        InRegistration(program, 2, [&](PropertySheet& sheet, QTreeWidget* list) {
            const auto modify = [&](int fromPort, int toPort) {
                QTreeWidgetItem* row = nullptr;
                for (int i = 0; i < list->topLevelItemCount(); ++i)
                    if (list->topLevelItem(i)->text(2) == QString::number(fromPort))
                        row = list->topLevelItem(i);
                ASSERT_NE(row, nullptr) << fromPort;
                list->clearSelection();
                row->setSelected(true);
                list->setCurrentItem(row);
                Operator().Expect<CNVRAddCamera>(QStringLiteral("NVR dialog"), [&](CNVRAddCamera& dialog) {
                    Show(&dialog);
                    Type(Child<QLineEdit>(&dialog, CNVRAddCamera::IDC_PORT), QString::number(toPort));
                    Click(Child<QAbstractButton>(&dialog, platform::IDOK));
                    return dialog.result();
                });
                Click(Child<QAbstractButton>(&sheet, CNVRRegistration::IDC_MODIFY));
                Operator().Withdraw(QStringLiteral("NVR dialog"));
            };
            constexpr int kFreePort = 1;
            modify(Recorder().Port(), kFreePort);
            modify(Second().Port(), Recorder().Port());
            modify(kFreePort, Second().Port());
        });
        ASSERT_TRUE(WaitConnected(program, configured)) << "connected to the first record at its new port";
        ASSERT_GE(Second().Count(2608), 1);
        EXPECT_EQ(CameraHandlers(program, QStringLiteral("192.168.10.21")), QStringList{kDoorMotionHandler});
        EXPECT_EQ(FrontDoorFtpFolder(program), kFtpFolder);
    });
    EXPECT_EQ(code, 1);
    // Each record's own, under its new identity.
    const QString firstNow = UidAt(Second().Port());
    const QString secondNow = UidAt(Recorder().Port());
    EXPECT_EQ(TextsInFile(SettingsPath(), u"//event_handler[@name='Door motion']/@nvr_chid"), QStringList{firstNow});
    EXPECT_EQ(TextsInFile(SettingsPath(), u"//event_handler[@name=\"Second's door motion\"]/@nvr_chid"),
              QStringList{secondNow});
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/server[ftp_folder='/srv/ftp/front-door']/nvr_chid"),
              QStringList{firstNow});
    EXPECT_EQ(TextsInFile(PresetsPath(), u"//camera/@nvr_chid"), QStringList{firstNow});
}

class RemovedCameraFlows : public FlowTest {
protected:
    bool OwnReplies() const override { return true; }

    // The installation connected to the simulator with handlers of its
    // cameras: `handlers` (key, name, tagged) added to the client settings.
    struct Kept {
        LONG key;
        QString name;
        bool tagged;
    };
    void WriteHandlers(const std::vector<Kept>& handlers)
    {
        WriteConnectedInstallation();
        const QString tag = NvrUidText(RecorderUid());
        QString elements;
        for (const Kept& h : handlers)
            elements += QStringLiteral("<event_handler server_id=\"%1\" name=\"%2\" enabled=\"1\"%3>"
                                       "<event name=\"Motion\" type=\"%4\" param=\"1\"/></event_handler>")
                            .arg(h.key)
                            .arg(h.name, h.tagged ? QStringLiteral(" nvr_chid=\"%1\"").arg(tag) : QString())
                            .arg(kEventMotion);
        QByteArray settings = apptest::ReadBytes(SettingsPath());
        settings.replace("</xmldata>", (elements + QStringLiteral("</xmldata>")).toUtf8());
        apptest::WriteBytes(SettingsPath(), settings);
    }
    // The recorder reports that its configuration changed; the client reads
    // its cameras again (waited for).
    ::testing::AssertionResult ReportChangeAndWaitForTheRead()
    {
        const qsizetype reads = Recorder().Count(2608);
        if (!Recorder().Control("notify 2833 <local_event><addr>192.168.10.21:2220:1</addr><cfg_modify>1</cfg_modify>"
                                "<server_id>1a2b</server_id></local_event>"))
            return ::testing::AssertionFailure() << "the simulator did not notify";
        if (!Recorder().WaitForCommands(2608, reads + 1))
            return ::testing::AssertionFailure() << "the cameras were not read again";
        return ::testing::AssertionSuccess();
    }
    static DWORD YardKey()
    {
        return CCameraInfo(u"", u"Yard", u"192.168.10.22", u"2220", u"1", 0, u"TCP", u"admin", u"pw").GetCameraKey();
    }
};

// One short camera list drops no handler for good. The recorder restarts
// and answers a list without cameras: that list is not taken (the cameras
// stay, the list is read again). The owner deletes the Yard and adds it back:
// the list without the Yard keeps its handler aside, and it is the Yard's
// again when the Yard is back, as its server-file values are. What goes is
// decided at the server file's save, for both alike.
TEST_F(RemovedCameraFlows, OneShortCameraListDropsNoCamerasHandlers)
{
    const QString yardHandler = QStringLiteral("Yard motion");
    WriteHandlers({{kFrontDoorKey, kDoorMotionHandler, true}, {static_cast<LONG>(YardKey()), yardHandler, true}});
    const QString tag = NvrUidText(RecorderUid());
    {
        QByteArray server = apptest::ReadBytes(ServerFilePath());
        server.replace("<xmldata>\n", QStringLiteral("<xmldata>\n  <server><name>Yard</name><ip>192.168.10.22</ip>"
                                                     "<port>2220</port><channel>1</channel><ftp_folder>/srv/ftp/yard"
                                                     "</ftp_folder><stream>0</stream><nvr_chid>%1</nvr_chid></server>\n")
                                          .arg(tag)
                                          .toUtf8());
        apptest::WriteBytes(ServerFilePath(), server);
    }
    const QString yardFtp = QStringLiteral("/srv/ftp/yard");
    const auto yardFtpFolder = [](const Program& program) {
        std::lock_guard lock(program.View().State().cameraLock);
        const CCameraInfo* yard = ViewCamera(program, QStringLiteral("192.168.10.22"), QStringLiteral("1"));
        return yard ? yard->GetFtpFolder() : QStringLiteral("<no camera>");
    };
    const QByteArray full = apptest::ReadBytes(RepliesFolder() + QStringLiteral("/2608.xml"));
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ASSERT_EQ(CameraHandlers(program, QStringLiteral("192.168.10.22")), QStringList{yardHandler});
        EXPECT_EQ(yardFtpFolder(program), yardFtp);

        // The recorder restarting answers no camera.
        EditCameras([](QString& text) {
            const qsizetype from = text.indexOf(QStringLiteral("<server_list>")) + 13;
            text.remove(from, text.indexOf(QStringLiteral("</server_list>")) - from);
        });
        const qsizetype refusals = Log()->Lines().filter(QStringLiteral("read without a camera")).size();
        ASSERT_TRUE(ReportChangeAndWaitForTheRead());
        EXPECT_TRUE(WaitUntil(
            [&] { return Log()->Lines().filter(QStringLiteral("read without a camera")).size() > refusals; },
            kStateWait))
            << "the list without cameras was not refused";
        EXPECT_EQ(program.CameraNames(), kCameraNames) << "the cameras held stay";
        EXPECT_EQ(CameraHandlers(program, QStringLiteral("192.168.10.22")), QStringList{yardHandler});

        // Back up with its cameras; the list is read again.
        apptest::WriteBytes(RepliesFolder() + QStringLiteral("/2608.xml"), full);
        ASSERT_TRUE(ReportChangeAndWaitForTheRead());
        // The owner deletes the Yard...
        RemoveYard();
        ASSERT_TRUE(ReportChangeAndWaitForTheRead());
        ASSERT_TRUE(WaitUntil([&] { return !program.CameraNames().contains(QStringLiteral("Yard")); }, kStateWait))
            << "the list without the Yard is in place";
        // ... and adds it back.
        PutCameraAtTheYardsAddress(QStringLiteral("Yard"));
        ASSERT_TRUE(ReportChangeAndWaitForTheRead());
        ASSERT_TRUE(WaitUntil([&] { return program.CameraNames().contains(QStringLiteral("Yard")); }, kStateWait))
            << "the Yard is back";
        EXPECT_EQ(CameraHandlers(program, QStringLiteral("192.168.10.22")), QStringList{yardHandler});
        EXPECT_EQ(yardFtpFolder(program), yardFtp);
        EXPECT_EQ(CameraHandlers(program, QStringLiteral("192.168.10.21")), QStringList{kDoorMotionHandler});
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(TextsInFile(SettingsPath(), u"//event_handler/@name"), (QStringList{kDoorMotionHandler, yardHandler}));
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/server[name='Yard']/ftp_folder"), QStringList{yardFtp});

    // The Yard is gone when the next session saves: its handler and its
    // server-file values go together.
    RemoveYard();
    const int second = RunProgram([&](Program& program) { ASSERT_TRUE(WaitConnected(program)); });
    EXPECT_EQ(second, 1);
    EXPECT_EQ(TextsInFile(SettingsPath(), u"//event_handler/@name"), QStringList{kDoorMotionHandler});
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/server[name='Yard']/ftp_folder"), QStringList{});
}

// A handler naming no recorder (a file of an earlier version, or edited
// between runs) goes only to a camera without a handler of its own: the
// Front door keeps its own alone, the Lobby takes the one naming none; the
// one not given stays in the file as it was.
TEST_F(RemovedCameraFlows, AHandlerNamingNoRecorderGoesOnlyToACameraWithoutItsOwn)
{
    const LONG lobbyKey = static_cast<LONG>(
        CCameraInfo(u"", u"Lobby", u"192.168.10.21", u"2220", u"2", 0, u"TCP", u"admin", u"pw").GetCameraKey());
    WriteHandlers({{kFrontDoorKey, QStringLiteral("Old door motion"), false},
                   {kFrontDoorKey, kDoorMotionHandler, true},
                   {lobbyKey, QStringLiteral("Old lobby motion"), false}});
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        EXPECT_EQ(CameraHandlers(program, QStringLiteral("192.168.10.21")), QStringList{kDoorMotionHandler});
        std::lock_guard lock(program.View().State().cameraLock);
        const CCameraInfo* lobby = ViewCamera(program, QStringLiteral("192.168.10.21"), QStringLiteral("2"));
        ASSERT_NE(lobby, nullptr);
        ASSERT_EQ(lobby->GetEventHandlers().size(), 1u);
        EXPECT_EQ(lobby->GetEventHandlers()[0]->name, QStringLiteral("Old lobby motion"));
    });
    EXPECT_EQ(code, 1);
    const QStringList names = TextsInFile(SettingsPath(), u"//event_handler/@name");
    EXPECT_EQ(names.size(), 3) << names.join(QChar('|')).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Old door motion"))) << "kept aside as it was";
}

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
        ASSERT_TRUE(WaitConnected(program));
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
