// The timeline worker's counting, its reuse of the last answer and its
// request text; the context-request queue; the event-log filter's reading.

#include <gtest/gtest.h>

#include <QStringList>
#include <atomic>
#include <chrono>
#include <thread>

#include "common/XmlHelpers.h"
#include "platform/Event.h"
#include "view/ContextRequestQueue.h"
#include "view/LogEventFilter.h"
#include "view/TimelineSlot.h"
#include "view/TimelineWorker.h"
#include "view/ViewThreads.h"

namespace {

using namespace std::chrono_literals;

// Drives a worker whose four callbacks all end in this fixture: requests go through the slot,
// questions are noted in asked and answered here, answers land in delivered. The callbacks hold
// only this, so the worker may be declared before the members they use, as long as none of them
// runs before the fixture is built.
class TimelineWorkerTest : public ::testing::Test {
protected:
    TimelineWorker worker{[this](const TimelineRequest& r) { slot.Put(r); },
                          [this](TimelineRequest* out) { return slot.Take(out); },
                          [this](const QString& request, QString* answer) {
                              // Noted before the failure check, so failed attempts count too and
                              // the n in an answer is the number of the attempt that got it.
                              asked << request;
                              // failures counts down by one per attempt; the hook runs after the
                              // request was noted, so it can decide by asked.size().
                              if (failures > 0) {
                                  --failures;
                                  if (onFailure)
                                      onFailure();
                                  return E_FAIL;
                              }
                              *answer = QStringLiteral("<answer n=\"%1\"/>").arg(asked.size());
                              return S_OK;
                          },
                          [this](const QString& answer) {
                              delivered << answer;
                              ++deliveries;
                          }};

    // The id only goes into the request text, which lets a test tell which of several requests for
    // a context was asked.
    void Queue(const QString& context, LONG value = 0, LONG id = 1)
    {
        TimelineRequest r;
        r.context = context;
        r.value = value;
        r.request = TimelineWorker::BuildRequestText(id, context);
        worker.Queue(r);
    }
    // Runs on the test's own thread, so the results can be checked as soon as it returns.
    void Run() { worker.RunOnce(context, stop); }

