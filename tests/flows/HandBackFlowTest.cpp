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
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "FlowSupport.h"
#include "app/FrameCommands.h"
#include "common/RecorderUid.h"
#include "setup/NetworkSetup.h"
#include "setup/RecorgSetup.h"
#include "setup/SetupDlg.h"
#include "support/TestEnv.h"
#include "view/NvrAppView.h"
#include "view/SetupPageMask.h"
#include "widgets/PropertySheet.h"

namespace flows {
namespace {

using testsupport::WaitUntil;

constexpr int kRecordGroupButton = 1649;  // the record page group's button of the remote setup

// The names of the cameras the view holds.
QStringList ViewCameras(const Program& program)
{
    ViewState& state = program.View().State();
    std::lock_guard lock(state.cameraLock);
    QStringList names;
    for (const auto& camera : state.cameras)
        names << camera->GetName();
    return names;
}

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

class HandBackFlows : public FlowTest {
protected:
    bool OwnReplies() const override { return true; }

    // The recorder's servers configuration, edited where the flow's replies are.
    void EditCameras(const std::function<void(QString&)>& edit)
    {
        QFile file(RepliesFolder() + QStringLiteral("/2608.xml"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        edit(text);
        apptest::WriteBytes(file.fileName(), text.toUtf8());
    }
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
        ASSERT_TRUE(WaitUntil([&] { return ViewCameras(program).isEmpty(); }, kStateWait))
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
        EXPECT_GT(Operator().Messages().size(), told) << "the operator is told";
        EXPECT_EQ(Recorder().Count(2609), before) << Recorder().LastPayload(2609).toStdString();
        EXPECT_TRUE(setup.IsSlotMarked(slot));
    }
    // The recorder gives its configuration now; the view takes its cameras.
    void CamerasCome(const Program& program)
    {
        ASSERT_TRUE(Recorder().Control("status 2608 0"));
        ASSERT_TRUE(WaitUntil([&] { return ViewCameras(program) == kCameraNames; }, kStateWait))
            << ViewCameras(program).join(u", ").toStdString();
    }
};

// Manager setup opened while the recorder answers the login but not yet its
// configuration; only the SMTP server changes. Applied before the cameras
// came, nothing goes; OK once they came sends the recorder's own list, and
// the view keeps it. Then a switch to another recorder (the simulator by
// another name) that is as slow: NVR remote setup opened before its
// cameras came hands back none of its (empty) list either.
TEST_F(HandBackFlows, SetupOpenedBeforeTheCamerasCameHandsBackOnlyItsEdits)
{
    WriteTwoRecorders(QStringLiteral("localhost"), Recorder().Port());
    ASSERT_TRUE(Recorder().Control("status 2608 1"));
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(program.WaitForStatus(kClientsUp)) << "logged in";
        ASSERT_TRUE(ViewCameras(program).isEmpty()) << "no configuration read yet";
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("manager setup"), [&] { program.Choose(cmd::kManagerSetup); },
            [&](CSetupDlg& setup) {
                ASSERT_TRUE(setup.ShowGroup(setuppages::kNetwork));
                auto* server = Child<QLineEdit>(setup.Pages().network->Page().Window(), CNetworkSetup::kMailServer);
                ASSERT_NE(server, nullptr);
                Type(server, QStringLiteral("smtp.example.net"));
                ApplyBeforeTheCamerasCame(setup, setupdlg::Slot::Network);
                CamerasCome(program);
            },
            platform::IDOK));
        EXPECT_EQ(ViewCameras(program), kCameraNames) << "the view's list stays the recorder's";
        ASSERT_TRUE(Recorder().WaitForCommands(2609, 1, kQuickWait));
        EXPECT_EQ(ConfiguredNames(Recorder().LastPayload(2609)), kCameraNames);

        ASSERT_TRUE(Recorder().Control("status 2608 1"));
        SwitchToRecorderB(program);
        ASSERT_TRUE(WaitUntil([&] { return program.ShowsConnected(); }, kStateWait)) << "logged in to B";
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("remote setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
            [&](CSetupDlg& setup) {
                Click(Child<QToolButton>(&setup, kRecordGroupButton));
                QWidget* record = setup.Pages().recordSetup->Page().Window();
                ASSERT_NE(record, nullptr);
                Click(Child<QCheckBox>(record, CRecorgSetup::IDC_SEND_MODIFIED_ONLY));
                ApplyBeforeTheCamerasCame(setup, setupdlg::Slot::RecordSetup);
                CamerasCome(program);
                const qsizetype before = Recorder().Count(2609);
                Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
                ASSERT_TRUE(Recorder().WaitForCommands(2609, before + 1, kQuickWait));
                EXPECT_EQ(ConfiguredNames(Recorder().LastPayload(2609)), kCameraNames);
            },
            platform::IDCANCEL));
        EXPECT_EQ(ViewCameras(program), kCameraNames);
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
        EXPECT_EQ(ViewCameras(program), kCameraNames);
        SwitchToRecorderB(program);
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
    QByteArray file = apptest::ReadBytes(ServerFilePath());
    file.replace("<xmldata>\n",
                 ("<xmldata>\n" + entry(QStringLiteral("Old front door"), QStringLiteral("192.168.10.21"), 1,
                                        QStringLiteral("/srv/ftp/front-door"), uid) +
                  entry(QStringLiteral("Yard"), QStringLiteral("192.168.10.22"), 1, QStringLiteral("/srv/ftp/yard"),
                        uid) +
                  entry(QStringLiteral("Lobby of B"), QStringLiteral("192.168.10.21"), 2,
                        QStringLiteral("/srv/ftp/b-lobby"), QStringLiteral("12345")))
                     .toUtf8());
    apptest::WriteBytes(ServerFilePath(), file);
    QString yard;
    EditCameras([&](QString& text) {
        const qsizetype from = text.indexOf(QStringLiteral("<server id=\"3\""));
        const qsizetype to = text.indexOf(QStringLiteral("</server>"), from) + 9;
        yard = text.mid(from, to - from);
        text.remove(from, to - from);
    });

    const int first = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        EXPECT_EQ(ViewCameras(program),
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
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"//server[nvr_chid='12345']/ftp_folder"),
              QStringList{QStringLiteral("/srv/ftp/b-lobby")});

    yard.replace(QStringLiteral("<name>Yard</name>"), QStringLiteral("<name>Garage</name>"));
    EditCameras([&](QString& text) { text.insert(text.indexOf(QStringLiteral("</server_list>")), yard); });
    const int second = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program, ConfiguredCount()));
        EXPECT_TRUE(ViewCameras(program).contains(QStringLiteral("Garage")));
        EXPECT_EQ(ViewFtpFolder(program, QStringLiteral("192.168.10.22"), QStringLiteral("1")), QString());
    });
    EXPECT_EQ(second, 1);
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"//server[ip='192.168.10.22']/name"), QStringList{QStringLiteral("Garage")});
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"//server[ip='192.168.10.22']/ftp_folder"), QStringList{QString()});
}

}  // namespace
}  // namespace flows
