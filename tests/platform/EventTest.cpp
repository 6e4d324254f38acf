/*
 * Checks how platform::Event and WaitForAny release threads in their manual and auto reset forms.
 * The threaded cases start waiters, call Set from outside and count the wake-ups, then join the
 * threads before the final count is compared. A second, manual event named done serves as the stop
 * signal: it stays set, so one Set ends every remaining waiter. The last cases need few or no
 * threads and check time-outs, the returned index and the starting state.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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
    // The pause gives the four threads time to block. The count is 4 either way, since a latecomer
    // finds the event still set.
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
    Event done(Event::Reset::Manual);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            // Index 0 means ev released this thread and 1 means done did, so the thread ended by
            // done is not counted.
            if (WaitForAny({&ev, &done}, 30000) == 0)
                ++woken;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ev.Set();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (woken == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a second waiter would go too
    done.Set();  // the other one ends (an event still set would release it first)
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
    std::mutex lock;
    std::condition_variable counted;
    int consumed = 0;
    std::vector<std::thread> consumers;
    for (int i = 0; i < 4; ++i)
        consumers.emplace_back([&] {
            while (WaitForAny({&ev, &done}) == 0) {
                std::lock_guard l(lock);
                ++consumed;
                counted.notify_all();
            }
        });
    int sets = 0;
    bool waited = true;
    for (int i = 0; i < 2000 && waited; ++i) {
        ev.Set();
        ++sets;
        // Set again only once this one was taken (and so cleared), so that no
        // signal coalesces.
        std::unique_lock l(lock);
        // The consumer may have counted this signal before the lock is taken here. The predicate
        // is tested before sleeping, so that earlier notify is not missed.
        waited = counted.wait_for(l, std::chrono::seconds(30), [&] { return consumed >= sets; });
    }
    EXPECT_TRUE(waited) << "set " << sets << " was never taken";
    // Each consumer now gets index 1 from WaitForAny and leaves its loop.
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
    // The bound is 5 ms below the requested 50, which leaves room for timer rounding.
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
    // Both a (index 0) and c (index 2) are set. The call returns 0 and clears a alone, so c is
    // still set afterwards.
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
