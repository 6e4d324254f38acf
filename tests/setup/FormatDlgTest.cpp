// The disk format dialog: against the recorder simulator on 127.0.0.1 beside
// a view (its thread owner and manager), and over a fake link.

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>

#include "ViewTestSupport.h"
#include "platform/Prompt.h"
#include "setup/FormatDlg.h"
#include "support/LongKelmWaits.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"

namespace viewtest {
namespace {

using namespace std::chrono_literals;
using platform::IDCANCEL;
using platform::IDOK;
using testsupport::WaitUntil;

// The bytes are read as UTF-8, so a test can pass a name outside ASCII. The remaining fields keep
// their defaults, nameCut among them unless a test sets it.
StorageDiskInfo Disk(const char* name)
{
    StorageDiskInfo d;
    d.name = QString::fromUtf8(name);
    return d;
}

// Fixture for the tests against the simulator, whose sim and view come from the base class.
// Message boxes go to a scripted prompt service, which records each one and answers from a queue,
// so a test never stops at a real box.
class FormatTest : public RecorderViewTest {
protected:
    void SetUp() override
    {
        RecorderViewTest::SetUp();
        // The call hands back the service that was installed before; it is kept so that TearDown
        // can put it back. The raw pointer below stays usable only while the scripted service is
        // installed.
        previousPrompt = platform::SetPromptService(std::make_unique<platform::ScriptedPromptService>());
        prompt = static_cast<platform::ScriptedPromptService*>(&platform::Prompt());
    }
    void TearDown() override
    {
        // The dialog was given the view's threads and network manager, so it has to go before the
        // base class takes the view down. The prompt service is put back last, which keeps boxes
        // raised during the teardown scripted.
        dlg.reset();
        RecorderViewTest::TearDown();
        platform::SetPromptService(std::move(previousPrompt));
    }
    void Ready(const char* name = "d:\\")
    {
        // The recorder must be connected before the dialog is made, because its link works through
        // the view's network manager. The function returns void since ASSERT_TRUE leaves by a
        // plain return.
        Connect();
        ASSERT_TRUE(WaitUntil([&] { return view->IsRecorderConnected(0); }, 20s));
        dlg = std::make_unique<CFormatDlg>(Disk(name), QStringLiteral("127.0.0.1"),
                                           CFormatDlg::ManagerLink(view->NetworkManager()), &view->Threads());
        dlg->show();
    }
    // Controls are found by object name, which is a number written as text. The button named 1
    // begins the format.
    QPushButton* Start() { return dlg->findChild<QPushButton*>(QStringLiteral("1")); }
    QProgressBar* Bar() { return dlg->findChild<QProgressBar*>(QStringLiteral("1753")); }
    // The GUI keeps answering while the dialog waits on the recorder.
    bool WaitResponsive(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        // Each round compares the time with the end of the previous event processing, so a handler
        // that blocks the GUI thread shows up as a gap of 5 s or more. That is an EXPECT, so the
        // wait still goes on to its own result.
        const auto end = std::chrono::steady_clock::now() + limit;
        auto last = std::chrono::steady_clock::now();
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const auto now = std::chrono::steady_clock::now();
            // (a wait for a request's 20 s time-out, not a busy machine's turn)
            EXPECT_LT(now - last, 5s) << "the GUI thread stalled";
            last = now;
            QTest::qWait(10);
        }
        return true;
    }

