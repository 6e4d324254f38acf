/*
 * Stops links on worker threads, so that the caller of Add does not wait for Shutdown. Add queues
 * a link and starts a thread when the load calls for one; the Run loops take links from the front.
 * The queue, the busy count and the stop flag share one lock.
 */
#include "monitor/LinkReaper.h"

#include <algorithm>

#include "platform/Thread.h"

LinkReaper::LinkReaper(int threads) : threadCount_(std::max(1, threads)) {}

LinkReaper::~LinkReaper()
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

void LinkReaper::Add(std::shared_ptr<MonitorLink> link)
{
    if (!link)
        return;
    std::lock_guard lock(lock_);
    queue_.push_back(std::move(link));
    // threads are started as work comes, up to the limit
    if (threads_.size() < static_cast<std::size_t>(threadCount_) && queue_.size() + busy_ > threads_.size()) {
        // With one thread busy and one link queued, 1 + 1 > 1 starts a second thread; were the
        // first idle, 1 + 0 > 1 would not.
        threads_.emplace_back([this] { Run(); });
        platform::LogThreadCreated("LinkReaper", threads_.back().get_id());
    }
    work_.notify_one();
}

void LinkReaper::Drain()
{
    std::unique_lock lock(lock_);
    idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
}

std::size_t LinkReaper::Pending() const
{
    std::lock_guard lock(lock_);
    return queue_.size() + busy_;
}

void LinkReaper::Run()
{
    std::unique_lock lock(lock_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;  // stopping, nothing left
        std::shared_ptr<MonitorLink> link = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
        lock.unlock();
        // Runs unlocked, so that a slow shutdown holds up neither Add nor the other workers; busy_
        // keeps Drain waiting.
        link->Shutdown();
        link.reset();  // the last holder frees it here, unless the monitor thread still has it
        lock.lock();
        --busy_;
        if (queue_.empty() && busy_ == 0)
            idle_.notify_all();
    }
}