    TimelineSlot slot;
    QStringList asked;
    QStringList delivered;
    // Atomic because the thread test polls it while the worker delivers; the plain lists are read
    // there only after the join.
    std::atomic<int> deliveries{0};
    int failures = 0;
    std::function<void()> onFailure;
    std::atomic<int> stop{0};
    // Both events must be declared before the context, which is built from them.
    platform::Event own{platform::Event::Reset::Manual};
    platform::Event viewStop{platform::Event::Reset::Manual};
    ViewThreadContext context{own, viewStop};
};

TEST_F(TimelineWorkerTest, OneRequestIsAskedOnceAndDeliveredOnce)
{
    Queue(QStringLiteral("cam1"));
    EXPECT_EQ(worker.Outstanding(), 1);
    Run();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(delivered, QStringList{QStringLiteral("<answer n=\"1\"/>")});
    EXPECT_EQ(worker.Outstanding(), 0);
    EXPECT_EQ(worker.LastContext(), QStringLiteral("cam1"));
}

TEST_F(TimelineWorkerTest, ABurstAsksOnlyForTheNewestAndDeliversOnce)
{
    // All three are queued before the worker runs. Id 3 in the request shows that the newest was
    // asked, and the count returns to 0 although two requests never got an answer of their own.
    Queue(QStringLiteral("a"), 0, 1);
    Queue(QStringLiteral("b"), 0, 2);
    Queue(QStringLiteral("c"), 0, 3);
    Run();
    EXPECT_EQ(asked, QStringList{TimelineWorker::BuildRequestText(3, QStringLiteral("c"))});
    EXPECT_EQ(delivered.size(), 1);
    EXPECT_EQ(worker.Outstanding(), 0);
}

TEST_F(TimelineWorkerTest, TheLastAnswerIsReusedForTheSameContextWithValueZero)
{
    struct Case {
        const char* name;
        QString context;
        LONG value;
        int asks;
    };
    // asks counts both requests of a case: 1 means the second was served from the held answer, 2
    // that the recorder was asked again. Reuse needs the same context, letter case included, and
    // value 0.
    const Case cases[] = {
        {"same context, value 0", QStringLiteral("cam1"), 0, 1},
        {"same context, value 1", QStringLiteral("cam1"), 1, 2},
        {"other context", QStringLiteral("cam2"), 0, 2},
        {"context differing in case", QStringLiteral("CAM1"), 0, 2},
    };
    for (const Case& c : cases) {
        Queue(QStringLiteral("another context"));  // so that cam1 is not cached from the case before
        Run();
        // Clearing asked also restarts the answer numbers, so a fresh second answer would carry
        // n=2 and differ from the first.
        asked.clear();
        delivered.clear();
        Queue(QStringLiteral("cam1"));
        Run();
        const QString first = delivered.value(0);
        Queue(c.context, c.value);
        Run();
        EXPECT_EQ(asked.size(), c.asks) << c.name;
        // A reused answer is still delivered, so there are two deliveries even with one question.
        ASSERT_EQ(delivered.size(), 2) << c.name;
        if (c.asks == 1) {
            EXPECT_EQ(delivered[1], first) << c.name;
        }
        EXPECT_EQ(worker.Outstanding(), 0) << c.name;
    }
}

TEST_F(TimelineWorkerTest, ANewContextDropsTheCachedAnswer)
{
    Queue(QStringLiteral("cam1"));
    Run();
    ASSERT_FALSE(worker.LastAnswer().isEmpty());
    // The held answer goes when the request is queued, before any run has fetched the new one.
    Queue(QStringLiteral("cam2"));
    EXPECT_TRUE(worker.LastAnswer().isEmpty());
    // Back to the first context: the recorder is asked again.
    Run();
    Queue(QStringLiteral("cam1"));
    Run();
    EXPECT_EQ(asked.size(), 3);
}

TEST_F(TimelineWorkerTest, AFailedRequestIsTriedAgainUntilItIsAnswered)
{
    // Attempts 1 and 2 fail and the third is answered, all within one RunOnce, hence n=3 and a
    // single delivery.
    failures = 2;
    Queue(QStringLiteral("cam1"));
    Run();
    EXPECT_EQ(asked.size(), 3);
    EXPECT_EQ(delivered, QStringList{QStringLiteral("<answer n=\"3\"/>")});
    EXPECT_EQ(worker.Outstanding(), 0);
}

TEST_F(TimelineWorkerTest, AStopEndsTheRetriesAndTheNextRequestStartsAfresh)
{
    // Far more failures than the test lets happen: the hook raises stop at the third attempt, and
    // only that ends the retries.
    failures = 1000;
    onFailure = [this] {
        if (asked.size() == 3)
            stop = 1;
    };
    Queue(QStringLiteral("cam1"));
    Run();
    EXPECT_EQ(asked.size(), 3);
    EXPECT_EQ(delivered, QStringList{QString()}) << "the answer held so far: none";
    EXPECT_EQ(worker.Outstanding(), 0);

    stop = 0;
    failures = 0;
    TimelineRequest r;
    r.context = QStringLiteral("cam1");
    EXPECT_TRUE(worker.Queue(r)) << "a new run starts";
}

TEST_F(TimelineWorkerTest, TheThreadServesEveryWakeUpUntilItIsStopped)
{
    std::thread thread([this] { worker.Serve(context, stop); });
    Queue(QStringLiteral("cam1"));
    worker.Wake();
    const auto until = std::chrono::steady_clock::now() + 5s;
    // The second request must wait for the first delivery; queued earlier, the two could merge
    // into one answer as in a burst. Both loops share one deadline, and running past it shows up
    // in the checks below.
    while (deliveries < 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    Queue(QStringLiteral("cam2"));
    worker.Wake();
    while (deliveries < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    // The event ends Serve, and the join has to come before asked is read, as the list has no
    // lock.
    own.Set();
    thread.join();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(deliveries, 2);
}

TEST(TimelineRequestText, AnyContextMakesAWellFormedRequest)
{
    const QString context = QString(300, QLatin1Char('x')) + QStringLiteral("<&\"'>") + QChar(0x00E9);
    const QString text = TimelineWorker::BuildRequestText(-1, context);
    XmlDocument document;
    ASSERT_EQ(LoadXmlString(text, &document), S_OK) << text.toStdString();
    // The id is written as an unsigned 32-bit hex number, so -1 becomes 0xffffffff.
    EXPECT_EQ(document.DocumentElement().Attribute(u"id"), QStringLiteral("0xffffffff"));
    QString read;
    ASSERT_EQ(GetNodeTextByXPath(document, u"/timeline/context", &read), S_OK);
    EXPECT_EQ(read, context) << "not cut";
    EXPECT_EQ(TimelineWorker::BuildRequestText(0x1a2b, QStringLiteral("c")),
              QStringLiteral("<timeline id=\"0x1a2b\"><context>c</context></timeline>"));
}

TEST(ContextRequestQueue, RequestsAreServedInOrderAndTheQueueIsBounded)
{
    QStringList served;
    std::mutex lock;
    ContextRequestQueue queue([&](const QString& text) {
        std::lock_guard l(lock);
        served << text;
    });
    // No thread yet: the queue keeps the newest requests only.
    for (std::size_t i = 0; i < ContextRequestQueue::kMaxPending + 2; ++i)
        queue.Push(QString::number(i));
    EXPECT_EQ(queue.Pending(), ContextRequestQueue::kMaxPending);

    platform::Event own{platform::Event::Reset::Manual};
    platform::Event viewStop{platform::Event::Reset::Manual};
    ViewThreadContext context(own, viewStop);
    std::thread thread([&] { queue.Serve(context); });
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (queue.Pending() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    viewStop.Set();
    // An empty queue does not prove that the last callback has returned; the join does.
    thread.join();
    std::lock_guard l(lock);
    ASSERT_EQ(served.size(), static_cast<qsizetype>(ContextRequestQueue::kMaxPending));
    EXPECT_EQ(served.front(), QStringLiteral("2"));
    EXPECT_EQ(served.back(), QString::number(ContextRequestQueue::kMaxPending + 1));
}

TEST(LogEventFilter, MasksAreReadStrictlyWithTheirDefaults)
{
    constexpr std::uint64_t kAll = 0x1FFFF;
    struct Case {
        const char* reply;
        std::optional<LogEventFilter> filter;
    };
    // The server mask falls back to the kAll handed in, the local one to 1, each on its own.
    // Values are hex, with or without 0x and surrounding spaces. 17 digits, a stray letter, a
    // sign, an empty element or one nested deeper give the default; text that is no document gives
    // no filter at all.
    const Case cases[] = {
        {"<filter><server_events>ff</server_events><local_events>3</local_events></filter>",
         LogEventFilter{0xff, 3}},
        {"<filter><server_events>0x10</server_events></filter>", LogEventFilter{0x10, 1}},
        {"<filter><local_events>8000000000000000</local_events></filter>", LogEventFilter{kAll, 0x8000000000000000}},
        {"<filter/>", LogEventFilter{kAll, 1}},
        {"<filter><server_events> FFFFFFFFFFFFFFFF </server_events></filter>", LogEventFilter{~0ull, 1}},
        {"<filter><server_events>12345678901234567</server_events></filter>", LogEventFilter{kAll, 1}},
        {"<filter><server_events>12g</server_events><local_events>-1</local_events></filter>",
         LogEventFilter{kAll, 1}},
        {"<filter><server_events></server_events><other>5</other></filter>", LogEventFilter{kAll, 1}},
        {"<filter><x><server_events>5</server_events></x></filter>", LogEventFilter{kAll, 1}},
        {"", std::nullopt},
        {"no document", std::nullopt},
        {"<filter>", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadLogEventFilter(QString::fromUtf8(c.reply), kAll), c.filter) << c.reply;
}

TEST(LogFilterRetry, AnswersWithoutAFilterAreAskedAgainLessOftenUntilReset)
{
    LogFilterRetry retry;
    // The wait doubles from 1000 until 32000; the next step would be 64000 and is held at 60000.
    const std::uint32_t waits[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
    for (std::size_t i = 0; i < std::size(waits); ++i) {
        EXPECT_EQ(retry.Missed(), waits[i]) << i;
        // FirstMiss speaks of the Missed call just made, so it has to be asked after it.
        EXPECT_EQ(retry.FirstMiss(), i == 0) << i;
    }
    // Unbounded doubling would overflow 32 bits long before 100 more misses.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(retry.Missed(), LogFilterRetry::kLongestMs);
    retry.Reset();
    EXPECT_EQ(retry.Missed(), LogFilterRetry::kFirstMs);
    EXPECT_TRUE(retry.FirstMiss());
}

}  // namespace
