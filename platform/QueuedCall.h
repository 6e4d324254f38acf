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

// Every event or call our threads put into Qt's queue of another thread's
// events goes in through these two. Never inlined, so that the sanitizer's reports name
// it: the queue is a list that the posting thread inserts into and the
// receiving thread compacts as it delivers, each under Qt's futex-based lock,
// which the sanitizer does not see (tests/tsan.supp names these functions for
// that list). What we hand over with the event is marked apart.
[[gnu::noinline]] inline void EnterQtPostQueue(QObject* receiver, QEvent* event)
{
    QCoreApplication::postEvent(receiver, event);
}

template <typename C>
[[gnu::noinline]] bool EnterQtPostQueueCall(QObject* receiver, C&& call)
{
    return QMetaObject::invokeMethod(receiver, std::forward<C>(call), Qt::QueuedConnection);
}

template <typename F>
bool PostQueued(QObject* receiver, F&& call)
{
    if (!receiver)
        return false;
    HandedCall<std::decay_t<F>> handed(std::forward<F>(call));
    PostingLock posting;
    return EnterQtPostQueueCall(receiver, std::move(handed));
}

}  // namespace platform
