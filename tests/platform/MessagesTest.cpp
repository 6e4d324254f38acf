/*
 * Checks PostMessage, which queues, and SendMessage, which waits for an answer, between worker
 * threads and a target owned by the test's thread. Messages from workers are handled only when
 * this thread processes events, so each test decides whether and when that happens. Recorder notes
 * what arrived and on which thread. The last cases destroy or block the target while something is
 * pending and check that the sender still returns.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Messages.h"
#include "support/TestEnv.h"

using namespace platform;
using testsupport::WaitUntil;

namespace {

// The sum of both parameters is returned so that a sender can prove it got this handler's own
// result, as with 40 + 2 = 42. The mutex guards got in case a message is delivered on another
// thread.
class Recorder : public MessageTarget {
public:
    struct Got {
        UINT msg;
        WPARAM w;
        LPARAM l;
        QThread* thread;
    };
    LRESULT HandleMessage(UINT msg, WPARAM w, LPARAM l) override
    {
        std::lock_guard lock(mutex);
        got.push_back({msg, w, l, QThread::currentThread()});
        return static_cast<LRESULT>(w + l);
    }
    std::size_t Count()
    {
        std::lock_guard lock(mutex);
        return got.size();
    }
    std::mutex mutex;
    std::vector<Got> got;
};

}  // namespace

TEST(Messages, PostedFromWorkersArriveOnTheTargetThreadInOrder)
{
    Recorder target;
    constexpr int kPerThread = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < 2; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                ASSERT_TRUE(PostMessage(&target, WM_APP + 1 + t, static_cast<WPARAM>(i), 0));
        });
    for (auto& p : posters)
        p.join();
    ASSERT_TRUE(WaitUntil([&] { return target.Count() == 2 * kPerThread; }));

    // Order is promised per sending thread only, and the two streams may mix. The message number
    // gives the sender: WM_APP + 2 yields t = 1, whose counter must match w.
    int next[2] = {0, 0};
    for (const auto& g : target.got) {
        EXPECT_EQ(g.thread, QThread::currentThread()) << "delivered on the wrong thread";
        int t = static_cast<int>(g.msg - WM_APP - 1);
        ASSERT_TRUE(t == 0 || t == 1);
        EXPECT_EQ(g.w, static_cast<WPARAM>(next[t]++)) << "out of order";
    }
}

TEST(Messages, PostToDestroyedTargetIsDroppedNotDelivered)
{
    auto* target = new Recorder;
    EXPECT_TRUE(PostMessage(target, WM_USER + 1));
    delete target;  // the queued message goes with it
    // The pointer now dangles, so the target has to be recognised as gone from its address alone.
    EXPECT_FALSE(PostMessage(target, WM_USER + 2));
    EXPECT_FALSE(PostMessage(nullptr, WM_USER + 3));
    QCoreApplication::processEvents();
    EXPECT_FALSE(IsMessageTarget(target));
}

TEST(Messages, SendOnSameThreadRunsDirectly)
{
    Recorder target;
    auto r = SendMessage(&target, WM_COMMAND, 40, 2);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, 42);
    EXPECT_EQ(target.got.size(), 1u) << "no event loop turn needed";
}

TEST(Messages, SendFromWorkerWaitsForTheResultFromTheTargetThread)
{
    Recorder target;
    std::optional<LRESULT> result;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        result = SendMessage(&target, WM_USER + 666, 1, 16, 5000);
        finished = true;
    });
    // The worker is blocked until this thread handles the message, so joining it before this wait
    // would only end in the send's time-out.
    ASSERT_TRUE(WaitUntil([&] { return finished.load(); }));
    worker.join();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 17);
    EXPECT_EQ(target.got.at(0).thread, QThread::currentThread());
}

TEST(Messages, SendToABusyTargetFailsAfterItsTimeOut)
{
    Recorder target;
    // The starting value 99 shows that a failed send really empties the result.
    std::optional<LRESULT> result = 99;
    // Nobody processes events on this thread while the worker waits.
    std::thread worker([&] { result = SendMessage(&target, WM_USER, 1, 1, 100); });
    worker.join();
    EXPECT_FALSE(result.has_value());
    // The abandoned request does not run later either.
    QCoreApplication::processEvents();
    EXPECT_EQ(target.Count(), 0u);
}

TEST(Messages, SendFailsPromptlyWhenTheTargetIsDestroyedWhileWaiting)
{
    auto* target = new Recorder;
    std::optional<LRESULT> result = 99;
    std::atomic<bool> finished{false};
    auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
        // The time-out is 300 s and the check below allows 30, so an early return can only come
        // from the deletion.
        result = SendMessage(target, WM_USER, 1, 1, 300000);
        finished = true;
    });
    // Wait until the request is queued, then destroy the target without handling it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    delete target;
    worker.join();
    EXPECT_FALSE(result.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));  // not the send's 300 s
}
