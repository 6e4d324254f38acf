// Settings applied while the recorder refuses the login wait for it. The
// operator confirms Time event setup while the status line shows the refusal:
// the program says that the time events wait for the recorder. At the close
// the question names them and their recorder: waiting for the recorder sends
// them once it takes the login again, and the close goes on; closing anyway
// closes with the log naming them; a termination signal closes at once, asks
// nothing, and the log lists them; so does one during the wait for the
// recorder. Settings applied while the recorder is connected but does not
// answer are told as waiting for it too, and named at the close. Time events
// that meet a change on the recorder when it takes the login again are told
// with where to edit them again, their window long closed.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <csignal>

#include <QAbstractButton>
#include <QFile>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "FlowSupport.h"
#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "events/TimeEventAssignDlg.h"
#include "link/NetworkMngr.h"
#include "setup/RecordGridRules.h"
#include "setup/RecorgSetup.h"
#include "setup/SetupDlg.h"
#include "support/LongKelmWaits.h"
#include "support/TestEnv.h"
#include "support/TimeEventGrid.h"
#include "view/NvrAppView.h"

namespace flows {
namespace {

using testsupport::WaitUntil;

const QString kToldWaiting = QStringLiteral(
    "The NVR is not connected: the settings \"Time events\" will be sent when the NVR is connected again.");
const QString kQuestion = QStringLiteral("These settings have not been sent to the NVR yet:");
// The time events Time event setup sends after the operator's change.
const QString kOfficeHoursOnFrontDoor =
    QStringLiteral("camera_chnl=\"0\" schedule=\"1700000001\"");

class UnsentFlows : public FlowTest {
protected:
    // The recorder's time events change in one flow.
    bool OwnReplies() const override { return true; }

    // The question's line of the recorder: the registered name and the address.
    QString RecorderLine()
    {
        return QStringLiteral("Simulator (127.0.0.1:%1): Time events").arg(Recorder().Port());
    }

    // The operator picks the schedule in a cell of the grid.
    static void Choose(CVirtualEventCamAssignDlg& dialog, int row, int column, const QString& text)
    {
        testsupport::ChooseTimeEventItem(dialog, row, column, text);
    }

    // Time event setup opens with the recorder's values; while it is open the
    // recorder starts refusing the login and drops the link; the operator
    // gives Front door's second time event "Office hours" and presses OK.
    void ApplyTimeEventsWhileTheRecorderRefuses(Program& program)
    {
        const bool ran = OperateDialog<CVirtualEventCamAssignDlg>(
            QStringLiteral("time events"), [&] { program.Choose(cmd::kTimeEventSetup); },
            [&](CVirtualEventCamAssignDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                ASSERT_TRUE(Recorder().Control("login 12"));
                ASSERT_TRUE(Recorder().Control("drop"));
                ASSERT_TRUE(program.WaitForStatus(kPasswordRefused)) << program.Status().toStdString();
                Choose(dialog, 0, 2, QStringLiteral("Office hours"));
            },
            platform::IDOK);
        ASSERT_TRUE(ran);
        EXPECT_TRUE(Told(kToldWaiting)) << "the apply says that the time events wait";
        EXPECT_TRUE(program.View().NetworkManager()->GetControlPeer() <= 0);
        EXPECT_FALSE(Recorder().LastPayload(2664).contains(kOfficeHoursOnFrontDoor)) << "nothing reached it yet";
    }

    bool Told(const QString& text)
    {
        for (const OperatorPrompts::Message& m : Operator().Messages())
            if (m.text == text)
                return true;
        return false;
    }
    QStringList Asked()
    {
        QStringList asked;
        for (const OperatorPrompts::Message& m : Operator().Messages())
            if (m.text.contains(kQuestion))
                asked << m.text;
        return asked;
    }
};

// The operator waits for the recorder: it takes the login again, the time
// events reach it, and the close goes on.
TEST_F(UnsentFlows, TheCloseWaitsForTheRecorderToTakeTheTimeEvents)
{
    WriteConnectedInstallation();
    // The recorder takes the login again once the operator chose to wait.
    Operator().AnswerMessage(kQuestion, [&] {
        EXPECT_TRUE(Recorder().Control("login 0"));
        return platform::IDYES;
    });
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ApplyTimeEventsWhileTheRecorderRefuses(program);
    });
    EXPECT_EQ(code, 1);
    const QStringList asked = Asked();
    ASSERT_FALSE(asked.isEmpty()) << "the close asked nothing";
    EXPECT_TRUE(asked.front().contains(RecorderLine())) << asked.front().toStdString();
    EXPECT_TRUE(Recorder().LastPayload(2664).contains(kOfficeHoursOnFrontDoor))
        << "the recorder got the time events: " << Recorder().LastPayload(2664).toStdString();
    EXPECT_FALSE(Log()->Lines().join(QChar('\n')).contains(QStringLiteral("Not sent to the recorder at the close")))
        << LogLinesWith(QStringLiteral("Not sent"));
}

