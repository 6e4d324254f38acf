// Calls handed from a worker thread to an object's thread through Qt's queue.
// Under ThreadSanitizer these also show that the hand-over is marked: what the
// worker wrote is read on the receiving thread without a report.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/QueuedCall.h"
#include "support/TestEnv.h"

namespace {

using testsupport::WaitUntil;

TEST(PostQueued, CallsRunInOrderOnTheReceiversThreadWithWhatTheWorkerWrote)
{
    QObject receiver;  // this (the GUI) thread's
    constexpr int kCalls = 200;
    std::vector<std::string> seen;
    std::atomic<int> offThread{0};
    std::atomic<int> refused{0};
    // The worker posts while this thread runs the calls: nothing else orders them.
    std::thread worker([&] {
        for (int i = 0; i < kCalls; ++i) {
            auto text = std::make_unique<std::string>("call " + std::to_string(i));
            const bool queued = platform::PostQueued(&receiver, [text = std::shared_ptr<std::string>(std::move(text)),
                                                                 &seen, &offThread, &receiver] {
                if (QThread::currentThread() != receiver.thread())
                    ++offThread;
                seen.push_back(*text);
            });
            if (!queued)
                ++refused;
        }
    });
    const bool all = WaitUntil([&] { return seen.size() == kCalls; }, std::chrono::seconds(30));
    worker.join();
    ASSERT_TRUE(all) << seen.size();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(offThread.load(), 0);
    EXPECT_EQ(seen.front(), "call 0");
    EXPECT_EQ(seen.back(), "call " + std::to_string(kCalls - 1));
}

TEST(PostQueued, ACallForAGoneReceiverIsOnlyDestroyed)
{
    auto receiver = std::make_unique<QObject>();
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    bool ran = false;
    std::thread worker([&receiver, &ran, held = std::move(held)]() mutable {
        EXPECT_TRUE(platform::PostQueued(receiver.get(), [held = std::move(held), &ran] { ran = *held == 7; }));
    });
    worker.join();
    receiver.reset();  // its queued events go with it
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired()) << "the dropped call freed what it held";
    EXPECT_FALSE(platform::PostQueued(nullptr, [] {}));
}

}  // namespace
