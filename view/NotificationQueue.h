#pragma once
// NotificationQueue: one queue of recorder notification texts between the
// notify window (the producer; NotifyWindow.h) and one event worker (the
// consumer).
//
// The queue is bounded by count and by bytes, and a single text has a size
// limit of its own: an arrival that does not fit is dropped and counted by
// reason, so a recorder that floods the client or a busy worker never grows
// the client's memory. Drops are logged at most once per ten seconds per
// queue, with counts only (never a text).
//
// The ready event is set while the queue may hold texts. The consumer's
// emptiness test and the event's reset happen under the queue's lock, so a
// text pushed in between always finds the event set. Closing refuses every
// later arrival and resets the event; Clear frees what is still queued.

#include <QString>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Event.h"

class NotificationQueue {
public:
    struct Limits {
        std::size_t maxCount = 4096;                 // texts queued at once
        std::size_t maxBytes = 8u * 1024 * 1024;     // UTF-16 bytes queued at once
        std::size_t maxTextBytes = 256u * 1024;      // one text's UTF-16 bytes
    };
    enum class Drop { QueueFull, TooLong, Closed };
    struct Counters {
        std::uint64_t accepted = 0;
        std::uint64_t full = 0;
        std::uint64_t tooLong = 0;
        std::uint64_t closed = 0;
    };

    explicit NotificationQueue(std::string name, Limits limits);
    explicit NotificationQueue(std::string name) : NotificationQueue(std::move(name), Limits{}) {}
    NotificationQueue(const NotificationQueue&) = delete;
    NotificationQueue& operator=(const NotificationQueue&) = delete;

    // Appends the text (a null one is ignored). False when it was dropped;
    // the text is freed then.
    bool Push(std::unique_ptr<QString> text);
    // The head text, or null when the queue is empty (the ready event is then
    // reset under the lock).
    std::unique_ptr<QString> Pop();
    // Up to max head texts appended to out in order, under one lock; 0 when
    // the queue is empty (the ready event is then reset under the lock).
    std::size_t PopBatch(std::vector<std::unique_ptr<QString>>& out, std::size_t max);

    // Stops intake for good and resets the ready event.
    void Close();
    bool IsClosed() const { return closed_.load(); }
    // Frees every queued text.
    void Clear();

    platform::Event& Ready() { return ready_; }
    std::size_t Size() const;
    std::size_t Bytes() const;
    Counters GetCounters() const;
    const Limits& GetLimits() const { return limits_; }
    const std::string& Name() const { return name_; }

    // The bytes a text takes in the queue.
    static std::size_t BytesOf(const QString& text) { return static_cast<std::size_t>(text.size()) * sizeof(char16_t); }

private:
    void CountDrop(Drop reason);

    const std::string name_;
    const Limits limits_;
    mutable std::mutex lock_;
    std::deque<std::unique_ptr<QString>> texts_;
    std::size_t bytes_ = 0;
    Counters counters_;
    std::chrono::steady_clock::time_point lastDropLog_{};
    Counters loggedAt_;
    std::atomic<bool> closed_{false};
    platform::Event ready_{platform::Event::Reset::Manual};
};
