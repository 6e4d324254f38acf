/*
 * Runs named worker threads with two stop signals each, the thread's own event and one shared by
 * the whole view. Running threads sit in threads_; StopLater moves one to letGo_, where it waits
 * to be joined by Start, JoinLetGo or JoinAll. Entries are moved out of these maps under the lock
 * and joined after it is released. Calls for the GUI thread go through a queue and test a shared
 * stop flag just before they run.
 */
#include "view/ViewThreads.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <memory>

#include "platform/Log.h"
#include "platform/QueuedCall.h"

bool ViewThreadContext::WaitStop(std::uint32_t ms)
{
    if (StopRequested())
        return true;
    // No index is needed: both events mean stop, so whatever ends the wait before the timeout
    // gives true.
    return platform::WaitForAny({&own_, &view_}, ms) != platform::kWaitTimeout;
}

int ViewThreadContext::WaitAny(std::initializer_list<platform::Event*> events, std::uint32_t ms)
{
    if (StopRequested())
        return kStopped;
    // The two stop events take places 0 and 1, so the caller's events start at 2. If the second
    // event of the caller releases the wait, the index is 3 and 1 is returned.
    std::vector<platform::Event*> all{&own_, &view_};
    all.insert(all.end(), events.begin(), events.end());
    const int index = platform::WaitForAny(std::span<platform::Event* const>(all.data(), all.size()), ms);
    if (index == platform::kWaitTimeout)
        return platform::kWaitTimeout;
    // The stop events are asked once more, since one may have been set together with the event
    // that released the wait.
    if (index < 2 || StopRequested())
        return kStopped;
    return index - 2;
}

struct ViewThreads::Entry {
    platform::StoppableThread thread;
};

ViewThreads::ViewThreads(QObject* guiContext) : gui_(guiContext) {}

ViewThreads::~ViewThreads()
{
    JoinAll();
}

bool ViewThreads::Start(const std::string& name, Body body, const platform::SourceLocation& where)
{
    // Threads let go earlier that have ended are joined now (outside the lock).
    std::vector<std::unique_ptr<Entry>> ended;
    {
        std::lock_guard lock(lock_);
        for (auto it = letGo_.begin(); it != letGo_.end();) {
            if (it->second->thread.IsRunning()) {
                ++it;
                continue;
            }
            // Moving the entry out leaves an empty pointer in the map, which the erase on the next
            // line removes. The entry itself lives on in `ended` until the lock is released.
            ended.push_back(std::move(it->second));
            it = letGo_.erase(it);
        }
    }
    ended.clear();
    std::lock_guard lock(lock_);
    if (stopping_ || threads_.count(name))
        return false;
    auto entry = std::make_unique<Entry>();
    // The body refers to the view's stop event itself, not to a copy. This holds because the
    // destructor joins the threads before the members go.
    platform::Event& view = viewStop_;
    const bool started = entry->thread.Start(
        name,
        [body = std::move(body), &view](platform::Event& own) {
            ViewThreadContext context(own, view);
            body(context);
        },
        where);
    if (!started)
        return false;
    // The lock is held from the start of the thread to this line, so a body that asks IsStarted at
    // once waits and then finds its own entry.
    threads_.emplace(name, std::move(entry));
    return true;
}

bool ViewThreads::IsStarted(const std::string& name) const
{
    std::lock_guard lock(lock_);
    return threads_.count(name) != 0;
}

bool ViewThreads::IsRunning(const std::string& name) const
{
    std::lock_guard lock(lock_);
    auto it = threads_.find(name);
    return it != threads_.end() && it->second->thread.IsRunning();
}

// Moves ownership to the caller and frees the name in one locked step, so two callers can never
// both join the same thread.
std::unique_ptr<ViewThreads::Entry> ViewThreads::Take(const std::string& name)
{
    std::lock_guard lock(lock_);
    auto it = threads_.find(name);
    if (it == threads_.end())
        return nullptr;
    std::unique_ptr<Entry> entry = std::move(it->second);
    threads_.erase(it);
    return entry;
}

