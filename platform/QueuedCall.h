#pragma once
// Hands a call to the thread of a QObject through Qt's event queue, from any
// thread, without waiting: the call runs there later, or is dropped (and only
// destroyed) when the object is gone first. Give it copies. The hand-over is
// marked for ThreadSanitizer (see ThreadHandOff.h). True when it was queued.

#include <QMetaObject>
#include <QObject>
#include <type_traits>
#include <utility>

#include "platform/ThreadHandOff.h"

namespace platform {

template <typename F>
bool PostQueued(QObject* receiver, F&& call)
{
    if (!receiver)
        return false;
    HandedCall<std::decay_t<F>> handed(std::forward<F>(call));
    PostingLock posting;
    return QMetaObject::invokeMethod(receiver, std::move(handed), Qt::QueuedConnection);
}

}  // namespace platform
