#include "monitor/BackgroundJobs.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "platform/Log.h"
#include "platform/Thread.h"

namespace {
constexpr int kBackgroundNice = 10;
}  // namespace

void LowerThreadPriority()
{
    // per thread on Linux: the thread's own id as the "process"
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (errno == 0 && current < kBackgroundNice)
        setpriority(PRIO_PROCESS, tid, kBackgroundNice);
}

BackgroundJobs::BackgroundJobs(int threads) : threadCount_(std::max(1, threads)) {}

BackgroundJobs::~BackgroundJobs()
{
    Drain();
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void BackgroundJobs::Add(std::function<void()> job)
{
    if (!job)
        return;
    std::lock_guard lock(lock_);
    queue_.push_back(std::move(job));
    if (threads_.size() < static_cast<std::size_t>(threadCount_) && queue_.size() + busy_ > threads_.size()) {
        threads_.emplace_back([this] { Run(); });
        platform::LogThreadCreated("BackgroundJobs", threads_.back().get_id());
    }
    work_.notify_one();
}

void BackgroundJobs::Drain()
{
    std::unique_lock lock(lock_);
    idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
}

std::size_t BackgroundJobs::Pending() const
{
    std::lock_guard lock(lock_);
    return queue_.size() + busy_;
}

void BackgroundJobs::Run()
{
    LowerThreadPriority();
    std::unique_lock lock(lock_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;  // stopping, nothing left
        std::function<void()> job = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
        lock.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            qCWarning(lcMonitor) << "A background job failed:" << e.what();
        }
        job = nullptr;  // what the job held goes here, outside the lock
        lock.lock();
        --busy_;
        if (queue_.empty() && busy_ == 0)
            idle_.notify_all();
    }
}
