#pragma once
// A few worker threads for the monitor's slow chores that the GUI thread must
// not wait for: making connection managers (each starts threads of its own)
// and shutting down those that a new recorder list no longer needs. Threads
// are started as work comes, up to the limit, and run at a lower priority
// (LowerThreadPriority). Drain() waits until every job handed over has run
// (at the end of the control).

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Lowers the calling thread's scheduling priority, so that the GUI thread
// stays responsive while many recorders (re)connect at once. Threads this
// thread starts afterwards (a manager's threads, the kelm library's receive
// threads) inherit the lower priority.
void LowerThreadPriority();

class BackgroundJobs {
public:
    explicit BackgroundJobs(int threads = 4);
    ~BackgroundJobs();  // Drain(), then the threads end
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;

    void Add(std::function<void()> job);
    // Waits until every job handed over has run.
    void Drain();
    // Jobs handed over that have not finished.
    std::size_t Pending() const;

private:
    void Run();

    const int threadCount_;
    mutable std::mutex lock_;
    std::condition_variable work_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