// The operator closes anyway: nothing reaches the recorder, and the log
// names what was not sent.
TEST_F(UnsentFlows, ClosingAnywayNamesTheTimeEventsInTheLog)
{
    WriteConnectedInstallation();
    Operator().AnswerMessage(kQuestion, platform::IDNO);
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ApplyTimeEventsWhileTheRecorderRefuses(program);
    });
    EXPECT_EQ(code, 1);
    ASSERT_EQ(Asked().size(), 1);
    EXPECT_TRUE(Asked().front().contains(RecorderLine())) << Asked().front().toStdString();
    EXPECT_FALSE(Recorder().LastPayload(2664).contains(kOfficeHoursOnFrontDoor));
    const QString logged = QStringLiteral("Not sent to the recorder at the close: Simulator (127.0.0.1:%1): "
                                          "Time events (2664)")
                               .arg(Recorder().Port());
    EXPECT_FALSE(LogLinesWith(logged).empty()) << LogLinesWith(QStringLiteral("Not sent"));
}

// A termination signal closes at once: nobody is asked, and the log lists
// what was not sent. Every request and login waits minutes for its reply
// here: a close that waited for the recorder would take that long.
TEST_F(UnsentFlows, ATerminationSignalClosesAtOnceAndTheLogListsTheTimeEvents)
{
    WriteConnectedInstallation();
    const testsupport::LongKelmWaits longWaits(std::chrono::milliseconds(0), 10);
    qint64 closeMs = -1;
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ApplyTimeEventsWhileTheRecorderRefuses(program);
        QElapsedTimer closing;
        closing.start();
        std::raise(SIGTERM);
        EXPECT_TRUE(WaitUntil([&] { return !program.Frame().isVisible(); }, kStateWait));
        closeMs = closing.elapsed();
    });
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(Asked().isEmpty()) << Asked().join(QChar('\n')).toStdString();
    EXPECT_GE(closeMs, 0);
    EXPECT_LT(closeMs, 30000) << "the window took " << closeMs << " ms to close";
    const QString logged = QStringLiteral("Not sent to the recorder at the close: Simulator (127.0.0.1:%1): "
                                          "Time events (2664)")
                               .arg(Recorder().Port());
    EXPECT_FALSE(LogLinesWith(logged).empty()) << LogLinesWith(QStringLiteral("Not sent"));
    EXPECT_FALSE(Recorder().LastPayload(2664).contains(kOfficeHoursOnFrontDoor));
}

// The operator chose to wait for the recorder, and a termination signal
// comes during that wait: the program closes without asking again, and the
// log lists the time events. (The operator here would answer every question
// at once, as a script at the keyboard would.)
TEST_F(UnsentFlows, ATerminationSignalDuringTheWaitForTheRecorderClosesWithoutAskingAgain)
{
    WriteConnectedInstallation();
    Operator().AnswerMessage(kQuestion, [] {
        std::raise(SIGTERM);
        return platform::IDYES;
    });
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ApplyTimeEventsWhileTheRecorderRefuses(program);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Asked().size(), 1) << Asked().join(QChar('\n')).toStdString();
    const QString logged = QStringLiteral("Not sent to the recorder at the close: Simulator (127.0.0.1:%1): "
                                          "Time events (2664)")
                               .arg(Recorder().Port());
    EXPECT_FALSE(LogLinesWith(logged).empty()) << LogLinesWith(QStringLiteral("Not sent"));
    EXPECT_FALSE(Recorder().LastPayload(2664).contains(kOfficeHoursOnFrontDoor));
}

