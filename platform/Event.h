#pragma once
// A waitable event, manual- or auto-reset, and waiting on several at once.
//
// Manual reset: once set, every waiter passes until Reset().
// Auto reset: a Set() releases exactly one waiter (or the next one to wait) and
// the event is clear again.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <span>
#include <vector>

namespace platform {

inline constexpr std::uint32_t kInfinite = std::numeric_limits<std::uint32_t>::max();
inline constexpr int kWaitTimeout = -1;

class Event {
public:
    enum class Reset { Manual, Auto };

    explicit Event(Reset mode = Reset::Manual, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void ResetEvent();
    bool IsSet() const;

    // True when the event was (or became) set within the time-out.
    bool Wait(std::uint32_t timeoutMs = kInfinite);

private:
    struct Waiter;
    friend int WaitForAny(std::span<Event* const> events, std::uint32_t timeoutMs);

    // Under mutex_: consume the signal when set (auto reset clears it).
    bool TryConsumeLocked();

    const Reset mode_;
    mutable std::mutex mutex_;
    bool signaled_;
    std::vector<std::pair<Waiter*, int>> waiters_;
};

// Waits until one of the events is set. Returns the index of the event that
// released the wait (the lowest index when several are set already), or
// kWaitTimeout. An auto-reset event is consumed only by the wait it releases.
int WaitForAny(std::span<Event* const> events, std::uint32_t timeoutMs = kInfinite);
inline int WaitForAny(std::initializer_list<Event*> events, std::uint32_t timeoutMs = kInfinite)
{
    return WaitForAny(std::span<Event* const>(events.begin(), events.size()), timeoutMs);
}

}  // namespace platform
