// Termination signals delivered through the event loop.

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "platform/TerminationSignals.h"
#include "support/TestEnv.h"

namespace {

using namespace std::chrono_literals;

// A null new action makes sigaction a pure query, so the installed handler is read without being
// replaced.
void (*CurrentHandler(int signo))(int)
{
    struct sigaction now {};
    sigaction(signo, nullptr, &now);
    return now.sa_handler;
}

TEST(TerminationSignals, SignalsReachTheCallbackFromTheEventLoopInOrder)
{
    const auto termBefore = CurrentHandler(SIGTERM);
    const auto intBefore = CurrentHandler(SIGINT);
    std::vector<int> received;
    {
        // The inner scope destroys the watcher before the closing checks, which compare the
        // handlers with those saved at the top.
        platform::TerminationSignals watcher([&](int signo) { received.push_back(signo); });
        ASSERT_TRUE(watcher.Installed());
        ASSERT_EQ(std::raise(SIGTERM), 0);
        ASSERT_EQ(std::raise(SIGINT), 0);
        // The second SIGTERM shows that repeats are kept: one pending flag per signal number would
        // give two calls, not three.
        ASSERT_EQ(std::raise(SIGTERM), 0);
        // raise returns only after the handler has run, and no event loop has turned yet, so an
        // empty list proves delivery is deferred.
        EXPECT_TRUE(received.empty()) << "the handler itself calls nothing";
        EXPECT_TRUE(testsupport::WaitUntil([&] { return received.size() == 3; }, 10s));
        EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT, SIGTERM}));
    }
    // The handlers of before are back.
    EXPECT_EQ(CurrentHandler(SIGTERM), termBefore);
    EXPECT_EQ(CurrentHandler(SIGINT), intBefore);
}

TEST(TerminationSignals, ASecondWatcherGetsNothingAndLeavesTheFirstInPlace)
{
    int first = 0;
    int second = 0;
    platform::TerminationSignals watcher([&](int) { ++first; });
    ASSERT_TRUE(watcher.Installed());
    {
        // Destroyed before the signal is raised, so a destructor that removed the first watcher's
        // handler would show up below.
        platform::TerminationSignals other([&](int) { ++second; });
        EXPECT_FALSE(other.Installed());
    }
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return first == 1; }, 10s));
    EXPECT_EQ(second, 0);
}

}  // namespace
