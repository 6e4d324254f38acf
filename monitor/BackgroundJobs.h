#pragma once
// A few worker threads for the monitor's chores that must not hold the thread
// that hands them over: making connection managers (each starts threads of
// its own), shutting down those that a new recorder list no longer needs, and
// the storage requests of a monitor cycle. Threads are started as work comes,
// up to the limit. They run at the GUI thread's priority: they share short
// locks with it, and a thread of lower priority that the processor leaves
// waiting while it holds one would hold the GUI thread as long. Drain() waits
// until every job handed over has run (at the end of the control).
//
// With a time given for slow jobs, a job that has run longer than that no
// longer takes a place: another thread is started for the jobs waiting behind
// it, up to the most threads given. So a request to a recorder that does not
// answer holds its own thread, not the requests to the others.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
class Event;
}

// Lowers the calling thread's scheduling priority (nice 19 and the idle
// class, which takes the processor only when nothing else wants it much), so
// that the GUI thread stays responsive while many recorders (re)connect at
// once, even on a machine with few processors; for threads that
// share no lock with the GUI thread (a manager's own threads). Threads this
// thread starts afterwards (the kelm library's receive threads) inherit the
// lower priority.
void LowerThreadPriority();

class BackgroundJobs {
public:
    explicit BackgroundJobs(int threads = 4);
    // `threads` places; a job running longer than slowAfter gives its place
    // up, with at most mostThreads threads in all.
    BackgroundJobs(int threads, int mostThreads, std::chrono::milliseconds slowAfter);
    ~BackgroundJobs();  // Drain(), then the threads end
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;

    void Add(std::function<void()> job);
    // Hands over many jobs at once: one lock and one wake-up for all, so that
    // the caller is not held by the workers taking them one by one.
    void AddAll(std::vector<std::function<void()>> jobs);
    // Waits until every job handed over has run.
    void Drain();
    // Waits until every job handed over has started and has ended or is slow
    // (see above); false when `stop` was set first.
    bool WaitSettled(platform::Event& stop);
    // Jobs handed over that have not finished.
    std::size_t Pending() const;
    // Threads started so far.
    std::size_t Threads() const;

private:
    using Clock = std::chrono::steady_clock;
    void Run(std::size_t index);
    // Starts the threads that the waiting jobs need (lock_ held).
    void GrowLocked();
    std::size_t FreshLocked(Clock::time_point now) const;

    const int threadCount_;
    const int mostThreads_;
    const std::chrono::milliseconds slowAfter_;  // zero: a job keeps its place however long it runs
    mutable std::mutex lock_;
    std::condition_variable work_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    std::vector<Clock::time_point> started_;  // per thread: its job's start; the epoch while idle
};
