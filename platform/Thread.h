#pragma once
// A worker thread that stops cooperatively.
//
// The body receives the thread's manual-reset stop event and must return soon
// after it is set (every wait of the body should include it). Stop() sets the
// event and waits a bounded time; a thread that has not finished by then is
// logged and still joined, so nothing it uses is freed under it.
//
// The body may stop (or destroy) its own StoppableThread: the event is set and
// the thread is let go at once (it cannot wait for itself); the stop event the
// body holds stays valid until the body returns.

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/Event.h"
#include "platform/SourceLocation.h"

namespace platform {

// Writes the thread start line "Thread id=%x created thread %s TID=%x in %s:%d"
// with the source's name (file name without folder and extension) at debug
// level of the category lcThreads, which is silent unless enabled.
QString SourceName(const char* file);
void LogThreadCreated(const char* name, std::thread::id child,
                      const SourceLocation& where = SourceLocation::current());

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
               const SourceLocation& where = SourceLocation::current());

    // Sets the stop event, waits up to waitMs for the body to return, logs when it
    // did not, and joins. Returns true when the body returned within waitMs.
    // Called from the body itself: sets the event, lets the thread go without
    // waiting and returns false (the body has not returned yet).
    bool Stop(std::uint32_t waitMs = kDefaultStopWaitMs);

    bool IsRunning() const;
    Event& StopEvent() { return *stop_; }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    std::thread thread_;
    // Shared with the running body, which may outlive this object when it stops itself.
    std::shared_ptr<Event> stop_ = std::make_shared<Event>(Event::Reset::Manual);
    std::shared_ptr<Event> finished_;
};

}  // namespace platform
