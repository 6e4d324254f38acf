#include "registration/OnvifCall.h"

#include <QCoreApplication>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "platform/Log.h"
#include "platform/Thread.h"

namespace {

constexpr int kExitWaitMs = 10000;

// The calls that run. Each runs on a thread of its own, which ends by itself
// when its call ends (the library bounds every call); nothing waits for it
// but WaitForOnvifCalls. The counter lives as long as the process.
struct Running {
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
};

Running& Calls()
{
    static Running* running = [] {
        auto* r = new Running;
        if (auto* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] {
                if (!WaitForOnvifCalls(kExitWaitMs))
                    qCWarning(lcRegistration) << "ONVIF calls still run at exit";
            });
        }
        return r;
    }();
    return *running;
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

void OnvifCallGate::Start(std::function<void()> job) { StartOnvifWork("OnvifCall", std::move(job)); }

void StartOnvifWork(const char* name, std::function<void()> job)
{
    Running& calls = Calls();
    {
        std::lock_guard lock(calls.lock);
        ++calls.count;
    }
    try {
        std::thread worker([job = std::move(job), &calls]() mutable {
            job();
            job = nullptr;  // what the call held goes before the call counts as ended
            std::lock_guard lock(calls.lock);
            --calls.count;
            calls.changed.notify_all();
        });
        platform::LogThreadCreated(name, worker.get_id());
        worker.detach();
    } catch (...) {
        std::lock_guard lock(calls.lock);
        --calls.count;
        calls.changed.notify_all();
        throw;
    }
}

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

bool WaitForOnvifCalls(int timeoutMs)
{
    Running& calls = Calls();
    std::unique_lock lock(calls.lock);
    return calls.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return calls.count == 0; });
}
