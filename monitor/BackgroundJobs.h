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
//
// Jobs come in two lanes: a waiting job of the first lane is always taken
// before any of the second. A job may come with a way to give it up (ending
// the wait it is in); when every thread the pool may have is taken and jobs
// of the first lane wait, the jobs that have run longer than the time given
// for that are given up, the longest running first, one for each job waiting,
// so that the first lane never waits long for jobs that are stuck. The pool
// is looked at for this when jobs are added and while WaitSettled waits.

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

// Lowers the calling thread's scheduling priority (nice 5), so that the GUI
// thread stays responsive while many recorders (re)connect at once, even on a
// machine with few processors; for threads that share no lock with the GUI
// thread (a manager's own threads). Threads this thread starts afterwards (the
// kelm library's receive threads) inherit the lower priority. Not the idle
// class: a thread in it cannot leave it again without privileges, and on a
// busy machine it waits seconds for each turn, so a close that ends the
// managers' threads would wait as long for every one of them.
void LowerThreadPriority();

class BackgroundJobs {
public:
    explicit BackgroundJobs(int threads = 4);
    // `threads` places; a job running longer than slowAfter gives its place
    // up, with at most mostThreads threads in all; a job that can be given up
    // is, once it has run giveUpAfter and its thread is wanted (zero: never).
    BackgroundJobs(int threads, int mostThreads, std::chrono::milliseconds slowAfter,
                   std::chrono::milliseconds giveUpAfter = std::chrono::milliseconds(0));
    ~BackgroundJobs();  // Drain(), then the threads end
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;

    enum class Lane { First, Second };
    struct Job {
        std::function<void()> run;
        Lane lane = Lane::First;
        // When given: ends the job's wait once the job has run long and its
        // thread is wanted (see above). Called at most once, by the thread
        // that adds jobs or waits for them, never under the pool's lock; it
        // may come just as the job ends by itself.
        std::function<void()> giveUp;
    };
    void Add(Job job);
    void Add(std::function<void()> job) { Add(Job{std::move(job)}); }
    // Hands over many jobs at once: one lock and one wake-up for all, so that
    // the caller is not held by the workers taking them one by one, and a
    // worker takes none of them before the whole first lane is in place.
    void AddAll(std::vector<Job> jobs);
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
    using GiveUps = std::vector<std::function<void()>>;
    void Run(std::size_t index);
    // Starts the threads that the waiting jobs need and picks the jobs to give
    // up, whose give-ups the caller makes after the lock (lock_ held).
    void GrowLocked(GiveUps* giveUps);
    std::size_t FreshLocked(Clock::time_point now) const;
    std::size_t WaitingLocked() const { return lanes_[0].size() + lanes_[1].size(); }

    const int threadCount_;
    const int mostThreads_;
    const std::chrono::milliseconds slowAfter_;  // zero: a job keeps its place however long it runs
    const std::chrono::milliseconds giveUpAfter_;  // zero: no job is given up
    mutable std::mutex lock_;
    std::condition_variable work_;
    std::condition_variable idle_;
    std::deque<Job> lanes_[2];  // the first lane, the second
    std::size_t busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    // per thread: its job's start (the epoch while idle), the way to give the
    // job up (empty once used, or when there is none), whether it was given up
    std::vector<Clock::time_point> started_;
    std::vector<std::function<void()>> giveUp_;
    std::vector<char> givenUp_;
};
