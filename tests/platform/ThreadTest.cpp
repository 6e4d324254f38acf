#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QString>
#include <atomic>
#include <mutex>
#include <vector>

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
    QLoggingCategory::setFilterRules(QStringLiteral("wardwell.platform.debug=true"));
    auto previous = qInstallMessageHandler(Capture);
    std::atomic<int> loops{0};
    {
        StoppableThread t;
        ASSERT_TRUE(t.Start("poller", [&](Event& stop) {
            while (!stop.Wait(5))
                ++loops;
        }));
        EXPECT_FALSE(t.Start("again", [](Event&) {})) << "one body at a time";
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_TRUE(t.IsRunning());
        EXPECT_TRUE(t.Stop(1000));
        EXPECT_FALSE(t.IsRunning());
    }
    qInstallMessageHandler(previous);
    EXPECT_GT(loops, 0);
    std::lock_guard lock(g_logMutex);
    QRegularExpression line(QStringLiteral("^Thread id=[0-9a-f]+ created thread poller TID=[0-9a-f]+ in .*ThreadTest\\.cpp:\\d+$"));
    bool found = false;
    for (const auto& l : g_log)
        found = found || line.match(l).hasMatch();
    EXPECT_TRUE(found) << "missing thread start line";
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
