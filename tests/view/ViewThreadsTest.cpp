/*
 * Exercises ViewThreads, which runs named routines on threads of their own, and ViewThreadContext,
 * through which a routine waits for events or for its stop. The thread tests start small routines
 * by name, follow them through atomics and timed waits, and end them by Stop, by StopLater with a
 * later join, or together by JoinAll. The context test drives the waits directly, without a
 * thread. The last tests post work to the GUI thread, which here is the test's own, and check when
 * it runs and when it is dropped.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <thread>

#include "support/TestEnv.h"
#include "view/ViewThreads.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ViewThreadsTest : public ::testing::Test {
protected:
    // Declared before threads, which takes its address: members are built in this order and
    // destroyed in reverse, so gui outlives threads.
    QObject gui;
    ViewThreads threads{&gui};
};

TEST_F(ViewThreadsTest, ARoutineStopsAloneAndMayStartAgain)
{
    std::atomic<int> runs{0};
    std::atomic<bool> viewStopSeen{false};
    // The wait ends for the routine's own stop as well as the view's; reading the view's event
    // afterwards tells which it was.
    auto body = [&](ViewThreadContext& context) {
        ++runs;
        context.WaitStop(platform::kInfinite);
        viewStopSeen = context.ViewStopEvent().IsSet();
    };
    ASSERT_TRUE(threads.Start("&ThreadForReconnect", body));
    EXPECT_FALSE(threads.Start("&ThreadForReconnect", body)) << "one at a time";
    ASSERT_TRUE(testsupport::WaitUntil([&] { return runs == 1; }));
    EXPECT_TRUE(threads.IsRunning("&ThreadForReconnect"));

    const auto start = Clock::now();
    EXPECT_TRUE(threads.Stop("&ThreadForReconnect"));
    EXPECT_LT(Clock::now() - start, 30s);  // the routine's own wait has no end
    // Meaningful only because Stop has joined the routine, so the body has already stored its
    // reading.
    EXPECT_FALSE(viewStopSeen) << "only that routine was stopped";
    EXPECT_FALSE(threads.IsStarted("&ThreadForReconnect"));
    ASSERT_TRUE(threads.Start("&ThreadForReconnect", body));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return runs == 2; }));
    EXPECT_TRUE(threads.JoinAll());
    EXPECT_TRUE(viewStopSeen);
}

TEST_F(ViewThreadsTest, ARoutineThatEndedKeepsItsNameUntilStopped)
{
    ASSERT_TRUE(threads.Start("once", [](ViewThreadContext&) {}));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !threads.IsRunning("once"); }));
    EXPECT_TRUE(threads.IsStarted("once"));
    EXPECT_FALSE(threads.Start("once", [](ViewThreadContext&) {}));
    EXPECT_TRUE(threads.Stop("once"));
    EXPECT_TRUE(threads.Start("once", [](ViewThreadContext&) {}));
}

TEST_F(ViewThreadsTest, ARoutineLetGoIsJoinedLaterWithoutWaitingNow)
{
    // A body busy in something its stop does not end (a request in flight).
    std::atomic<bool> release{false};
    std::atomic<int> ended{0};
    // The loop ignores the stop until release is set; the wait after it then returns only if a
    // stop was requested, so ended counts bodies that were both released and stopped.
    auto busy = [&](ViewThreadContext& context) {
        while (!release)
            std::this_thread::sleep_for(1ms);
        context.WaitStop(platform::kInfinite);
        ++ended;
    };
    ASSERT_TRUE(threads.Start("stats", busy));
    EXPECT_TRUE(threads.StopLater("stats"));
    EXPECT_FALSE(threads.StopLater("stats")) << "let go once";
    EXPECT_FALSE(threads.IsStarted("stats"));
    // The name is free at once; the old body still runs.
    ASSERT_TRUE(threads.Start("stats", busy));
    // Both bodies still spin on release, so zero here shows that StopLater did not wait for the
    // first.
    EXPECT_EQ(ended.load(), 0);
    // Must come before Stop and JoinLetGo: both join, and neither body can end while release is
    // false.
    release = true;
    // Stop of the name joins the running one; JoinLetGo the one let go.
    EXPECT_TRUE(threads.Stop("stats"));
    EXPECT_TRUE(threads.JoinLetGo("stats"));
    EXPECT_EQ(ended.load(), 2);

    // One that ended is joined by the next start; JoinAll joins the rest.
    release = false;
    ASSERT_TRUE(threads.Start("stats", busy));
    ASSERT_TRUE(threads.StopLater("stats"));
    release = true;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return ended.load() == 3; }));
    ASSERT_TRUE(threads.Start("other", [](ViewThreadContext&) {}));
    // The third body has already left its loop (ended is 3), so this holds only the fourth, which
    // is still busy when it is let go.
    release = false;
    ASSERT_TRUE(threads.Start("stats", busy));
    ASSERT_TRUE(threads.StopLater("stats"));
    release = true;
    EXPECT_TRUE(threads.JoinAll());
    EXPECT_EQ(ended.load(), 4);
}

TEST(ViewThreadContextTest, WaitAnyGivesTheEventOrTheStop)
{
    platform::Event own(platform::Event::Reset::Manual);
    platform::Event view(platform::Event::Reset::Manual);
    platform::Event queue(platform::Event::Reset::Manual);
    platform::Event other(platform::Event::Reset::Auto);
    ViewThreadContext context(own, view);
    // The result is the position in the list: 0 for queue, 1 for other.
    EXPECT_EQ(context.WaitAny({&queue, &other}, 10), platform::kWaitTimeout);
    EXPECT_FALSE(context.WaitStop(10));
    other.Set();
    EXPECT_EQ(context.WaitAny({&queue, &other}, 10), 1);
    EXPECT_EQ(context.WaitAny({&queue, &other}, 10), platform::kWaitTimeout) << "an auto-reset event is consumed";
    queue.Set();
    EXPECT_EQ(context.WaitAny({&queue, &other}), 0);
    // queue is manual-reset and still set from before, so the next wait finds both an event and a
    // stop signalled.
    view.Set();
    EXPECT_EQ(context.WaitAny({&queue, &other}), ViewThreadContext::kStopped) << "a stop wins";
    EXPECT_TRUE(context.WaitStop(platform::kInfinite));
    // With the view's event cleared, the next result can come only from the routine's own stop.
    view.ResetEvent();
    own.Set();
    EXPECT_EQ(context.WaitAny({&queue}), ViewThreadContext::kStopped);
    EXPECT_TRUE(context.StopRequested());
}

TEST_F(ViewThreadsTest, AWaitingRoutineWakesForItsEventAndForTheStop)
{
    platform::Event queue(platform::Event::Reset::Auto);
    std::atomic<int> woken{0};
    std::atomic<int> last{-100};
    ASSERT_TRUE(threads.Start("worker", [&](ViewThreadContext& context) {
        for (;;) {
            last = context.WaitAny({&queue});
            if (last == ViewThreadContext::kStopped)
                return;
            ++woken;
        }
    }));
    // One Set of an auto-reset event wakes the routine once; a manual-reset one would stay set and
    // drive woken past 1.
    queue.Set();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return woken == 1; }));
    EXPECT_TRUE(threads.JoinAll());
    EXPECT_EQ(last, ViewThreadContext::kStopped);
}

TEST_F(ViewThreadsTest, ALateThreadIsLoggedAndStillJoined)
{
    std::atomic<bool> finished{false};
    ASSERT_TRUE(threads.Start("slow", [&](ViewThreadContext& context) {
        context.WaitStop(platform::kInfinite);
        std::this_thread::sleep_for(300ms);  // ignores the stop for a while
        finished = true;
    }));
    // The body needs about 300 ms after its stop against the 50 allowed: the result reports the
    // lateness, yet the call returns only once the body has ended.
    EXPECT_FALSE(threads.JoinAll(50)) << "not in time";
    EXPECT_TRUE(finished) << "but joined: nothing it uses is freed under it";
    EXPECT_TRUE(threads.IsStopping());
    EXPECT_FALSE(threads.Start("late", [](ViewThreadContext&) {})) << "no start once the view stops";
    EXPECT_TRUE(threads.Names().empty());
}

TEST_F(ViewThreadsTest, HandOffsRunOnTheGuiThreadWithoutWaiting)
{
    std::atomic<int> delivered{0};
    std::atomic<bool> wrongThread{false};
    QThread* guiThread = QThread::currentThread();
    ASSERT_TRUE(threads.Start("poster", [&](ViewThreadContext&) {
        for (int i = 0; i < 100; ++i)
            threads.PostToGui([&, i] {
                // Hand-off i must find exactly i delivered before it, for example 3 when i is 3; i
                // is captured by value because the loop moves on before the hand-off runs.
                if (QThread::currentThread() != guiThread || delivered != i)
                    wrongThread = true;
                ++delivered;
            });
    }));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return delivered == 100; }));
    EXPECT_FALSE(wrongThread) << "in order, on the GUI thread";
}

TEST_F(ViewThreadsTest, HandOffsQueuedWhenTheViewStopsAreDropped)
{
    int delivered = 0;
    threads.PostToGui([&] { ++delivered; });
    // One hand-off is queued before the stop and one is posted after it; processing the events
    // then gives both their chance to run.
    threads.RequestStopAll();
    threads.PostToGui([&] { ++delivered; });
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);
}

TEST(ViewThreadsGone, HandOffsToAGoneViewAreDropped)
{
    int delivered = 0;
    {
        auto gui = std::make_unique<QObject>();
        ViewThreads threads(gui.get());
        threads.PostToGui([&] { ++delivered; });
        // Destroys the GUI object while its hand-off is still queued and threads still exists.
        gui.reset();
    }
    // Runs outside the block, with delivered declared before it, so a hand-off that did run would
    // still be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);
}

}  // namespace