// NVR remote setup opens on its recording page while the recorder answers;
// then the recorder, still connected, stops answering, and the operator
// gives the Front door another I-frame interval and presses OK. The program
// says that the settings wait for the NVR (they did not reach it), and the
// close names them: the operator waits, the recorder answers again, the
// servers configuration with his edit reaches it, and the close goes on.
TEST_F(UnsentFlows, SettingsAppliedWhileTheRecorderDoesNotAnswerAreToldAsWaitingAndNamedAtTheClose)
{
    WriteConnectedInstallation();
    const QString waiting = QStringLiteral(
        "The NVR does not answer: the settings \"NVR setup (Record)\" have not been sent yet. They wait for the NVR "
        "and are sent when it answers.");
    Operator().AnswerMessage(kQuestion, [&] {
        EXPECT_TRUE(Recorder().Control("answer on"));
        return platform::IDYES;
    });
    qsizetype sends = 0;
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        sends = Recorder().Count(2609);
        const bool ran = OperateDialog<CSetupDlg>(
            QStringLiteral("setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
            [&](CSetupDlg& setup) {
                Click(Child<QToolButton>(&setup, kRecordGroupButton));
                auto* tabs = Child<QTabBar>(&setup, CSetupDlg::IDC_TABS);
                ASSERT_TRUE(tabs && tabs->count() >= 2);
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
                auto* page = dynamic_cast<CRecorgSetup*>(setup.Pages().recordSetup.get());
                ASSERT_NE(page, nullptr);
                ASSERT_TRUE(Recorder().Control("answer off"));
                ASSERT_TRUE(page->Grid()->Grid().SetCurrentRow(kFrontDoorRow));
                page->Grid()->SetValue(kFrontDoorRow, recgrid::kIFrame, platform::Variant(40));
                page->OnModified(CRecorgSetup::IDC_GRID, recgrid::kIFrame, platform::Variant(40));
            },
            platform::IDOK);
        ASSERT_TRUE(ran) << "NVR remote setup opened the setup dialog";
        EXPECT_TRUE(Told(waiting)) << "told: " << [&] {
            QStringList texts;
            for (const OperatorPrompts::Message& m : Operator().Messages())
                texts << m.text;
            return texts.join(u" | ").toStdString();
        }();
        EXPECT_TRUE(program.View().IsRecorderConnected(0)) << "the link stayed up";
        EXPECT_EQ(Recorder().Count(2609), sends) << "nothing reached the recorder";
    });
    EXPECT_EQ(code, 1);
    const QStringList asked = Asked();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.front().contains(QStringLiteral("Simulator (127.0.0.1:%1): NVR setup (Record)")
                                           .arg(Recorder().Port())))
        << asked.front().toStdString();
    ASSERT_EQ(Recorder().Count(2609), sends + 1) << "the configuration reached the recorder before the close";
    EXPECT_TRUE(Recorder().LastPayload(2609).contains(QStringLiteral("<name>Front door</name>")));
    EXPECT_FALSE(Log()->Lines().join(QChar('\n')).contains(QStringLiteral("Not sent to the recorder at the close")))
        << LogLinesWith(QStringLiteral("Not sent"));
}

// The time events wait while the recorder refuses the login; meanwhile the
// Front door's second time event is set on the recorder. When the recorder
// takes the login again, the time events meet that change and are not sent:
// the operator is told which settings did not reach which recorder and why,
// and, Time event setup long closed, where to edit them again, not to close
// a window.
TEST_F(UnsentFlows, TimeEventsRefusedAtTheirSendSayWhereToEditThemAgain)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ApplyTimeEventsWhileTheRecorderRefuses(program);
        {
            QFile reply(RepliesFolder() + QStringLiteral("/2665.xml"));
            ASSERT_TRUE(reply.open(QIODevice::ReadOnly));
            QString text = QString::fromUtf8(reply.readAll());
            reply.close();
            const QString before = text;
            text.replace(QStringLiteral("<virtual_event id=\"1\" />"),
                         QStringLiteral("<virtual_event id=\"1\"><entry camera_addr=\"192.168.10.21\" "
                                        "camera_port=\"2220\" camera_chnl=\"0\" schedule=\"1700000002\" />"
                                        "</virtual_event>"));
            ASSERT_NE(text, before);
            apptest::WriteBytes(reply.fileName(), text.toUtf8());
        }
        const std::size_t told = Operator().Messages().size();
        ASSERT_TRUE(Recorder().Control("login 0"));
        ASSERT_TRUE(WaitUntil([&] { return Operator().Messages().size() > told; }, kStateWait))
            << "the refusal was never told";
        const QString text = Operator().Messages()[told].text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Failed settings. The settings \"Time events\" were not sent to the "
                                                   "NVR Simulator (127.0.0.1:%1). (2664)")
                                        .arg(Recorder().Port())))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("These time events changed on the NVR"))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("\n\nOpen Events > Time event setup to edit them as they are now.")))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Close this window"))) << text.toStdString();
        EXPECT_TRUE(program.View().NetworkManager()->PendingCommands().empty());
    });
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(Recorder().LastPayload(2664).contains(kOfficeHoursOnFrontDoor)) << "nothing went over the change";
    EXPECT_TRUE(Asked().isEmpty()) << "nothing waits at the close";
}

}  // namespace
}  // namespace flows