    std::unique_ptr<CFormatDlg> dlg;
    std::unique_ptr<platform::PromptService> previousPrompt;
    platform::ScriptedPromptService* prompt = nullptr;
};

TEST_F(FormatTest, TheNameGoesOutAfterTheConfirmationAndNotWithoutIt)
{
    Ready("D:\\");
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Format disk - 'D:'"));
    EXPECT_FALSE(Start()->isDefault());
    // The answer is queued before the click because the confirmation opens and is answered inside
    // it; the message count is checked straight afterwards.
    prompt->QueueAnswer(IDCANCEL);
    QTest::mouseClick(Start(), Qt::LeftButton);
    ASSERT_EQ(prompt->Messages().size(), 1u);
    EXPECT_TRUE(prompt->Messages()[0].type & platform::MB_DEFBUTTON2);
    EXPECT_TRUE(prompt->Messages()[0].text.contains(QStringLiteral("D:")));
    EXPECT_TRUE(prompt->Messages()[0].text.contains(QStringLiteral("127.0.0.1")));
    // A command sent in spite of the cancel would need a moment to reach the simulator's log, so
    // the check for an empty log waits first.
    QTest::qWait(200);
    EXPECT_TRUE(Logged(2676).isEmpty());
    EXPECT_FALSE(dlg->IsFormatting());

    sim->SetReplyStatus(2680, 0);
    prompt->QueueAnswer(IDOK);
    QTest::mouseClick(Start(), Qt::LeftButton);
    ASSERT_TRUE(WaitResponsive([&] { return Logged(2676).size() == 1; }, 5s));
    // The payload is the name as typed plus a closing zero: D, colon and backslash are 44 3a 5c,
    // and 00 makes the 4 bytes that the log line gives as the length.
    EXPECT_TRUE(Logged(2676).front().contains(QStringLiteral(" 2676 4 raw=44 3a 5c 00"))) << Logged(2676).front().toStdString();
}

TEST_F(FormatTest, RunningThenDoneEndsWithSuccessAndRebuiltSessions)
{
    Ready();
    // While the status reply is -1 the dialog keeps asking. Two logged requests therefore prove
    // that it polls, and the later change to 0 ends the run with success.
    sim->SetReplyStatus(2680, -1);
    prompt->QueueAnswer(IDOK);
    QTest::mouseClick(Start(), Qt::LeftButton);
    EXPECT_FALSE(Start()->isEnabled());
    ASSERT_TRUE(WaitResponsive([&] { return Logged(2680).size() >= 2; }, 5s));
    EXPECT_TRUE(dlg->IsFormatting());
    sim->SetReplyStatus(2680, 0);
    // The count includes the confirmation, so the result box is the second message, at index 1.
    ASSERT_TRUE(WaitResponsive([&] { return prompt->Messages().size() == 2; }, 5s));
    EXPECT_EQ(prompt->Messages()[1].text, QStringLiteral("Disk formatting completed successfully."));
    EXPECT_TRUE(Start()->isEnabled());
    EXPECT_EQ(Bar()->value(), 100);
    // The sessions were dropped and come back.
    ASSERT_TRUE(WaitUntil([&] { return view->IsRecorderConnected(0); }, 10s));
}

TEST_F(FormatTest, ARecorderFailureOrSilenceEndsWithTheFailureBox)
{
    Ready();
    // 5 is neither the -1 that keeps the dialog polling nor the 0 that means success, so the run
    // has to end with the error box.
    sim->SetReplyStatus(2680, 5);
    prompt->QueueAnswer(IDOK);
    QTest::mouseClick(Start(), Qt::LeftButton);
    ASSERT_TRUE(WaitResponsive([&] { return prompt->Messages().size() == 2; }, 5s));
    EXPECT_EQ(prompt->Messages()[1].text, QStringLiteral("Disk formatting failed."));
    EXPECT_TRUE(prompt->Messages()[1].type & platform::MB_ICONERROR);
}

TEST_F(FormatTest, CloseEndsAtOnceWithoutABoxAndTheWorkerIsJoinedAtViewStop)
{
    // the status request waits 200 s for its reply
    const testsupport::LongKelmWaits longWaits(std::chrono::milliseconds(0), 10);
    Ready();
    sim->SetReplyStatus(2680, -1);
    prompt->QueueAnswer(IDOK);
    QTest::mouseClick(Start(), Qt::LeftButton);
    ASSERT_TRUE(WaitResponsive([&] { return Logged(2680).size() >= 1; }, 5s));
    sim->SetAnswering(false);  // the next status request hangs
    // Waiting for a log line marked as not answered makes sure that a status request is really
    // pending when the dialog is closed. Without it the close could fall between two requests and
    // prove nothing.
    ASSERT_TRUE(WaitResponsive([&] { return !Logged(2680).filter(QStringLiteral("(not answered)")).isEmpty(); }, 5s));
    const auto start = std::chrono::steady_clock::now();
    dlg->findChild<QPushButton*>(QStringLiteral("2"))->click();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "the close waited for the status request's 200 s";
    EXPECT_FALSE(dlg->isVisible());
    // The dialog is destroyed while that request may still be waiting. The count then stays at 1,
    // the confirmation alone, so a close brings no result box.
    dlg.reset();
    QTest::qWait(100);
    EXPECT_EQ(prompt->Messages().size(), 1u);
    view->StopWorkers();
    for (const std::string& name : view->Threads().Names())
        EXPECT_FALSE(view->Threads().IsRunning(name)) << name;
}

TEST_F(FormatTest, NamesTheRecorderCannotTakeAreRefused)
{
    Connect();
    ASSERT_TRUE(WaitUntil([&] { return view->IsRecorderConnected(0); }, 20s));
    StorageDiskInfo cut = Disk("123456789");
    cut.nameCut = true;
    // Three names that must be refused: an empty one, one flagged as cut short, and one with a
    // character outside ASCII. No answer is queued, as the single box expected is the error and
    // not the confirmation.
    for (const StorageDiskInfo& d : {Disk(""), cut, Disk("\xE4\xB8\xAD:\\")}) {
        prompt->Clear();
        CFormatDlg dialog(d, QString(), CFormatDlg::ManagerLink(view->NetworkManager()), &view->Threads());
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        ASSERT_EQ(prompt->Messages().size(), 1u) << d.name.toStdString();
        EXPECT_TRUE(prompt->Messages()[0].type & platform::MB_ICONERROR);
        EXPECT_FALSE(dialog.IsFormatting());
    }
    QTest::qWait(200);
    EXPECT_TRUE(Logged(2676).isEmpty());
}

// Over a fake link: a format command that fails polls nothing.
TEST(FormatDlgLink, AFailedFormatCommandSaysTimeOutAndPollsNothing)
{
    auto previous = platform::SetPromptService(std::make_unique<platform::ScriptedPromptService>());
    auto* prompt = static_cast<platform::ScriptedPromptService*>(&platform::Prompt());
    QObject context;
    {
        // The context is declared before the threads, so it outlives them.
        ViewThreads threads(&context);
        std::atomic<int> queries{0};
        CFormatDlg::Link link;
        link.sendFormat = [](const QByteArray&) { return E_FAIL; };
        // A poll would succeed here, so only the counter can give it away. The counter is atomic
        // because the link may be called from a worker thread.
        link.queryStatus = [&] {
            ++queries;
            return S_OK;
        };
        CFormatDlg dlg(Disk("c:\\"), QString(), link, &threads);
        dlg.show();
        prompt->QueueAnswer(IDOK);
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil(
            [&] {
                QCoreApplication::processEvents();
                return prompt->Messages().size() == 2;
            },
            20s));
        EXPECT_EQ(prompt->Messages()[1].text, QStringLiteral("Disk formatting failed."));
        EXPECT_TRUE(prompt->Messages()[1].caption.isEmpty());
        // Gives a late poll time to be counted before the zero is checked.
        QTest::qWait(700);
        EXPECT_EQ(queries.load(), 0);
        EXPECT_TRUE(dlg.findChild<QPushButton*>(QStringLiteral("1"))->isEnabled());
        // The workers are joined while the link and the counter still exist; both are declared
        // after the threads and would otherwise be destroyed before them.
        threads.JoinAll();
    }
    platform::SetPromptService(std::move(previous));
}

}  // namespace
}  // namespace viewtest
