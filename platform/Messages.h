#pragma once
// Messages between subsystems.
//
// A MessageTarget lives on one thread (the thread it was created on, or the one
// it was moved to) and handles numbered messages there. PostMessage may be called
// from any thread: the message is queued and delivered on the target's thread in
// the order it was posted. SendMessage runs the handler directly when the caller
// is on the target's thread, and otherwise queues it and waits a bounded time
// for the result.

#include <QObject>
#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/WinTypes.h"

namespace platform {

class MessageTarget : public QObject {
    Q_OBJECT
public:
    explicit MessageTarget(QObject* parent = nullptr);
    ~MessageTarget() override;

    // Handles one message on the target's thread.
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;

protected:
    bool event(QEvent* e) override;
};

// Queues a message for the target. False when the target no longer exists or
// is null; the message is then dropped.
bool PostMessage(MessageTarget* target, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

inline constexpr std::uint32_t kDefaultSendTimeoutMs = 5000;

// Calls the target's handler and returns its result. Across threads the caller
// waits at most timeoutMs; no result (std::nullopt) when the target is gone,
// the application is quitting, or the time-out passed (the handler then does
// not run at all, or its result is discarded).
std::optional<LRESULT> SendMessage(MessageTarget* target, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0,
                                   std::uint32_t timeoutMs = kDefaultSendTimeoutMs);

// True while the target exists (thread-safe).
bool IsMessageTarget(const MessageTarget* target);

}  // namespace platform
