// Connecting: a new installation whose server file names the simulator logs
// in, double-clicks the recorder in the monitor grid and is connected and
// configured, and connects at once at the next start; the same recorder asked
// for by the search, record and live controls as those controls ask.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QTableView>
#include <QTest>

#include "FlowSupport.h"
#include "app/MainFrame.h"
#include "common/RecorderUid.h"
#include "common/XmlHelpers.h"
#include "platform/controls/ControlEvents.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelRecordCtl.h"
#include "platform/controls/RavelSearchCtl.h"
#include "support/TestEnv.h"

namespace flows {
namespace {

using testsupport::WaitUntil;

// The live and record controls hold the recorder's cameras and the operator's
// privileges, as a connection leaves them.
void ExpectControlsConfigured(const Program& program)
{
    const auto live = program.Live();
    const auto record = program.Record();
    ASSERT_TRUE(live && record) << "the stand-in controls were loaded";
    EXPECT_TRUE(WaitUntil([&] { return live->CameraNames() == kCameraNames; }, kStateWait))
        << "the live control's cameras: " << live->CameraNames().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(WaitUntil([&] { return record->CameraNames() == kCameraNames; }, kQuickWait))
        << "the record control's cameras: " << record->CameraNames().join(QStringLiteral(", ")).toStdString();

    bool livePrivileges = false;
    for (const StandInCall& call : CallsNamed(live.Get(), QStringLiteral("SetConfigXML")))
        livePrivileges |= call.Int(0) == LiveXmlKind::Privileges && call.Text(1).contains(QStringLiteral("<user_privileges"));
    EXPECT_TRUE(livePrivileges) << "the live control got the operator's privileges";
    bool recordPrivileges = false;
    for (const StandInCall& call : CallsNamed(record.Get(), QStringLiteral("SetPrivilegesXML")))
        recordPrivileges |= call.Text(0).contains(QStringLiteral("<user_privileges"));
    EXPECT_TRUE(recordPrivileges) << "the record control got the operator's privileges";
}

// The client's peers at the simulator (the monitor control has its own).
qsizetype ClientLogins(const RecorderProcess& recorder)
{
    qsizetype n = 0;
    for (const QString& line : recorder.LogLines())
        n += line.contains(QStringLiteral(" 2570 ")) && line.contains(QStringLiteral("login=admin"));
    return n;
}

class ConnectionFlows : public FlowTest {};

TEST_F(ConnectionFlows, ANewInstallationConnectsFromTheMonitorGridAndAtOnceAtTheNextStart)
{
    WriteServerFile();
    const int first = RunProgram([&](Program& program) {
        EXPECT_EQ(program.Status(0), QStringLiteral("User ID: admin"));
        EXPECT_FALSE(program.ShowsConnected()) << "no recorder is chosen yet";

        // The monitoring mode lists the recorder of the server file.
        program.Press(QKeySequence(Qt::CTRL | Qt::Key_N));
        QTableView* grid = program.MonitorGrid();
        ASSERT_NE(grid, nullptr) << "the monitor control's grid";
        ASSERT_TRUE(WaitUntil(
            [&] {
                return grid->model()->rowCount() == 1 &&
                       grid->model()->index(0, 1).data().toString() == QStringLiteral("Simulator");
            },
            kStateWait))
            << "rows: " << grid->model()->rowCount();
        EXPECT_TRUE(grid->isVisible());

        // A double-click on it connects: logged in, configured.
        const QRect cell = grid->visualRect(grid->model()->index(0, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_TRUE(WaitConnected(program)) << LogLinesWith(QStringLiteral("connection request"));
        EXPECT_TRUE(Log()->Contains(QStringLiteral("Connection status: ") + kClientsUp))
            << "the status bar read \"Clients: 0\" as it connected";
        ASSERT_TRUE(Recorder().WaitForCommands(2608, 1));
        for (int code : {2672, 2631, 2668, 2627, 2645})
            EXPECT_TRUE(Recorder().WaitForCommands(code, 1, kQuickWait)) << code << " was asked for";
        ExpectControlsConfigured(program);
    });
    EXPECT_EQ(first, 1);
    if (HasFatalFailure())
        return;
    // The recorder chosen is remembered: its id in the server file.
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/nvr_server/nvr_chid"),
              QStringList{NvrUidText(RecorderUid())});

    // Started again, it connects at once.
    const qsizetype loginsBefore = ClientLogins(Recorder());
    const int second = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        EXPECT_GT(ClientLogins(Recorder()), loginsBefore);
        ExpectControlsConfigured(program);
    });
    EXPECT_EQ(second, 1);
}

TEST_F(ConnectionFlows, TheSearchRecordAndLiveControlsAskForTheRecorder)
{
    WriteServerFile();
    const std::uint64_t uid = RecorderUid();
    const LONG high = static_cast<LONG>(static_cast<std::uint32_t>(uid >> 32));
    const LONG low = static_cast<LONG>(static_cast<std::uint32_t>(uid));
    const int code = RunProgram([&](Program& program) {
        struct Case {
            const char* control;
            platform::ComPtr<IStandInControl> standIn;
            DISPID event;
            std::vector<platform::Variant> connect;
        };
        const std::vector<Case> cases{
            // The search control names the recorder by its place in the list.
            {"search", program.Search(), DISPID_SEARCH_CONNECTION_STATE,
             {platform::Variant(ConnectionRequest::ConnectByIndex), platform::Variant(0), platform::Variant(0),
              platform::Variant(0)}},
            // The record and live controls by its UID.
            {"record", program.Record(), DISPID_RECORD_CONNECTION_STATE,
             {platform::Variant(ConnectionRequest::ConnectByUid), platform::Variant(high), platform::Variant(low),
              platform::Variant(0)}},
            {"live", program.Live(), DISPID_LIVE_CONNECTION_STATE,
             {platform::Variant(ConnectionRequest::ConnectByUid), platform::Variant(high), platform::Variant(low),
              platform::Variant(0)}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.control);
            ASSERT_TRUE(c.standIn);
            const qsizetype logins = ClientLogins(Recorder());
            const qsizetype configured = ConfiguredCount();
            const platform::FireResult fired = c.standIn->Raise(c.event, c.connect);
            EXPECT_EQ(fired.sinks, 1) << "the view listens to the " << c.control << " control";
            EXPECT_TRUE(SUCCEEDED(fired.value.ToInt32().value_or(0))) << "answer " << fired.value.ToText().toStdString();
            ASSERT_TRUE(WaitConnected(program, configured, kStateWait))
                << LogLinesWith(QStringLiteral("connection request"));
            EXPECT_TRUE(WaitUntil([&] { return ClientLogins(Recorder()) > logins; }, kStateWait))
                << "a new login reached the recorder";
            ExpectControlsConfigured(program);
            // The recorder asked for is the current one of the live and record controls.
            bool told = false;
            for (const StandInCall& call : CallsNamed(program.Live().Get(), QStringLiteral("MakeAction")))
                told |= call.Int(1) == LiveAction::RecorderState && call.Int(2) == 3 &&
                        call.Text(4) == QStringLiteral("127.0.0.1:%1").arg(Recorder().Port());
            EXPECT_TRUE(told);
            // The next control's request comes after a disconnection.
            program.Live()->ClearCalls();
            program.Record()->ClearCalls();
            program.Record()->Raise(DISPID_RECORD_CONNECTION_STATE,
                                    {platform::Variant(ConnectionRequest::Disconnect), platform::Variant(0),
                                     platform::Variant(0), platform::Variant(0)});
            EXPECT_TRUE(program.WaitForStatus(QStringLiteral("Disconnected"), kQuickWait))
                << "status: " << program.Status().toStdString();
        }
    });
    EXPECT_EQ(code, 1);
}

// The recorder refuses the password: as the program starts, and when it logs
// in again after the recorder dropped the link. The connection line says so
// until the recorder takes the password again.
TEST_F(ConnectionFlows, ARefusedPasswordIsNamedOnTheConnectionLine)
{
    struct Case {
        const char* what;
        bool refusedAtStart;
    };
    const Case cases[] = {{"refused at the start", true}, {"refused after a drop", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteConnectedInstallation();
        ASSERT_TRUE(Recorder().Control(c.refusedAtStart ? "login 12" : "login 0"));
        const int code = RunProgram([&](Program& program) {
            if (!c.refusedAtStart) {
                ASSERT_TRUE(WaitConnected(program));
                ASSERT_TRUE(Recorder().Control("login 12"));
                ASSERT_TRUE(Recorder().Control("drop"));
            }
            EXPECT_TRUE(program.WaitForStatus(kPasswordRefused)) << "status: " << program.Status().toStdString();
            // The recorder takes the password again: the program logs in by itself.
            ASSERT_TRUE(Recorder().Control("login 0"));
            EXPECT_TRUE(program.WaitForConnectedStatus(kStartWait)) << "status: " << program.Status().toStdString();
        });
        EXPECT_EQ(code, 1);
    }
}

}  // namespace
}  // namespace flows
