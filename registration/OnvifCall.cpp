#include "registration/OnvifCall.h"

#include <QCoreApplication>
#include <QThreadPool>

#include "platform/Log.h"

namespace {

constexpr int kMaxWorkers = 8;
constexpr int kExitWaitMs = 10000;

// The pool lives as long as the process: a call still running at exit is
// waited for a bounded time, never cut off while it uses what it holds.
QThreadPool* Pool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(kMaxWorkers);
        if (auto* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] {
                if (!WaitForOnvifCalls(kExitWaitMs))
                    qCWarning(lcRegistration) << "ONVIF calls still run at exit";
            });
        }
        return p;
    }();
    return pool;
}

}  // namespace

OnvifCallGate::OnvifCallGate(QObject* receiver) : shared_(std::make_shared<Shared>())
{
    shared_->receiver = receiver;
}

OnvifCallGate::~OnvifCallGate() { Close(); }

void OnvifCallGate::Close()
{
    std::lock_guard lock(shared_->lock);
    shared_->open = false;
}

bool OnvifCallGate::IsOpen() const
{
    std::lock_guard lock(shared_->lock);
    return shared_->open;
}

void OnvifCallGate::Start(std::function<void()> job) { Pool()->start(std::move(job)); }

void OnvifCallGate::Deliver(const std::shared_ptr<Shared>& shared, std::function<void()> done)
{
    // Posting under the lock: the gate cannot close, and so its owner cannot
    // go, between the check and the post; Qt drops what is still queued for
    // an object when it is deleted.
    std::lock_guard lock(shared->lock);
    if (!shared->open || !shared->receiver)
        return;
    QMetaObject::invokeMethod(
        shared->receiver,
        [shared, done = std::move(done)]() {
            {
                std::lock_guard check(shared->lock);
                if (!shared->open)
                    return;
            }
            done();
        },
        Qt::QueuedConnection);
}

bool WaitForOnvifCalls(int timeoutMs) { return Pool()->waitForDone(timeoutMs); }
