#include "monitor/BackgroundJobs.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "platform/Event.h"
#include "platform/Log.h"
#include "platform/Thread.h"

namespace {
constexpr int kBackgroundNice = 19;
}  // namespace

void LowerThreadPriority()
{
    // per thread on Linux: the thread's own id as the "process"
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (errno == 0 && current < kBackgroundNice)
        setpriority(PRIO_PROCESS, tid, kBackgroundNice);
    sched_param param{};
    sched_setscheduler(static_cast<pid_t>(tid), SCHED_IDLE, &param);
}

BackgroundJobs::BackgroundJobs(int threads) : BackgroundJobs(threads, threads, std::chrono::milliseconds(0)) {}

BackgroundJobs::BackgroundJobs(int threads, int mostThreads, std::chrono::milliseconds slowAfter)
    : threadCount_(std::max(1, threads)),
      mostThreads_(std::max(threadCount_, mostThreads)),
      slowAfter_(std::max(std::chrono::milliseconds(0), slowAfter))
{
}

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
    GrowLocked();
    work_.notify_one();
}

void BackgroundJobs::AddAll(std::vector<std::function<void()>> jobs)
{
    {
        std::lock_guard lock(lock_);
        for (auto& job : jobs) {
            if (job)
                queue_.push_back(std::move(job));
        }
        GrowLocked();
    }
    work_.notify_all();
}

std::size_t BackgroundJobs::FreshLocked(Clock::time_point now) const
{
    std::size_t fresh = 0;
    for (const Clock::time_point& start : started_)
        fresh += start != Clock::time_point{} && (slowAfter_.count() == 0 || now - start < slowAfter_);
    return fresh;
}

void BackgroundJobs::GrowLocked()
{
    if (stopping_)
        return;
    std::size_t idle = threads_.size() - busy_;
    const std::size_t fresh = FreshLocked(Clock::now());
    while (queue_.size() > idle && fresh + idle < static_cast<std::size_t>(threadCount_) &&
           threads_.size() < static_cast<std::size_t>(mostThreads_)) {
        const std::size_t index = threads_.size();
        started_.push_back(Clock::time_point{});
        threads_.emplace_back([this, index] { Run(index); });
        platform::LogThreadCreated("BackgroundJobs", threads_.back().get_id());
        ++idle;
    }
}

bool BackgroundJobs::WaitSettled(platform::Event& stop)
{
    // looked at a few times a second: a job turns slow without telling anyone
    for (;;) {
        {
            std::lock_guard lock(lock_);
            GrowLocked();
            if (queue_.empty() && FreshLocked(Clock::now()) == 0)
                return true;
        }
        if (stop.Wait(20))
            return false;
    }
}

std::size_t BackgroundJobs::Threads() const
{
    std::lock_guard lock(lock_);
    return threads_.size();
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

void BackgroundJobs::Run(std::size_t index)
{
    std::unique_lock lock(lock_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;  // stopping, nothing left
        std::function<void()> job = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
        started_[index] = Clock::now();
        lock.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            qCWarning(lcMonitor) << "A background job failed:" << e.what();
        }
        job = nullptr;  // what the job held goes here, outside the lock
        lock.lock();
        --busy_;
        started_[index] = Clock::time_point{};
        if (queue_.empty() && busy_ == 0)
            idle_.notify_all();
    }
}
