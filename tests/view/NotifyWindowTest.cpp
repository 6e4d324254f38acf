// The notify window: queued kinds go to their queue on the window's own thread
// whatever the GUI thread does; connection changes and tour commands reach the
// GUI thread in order through a bounded list; the thread ends with Stop and
// frees what still arrives.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "link/NetworkMngr.h"
#include "platform/Messages.h"
#include "platform/QueuedCall.h"
#include "support/TestEnv.h"
#include "view/NotifyWindow.h"

using testsupport::WaitUntil;

namespace {

// Waits without running the GUI thread's event loop (a busy GUI thread).
bool WaitBlocked(const std::function<bool()>& pred, std::chrono::seconds timeout = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct Recorder {
    struct Message {
        UINT msg;
        QString text;
        WPARAM wParam;
        LPARAM lParam;
        bool onGui;
    };
    std::mutex lock;
    std::vector<Message> queued;     // from the queue route
    std::vector<Message> delivered;  // from the GUI route
    QThread* gui = QThread::currentThread();

    NotifyWindow::Routes Routes()
    {
        NotifyWindow::Routes r;
        r.queue = [this](UINT msg, WPARAM text) {
            std::unique_ptr<QString> t = TakeNotificationText(text);
            std::lock_guard l(lock);
            queued.push_back({msg, *t, 0, 0, QThread::currentThread() == gui});
        };
        r.postToGui = [](std::function<void()> call) {
            platform::PostQueued(QCoreApplication::instance(), std::move(call));
        };
        r.deliver = [this](UINT msg, WPARAM wParam, LPARAM lParam) {
            QString text;
            if (msg == WM_NVR_TOUR_COMMAND)
                text = *TakeNotificationText(wParam);
            std::lock_guard l(lock);
            delivered.push_back({msg, text, msg == WM_NVR_TOUR_COMMAND ? 0 : wParam, lParam,
                                 QThread::currentThread() == gui});
        };
        return r;
    }
    std::size_t Queued()
    {
        std::lock_guard l(lock);
        return queued.size();
    }
    std::size_t Delivered()
    {
        std::lock_guard l(lock);
        return delivered.size();
    }
};

bool PostText(platform::MessageTarget* target, UINT msg, const QString& text)
{
    auto owned = std::make_unique<QString>(text);
    if (!platform::PostMessage(target, msg, reinterpret_cast<WPARAM>(owned.get()), 0))
        return false;
    owned.release();
    return true;
}

TEST(NotifyWindow, QueuedKindsReachTheirQueueOffTheGuiThreadWhileItIsBusy)
{
    Recorder r;
    NotifyWindow window(r.Routes());
    ASSERT_NE(window.Target(), nullptr);
    EXPECT_NE(window.Target()->thread(), QThread::currentThread());
    constexpr int kCount = 3000;
    const UINT kinds[] = {WM_NVR_SERVER_EVENT, WM_NVR_LOCAL_EVENT, WM_NVR_SYSTEM_EVENT};
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(PostText(window.Target(), kinds[i % 3], QString::number(i)));
    ASSERT_TRUE(platform::PostMessage(window.Target(), WM_NVR_SERVER_EVENT, 0, 0));  // no text: ignored
    // The GUI thread runs no event loop meanwhile.
    ASSERT_TRUE(WaitBlocked([&] { return r.Queued() == kCount; }));
    std::lock_guard l(r.lock);
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(r.queued[i].text, QString::number(i)) << "in arrival order";
        EXPECT_EQ(r.queued[i].msg, kinds[i % 3]);
        EXPECT_FALSE(r.queued[i].onGui);
    }
}

TEST(NotifyWindow, ConnectionChangesAndTourCommandsReachTheGuiThreadInOrder)
{
    Recorder r;
    NotifyWindow window(r.Routes());
    ASSERT_TRUE(platform::PostMessage(window.Target(), WM_NVR_CONNECTION, kControlSessionUp, kFromReconnect));
    ASSERT_TRUE(PostText(window.Target(), WM_NVR_TOUR_COMMAND, QStringLiteral("<t cmd='tour_select'/>")));
    ASSERT_TRUE(platform::PostMessage(window.Target(), WM_NVR_TOUR_COMMAND, 0, 0));  // no text: nothing
    ASSERT_TRUE(platform::PostMessage(window.Target(), WM_NVR_CONNECTION, kSecondSessionDown, kFromLibrary));
    ASSERT_TRUE(WaitUntil([&] { return r.Delivered() == 3; }));
    std::lock_guard l(r.lock);
    EXPECT_EQ(r.delivered[0].msg, WM_NVR_CONNECTION);
    EXPECT_EQ(r.delivered[0].wParam, kControlSessionUp);
    EXPECT_EQ(r.delivered[1].msg, WM_NVR_TOUR_COMMAND);
    EXPECT_EQ(r.delivered[1].text, u"<t cmd='tour_select'/>");
    EXPECT_EQ(r.delivered[2].wParam, kSecondSessionDown);
    EXPECT_EQ(r.delivered[2].lParam, kFromLibrary);
    for (const auto& m : r.delivered)
        EXPECT_TRUE(m.onGui);
    EXPECT_TRUE(r.queued.empty());
}

TEST(NotifyWindow, ABusyGuiThreadKeepsTheWaitingListBoundedAndTheNewestConnectionState)
{
    Recorder r;
    NotifyWindow::Limits limits;
    limits.maxForwards = 8;
    limits.batch = 3;
    NotifyWindow window(r.Routes(), limits);
    constexpr int kTours = 100;
    for (int i = 0; i < kTours; ++i)
        ASSERT_TRUE(PostText(window.Target(), WM_NVR_TOUR_COMMAND, QString::number(i)));
    ASSERT_TRUE(WaitBlocked([&] { return window.GetCounters().droppedTours == kTours - limits.maxForwards; }));
    EXPECT_EQ(window.PendingForwards(), limits.maxForwards);
    // Connection changes push out the oldest waiting messages instead.
    for (WPARAM w : {kControlSessionDown, kSecondSessionDown, kControlSessionUp})
        ASSERT_TRUE(platform::PostMessage(window.Target(), WM_NVR_CONNECTION, w, kFromLibrary));
    ASSERT_TRUE(WaitBlocked([&] { return window.GetCounters().droppedOldest == 3; }));
    EXPECT_EQ(window.PendingForwards(), limits.maxForwards);

    // The GUI thread gets to its events: everything left arrives in order, in batches.
    ASSERT_TRUE(WaitUntil([&] { return r.Delivered() == limits.maxForwards; }));
    std::lock_guard l(r.lock);
    EXPECT_EQ(r.delivered.front().text, QStringLiteral("3"));  // tours 0 to 2 were pushed out
    EXPECT_EQ(r.delivered[4].text, QStringLiteral("7"));
    EXPECT_EQ(r.delivered.back().msg, WM_NVR_CONNECTION);
    EXPECT_EQ(r.delivered.back().wParam, kControlSessionUp);
    EXPECT_EQ(window.GetCounters().forwarded, limits.maxForwards);
}

TEST(NotifyWindow, StopJoinsTheThreadAndFreesLaterArrivals)
{
    Recorder r;
    auto window = std::make_unique<NotifyWindow>(r.Routes());
    platform::MessageTarget* target = window->Target();
    constexpr int kCount = 2000;
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(PostText(target, WM_NVR_LOCAL_EVENT, QStringLiteral("<n/>")));
    window->Stop();
    EXPECT_FALSE(window->IsRunning());
    EXPECT_EQ(window->Target(), nullptr);
    // Each text went to its queue before the stop or was freed after it.
    EXPECT_EQ(r.Queued() + window->GetCounters().afterStop, static_cast<std::size_t>(kCount));
    // The window is gone: a post fails and the poster keeps (frees) its text.
    EXPECT_FALSE(platform::IsMessageTarget(target));
    EXPECT_FALSE(PostText(target, WM_NVR_LOCAL_EVENT, QStringLiteral("<n/>")));
    window->Stop();  // again: nothing

    // Tour commands still waiting for the GUI thread are freed with the window.
    auto second = std::make_unique<NotifyWindow>(r.Routes());
    ASSERT_TRUE(PostText(second->Target(), WM_NVR_TOUR_COMMAND, QStringLiteral("<t/>")));
    ASSERT_TRUE(WaitBlocked([&] { return second->PendingForwards() == 1; }));
    second.reset();
    QCoreApplication::processEvents();  // the hand-off still runs, with nothing left
    EXPECT_EQ(r.Delivered(), 0u);
}

}  // namespace
