#include "platform/Messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "platform/Log.h"
#include "platform/QueuedCall.h"
#include "platform/ThreadHandOff.h"

namespace platform {
namespace {

// Live targets. Posting checks membership and queues under the same lock, so a
// target cannot be destroyed between the check and the post; Qt discards events
// still queued for an object when it is deleted.
std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}
std::unordered_set<const MessageTarget*>& Registry()
{
    static std::unordered_set<const MessageTarget*> s;
    return s;
}

struct SendState {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool abandoned = false;
    LRESULT result = 0;
};

const QEvent::Type kMessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class MessageEvent : public QEvent {
public:
    MessageEvent(UINT m, WPARAM w, LPARAM l, std::shared_ptr<SendState> s = nullptr)
        : QEvent(kMessageEventType), msg(m), wParam(w), lParam(l), send(std::move(s))
    {
    }
    ~MessageEvent() override
    {
        // A send whose event is discarded unhandled (target deleted, loop gone)
        // must not leave its caller waiting for the whole time-out. It may be
        // destroyed unhandled on the target's thread.
        HandOffAcquire(this);
        if (send) {
            std::lock_guard lock(send->mutex);
            if (!send->done) {
                send->abandoned = true;
                send->cv.notify_all();
            }
        }
    }
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::shared_ptr<SendState> send;
};

// Sends in progress across threads, so that quitting the application releases them.
std::atomic<bool> g_quitting{false};
std::mutex& PendingMutex()
{
    static std::mutex m;
    return m;
}
std::unordered_set<SendState*>& Pending()
{
    static std::unordered_set<SendState*> s;
    return s;
}

void ReleasePendingSends()
{
    g_quitting = true;
    std::lock_guard lock(PendingMutex());
    for (SendState* s : Pending()) {
        std::lock_guard sl(s->mutex);
        if (!s->done) {
            s->abandoned = true;
            s->cv.notify_all();
        }
    }
}

void HookQuit()
{
    g_quitting = false;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &ReleasePendingSends);
}
Q_COREAPP_STARTUP_FUNCTION(HookQuit)

bool QueueLocked(MessageTarget* target, UINT msg, WPARAM w, LPARAM l, std::shared_ptr<SendState> send)
{
    std::lock_guard lock(RegistryMutex());
    if (!Registry().count(target))
        return false;
    auto* event = new MessageEvent(msg, w, l, std::move(send));
    // Qt's post queue orders the event's fields before its delivery.
    HandOffRelease(event);
    EnterQtPostQueue(target, event);
    return true;
}

}  // namespace

MessageTarget::MessageTarget(QObject* parent) : QObject(parent)
{
    std::lock_guard lock(RegistryMutex());
    Registry().insert(this);
}

MessageTarget::~MessageTarget()
{
    std::lock_guard lock(RegistryMutex());
    Registry().erase(this);
}

bool MessageTarget::event(QEvent* e)
{
    // Told by its dynamic type rather than by reading it: other events (a
    // queued call's) may come from another thread whose hand-over through
    // Qt's queue is marked only on the call itself.
    auto* me = dynamic_cast<MessageEvent*>(e);
    if (!me)
        return QObject::event(e);
    HandOffAcquire(e);
    if (me->send) {
        {
            std::lock_guard lock(me->send->mutex);
            if (me->send->abandoned)
                return true;  // the sender gave up; do not run a stale request
        }
        LRESULT r = HandleMessage(me->msg, me->wParam, me->lParam);
        std::lock_guard lock(me->send->mutex);
        me->send->result = r;
        me->send->done = true;
        me->send->cv.notify_all();
    } else {
        HandleMessage(me->msg, me->wParam, me->lParam);
    }
    return true;
}

bool IsMessageTarget(const MessageTarget* target)
{
    std::lock_guard lock(RegistryMutex());
    return target && Registry().count(target);
}

bool PostMessage(MessageTarget* target, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!target)
        return false;
    return QueueLocked(target, msg, wParam, lParam, nullptr);
}

std::optional<LRESULT> SendMessage(MessageTarget* target, UINT msg, WPARAM wParam, LPARAM lParam,
                                   std::uint32_t timeoutMs)
{
    if (!IsMessageTarget(target))
        return std::nullopt;
    if (target->thread() == QThread::currentThread())
        return target->HandleMessage(msg, wParam, lParam);

    if (g_quitting || QCoreApplication::closingDown() || !QCoreApplication::instance())
        return std::nullopt;

    auto state = std::make_shared<SendState>();
    {
        std::lock_guard lock(PendingMutex());
        Pending().insert(state.get());
    }
    struct Unregister {
        SendState* s;
        ~Unregister()
        {
            std::lock_guard lock(PendingMutex());
            Pending().erase(s);
        }
    } unregister{state.get()};
    if (g_quitting || !QueueLocked(target, msg, wParam, lParam, state))
        return std::nullopt;

    std::unique_lock lock(state->mutex);
    bool finished = state->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                       [&] { return state->done || state->abandoned; });
    if (!finished) {
        state->abandoned = true;
        qCWarning(lcPlatform) << "SendMessage" << msg << "timed out after" << timeoutMs << "ms";
        return std::nullopt;
    }
    if (!state->done)
        return std::nullopt;
    return state->result;
}

}  // namespace platform
