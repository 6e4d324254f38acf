#include "view/NotifyWindow.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <deque>
#include <future>
#include <mutex>
#include <utility>
#include <vector>

#include "link/NetworkMngr.h"
#include "platform/Messages.h"
#include "platform/ThreadHandOff.h"
#include "view/RateLimitedReport.h"

namespace {

bool CarriesText(UINT msg)
{
    return msg >= WM_NVR_SERVER_EVENT && msg <= WM_NVR_SYSTEM_EVENT;
}

}  // namespace

// The messages for the GUI thread, shared with the hand-offs in flight (a
// hand-off may outlive the window when the view drops it late).
struct NotifyWindow::Forwards : std::enable_shared_from_this<Forwards> {
    struct Item {
        UINT msg = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        std::unique_ptr<QString> text;  // a tour command's
    };

    Forwards(Routes r, Limits l) : routes(std::move(r)), limits(l) {}

    void Add(Item item)
    {
        Item gone;  // freed outside the lock
        bool post = false;
        {
            std::lock_guard lock(mutex);
            if (items.size() >= limits.maxForwards) {
                if (item.msg != WM_NVR_CONNECTION) {
                    ++counters.droppedTours;
                    gone = std::move(item);
                    droppedReport.Count();
                    return;
                }
                gone = std::move(items.front());
                items.pop_front();
                ++counters.droppedOldest;
                droppedReport.Count();
            }
            items.push_back(std::move(item));
            post = !std::exchange(flushPosted, true);
        }
        if (post)
            Post();
    }

    void Post()
    {
        if (routes.postToGui)
            routes.postToGui([self = shared_from_this()] { self->Flush(); });
    }

    // GUI thread.
    void Flush()
    {
        std::vector<Item> batch;
        bool more = false;
        {
            std::lock_guard lock(mutex);
            const std::size_t count = std::min(std::max<std::size_t>(limits.batch, 1), items.size());
            batch.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                batch.push_back(std::move(items.front()));
                items.pop_front();
            }
            more = !items.empty();
            flushPosted = more;
            counters.forwarded += batch.size();
        }
        for (Item& item : batch) {
            const WPARAM wParam = item.text ? reinterpret_cast<WPARAM>(item.text.release()) : item.wParam;
            if (routes.deliver)
                routes.deliver(item.msg, wParam, item.lParam);
            else
                TakeNotificationText(item.msg == WM_NVR_TOUR_COMMAND ? wParam : 0);
        }
        if (more)
            Post();
    }

    const Routes routes;
    const Limits limits;
    std::atomic<bool> stopped{false};
    mutable std::mutex mutex;
    std::deque<Item> items;
    bool flushPosted = false;
    Counters counters;
    RateLimitedReport droppedReport{"Connection changes and tour commands dropped while the GUI thread was busy"};
};

// The message target on the window's thread.
class NotifyWindow::Window final : public platform::MessageTarget {
public:
    explicit Window(std::shared_ptr<Forwards> forwards) : forwards_(std::move(forwards)) {}

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        Forwards& f = *forwards_;
        if (f.stopped.load()) {
            // After the stop a text is freed here and never processed.
            if (CarriesText(msg) && wParam) {
                TakeNotificationText(wParam);
                std::lock_guard lock(f.mutex);
                ++f.counters.afterStop;
            }
            return 0;
        }
        switch (msg) {
        case WM_NVR_SERVER_EVENT:
        case WM_NVR_LOCAL_EVENT:
        case WM_NVR_SYSTEM_EVENT:
            if (!wParam)
                return 0;
            if (f.routes.queue)
                f.routes.queue(msg, wParam);
            else
                TakeNotificationText(wParam);
            return 0;
        case WM_NVR_TOUR_COMMAND: {
            std::unique_ptr<QString> text = TakeNotificationText(wParam);
            if (text)
                f.Add({msg, 0, 0, std::move(text)});
            return 0;
        }
        case WM_NVR_CONNECTION: f.Add({msg, wParam, lParam, nullptr}); return 0;
        default: return 0;
        }
    }

private:
    std::shared_ptr<Forwards> forwards_;
};

// The window's thread: its event loop, then whatever was still posted to the
// window (texts freed), then the window itself, on this thread.
class NotifyWindow::Thread final : public QThread {
public:
    explicit Thread(Window* target) : target_(target) { setObjectName(QStringLiteral("NotifyWindow")); }

    // Starts the thread and returns once its event loop's dispatcher exists
    // (Qt makes it before run): whoever posts to the window or stops the
    // thread later wakes a dispatcher that was made before, in an order that
    // ThreadSanitizer sees too (Qt's own hand-over of it is hidden from it).
    void StartAndWait()
    {
        std::future<void> ready = ready_.get_future();
        start();
        ready.wait();
    }

    // Ends the loop. The thread, whose end closes the dispatcher that the
    // quit wakes, ends only after the quit returned (Qt's own lock orders the
    // two as well, out of ThreadSanitizer's sight).
    void Quit()
    {
        quit();
        quitDone_.set_value();
    }

protected:
    void run() override
    {
        std::future<void> quitDone = quitDone_.get_future();
        ready_.set_value();
        exec();
        quitDone.wait();
        QCoreApplication::sendPostedEvents(target_, 0);
        delete target_;
        // Stop reads what this thread did once QThread::wait returns.
        platform::HandOffRelease(this);
    }

private:
    Window* const target_;
    std::promise<void> ready_;
    std::promise<void> quitDone_;
};

NotifyWindow::NotifyWindow(Routes routes, Limits limits)
    : forwards_(std::make_shared<Forwards>(std::move(routes), limits))
{
    auto target = std::make_unique<Window>(forwards_);
    thread_ = std::make_unique<Thread>(target.get());
    target->moveToThread(thread_.get());
    target_ = target.release();  // deleted by the thread when its loop ends
    thread_->StartAndWait();
}

NotifyWindow::~NotifyWindow()
{
    Stop();
    std::deque<Forwards::Item> gone;
    std::lock_guard lock(forwards_->mutex);
    gone.swap(forwards_->items);
}

platform::MessageTarget* NotifyWindow::Target() const
{
    return target_;
}

void NotifyWindow::Stop()
{
    if (!target_)
        return;
    forwards_->stopped.store(true);
    thread_->Quit();
    thread_->wait();
    // QThread::wait orders the thread's end before this with Qt's own lock.
    platform::HandOffAcquire(thread_.get());
    target_ = nullptr;
}

bool NotifyWindow::IsRunning() const
{
    return target_ && thread_->isRunning();
}

NotifyWindow::Counters NotifyWindow::GetCounters() const
{
    std::lock_guard lock(forwards_->mutex);
    return forwards_->counters;
}

std::size_t NotifyWindow::PendingForwards() const
{
    std::lock_guard lock(forwards_->mutex);
    return forwards_->items.size();
}
