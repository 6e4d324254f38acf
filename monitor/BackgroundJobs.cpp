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
// A fifth of the GUI thread's weight: enough for it to keep its turn while a
// thousand recorders connect. Not 19: at 1/68 of the weight, a thread that
// holds a lock of the process (the allocator's, the thread list's, the kelm
// library's) while the machine is busy keeps it for long stretches, and the
// close, whose joins take those locks, waited tens of seconds for them.
constexpr int kBackgroundNice = 5;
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

BackgroundJobs::BackgroundJobs(int threads) : BackgroundJobs(threads, threads, std::chrono::milliseconds(0)) {}

BackgroundJobs::BackgroundJobs(int threads, int mostThreads, std::chrono::milliseconds slowAfter,
                               std::chrono::milliseconds giveUpAfter)
    : threadCount_(std::max(1, threads)),
      mostThreads_(std::max(threadCount_, mostThreads)),
      slowAfter_(std::max(std::chrono::milliseconds(0), slowAfter)),
      giveUpAfter_(std::max(std::chrono::milliseconds(0), giveUpAfter))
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

void BackgroundJobs::Add(Job job)
{
    std::vector<Job> one;
    one.push_back(std::move(job));
    AddAll(std::move(one));
}

void BackgroundJobs::AddAll(std::vector<std::function<void()>> jobs)
{
    std::vector<Job> all;
    all.reserve(jobs.size());
    for (auto& job : jobs)
        all.push_back(Job{std::move(job)});
    AddAll(std::move(all));
}

void BackgroundJobs::AddAll(std::vector<Job> jobs)
{
    GiveUps giveUps;
    std::size_t added = 0;
    {
        std::lock_guard lock(lock_);
        for (Job& job : jobs) {
            if (job.run) {
                lanes_[job.lane == Lane::First ? 0 : 1].push_back(std::move(job));
                ++added;
            }
        }
        GrowLocked(&giveUps);
    }
    if (added == 1)
        work_.notify_one();
    else if (added > 1)
        work_.notify_all();
    for (auto& g : giveUps)
        g();
}

std::size_t BackgroundJobs::FreshLocked(Clock::time_point now) const
{
    std::size_t fresh = 0;
    for (const Clock::time_point& start : started_)
        fresh += start != Clock::time_point{} && (slowAfter_.count() == 0 || now - start < slowAfter_);
    return fresh;
}

void BackgroundJobs::GrowLocked(GiveUps* giveUps)
{
    if (stopping_)
        return;
    const Clock::time_point now = Clock::now();
    std::size_t idle = threads_.size() - busy_;
    const std::size_t fresh = FreshLocked(now);
    while (WaitingLocked() > idle && fresh + idle < static_cast<std::size_t>(threadCount_) &&
           threads_.size() < static_cast<std::size_t>(mostThreads_)) {
        const std::size_t index = threads_.size();
        started_.push_back(Clock::time_point{});
        giveUp_.emplace_back();
        givenUp_.push_back(0);
        threads_.emplace_back([this, index] { Run(index); });
        platform::LogThreadCreated("BackgroundJobs", threads_.back().get_id());
        ++idle;
    }

    // every thread taken and the first lane waiting: the jobs that have run
    // long make way, the longest running first, each given up once, as many
    // as first-lane jobs wait for a thread that no give-up frees yet
    if (giveUpAfter_.count() == 0 || idle > 0 || threads_.size() < static_cast<std::size_t>(mostThreads_))
        return;
    const std::size_t freeing = static_cast<std::size_t>(std::count(givenUp_.begin(), givenUp_.end(), 1));
    for (std::size_t wanted = lanes_[0].size(); wanted > freeing; --wanted) {
        std::size_t oldest = started_.size();
        for (std::size_t i = 0; i < started_.size(); ++i) {
            if (started_[i] != Clock::time_point{} && now - started_[i] >= giveUpAfter_ && giveUp_[i] &&
                (oldest == started_.size() || started_[i] < started_[oldest]))
                oldest = i;
        }
        if (oldest == started_.size())
            return;  // nothing that has run long and can be given up
        giveUps->push_back(std::move(giveUp_[oldest]));
        giveUp_[oldest] = nullptr;
        givenUp_[oldest] = 1;
    }
}

bool BackgroundJobs::WaitSettled(platform::Event& stop)
{
    // looked at a few times a second: a job turns slow without telling anyone
    for (;;) {
        GiveUps giveUps;
        bool settled = false;
        {
            std::lock_guard lock(lock_);
            GrowLocked(&giveUps);
            settled = WaitingLocked() == 0 && FreshLocked(Clock::now()) == 0;
        }
        for (auto& g : giveUps)
            g();
        if (settled)
            return true;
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
    idle_.wait(lock, [this] { return WaitingLocked() == 0 && busy_ == 0; });
}

std::size_t BackgroundJobs::Pending() const
{
    std::lock_guard lock(lock_);
    return WaitingLocked() + busy_;
}

void BackgroundJobs::Run(std::size_t index)
{
    // what a job held goes outside the lock (its give-up too, taken from its
    // place under the lock and let go after it)
    std::function<void()> spent;
    std::unique_lock lock(lock_);
    for (;;) {
        if (spent) {
            lock.unlock();
            spent = nullptr;
            lock.lock();
        }
        work_.wait(lock, [this] { return stopping_ || WaitingLocked() > 0; });
        if (WaitingLocked() == 0)
            return;  // stopping, nothing left
        std::deque<Job>& lane = lanes_[lanes_[0].empty() ? 1 : 0];
        Job job = std::move(lane.front());
        lane.pop_front();
        ++busy_;
        started_[index] = Clock::now();
        giveUp_[index] = std::move(job.giveUp);
        lock.unlock();
        try {
            job.run();
        } catch (const std::exception& e) {
            qCWarning(lcMonitor) << "A background job failed:" << e.what();
        }
        job.run = nullptr;  // what the job held goes here, outside the lock
        lock.lock();
        --busy_;
        started_[index] = Clock::time_point{};
        spent = std::move(giveUp_[index]);
        giveUp_[index] = nullptr;
        givenUp_[index] = 0;
        if (WaitingLocked() == 0 && busy_ == 0)
            idle_.notify_all();
    }
}
