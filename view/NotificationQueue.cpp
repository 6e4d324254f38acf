/*
 * Holds texts in arrival order, with the deque, its byte total and the ready event guarded by one
 * mutex. Push admits or refuses a text; Pop and PopBatch take from the head, and a take that finds
 * nothing resets the event. Close leaves the backlog in place, so queued texts can still be popped
 * until Clear frees them.
 */
#include "view/NotificationQueue.h"

#include <algorithm>

#include "platform/Log.h"

namespace {
constexpr auto kDropLogPeriod = std::chrono::seconds(10);
}

NotificationQueue::NotificationQueue(std::string name, Limits limits) : name_(std::move(name)), limits_(limits) {}

bool NotificationQueue::Push(std::unique_ptr<QString> text)
{
    if (!text)
        return false;
    const std::size_t bytes = BytesOf(*text);
    {
        std::lock_guard lock(lock_);
        Drop reason;
        // The order of tests picks the counted reason: an oversized text counts as too long even
        // when the queue is also full. A text of exactly the limit passes, by default 131072
        // UTF-16 units (262144 bytes).
        if (closed_.load())
            reason = Drop::Closed;
        else if (bytes > limits_.maxTextBytes)
            reason = Drop::TooLong;
        else if (texts_.size() >= limits_.maxCount || bytes_ + bytes > limits_.maxBytes)
            reason = Drop::QueueFull;
        else {
            texts_.push_back(std::move(text));
            bytes_ += bytes;
            ++counters_.accepted;
            ready_.Set();
            return true;
        }
        CountDrop(reason);
    }
    return false;  // the text is freed here, outside the lock
}

std::unique_ptr<QString> NotificationQueue::Pop()
{
    std::lock_guard lock(lock_);
    if (texts_.empty()) {
        // Taking the last text leaves the event set; the next call ends here and resets it.
        ready_.ResetEvent();
        return nullptr;
    }
    std::unique_ptr<QString> text = std::move(texts_.front());
    texts_.pop_front();
    bytes_ -= BytesOf(*text);
    return text;
}

std::size_t NotificationQueue::PopBatch(std::vector<std::unique_ptr<QString>>& out, std::size_t max)
{
    std::lock_guard lock(lock_);
    if (texts_.empty()) {
        ready_.ResetEvent();
        return 0;
    }
    const std::size_t count = std::min(max, texts_.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Subtract before the move, which leaves the front pointer null.
        bytes_ -= BytesOf(*texts_.front());
        out.push_back(std::move(texts_.front()));
        texts_.pop_front();
    }
    return count;
}

void NotificationQueue::Close()
{
    std::lock_guard lock(lock_);
    closed_.store(true);
    ready_.ResetEvent();
}

void NotificationQueue::Clear()
{
    // Outlives the lock's scope, so the texts are freed after the unlock.
    std::deque<std::unique_ptr<QString>> gone;
    {
        std::lock_guard lock(lock_);
        gone.swap(texts_);
        bytes_ = 0;
    }
}

std::size_t NotificationQueue::Size() const
{
    std::lock_guard lock(lock_);
    return texts_.size();
}

std::size_t NotificationQueue::Bytes() const
{
    std::lock_guard lock(lock_);
    return bytes_;
}

NotificationQueue::Counters NotificationQueue::GetCounters() const
{
    std::lock_guard lock(lock_);
    return counters_;
}

void NotificationQueue::CountDrop(Drop reason)
{
    switch (reason) {
    case Drop::QueueFull: ++counters_.full; break;
    case Drop::TooLong: ++counters_.tooLong; break;
    case Drop::Closed: ++counters_.closed; return;  // the view is going: nothing to report
    }
    const auto now = std::chrono::steady_clock::now();
    // A zero time means nothing was logged yet, so the first drop logs at once. Silent drops stay
    // in the difference: one logged at 0 s, five more by 9 s and one at 11 s report 6.
    if (lastDropLog_ != std::chrono::steady_clock::time_point{} && now - lastDropLog_ < kDropLogPeriod)
        return;
    lastDropLog_ = now;
    qCWarning(lcView).nospace() << "Recorder notifications dropped (" << name_.c_str()
                                << "): " << (counters_.full - loggedAt_.full) << " with the queue full, "
                                << (counters_.tooLong - loggedAt_.tooLong) << " too long";
    loggedAt_ = counters_;
}
