// The system page in the setup dialog the view runs for remote setup, beside
// the recorder simulator on 127.0.0.1: it shows in its group, reads the
// recorder when shown, and OK waits for its apply, which reaches the view.

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <mutex>

#include "BusyWindowCanceller.h"
#include "ViewTestSupport.h"
#include "platform/Prompt.h"
#include "setup/SetupDlg.h"
#include "setup/SystemSetup.h"
#include "support/LogCapture.h"
#include "support/LongKelmWaits.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"
#include "view/BusyIndicator.h"
#include "view/ViewThreads.h"

namespace viewtest {
namespace {

using namespace std::chrono_literals;
using testsupport::WaitUntil;

class SystemDialogTest : public RecorderViewTest {
protected:
    void SetUp() override
    {
        RecorderViewTest::SetUp();
        WriteReply(2672, QStringLiteral("Enc: V1.102D-013 16ch"));
        WriteReply(2631, QStringLiteral("<t><NTP><sync>1</sync><server>ntp</server></NTP><date><day>1</day><month>2"
                                        "</month><year>2026</year></date><time><hour>3</hour><min>4</min><sec>5</sec>"
                                        "</time></t>"));
        previousPrompt = platform::SetPromptService(std::make_unique<platform::ScriptedPromptService>());
        prompt = static_cast<platform::ScriptedPromptService*>(&platform::Prompt());
        SetupPageSet pages;
        auto system = std::make_unique<CSystemSetup>();
        page = system.get();
        SystemPageTimings t;
        t.linkPoll = 20ms;
        t.refreshDelay = 20ms;
        page->SetTimings(t);
        pages.system = std::move(system);
        auto dialog = std::make_unique<CSetupDlg>(std::move(pages));
        dlg = dialog.get();
        dlg->SetLoginInfo(1, 1, QStringLiteral("admin"));
        setupDialog = std::move(dialog);
    }
    void TearDown() override
    {
        RecorderViewTest::TearDown();
        platform::SetPromptService(std::move(previousPrompt));
    }

    std::unique_ptr<platform::PromptService> previousPrompt;
    platform::ScriptedPromptService* prompt = nullptr;
    CSystemSetup* page = nullptr;
    CSetupDlg* dlg = nullptr;
};

TEST_F(SystemDialogTest, RemoteSetupShowsThePageAndOkWaitsForItsApply)
{
    Connect();
    ASSERT_TRUE(WaitUntil([&] { return view->IsRecorderConnected(0); }, 10s));
    page->SetChannelCount(&view->State().connection.channelCount);
    ASSERT_EQ(view->State().settings.m_bSyncNvrFromPc, 0);

    bool ran = false;
    prompt->QueueDialog([&](QDialog& d) {
        ran = true;
        EXPECT_EQ(&d, dlg);
        // Without a camera page the run opens on the system group, whose page
        // reads the recorder when shown (the dialog stays free meanwhile: only
        // reads, which the operator may leave).
        EXPECT_EQ(dlg->CurrentGroup(), 8);
        EXPECT_TRUE(dlg->IsSlotOpen(setupdlg::Slot::System));
        EXPECT_TRUE(page->Window()->isVisibleTo(dlg));
        auto* tabs = dlg->findChild<QTabBar*>(QString::number(CSetupDlg::IDC_TABS));
        EXPECT_EQ(tabs->tabText(0), QStringLiteral("System"));
        EXPECT_TRUE(page->IsBusy());
        EXPECT_FALSE(dlg->IsLocked());
        EXPECT_TRUE(WaitUntil([&] { return page->IsVersionKnown() && !page->IsBusy(); }, 10s));
        EXPECT_FALSE(dlg->IsLocked());
        auto* pc = page->Window()->findChild<QCheckBox*>(QString::number(CSystemSetup::kPcSync));
        pc->click();
        EXPECT_TRUE(dlg->IsSlotMarked(setupdlg::Slot::System));
        // A setting that changed since the dialog opened (another page applied
        // it) is not set back by the system page's copy.
        {
            std::lock_guard lock(view->State().settingsLock);
            view->State().settings.m_nTimelinePeriod = 77;
        }
        // OK: the page applies on its worker; the run ends when it is done.
        dlg->accept();
        EXPECT_TRUE(dlg->IsLocked());
        EXPECT_TRUE(WaitUntil([&] { return dlg->result() == CSetupDlg::kResultOk; }, 10s));
        EXPECT_EQ(dlg->ChangeMask() & kMaskSystem, kMaskSystem);
        return dlg->result();
    });
    view->ShowSetupPages(1, 1);
    ASSERT_TRUE(ran);
    EXPECT_EQ(view->State().settings.m_bSyncNvrFromPc, 1);
    EXPECT_EQ(view->State().settings.m_nTimelinePeriod, 77);
    EXPECT_EQ(view->State().connection.channelCount.load(), 16);
    EXPECT_EQ(Logged(2632).size(), 1);
}

TEST_F(SystemDialogTest, OkWhileThePageReadsKeepsTheChangeAndTheDialogOpen)
{
    Connect();
    ASSERT_TRUE(WaitUntil([&] { return view->IsRecorderConnected(0); }, 10s));
    SystemPageTimings t;
    t.linkPoll = 20ms;
    t.refreshDelay = 20ms;
    t.readTimeoutS = 1;  // a read of the silent recorder fails soon
    page->SetTimings(t);
    // The routines that ask on their own would hold the silent session too.
    view->Threads().Stop(viewthread::kLogEvents);
    view->Threads().Stop(viewthread::kClients);

    bool ran = false;
    prompt->QueueDialog([&](QDialog&) {
        ran = true;
        dlg->show();  // the operator's clicks reach a shown dialog
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg));
        EXPECT_TRUE(WaitUntil([&] { return page->IsVersionKnown() && !page->IsBusy(); }, 10s));
        auto* pc = page->Window()->findChild<QCheckBox*>(QString::number(CSystemSetup::kPcSync));
        auto* tabs = dlg->findChild<QTabBar*>(QString::number(CSetupDlg::IDC_TABS));
        auto* ok = dlg->findChild<QPushButton*>(QString::number(platform::IDOK));
        auto* apply = dlg->findChild<QPushButton*>(QString::number(CSetupDlg::IDC_APPLY));
        auto clickSystemTab = [&] { QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center()); };
        pc->click();
        EXPECT_TRUE(dlg->IsSlotMarked(setupdlg::Slot::System));

