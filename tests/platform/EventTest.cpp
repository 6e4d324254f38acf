#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Event.h"

using platform::Event;
using platform::kWaitTimeout;
using platform::WaitForAny;

TEST(Event, ManualResetReleasesEveryWaiterUntilReset)
{
    Event ev(Event::Reset::Manual);
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (ev.Wait(5000))
                ++passed;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ev.Set();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(passed, 4);
    EXPECT_TRUE(ev.Wait(0)) << "a manual-reset event stays set";
    ev.ResetEvent();
    EXPECT_FALSE(ev.Wait(0));
}

TEST(Event, AutoResetWakesExactlyOneWaiterPerSet)
{
    Event ev(Event::Reset::Auto);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (ev.Wait(300))
                ++woken;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ev.Set();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken, 1);
    EXPECT_FALSE(ev.IsSet()) << "the signal was consumed by the waiter";
}

TEST(Event, AutoResetSignalsAreNeitherLostNorDuplicated)
{
    // Many producers set, many consumers wait: every Set is consumed exactly once
    // (a Set while the event is already set may coalesce, so count handovers).
    Event ev(Event::Reset::Auto);
    Event done(Event::Reset::Manual);
    std::atomic<int> consumed{0};
    std::vector<std::thread> consumers;
    for (int i = 0; i < 4; ++i)
        consumers.emplace_back([&] {
            while (WaitForAny({&ev, &done}, 2000) == 0)
                ++consumed;
        });
    int sets = 0;
    for (int i = 0; i < 2000; ++i) {
        // Set only when clear, so that no signal coalesces.
        while (ev.IsSet())
            std::this_thread::yield();
        ev.Set();
        ++sets;
    }
    while (ev.IsSet())
        std::this_thread::yield();
    // Let the last consumer count its wake-up.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    done.Set();
    for (auto& t : consumers)
        t.join();
    EXPECT_EQ(consumed, sets);
}

TEST(Event, WaitTimesOut)
{
    Event ev;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ev.Wait(50));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
    EXPECT_EQ(WaitForAny({&ev}, 0), kWaitTimeout);
}

TEST(Event, WaitForAnyReportsTheEventThatFired)
{
    Event a(Event::Reset::Auto), b(Event::Reset::Auto), c(Event::Reset::Manual);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        b.Set();
    });
    EXPECT_EQ(WaitForAny({&a, &b, &c}, 5000), 1);
    setter.join();
    EXPECT_FALSE(b.IsSet());

    a.Set();
    c.Set();
    EXPECT_EQ(WaitForAny({&a, &b, &c}, 0), 0) << "the lowest set index wins";
    EXPECT_FALSE(a.IsSet());
    EXPECT_TRUE(c.IsSet()) << "only the event that released the wait is consumed";
}

TEST(Event, InitiallySetAutoEventPassesOnce)
{
    Event ev(Event::Reset::Auto, true);
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_FALSE(ev.Wait(0));
}
