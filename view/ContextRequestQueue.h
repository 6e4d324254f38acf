#pragma once
// The record control's context requests, served one after the other by one
// view thread. The queue is bounded: when the control asks faster than the
// recorder answers, the oldest request waiting is dropped (the control shows
// the newest context).
//
// Push on any thread; Serve is the thread's body.

#include <QString>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/Event.h"

class ViewThreadContext;

class ContextRequestQueue {
public:
    static constexpr std::size_t kMaxPending = 16;
    using Work = std::function<void(const QString& context)>;

    explicit ContextRequestQueue(Work work) : work_(std::move(work)) {}

    // Queues a copy of the text and wakes the thread; false when the oldest
    // request waiting was dropped to make room.
    bool Push(const QString& context);
    // Serves the requests as they come until the thread is stopped.
    void Serve(ViewThreadContext& context);
    std::size_t Pending() const;

private:
    Work work_;
    mutable std::mutex lock_;
    std::deque<QString> pending_;
    platform::Event wake_{platform::Event::Reset::Auto};
};
