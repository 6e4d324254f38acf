#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QString>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/Log.h"
#include "platform/Thread.h"

using namespace platform;

namespace {
std::mutex g_logMutex;
std::vector<QString> g_log;
void Capture(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    std::lock_guard lock(g_logMutex);
    g_log.push_back(msg);
}
}  // namespace

TEST(StoppableThread, StopsCooperativelyAndLogsItsStart)
{
    QLoggingCategory::setFilterRules(QStringLiteral("wardwell.platform.threads.debug=true"));
    auto previous = qInstallMessageHandler(Capture);
    std::atomic<int> loops{0};
    Event looped(Event::Reset::Manual);
    {
        StoppableThread t;
        ASSERT_TRUE(t.Start("poller", [&](Event& stop) {
            while (!stop.Wait(5)) {
                ++loops;
                looped.Set();
            }
        }));
        EXPECT_FALSE(t.Start("again", [](Event&) {})) << "one body at a time";
        // waits on the body's own sign, not on time, so that a loaded machine cannot fail it
        ASSERT_TRUE(looped.Wait(60000));
        EXPECT_TRUE(t.IsRunning());
        EXPECT_TRUE(t.Stop(60000)) << "returns as soon as the body has";
        EXPECT_FALSE(t.IsRunning());
    }
    qInstallMessageHandler(previous);
    EXPECT_GT(loops, 0);
    std::lock_guard lock(g_logMutex);
    // The source's name, as the design names it: no folder and no extension.
    QRegularExpression line(QStringLiteral("^Thread id=[0-9a-f]+ created thread poller TID=[0-9a-f]+ in ThreadTest:\\d+$"));
    bool found = false;
    for (const auto& l : g_log)
        found = found || line.match(l).hasMatch();
    EXPECT_TRUE(found) << "missing thread start line";
}

// A body may stop its own thread, and destroy its owner: the call returns at
// once (a thread cannot wait for itself) and the body's stop event stays valid
// until the body returns.
TEST(StoppableThread, ABodyMayStopAndDestroyItsOwnThread)
{
    auto owner = std::make_unique<StoppableThread>();
    Event go(Event::Reset::Manual);
    Event done(Event::Reset::Manual);
    bool stopResult = true;
    bool eventSet = false;
    bool stillRunningAfterStop = false;
    ASSERT_TRUE(owner->Start("self", [&](Event& stop) {
        go.Wait(60000);
        stopResult = owner->Stop(60000);  // from its own thread: no wait
        stillRunningAfterStop = true;
        owner.reset();                    // destroyed from inside as well
        eventSet = stop.IsSet();          // the event outlives its owner
        done.Set();
    }));
    go.Set();
    ASSERT_TRUE(done.Wait(30000)) << "stopping itself must not wait for itself";
    EXPECT_FALSE(stopResult) << "the body had not returned";
    EXPECT_TRUE(stillRunningAfterStop);
    EXPECT_TRUE(eventSet);

    // After a stop from inside, the object may run a new body with a new event.
    StoppableThread again;
    Event firstEnded(Event::Reset::Manual);
    ASSERT_TRUE(again.Start("first", [&](Event& stop) {
        again.Stop();
        stop.Wait(60000);  // set: returns at once
        firstEnded.Set();
    }));
    ASSERT_TRUE(firstEnded.Wait(30000));
    Event secondStarted(Event::Reset::Manual);
    bool freshEvent = false;
    ASSERT_TRUE(again.Start("second", [&](Event& stop) {
        freshEvent = !stop.IsSet();
        secondStarted.Set();
        stop.Wait();
    }));
    ASSERT_TRUE(secondStarted.Wait(30000));
    EXPECT_TRUE(freshEvent);
    EXPECT_TRUE(again.Stop(60000));
}

// The start line is a debug line that is silent unless asked for, and names
// sources without the folders of the machine they were built on.
TEST(StoppableThread, TheStartLineIsSilentByDefault)
{
    QLoggingCategory::setFilterRules(QString());
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES")) {
        EXPECT_FALSE(lcThreads().isDebugEnabled());
        EXPECT_TRUE(lcThreads().isInfoEnabled());
    }
    struct Case {
        const char* file;
        const char* name;
    };
    for (const Case& c : {Case{"/home/build/src/link/NetworkMngr.cpp", "NetworkMngr"}, Case{"Thread.cpp", "Thread"},
                          Case{"noext", "noext"}, Case{"/a/b.c/kelmc_main.c", "kelmc_main"}})
        EXPECT_EQ(SourceName(c.file), QString::fromLatin1(c.name)) << c.file;
}

TEST(StoppableThread, ASlowBodyIsStillJoinedBeforeStopReturns)
{
    std::atomic<bool> finished{false};
    StoppableThread t;
    t.Start("slow", [&](Event&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // ignores the stop event
        finished = true;
    });
    EXPECT_FALSE(t.Stop(20)) << "reported late";
    EXPECT_TRUE(finished) << "Stop returned while the body still ran";
}

TEST(StoppableThread, CanBeRestartedAfterStop)
{
    StoppableThread t;
    std::atomic<int> runs{0};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(t.Start("again", [&](Event& stop) {
            ++runs;
            stop.Wait();
        }));
        EXPECT_TRUE(t.Stop());
    }
    EXPECT_EQ(runs, 3);
}
