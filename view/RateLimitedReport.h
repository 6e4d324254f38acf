#pragma once
// Counts an event (a dropped arrival, a refused action) and logs the count of
// new ones at most once per ten seconds, never any text the event carried.
// Any thread.

#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/Log.h"

class RateLimitedReport {
public:
    static constexpr std::chrono::seconds kPeriod{10};

    explicit RateLimitedReport(const char* what) : what_(what) {}
    void Count()
    {
        std::lock_guard lock(lock_);
        ++total_;
        const auto now = std::chrono::steady_clock::now();
        if (last_ != std::chrono::steady_clock::time_point{} && now - last_ < kPeriod)
            return;
        last_ = now;
        qCWarning(lcView).nospace() << what_ << ": " << (total_ - reported_);
        reported_ = total_;
    }
    std::uint64_t Total() const
    {
        std::lock_guard lock(lock_);
        return total_;
    }

private:
    const char* what_;
    mutable std::mutex lock_;
    std::uint64_t total_ = 0;
    std::uint64_t reported_ = 0;
    std::chrono::steady_clock::time_point last_{};
};
