#pragma once
// Calls into the ONVIF library on worker threads, never on the GUI thread.
// A dialog owns a gate; each call runs on a worker thread of its own (which
// ends with the call: the library bounds it) and its result is handed to the
// dialog's thread, unless the gate was closed (the
// dialog ended) or the dialog is gone: a late answer is dropped, and nothing
// waits for a camera that does not answer. The worker keeps what it uses
// (the library, the texts it was given) until it ends.

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

class OnvifCallGate {
public:
    // Results are delivered on the receiver's thread. The gate must close
    // (or go) before the receiver does: make it a member of the receiver.
    explicit OnvifCallGate(QObject* receiver);
    ~OnvifCallGate();
    OnvifCallGate(const OnvifCallGate&) = delete;
    OnvifCallGate& operator=(const OnvifCallGate&) = delete;

    // No result is delivered after this.
    void Close();

    // Runs work() on a worker, then done(result) on the receiver's thread
    // while the gate is open.
    template <class R>
    void Run(std::function<R()> work, std::function<void(R)> done)
    {
        auto shared = shared_;
        Start([shared, work = std::move(work), done = std::move(done)]() {
            auto result = std::make_shared<R>(work());
            Deliver(shared, [done, result]() { done(std::move(*result)); });
        });
    }

private:
    struct Shared {
        std::mutex lock;
        QObject* receiver = nullptr;  // alive while open
        bool open = true;
    };
    static void Start(std::function<void()> job);
    static void Deliver(const std::shared_ptr<Shared>& shared, std::function<void()> done);

    std::shared_ptr<Shared> shared_;
};

// Runs job on a worker thread of its own, named in the thread log, counted
// with the calls WaitForOnvifCalls waits for. The job must end by itself:
// every library call it makes is bounded. What it holds is released before
// it counts as ended.
void StartOnvifWork(const char* name, std::function<void()> job);

// Waits until every ONVIF call (and work started with StartOnvifWork) has
// ended; false when some still run after the time-out (tests, and the
// program before it exits).
bool WaitForOnvifCalls(int timeoutMs);
