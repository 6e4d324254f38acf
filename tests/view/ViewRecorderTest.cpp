// The view with its network manager against the recorder simulator on 127.0.0.1.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>

#include "ViewTestSupport.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"

namespace viewtest {
namespace {

using namespace std::chrono_literals;
using testsupport::WaitUntil;

class ViewRecorderTest : public RecorderViewTest {
protected:
    QString Status() const { return view->StatusBar()->Text(1); }
};

TEST_F(ViewRecorderTest, TheStatusBarFollowsTheRecorderGoingAndComingBack)
{
    Connect();
    ASSERT_TRUE(view->IsRecorderConnected(0));
    EXPECT_EQ(Status(), QStringLiteral("Client disconnected")) << "the connection routine writes the first text";
    journal.Clear();

    ASSERT_GE(sim->Drop(0), 1);
    ASSERT_TRUE(WaitUntil([&] { return Status() == QStringLiteral("Trying connection : NVR unreachable"); }, 5s))
        << Status().toStdString();
    EXPECT_TRUE(view->StatusBar()->IsOwnerDrawn(1));
    EXPECT_EQ(view->State().flags.connectionState, 1);
    EXPECT_TRUE(journal.Lines().contains(QStringLiteral("live 21 -1 202 5 0 <null>")));
    EXPECT_TRUE(journal.Lines().contains(QStringLiteral("record 16 3 4")));

    // The manager's reconnect thread brings it back.
    ASSERT_TRUE(WaitUntil([&] { return Status() == QStringLiteral("Clients: 0"); }, 10s));
    EXPECT_FALSE(view->StatusBar()->IsOwnerDrawn(1));
    EXPECT_EQ(view->State().flags.connectionState, 2);
    EXPECT_TRUE(journal.Lines().contains(QStringLiteral("record 16 3 3")));
}

TEST_F(ViewRecorderTest, ARefusedLoginShowsTheMismatch)
{
    Connect();
    sim->SetLoginStatus(12);
    ASSERT_GE(sim->Drop(0), 1);
    ASSERT_TRUE(WaitUntil([&] { return view->NetworkManager()->GetLoginStatus() == 12; }, 10s));
    // A loss report reads the refusal; the manager keeps retrying, so a report
    // that meets an attempt in progress (status -1) is repeated.
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (Status() == QStringLiteral("Trying connection :ID/PW mismatch"))
                return true;
            platform::PostMessage(view->MessageWindow(), WM_NVR_CONNECTION, kControlSessionDown, kFromLibrary);
            return false;
        },
        10s));
    EXPECT_TRUE(view->StatusBar()->IsOwnerDrawn(1));
    sim->SetLoginStatus(0);
    ASSERT_TRUE(WaitUntil([&] { return Status() == QStringLiteral("Clients: 0"); }, 10s));
}

// Only what the manager reports reaches the view: the loss, then the refusal
// of its next login. The line names the refusal, not the loss.
TEST_F(ViewRecorderTest, ALoginRefusedAfterADropIsNamedOnTheLine)
{
    Connect();
    ASSERT_TRUE(view->IsRecorderConnected(0));
    sim->SetLoginStatus(12);
    ASSERT_GE(sim->Drop(0), 1);
    EXPECT_TRUE(WaitUntil([&] { return Status() == QStringLiteral("Trying connection :ID/PW mismatch"); }, 10s))
        << Status().toStdString();
    EXPECT_TRUE(view->StatusBar()->IsOwnerDrawn(1));
    EXPECT_EQ(view->State().flags.connectionState, 1);
}

TEST_F(ViewRecorderTest, ShutdownWithASilentRecorderReturnsInSeconds)
{
    Connect();
    ASSERT_TRUE(WaitUntil([&] { return view->IsRecorderConnected(0); }, 5s));
    sim->SetAnswering(false);
    // A routine of the view waiting on the recorder, as the connection routines do.
    std::atomic<HRESULT> answer{S_OK};
    ASSERT_TRUE(view->Threads().Start("&AskingRoutine", [this, &answer](ViewThreadContext&) {
        QString reply;
        answer = view->NetworkManager()->GetData(2608, &reply, 20);
    }));
    // the request reached the recorder, which leaves it unanswered
    ASSERT_TRUE(WaitUntil([&] { return !Logged(2608).filter(QStringLiteral("(not answered)")).isEmpty(); }, 5s));

    const auto start = std::chrono::steady_clock::now();
    view->StopWorkers();
    view->DestroyWindow();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 5s) << "the request's 20 s were waited out";
    EXPECT_EQ(answer, E_FAIL);
    EXPECT_EQ(view->NetworkManager(), nullptr);
    EXPECT_FALSE(view->Threads().IsStarted("&AskingRoutine"));
}

}  // namespace
}  // namespace viewtest