bool ViewThreads::Stop(const std::string& name, std::uint32_t waitMs)
{
    // Joined outside the lock: a stopping thread may still ask IsRunning.
    std::unique_ptr<Entry> entry = Take(name);
    return !entry || entry->thread.Stop(waitMs);
}

bool ViewThreads::JoinLetGo(const std::string& name, std::uint32_t waitMs)
{
    std::vector<std::unique_ptr<Entry>> letGo;
    {
        std::lock_guard lock(lock_);
        const auto [first, last] = letGo_.equal_range(name);
        for (auto it = first; it != last; ++it)
            letGo.push_back(std::move(it->second));
        letGo_.erase(first, last);
    }
    bool inTime = true;
    // Stop stands before inTime in the condition so that it runs for each thread; the other way
    // round, one late thread would leave the rest unasked.
    for (std::unique_ptr<Entry>& entry : letGo)
        inTime = entry->thread.Stop(waitMs) && inTime;
    return inTime;
}

bool ViewThreads::StopLater(const std::string& name)
{
    std::lock_guard lock(lock_);
    auto it = threads_.find(name);
    if (it == threads_.end())
        return false;
    // The event is set before the entry changes maps, so what is in letGo_ has already been told
    // to stop. RequestStopAll therefore has no need to go through that map.
    it->second->thread.StopEvent().Set();
    letGo_.emplace(name, std::move(it->second));
    threads_.erase(it);
    return true;
}

void ViewThreads::RequestStopAll()
{
    std::lock_guard lock(lock_);
    stopping_ = true;
    stopped_->store(true);
    viewStop_.Set();
    for (auto& [name, entry] : threads_)
        entry->thread.StopEvent().Set();
}

bool ViewThreads::JoinAll(std::uint32_t waitMs)
{
    RequestStopAll();
    bool inTime = true;
    for (;;) {
        // One entry is taken per round and the lock released before the join, so a thread that is
        // ending can still call IsRunning or IsStarted.
        std::unique_ptr<Entry> entry;
        {
            std::lock_guard lock(lock_);
            if (!threads_.empty()) {
                entry = std::move(threads_.begin()->second);
                threads_.erase(threads_.begin());
            } else if (!letGo_.empty()) {
                entry = std::move(letGo_.begin()->second);
                letGo_.erase(letGo_.begin());
            } else {
                break;
            }
        }
        inTime = entry->thread.Stop(waitMs) && inTime;
    }
    return inTime;
}

bool ViewThreads::IsStopping() const
{
    std::lock_guard lock(lock_);
    return stopping_;
}

void ViewThreads::QuitGuiWait(const QPointer<QEventLoop>& loop)
{
    // The loop is tested when the queued call runs, not when it is posted: it may have been
    // destroyed in between.
    platform::PostQueued(qApp, [loop] {
        if (loop)
            loop->quit();
    });
}

void ViewThreads::PostToGui(std::function<void()> call) const
{
    if (!gui_ || !call || stopped_->load())
        return;
    // The lambda holds the flag by shared pointer and not `this`, so it can still read the flag
    // after the ViewThreads object is gone.
    platform::PostQueued(gui_, [stopped = stopped_, call = std::move(call)] {
        if (!stopped->load())
            call();
    });
}

bool ViewThreads::RunOnGui(std::function<void()> call)
{
    if (!call || stopped_->load())
        return false;
    // On the GUI thread the call must run directly: a queued call would wait for the very thread
    // that is blocked here.
    if (!gui_ || QThread::currentThread() == gui_->thread()) {
        call();
        return true;
    }
    // Shared with the queued lambda because this function may return first when the view stops;
    // the lambda can then still set the event.
    auto done = std::make_shared<platform::Event>(platform::Event::Reset::Manual);
    PostToGui([call = std::move(call), done] {
        call();
        done->Set();
    });
    // Index 0 is the `done` event, so true means that the call has run; a release by the view's
    // stop gives false.
    return platform::WaitForAny({done.get(), &viewStop_}, platform::kInfinite) == 0;
}

std::vector<std::string> ViewThreads::Names() const
{
    std::lock_guard lock(lock_);
    std::vector<std::string> names;
    for (const auto& [name, entry] : threads_)
        names.push_back(name);
    return names;
}