        // A click of the System tab reads the recorder again; it answers slowly.
        sim->SetAnswering(false);
        clickSystemTab();
        EXPECT_TRUE(page->IsBusy());
        EXPECT_FALSE(dlg->IsLocked());
        struct Case {
            const char* name;
            std::function<void()> before;
            QString why;  // what the operator is told at OK and at Apply
        };
        const Case cases[] = {
            {"while the read runs", [] {},
             QStringLiteral("The time settings are still being read from the NVR. Apply them once they are shown.")},
            {"after the read failed", [&] {
                 // The request went out while the recorder did not answer.
                 EXPECT_TRUE(WaitUntil(
                     [&] { return Logged(2672).join(u'\n').contains(QStringLiteral("(not answered)")); }, 10s));
                 sim->SetAnswering(true);
                 EXPECT_TRUE(WaitUntil([&] { return !page->IsBusy(); }, 10s));
                 EXPECT_FALSE(page->IsVersionKnown());
             },
             QStringLiteral("The time settings could not be read from the NVR, so they cannot be applied. Click the "
                            "System tab to read them again.")},
        };
        auto told = [&](const QString& text) {
            return std::count_if(prompt->Messages().begin(), prompt->Messages().end(),
                                 [&](const auto& m) { return m.text == text; });
        };
        for (const Case& c : cases) {
            c.before();
            const auto toldBefore = told(c.why);
            // OK and Apply: the page refuses, the dialog stays open with the change pending.
            QTest::mouseClick(ok, Qt::LeftButton);
            QTest::mouseClick(apply, Qt::LeftButton);
            EXPECT_EQ(dlg->result(), CSetupDlg::kResultCancel) << c.name << ": the run goes on";
            EXPECT_TRUE(dlg->IsSlotMarked(setupdlg::Slot::System)) << c.name;
            EXPECT_EQ(dlg->ChangeMask() & kMaskSystem, 0) << c.name;
            EXPECT_FALSE(dlg->IsLocked()) << c.name;
            EXPECT_TRUE(Logged(2632).isEmpty()) << c.name;
            EXPECT_EQ(told(c.why), toldBefore + 2) << c.name << ": the operator is told why, at OK and at Apply";
        }

