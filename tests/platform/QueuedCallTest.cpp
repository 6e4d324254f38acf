// Calls handed from a worker thread to an object's thread through Qt's queue.
// Under ThreadSanitizer these also show that the hand-over is marked: what the
// worker wrote is read on the receiving thread without a report; and that
// what our code does with the call while it is posted (its captures made,
// moved and destroyed) is checked as everywhere: a race there is reported,
// every time.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QDir>
#include <QFile>
#include <QThread>
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/QueuedCall.h"
#include "support/TestEnv.h"

#ifdef WARDWELL_TSAN_ACTIVE
#include <QRegularExpression>
#include <QTemporaryDir>
#include <iostream>

#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#endif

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

#ifdef WARDWELL_TSAN_ACTIVE
// The child's part of the test below (run by it alone): a capture of the
// posted call writes a word of its own at each of its constructions, moves
// and destructions while the call is posted, and another thread wrote every
// word before with nothing ordering the two. Every such write is a race that
// ThreadSanitizer must report; the child prints how many there were.
namespace postrace {

std::array<long, 64> words{};
std::atomic<int> used{0};
bool posting = false;  // only the posting thread reads or writes it

struct RacingCapture {
    RacingCapture() { Touch(); }
    RacingCapture(const RacingCapture&) { Touch(); }
    RacingCapture(RacingCapture&&) noexcept { Touch(); }
    RacingCapture& operator=(const RacingCapture&) = delete;
    ~RacingCapture() { Touch(); }
    static void Touch()
    {
        if (posting) {
            const int i = used.fetch_add(1, std::memory_order_relaxed);
            if (i < static_cast<int>(words.size()))
                words[static_cast<std::size_t>(i)] = i;
        }
    }
};

}  // namespace postrace

TEST(PostQueued, DISABLED_RacesOfTheCallsCapturesForTheTestBelow)
{
    using namespace postrace;
    std::atomic<bool> written{false};
    // Relaxed: the other thread's writes are seen, but nothing orders them
    // before this thread's.
    std::thread other([&] {
        for (long& w : words)
            w = -1;
        written.store(true, std::memory_order_relaxed);
    });
    while (!written.load(std::memory_order_relaxed))
        std::this_thread::yield();
    {
        QObject receiver;
        posting = true;
        const bool queued = platform::PostQueued(&receiver, [capture = RacingCapture()] { (void)capture; });
        posting = false;
        EXPECT_TRUE(queued);
    }  // the receiver goes first: the call is dropped unrun
    other.join();
    std::cout << "writes while posting: " << used.load() << std::endl;
}

// What our code does with a call while it is posted is recorded: each write
// a capture makes then, racing with another thread, is reported (the child
// above, with its reports in a folder of this test's).
TEST(PostQueued, WhatTheCallsCapturesDoWhilePostedIsCheckedForRaces)
{
    QTemporaryDir reports;
    ASSERT_TRUE(reports.isValid());
    const QByteArray options = qgetenv("TSAN_OPTIONS") + " log_path=" + QFile::encodeName(reports.path()) +
                               "/race suppress_equal_stacks=0 suppress_equal_addresses=0";
    testsupport::ScopedEnv tsan("TSAN_OPTIONS", options);
    testsupport::ChildProcess child;
    ASSERT_TRUE(child.Start(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(),
                            {"--gtest_also_run_disabled_tests",
                             "--gtest_filter=PostQueued.DISABLED_RacesOfTheCallsCapturesForTheTestBelow"}));
    EXPECT_TRUE(child.ReadUntil(" ran.", std::chrono::seconds(120))) << child.output;
    child.Wait(std::chrono::seconds(120));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("writes while posting: (\\d+)")).match(QString::fromStdString(child.output));
    ASSERT_TRUE(m.hasMatch()) << child.output;
    const int writes = m.captured(1).toInt();
    EXPECT_GE(writes, 1) << "the capture was made and moved while posting";
    QString text;
    for (const QString& name : QDir(reports.path()).entryList(QDir::Files)) {
        QFile file(reports.path() + QChar('/') + name);
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromLocal8Bit(file.readAll());
    }
    EXPECT_EQ(text.count(QStringLiteral("WARNING: ThreadSanitizer: data race")), writes)
        << "each write of the capture while posting is a race to report:\n"
        << text.toStdString();
}
#endif

}  // namespace
