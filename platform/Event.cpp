#include "platform/Event.h"

#include <algorithm>

namespace platform {

// One waiting call. Lock order everywhere: Event::mutex_, then Waiter::mutex.
struct Event::Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    int fired = -1;  // index of the event that released this waiter
};

Event::Event(Reset mode, bool initiallySet) : mode_(mode), signaled_(initiallySet) {}

Event::~Event() = default;

void Event::Set()
{
    std::lock_guard lock(mutex_);
    if (mode_ == Reset::Auto) {
        for (auto& [waiter, index] : waiters_) {
            std::lock_guard wl(waiter->mutex);
            if (waiter->fired < 0) {
                waiter->fired = index;
                waiter->cv.notify_one();
                return;  // handed over: the event stays clear
            }
        }
        signaled_ = true;
        return;
    }
    signaled_ = true;
    for (auto& [waiter, index] : waiters_) {
        std::lock_guard wl(waiter->mutex);
        if (waiter->fired < 0) {
            waiter->fired = index;
            waiter->cv.notify_one();
        }
    }
}

void Event::ResetEvent()
{
    std::lock_guard lock(mutex_);
    signaled_ = false;
}

bool Event::IsSet() const
{
    std::lock_guard lock(mutex_);
    return signaled_;
}

bool Event::TryConsumeLocked()
{
    if (!signaled_)
        return false;
    if (mode_ == Reset::Auto)
        signaled_ = false;
    return true;
}

bool Event::Wait(std::uint32_t timeoutMs)
{
    Event* self = this;
    return WaitForAny(std::span<Event* const>(&self, 1), timeoutMs) == 0;
}

int WaitForAny(std::span<Event* const> events, std::uint32_t timeoutMs)
{
    Event::Waiter waiter;
    std::size_t registered = 0;
    int result = kWaitTimeout;

    // Register with each event in turn; stop as soon as one is set.
    for (std::size_t i = 0; i < events.size(); ++i) {
        Event* ev = events[i];
        std::lock_guard lock(ev->mutex_);
        {
            std::lock_guard wl(waiter.mutex);
            if (waiter.fired >= 0)
                break;  // an earlier event released us meanwhile
            if (ev->TryConsumeLocked()) {
                waiter.fired = static_cast<int>(i);
                break;
            }
        }
        ev->waiters_.emplace_back(&waiter, static_cast<int>(i));
        registered = i + 1;
    }

    {
        std::unique_lock wl(waiter.mutex);
        if (waiter.fired < 0 && timeoutMs != 0) {
            auto released = [&] { return waiter.fired >= 0; };
            if (timeoutMs == kInfinite)
                waiter.cv.wait(wl, released);
            else
                waiter.cv.wait_for(wl, std::chrono::milliseconds(timeoutMs), released);
        }
    }

    for (std::size_t i = 0; i < registered; ++i) {
        Event* ev = events[i];
        std::lock_guard lock(ev->mutex_);
        auto& list = ev->waiters_;
        list.erase(std::remove_if(list.begin(), list.end(), [&](auto& p) { return p.first == &waiter; }),
                   list.end());
    }

    // An auto-reset Set may have handed the signal to us after the time-out but
    // before we left its list: then we own it and report it.
    std::lock_guard wl(waiter.mutex);
    result = waiter.fired;
    return result >= 0 ? result : kWaitTimeout;
}

}  // namespace platform
