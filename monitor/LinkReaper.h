#pragma once
// Shuts connection managers down away from the GUI thread. A manager that a
// new recorder list no longer needs is handed over and stopped by one of a few
// worker threads; the owner never waits for a recorder. Drain() waits until
// everything handed over has stopped (at the end of the control).

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "monitor/MonitorLink.h"

class LinkReaper {
public:
    explicit LinkReaper(int threads = 4);
    ~LinkReaper();  // Drain()
    LinkReaper(const LinkReaper&) = delete;
    LinkReaper& operator=(const LinkReaper&) = delete;

    void Add(std::shared_ptr<MonitorLink> link);
    // Waits until every manager handed over has been shut down.
    void Drain();
    // Managers handed over and not shut down yet.
    std::size_t Pending() const;

private:
    void Run();

    const int threadCount_;
    mutable std::mutex lock_;
    std::condition_variable work_;
    std::condition_variable idle_;
    std::deque<std::shared_ptr<MonitorLink>> queue_;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
