#pragma once
// Hands a call to the thread of a QObject through Qt's event queue, from any
// thread, without waiting: the call runs there later, or is dropped (and only
// destroyed) when the object is gone first. Give it copies. The hand-over is
// marked for ThreadSanitizer (see ThreadHandOff.h). True when it was queued.

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <type_traits>
#include <utility>

#include "platform/ThreadHandOff.h"

namespace platform {

// Every event or call our threads put into Qt's queue of a thread's events
// goes in through these two: inside Qt's call the sanitizer build records
// nothing (InsideQtPostQueue: the queue is Qt's, under Qt's own lock). What we
// hand over with the event is marked apart.
inline void EnterQtPostQueue(QObject* receiver, QEvent* event)
{
    InsideQtPostQueue inside;
    QCoreApplication::postEvent(receiver, event);
}

template <typename C>
bool EnterQtPostQueueCall(QObject* receiver, C&& call)
{
    InsideQtPostQueue inside;
    return QMetaObject::invokeMethod(receiver, std::forward<C>(call), Qt::QueuedConnection);
}

template <typename F>
bool PostQueued(QObject* receiver, F&& call)
{
    if (!receiver)
        return false;
    HandedCall<std::decay_t<F>> handed(std::forward<F>(call));
    return EnterQtPostQueueCall(receiver, std::move(handed));
}

}  // namespace platform
