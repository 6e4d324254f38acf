// The view with its network manager against the recorder simulator on 127.0.0.1.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>

#include "ViewTestSupport.h"
#include "support/LongKelmWaits.h"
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

    // The recorder drops its peers and stays away until the line shows it: one
    // back within the manager's period could return before the GUI thread
    // showed it gone.
    const int port = sim->Port();
    ASSERT_GE(sim->Drop(0), 1);
    sim.reset();
    ASSERT_TRUE(WaitUntil([&] { return Status() == QStringLiteral("Trying connection : NVR unreachable"); }, 20s))
        << Status().toStdString();
    EXPECT_TRUE(view->StatusBar()->IsOwnerDrawn(1));
    EXPECT_EQ(view->State().flags.connectionState, 1);
    EXPECT_TRUE(journal.Lines().contains(QStringLiteral("live 21 -1 202 5 0 <null>")));
    EXPECT_TRUE(journal.Lines().contains(QStringLiteral("record 16 3 4")));

    // The manager's reconnect thread brings it back.
    std::string error;
    sim = StartRecorder(dir.path(), QStringLiteral("commands.log"), &error, port);
    ASSERT_TRUE(sim) << error;
    ASSERT_TRUE(WaitUntil([&] { return Status() == QStringLiteral("Clients: 0"); }, 20s)) << Status().toStdString();
    EXPECT_FALSE(view->StatusBar()->IsOwnerDrawn(1));
    EXPECT_EQ(view->State().flags.connectionState, 2);
    EXPECT_TRUE(journal.Lines().contains(QStringLiteral("record 16 3 3")));
}

TEST_F(ViewRecorderTest, ARefusedLoginShowsTheMismatch)
{
    Connect();
    sim->SetLoginStatus(12);
    ASSERT_GE(sim->Drop(0), 1);
    ASSERT_TRUE(WaitUntil([&] { return view->NetworkManager()->GetLoginStatus() == 12; }, 30s));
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
    ASSERT_TRUE(WaitUntil([&] { return Status() == QStringLiteral("Clients: 0"); }, 30s));
}

// Only what the manager reports reaches the view: the loss, then the refusal
// of its next login. The line names the refusal, not the loss.
TEST_F(ViewRecorderTest, ALoginRefusedAfterADropIsNamedOnTheLine)
{
    Connect();
    ASSERT_TRUE(view->IsRecorderConnected(0));
    sim->SetLoginStatus(12);
    ASSERT_GE(sim->Drop(0), 1);
    EXPECT_TRUE(WaitUntil([&] { return Status() == QStringLiteral("Trying connection :ID/PW mismatch"); }, 30s))
        << Status().toStdString();
    EXPECT_TRUE(view->StatusBar()->IsOwnerDrawn(1));
    EXPECT_EQ(view->State().flags.connectionState, 1);
}

TEST_F(ViewRecorderTest, ShutdownWithASilentRecorderReturnsInSeconds)
{
    constexpr int kRequestS = 120;  // what the stop must not wait out
    // and every request waits ten times as long: the view's own 200 s
    const testsupport::LongKelmWaits longWaits(std::chrono::milliseconds(0), 10);
    Connect();
    ASSERT_TRUE(WaitUntil([&] { return view->IsRecorderConnected(0); }, 30s));
    sim->SetAnswering(false);
    // A routine of the view waiting on the recorder, as the connection routines do.
    std::atomic<bool> asking{false};
    std::atomic<HRESULT> answer{S_OK};
    ASSERT_TRUE(view->Threads().Start("&AskingRoutine", [this, &asking, &answer](ViewThreadContext&) {
        QString reply;
        asking = true;
        answer = view->NetworkManager()->GetData(2608, &reply, kRequestS);
    }));
    // The recorder leaves a request unanswered: the routine's own, or one the
    // view made meanwhile, which the routine's waits behind on the session.
    ASSERT_TRUE(WaitUntil(
        [&] { return asking && !Logged(0).filter(QStringLiteral("(not answered)")).isEmpty(); }, 30s));

    const auto start = std::chrono::steady_clock::now();
    view->StopWorkers();
    view->DestroyWindow();
    const auto took = std::chrono::steady_clock::now() - start;
    // far below the 200 s of the view's own requests here
    EXPECT_LT(took, 30s) << "a request's time-out was waited out";
    EXPECT_EQ(answer, E_FAIL);
    EXPECT_EQ(view->NetworkManager(), nullptr);
    EXPECT_FALSE(view->Threads().IsStarted("&AskingRoutine"));
}

}  // namespace
}  // namespace viewtest
