#pragma once
// NotifyWindow: the window the network manager posts the recorder's
// notifications and connection changes to. It lives on a thread of its own,
// so that a busy GUI thread neither holds up the intake nor lets messages pile
// up behind it:
//  - camera events, recorder events and system warnings (WM_APP+1, +2, +4)
//    go straight into their bounded queues on this thread;
//  - connection changes (WM_USER+666) and tour commands (WM_APP+3), which the
//    GUI thread carries out, wait in a bounded list and reach the GUI thread
//    in batches, one hand-off in flight at a time. A full list drops a tour
//    command as it arrives; a connection change instead pushes out the oldest
//    waiting message, so the newest connection state always gets through.
//    Drops are counted and logged at most once per ten seconds (counts only).
//
// Stop ends the thread and joins it; call it once nothing posts any more (the
// manager is gone). Texts that arrived meanwhile are freed, never processed.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/WinTypes.h"

namespace platform {
class MessageTarget;
}

class NotifyWindow {
public:
    struct Routes {
        // This window's thread: a notification text (owned from now on; a
        // null wParam is never passed) for the queue of its message.
        std::function<void(UINT msg, WPARAM text)> queue;
        // Any thread: hands a call to the GUI thread without waiting (it may
        // be dropped once the view stops).
        std::function<void(std::function<void()>)> postToGui;
        // GUI thread: one forwarded message for the view's message map (it
        // owns a text in wParam).
        std::function<void(UINT msg, WPARAM wParam, LPARAM lParam)> deliver;
    };
    struct Limits {
        std::size_t maxForwards = 256;  // messages waiting for the GUI thread
        std::size_t batch = 64;         // messages delivered per GUI-thread turn
    };
    struct Counters {
        std::uint64_t forwarded = 0;       // delivered on the GUI thread
        std::uint64_t droppedTours = 0;    // tour commands dropped with the list full
        std::uint64_t droppedOldest = 0;   // waiting messages pushed out by a connection change
        std::uint64_t afterStop = 0;       // arrivals freed after Stop
    };

    NotifyWindow(Routes routes, Limits limits);
    explicit NotifyWindow(Routes routes) : NotifyWindow(std::move(routes), Limits{}) {}
    // Stop, then the messages still waiting for the GUI thread are freed.
    ~NotifyWindow();
    NotifyWindow(const NotifyWindow&) = delete;
    NotifyWindow& operator=(const NotifyWindow&) = delete;

    // What the manager posts to; null after Stop.
    platform::MessageTarget* Target() const;
    // Ends the thread's loop and joins it; arrivals still queued for the
    // window are freed. Idempotent; not from the window's own thread.
    void Stop();
    bool IsRunning() const;

    Counters GetCounters() const;
    // Messages waiting for the GUI thread now.
    std::size_t PendingForwards() const;

private:
    class Window;
    class Thread;
    struct Forwards;

    std::shared_ptr<Forwards> forwards_;
    std::unique_ptr<Thread> thread_;
    Window* target_ = nullptr;  // lives on thread_, deleted there when its loop ends
};