        // Read again; the change is still there and OK sends it.
        clickSystemTab();
        EXPECT_TRUE(WaitUntil([&] { return page->IsVersionKnown() && !page->IsBusy(); }, 10s));
        EXPECT_TRUE(pc->isChecked()) << "the change outlived the reads";
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_TRUE(WaitUntil([&] { return dlg->result() == CSetupDlg::kResultOk; }, 10s));
        EXPECT_EQ(dlg->ChangeMask() & kMaskSystem, kMaskSystem);
        return dlg->result();
    });
    view->ShowSetupPages(1, 1);
    ASSERT_TRUE(ran);
    ASSERT_EQ(Logged(2632).size(), 1);
    EXPECT_TRUE(Logged(2632).front().contains(QStringLiteral("<NTP><sync>0</sync>"))) << Logged(2632).front().toStdString();
    EXPECT_EQ(view->State().settings.m_bSyncNvrFromPc, 1);
}

TEST_F(SystemDialogTest, ASilentRecorderCanBeLeftAtEveryWait)
{
    Connect();
    ASSERT_TRUE(WaitUntil([&] { return view->IsRecorderConnected(0); }, 10s));
    // Every request waits minutes: one waited out would show plainly.
    const testsupport::LongKelmWaits longWaits(std::chrono::milliseconds(0), 10);
    CNvrAppView::ConnectionTimings timings;
    timings.requestTimeoutS = 300;
    view->SetConnectionTimings(timings);
    SystemPageTimings t;
    t.readTimeoutS = 300;
    page->SetTimings(t);
    // The routines that ask on their own would hold the silent session too.
    view->Threads().Stop(viewthread::kLogEvents);
    view->Threads().Stop(viewthread::kClients);
    sim->SetAnswering(false);

    // The operator leaves every busy window that shows.
    BusyWindowCanceller operatorHand;
    bool ran = false;
    prompt->QueueDialog([&](QDialog&) {
        ran = true;
        // The system page reads; the dialog stays free, and Escape ends the run.
        EXPECT_TRUE(page->IsBusy());
        EXPECT_FALSE(dlg->IsLocked());
        QTest::keyClick(dlg, Qt::Key_Escape);
        return dlg->result();
    });
    QElapsedTimer elapsed;
    elapsed.start();
    view->ShowSetupPages(1, 1);
    operatorHand.Stop();
    ASSERT_TRUE(ran);
    EXPECT_EQ(dlg->result(), CSetupDlg::kResultCancel);
    // One wait before the dialog (the destinations); once left, the holidays
    // are not waited for in that run.
    EXPECT_EQ(operatorHand.Cancels(), 1);
    EXPECT_TRUE(Logged(2645).isEmpty());
    // Nothing waited for a request's time-out (minutes here; the bound has
    // room for a busy machine).
    EXPECT_LT(elapsed.elapsed(), 30000);
    sim->SetAnswering(true);
}

// The program stops (a close anyway, a termination signal) while the system
// page waits for the recorder to take its time settings: the log names them
// with what the queue did not send.
TEST_F(SystemDialogTest, AStopDuringTheWaitForTheLinkNamesTheTimeSettingsInTheLog)
{
    Connect();
    ASSERT_TRUE(WaitUntil([&] { return view->IsRecorderConnected(0); }, 10s));
    testsupport::LogCapture log;
    bool ran = false;
    prompt->QueueDialog([&](QDialog&) {
        ran = true;
        EXPECT_TRUE(WaitUntil([&] { return page->IsVersionKnown() && !page->IsBusy(); }, 10s));
        page->Window()->findChild<QCheckBox*>(QString::number(CSystemSetup::kPcSync))->click();
        // The recorder goes away for longer than the test waits for anything.
        EXPECT_EQ(sim->Execute("away 600").rfind("ok away", 0), 0u);
        EXPECT_TRUE(WaitUntil([&] { return !view->IsRecorderConnected(1); }, 10s));
        dlg->accept();
        EXPECT_TRUE(page->IsBusy()) << "the page waits for the link";
        view->StopWorkers();
        EXPECT_TRUE(Logged(2632).isEmpty());
        // The page's wait ended with the stop: the dialog ends as the operator leaves it.
        dlg->reject();
        return CSetupDlg::kResultCancel;
    });
    view->ShowSetupPages(1, 1);
    ASSERT_TRUE(ran);
    const QStringList lines = log.Lines().filter(QStringLiteral("Not sent to the recorder at the close"));
    ASSERT_EQ(lines.size(), 1) << log.Lines().join(u'\n').toStdString();
    EXPECT_TRUE(lines.front().contains(QStringLiteral("Time settings (2632)"))) << lines.front().toStdString();
    EXPECT_TRUE(lines.front().contains(QStringLiteral("127.0.0.1:%1").arg(sim->Port()))) << lines.front().toStdString();
}

}  // namespace
}  // namespace viewtest
