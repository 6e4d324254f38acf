#pragma once
// ViewThreads: the one owner of the central view's worker threads, and the
// road from a worker back to the GUI thread.
//
// Every view thread starts here under a name. Its body gets a context whose
// waits end when the thread's own stop event or the view's stop event is set,
// so a routine can be stopped alone (the reconnect routine when the recorder
// is disconnected) or with all the others (the view stops). Stopping sets the
// event, waits a bounded time and then keeps waiting for the join with a log
// line: no thread is ever killed, and nothing a thread uses is freed while it
// may still run.
//
// Rules for a body:
//  - every wait goes through the context (WaitStop, WaitAny), or is a network
//    request that the network manager's Shutdown/Disconnect ends;
//  - it never waits for the GUI thread (the GUI thread joins it): results go
//    to the GUI thread as queued copies through PostToGui, control calls
//    through the control host wrapper (which queues them);
//  - it takes the camera-list lock only to find and copy, never while it holds
//    a queue lock, never across a network call.
//
// Start, Stop, RequestStopAll and JoinAll are called on the GUI thread (never
// by a thread on itself). The contexts, IsStarted, IsRunning and PostToGui may
// be used from any thread the view stops before it goes: its own threads, and
// the threads that call into it (the frame's worker, the network manager's).

#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/SourceLocation.h"
#include "platform/Thread.h"

// The names of the view's routines (as their thread-start log lines call them).
namespace viewthread {
inline constexpr const char* kReconnect = "&ThreadForReconnect";
inline constexpr const char* kClients = "&ThreadForClients";
inline constexpr const char* kLogEvents = "&GetLogEventsRoutine";
inline constexpr const char* kLocalEvents = "&LocalEventNotify";
inline constexpr const char* kServerEvents = "&ServerEventNotify";
inline constexpr const char* kSystemEvents = "&SystemEventNotify";
inline constexpr const char* kTimeline = "&ThreadRequestTL";
inline constexpr const char* kContext = "&ContextRequestThread";
}  // namespace viewthread

// What a view thread's body waits with.
class QEventLoop;

class ViewThreadContext {
public:
    static constexpr int kStopped = -2;

    ViewThreadContext(platform::Event& own, platform::Event& view) : own_(own), view_(view) {}

    // True once this thread or the whole view was asked to stop.
    bool StopRequested() const { return own_.IsSet() || view_.IsSet(); }
    // Waits up to ms (platform::kInfinite: no limit) for a stop; true when one
    // was asked for (also before the call).
    bool WaitStop(std::uint32_t ms);
    // Waits for one of the events or a stop: the index of the event that
    // released the wait, kStopped, or platform::kWaitTimeout. A stop wins over
    // events that are set at the same time.
    int WaitAny(std::initializer_list<platform::Event*> events, std::uint32_t ms = platform::kInfinite);

    platform::Event& OwnStopEvent() { return own_; }
    platform::Event& ViewStopEvent() { return view_; }

private:
    platform::Event& own_;
    platform::Event& view_;
};

class ViewThreads {
public:
    using Body = std::function<void(ViewThreadContext&)>;

    static constexpr std::uint32_t kStopWaitMs = platform::StoppableThread::kDefaultStopWaitMs;

    // guiContext: an object of the GUI thread that queued hand-offs are
    // delivered to (they are dropped when it is gone).
    explicit ViewThreads(QObject* guiContext);
    // Stops and joins what still runs.
    ~ViewThreads();
    ViewThreads(const ViewThreads&) = delete;
    ViewThreads& operator=(const ViewThreads&) = delete;

    // Starts the body under that name. False (nothing started) while a thread
    // of that name was started and not stopped since (also when its body has
    // returned), and once the view is stopping.
    bool Start(const std::string& name, Body body,
               const platform::SourceLocation& where = platform::SourceLocation::current());
    // True when a thread of that name was started and not stopped since.
    bool IsStarted(const std::string& name) const;
    // True while its body runs.
    bool IsRunning(const std::string& name) const;

    // Stops the one thread: sets its stop event, waits up to waitMs, logs when
    // it is late and still joins it. True when it ended in time (or there was
    // none). The name can be started again afterwards.
    bool Stop(const std::string& name, std::uint32_t waitMs = kStopWaitMs);

    // Asks the one thread to stop without waiting for it (a thread in a
    // network request ends with the request): its stop event is set and its
    // name is free for a new Start at once. It is joined later: by the next
    // Start once it has ended, by JoinLetGo or by JoinAll. False when there
    // was none.
    bool StopLater(const std::string& name);
    // Joins the threads of that name let go by StopLater (each waited for up
    // to waitMs, then logged and still joined): for an owner that goes before
    // the view. True when all ended in time.
    bool JoinLetGo(const std::string& name, std::uint32_t waitMs = kStopWaitMs);

    // Sets the view's stop event and every thread's own; refuses new starts.
    void RequestStopAll();
    // RequestStopAll, then joins every thread (each waited for up to waitMs,
    // then logged and still joined). True when all ended in time.
    bool JoinAll(std::uint32_t waitMs = kStopWaitMs);
    bool IsStopping() const;

    // The view's stop event: manual reset, set once when the view stops.
    platform::Event& StopEvent() { return viewStop_; }

    // Hands a call to the GUI thread, queued; the caller never waits. The
    // call is dropped when the view stops or is gone before it runs. Give it
    // copies.
    void PostToGui(std::function<void()> call) const;
    // Runs the call on the GUI thread and waits until it has run: at once on
    // the GUI thread itself, else handed over as PostToGui and waited for
    // (the GUI thread runs it when it gets to its events, also inside a wait
    // behind the busy window). False, without waiting any longer, once the
    // view stops (the call then may never run); never for a view thread's
    // own stop. As for PostToGui, give it copies: after a false answer the
    // call may still run.
    bool RunOnGui(std::function<void()> call);
    // Ends a wait of the GUI thread in a local event loop, from any thread and
    // also once the view stops (unlike PostToGui); nothing when it has ended.
    static void QuitGuiWait(const QPointer<QEventLoop>& loop);

    std::vector<std::string> Names() const;

private:
    struct Entry;
    std::unique_ptr<Entry> Take(const std::string& name);

    QObject* const gui_;  // outlives every thread that may post (see above)
    platform::Event viewStop_{platform::Event::Reset::Manual};
    mutable std::mutex lock_;  // guards the map (not held while joining)
    std::map<std::string, std::unique_ptr<Entry>> threads_;
    std::multimap<std::string, std::unique_ptr<Entry>> letGo_;  // asked to stop, not joined yet
    bool stopping_ = false;
    // Read by hand-offs when they run on the GUI thread.
    std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
};
