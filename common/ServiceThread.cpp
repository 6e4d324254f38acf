/*
 * Keeps at most one service-thread object in a mutex-guarded static holder: a start builds the new
 * object first and then swaps it in, and readers get a copy of its values under the same mutex.
 */
#include "common/ServiceThread.h"

#include <QCoreApplication>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct ServiceThread {
    ServiceThreadInfo info;
    std::thread thread;

    ~ServiceThread()
    {
        if (thread.joinable())
            thread.join();  // its routine returns at once
    }
};

struct Holder {
    std::mutex lock;
    std::unique_ptr<ServiceThread> current;
};

Holder& TheHolder()
{
    static Holder holder;
    return holder;
}

}  // namespace

void StartGlobalThread(int a, int b, int c)
{
    auto next = std::make_unique<ServiceThread>();
    next->info = {a, b, c, QCoreApplication::applicationPid()};
    next->thread = std::thread([] {});
    // Outlives the locked block, so the replaced object joins its thread after the mutex is
    // released.
    std::unique_ptr<ServiceThread> previous;
    {
        std::lock_guard guard(TheHolder().lock);
        previous = std::exchange(TheHolder().current, std::move(next));
    }
}

std::optional<ServiceThreadInfo> GlobalThreadInfo()
{
    std::lock_guard guard(TheHolder().lock);
    if (!TheHolder().current)
        return std::nullopt;
    return TheHolder().current->info;
}
