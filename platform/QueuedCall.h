#pragma once
// Hands a call to the thread of a QObject through Qt's event queue, from any
// thread, without waiting: the call runs there later, or is dropped (and only
// destroyed) when the object is gone first. Give it copies. The hand-over is
// marked for ThreadSanitizer (see ThreadHandOff.h). True when it was queued.

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/ThreadHandOff.h"

namespace platform {

// Every event or call our threads put into Qt's queue of a thread's events
// goes in through these two: inside Qt's call the sanitizer build records
// nothing (InsideQtPostQueue: the queue is Qt's, under Qt's own lock). So
// that only Qt's own work goes unrecorded, whatever is ours is made before
// the call: the event, or the call with its captures, which Qt then moves as
// a pointer alone. What we hand over with it is marked apart.
inline void EnterQtPostQueue(QObject* receiver, QEvent* event)
{
    InsideQtPostQueue inside;
    QCoreApplication::postEvent(receiver, event);
}

// A call that lives in a block of its own: moving it (as Qt's post does, into
// its slot object) moves the pointer alone, never the call or its captures.
template <typename F>
class CallByPointer {
public:
    explicit CallByPointer(std::unique_ptr<F> call) : call_(std::move(call)) {}
    void operator()() { (*call_)(); }

private:
    std::unique_ptr<F> call_;
};

template <typename F>
bool EnterQtPostQueueCall(QObject* receiver, CallByPointer<F>&& call)
{
    InsideQtPostQueue inside;
    return QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
}

template <typename F>
bool PostQueued(QObject* receiver, F&& call)
{
    if (!receiver)
        return false;
    // The call and its captures are moved here, outside Qt's post, where the
    // sanitizer build checks what they do as everywhere.
    auto handed = std::make_unique<HandedCall<std::decay_t<F>>>(std::forward<F>(call));
    return EnterQtPostQueueCall(receiver, CallByPointer<HandedCall<std::decay_t<F>>>(std::move(handed)));
}

}  // namespace platform
