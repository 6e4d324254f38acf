#pragma once
// A worker thread that stops cooperatively.
//
// The body receives the thread's manual-reset stop event and must return soon
// after it is set (every wait of the body should include it). Stop() sets the
// event and waits a bounded time; a thread that has not finished by then is
// logged and still joined, so nothing it uses is freed under it.

#include <atomic>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <thread>

#include "platform/Event.h"

namespace platform {

// Writes the thread start line "Thread id=%x created thread %s TID=%x in %s:%d".
void LogThreadCreated(const char* name, std::thread::id child,
                      const std::source_location& where = std::source_location::current());

// A small number that identifies a thread in log lines.
unsigned ThreadNumber(std::thread::id id);
unsigned CurrentThreadNumber();

class StoppableThread {
public:
    using Body = std::function<void(Event& stop)>;

    StoppableThread() = default;
    ~StoppableThread();  // Stop(kDefaultStopWaitMs)
    StoppableThread(const StoppableThread&) = delete;
    StoppableThread& operator=(const StoppableThread&) = delete;

    static constexpr std::uint32_t kDefaultStopWaitMs = 1000;

    // Starts the body on a new thread. Fails (false) when a thread is already running.
    bool Start(std::string name, Body body,
               const std::source_location& where = std::source_location::current());

    // Sets the stop event, waits up to waitMs for the body to return, logs when it
    // did not, and joins. Returns true when the body returned within waitMs.
    bool Stop(std::uint32_t waitMs = kDefaultStopWaitMs);

    bool IsRunning() const;
    Event& StopEvent() { return stop_; }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    std::thread thread_;
    Event stop_{Event::Reset::Manual};
    std::shared_ptr<Event> finished_;
};

}  // namespace platform
