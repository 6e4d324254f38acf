// The "Events" window offscreen: the Log list and its filter, events from
// other threads, the cap, Clear, Print and Close; the Search page's requests,
// paging and failures; and both against the recorder simulator on 127.0.0.1.

#include <gtest/gtest.h>

#include "SimulatorSession.h"

#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <mutex>
#include <thread>

#include "events/EventSearchDlg.h"
#include "events/EventsDlg.h"
#include "link/NetworkMngr.h"
#include "platform/Event.h"
#include "platform/Prompt.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"
#include "support/RecorderReplies.h"
#include "view/LogEventFilter.h"

using namespace std::chrono_literals;
using testsupport::WaitUntil;

namespace {

// The recorder's event-log filter reply (kelm 2652) with these masks.
QString FilterReply(std::uint64_t server, std::uint64_t local)
{
    // The masks go in as lower-case hex without a prefix, since the template already has the "0x":
    // a mask of 26 becomes 0x1a.
    return QStringLiteral("<log_events><server_events>0x%1</server_events><local_events>0x%2</local_events>"
                          "</log_events>")
        .arg(QString::number(server, 16), QString::number(local, 16));
}

// Counted in steps of 100 ns since 1601, as in a FILETIME. The same moment in Unix seconds is
// 1797328800, the time used for the events added to the Log.
constexpr std::int64_t kEventsDlgTen = 134418024000000000LL;  // 2026-12-15 10:00:00 UTC
// One second is 10000000 steps. The LL keeps the product in 64 bits: 998 seconds make 9980000000,
// more than a 32-bit int can hold.
constexpr std::int64_t EventsDlgPlus(int seconds)
{
    return kEventsDlgTen + seconds * 10000000LL;
}

// Builds a reply with one event per second, starting at firstSecond. Page(500, 0) covers the
// seconds 0 to 499 and Page(500, 499) the seconds 499 to 998, so the two share one event, as
// consecutive pages of a search do.
QString Page(int count, int firstSecond)
{
    QString xml = QStringLiteral("<events>");
    for (int i = 0; i < count; ++i) {
        xml += QStringLiteral(
                   "<event><camera>Door</camera><server_id>7</server_id><event_id>1000</event_id>"
                   "<time>%1</time><state>1</state></event>")
                   .arg(EventsDlgPlus(firstSecond + i));
    }
    return xml + QStringLiteral("</events>");
}

// The recorder as the search asks it: scripted replies, and the requests.
struct FakeSearch {
    // The search calls the request function off the GUI thread, so the lock covers both the
    // requests and the replies.
    std::mutex lock;
    std::vector<QString> requests;
    std::deque<std::pair<HRESULT, QString>> replies;

    // The function returned keeps a pointer to this object, so the object has to outlive every
    // search that uses it. Each call records its request and takes the next reply in the order
    // they were queued.
    CEventsDlg::SearchRequestFn Fn()
    {
        return [this](const QString& request, QString* reply) -> HRESULT {
            std::lock_guard guard(lock);
            requests.push_back(request);
            // With no reply left the request fails at once, so a search that asks for more pages
            // than the test scripted ends instead of hanging.
            if (replies.empty())
                return E_FAIL;
            // The binding copies the pair, so the text is still valid after pop_front() has
            // destroyed the queued one.
            auto [hr, text] = replies.front();
            replies.pop_front();
            *reply = text;
            return hr;
        };
    }
};

// Gives each test an open window and a prompt service that answers from a queue, so that no
// message box blocks the run. The tests reach the controls as a user would, through buttons and
// check boxes found by their ids, and read the outcome from the lists and the recorded messages.
class EventsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<platform::ScriptedPromptService>();
        // The raw pointer is taken before the move, because the unique_ptr is empty afterwards. It
        // is good until TearDown puts the earlier service back.
        prompts = scripted.get();
        previous = platform::SetPromptService(std::move(scripted));
        ASSERT_TRUE(window.Create(nullptr));
        window.Show();
    }
    void TearDown() override { platform::SetPromptService(std::move(previous)); }

    QTreeWidget* Log() { return window.LogPage()->List(); }
    QTreeWidget* Results() { return window.SearchPage()->List(); }
    // The buttons' object names are their control ids in decimal: 1701 is Apply on the Log page,
    // 1182 Search, 1187 Print and 1660 Clear. The id must exist under the given widget, as the
    // result of findChild is used unchecked. click() does nothing on a disabled button.
    void Click(QWidget* page, int id) { page->findChild<QPushButton*>(QString::number(id))->click(); }
    void SetCheck(QListWidget* types, int row, bool on)
    {
        types->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    static QStringList Column(QTreeWidget* list, int column)
    {
        QStringList texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts << list->topLevelItem(i)->text(column);
        return texts;
    }
    static EventListRow RowAt(QTreeWidget* list, int i) { return EventRowOf(list->topLevelItem(i)).value(); }
    // With both boxes checked the request carries 0 as its from and to times, so the fixed dates
    // in the replies do not depend on the day the test runs.
    void CheckFirstAndLast()
    {
        window.SearchPage()->findChild<QCheckBox*>(QStringLiteral("1176"))->setChecked(true);
        window.SearchPage()->findChild<QCheckBox*>(QStringLiteral("1177"))->setChecked(true);
    }

    platform::ScriptedPromptService* prompts = nullptr;
    // Holds the service that was in place before the test, for TearDown to restore.
    std::unique_ptr<platform::PromptService> previous;
    CEventsDlg window;
};

TEST_F(EventsWindow, TheLogListsWhatTheFilterLetsThroughWithItsRecord)
{
    EXPECT_TRUE(window.Exists());
    EXPECT_EQ(window.objectName(), QStringLiteral("221"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Events"));
    EXPECT_EQ(window.Tabs()->tabText(0), QStringLiteral("Log"));
    QListWidget* types = window.LogPage()->Types();
    // The 17 camera events come first and "Local event" is the last row, 17. Row 9 is Motion, as
    // in the handler dialog.
    ASSERT_EQ(types->count(), 18);
    EXPECT_EQ(types->item(17)->text(), QStringLiteral("Local event"));
    EXPECT_EQ(TypeChecks(types), std::vector<bool>(18, true));
    EXPECT_FALSE(window.LogPage()->ApplyButton()->isEnabled());

    // Of these five, only the first and the last are listed. The second joins two event bits, the
    // third has a bit outside the filter, and the fourth has no camera name. The last counts as a
    // local event, with all bits set in its server id.
    window.AddEvent(QStringLiteral("Door"), QStringLiteral("Motion"), 0x1a, kEventMotion, 1797328800);
    window.AddEvent(QStringLiteral("Door"), QStringLiteral("Two sensors"), 0x1a, 0x18, 1797328801);
    window.AddEvent(QStringLiteral("NVR"), QStringLiteral("Disk full"), 0x1a, 0x20000000, 1797328802);
    window.AddEvent(QString(), QStringLiteral("Motion"), 0x1a, kEventMotion, 1797328803);
    window.AddEvent(QStringLiteral("Local"), QStringLiteral("Client"), ~std::uint64_t{0}, 0x8000000000000001ULL,
                    1797328804);
    // There is no wait here: on the GUI thread AddEvent lists the row before it returns.
    ASSERT_EQ(Column(Log(), 1), (QStringList{"Motion", "Client"}));
    EXPECT_EQ(RowAt(Log(), 0), (EventListRow{0x1a, kEventMotion, 1797328800}));
    TIME_ZONE_INFORMATION zone;
    GetLocalTimeZoneInformation(&zone);
    // The text depends on the time zone of the machine, so it is compared with the formatter's
    // result for the current zone and not with a fixed string.
    EXPECT_EQ(Log()->topLevelItem(0)->text(2), eventlog::LogTimeText(1797328800, zone));

    // Motion and the local events unchecked and applied: neither is listed any more.
    SetCheck(types, 9, false);
    SetCheck(types, 17, false);
    EXPECT_TRUE(window.LogPage()->ApplyButton()->isEnabled());
    Click(window.LogPage(), 1701);
    EXPECT_FALSE(window.LogPage()->ApplyButton()->isEnabled());
    // With no network manager set, Apply changes the filter right away. The complement is taken in
    // 64 bits so that the filter's bits 32 to 35 stay set.
    EXPECT_EQ(window.LogFilter(), (eventlog::LogFilter{0xf00017ff8ULL & ~std::uint64_t{kEventMotion}, 0}));
    window.AddEvent(QStringLiteral("Door"), QStringLiteral("Motion"), 0x1a, kEventMotion, 1797328810);
    window.AddEvent(QStringLiteral("Local"), QStringLiteral("Client"), ~std::uint64_t{0}, ~std::uint64_t{0},
                    1797328811);
    window.AddEvent(QStringLiteral("Door"), QStringLiteral("Sensor"), 0x1a, kEventSensor1, 1797328812);
    // The filter works on arrival only: Motion and Client, listed before the Apply, stay, while
    // their later events are missing.
    EXPECT_EQ(Column(Log(), 1), (QStringList{"Motion", "Client", "Sensor"}));

    // The recorder's filter, as the view hands it, shows at the next opening.
    window.SetLogFilter(kEventMotion, 1, FilterReply(kEventMotion, 1));
    window.OnClose();
    EXPECT_FALSE(window.Exists());
    // An event that comes while the window is closed is dropped, though the filter lets Motion
    // through, and does not appear at the next opening.
    window.AddEvent(QStringLiteral("Door"), QStringLiteral("Motion"), 0x1a, kEventMotion, 1797328820);
    ASSERT_TRUE(window.Create(nullptr));
    EXPECT_EQ(Log()->topLevelItemCount(), 0) << "every opening starts with an empty Log";
    std::vector<bool> expected(18, false);
    expected[9] = expected[17] = true;
    // The list widget fetched before the close is still the one in use, since Create opens the
    // same pages again.
    EXPECT_EQ(TypeChecks(types), expected);
}

TEST_F(EventsWindow, TheLogKeeps4001RowsDroppingTheOldest)
{
    // The ids 0 to 4001 make one row more than the cap, so id 0 is dropped and row 4000 holds id
    // 4001.
    for (std::uint32_t i = 0; i < 4002; ++i)
        window.AddEvent(QStringLiteral("Door"), QStringLiteral("Motion"), i, kEventMotion, 1797328800 + i);
    ASSERT_EQ(Log()->topLevelItemCount(), eventlog::kMaxLogRows);
    EXPECT_EQ(RowAt(Log(), 0).serverId, 1u);
    EXPECT_EQ(RowAt(Log(), 4000).serverId, 4001u);
}

TEST_F(EventsWindow, EventsFromOtherThreadsNeverWaitForTheGuiThread)
{
    // The workers end while the GUI thread serves nothing; the rows come when it does.
    constexpr int kThreads = 4;
    // Four workers with 1500 events each make 6000, which is above the cap of 4001, so this also
    // drops rows while the queued events are taken in.
    constexpr int kEach = 1500;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([this, t] {
            // The worker's number goes into the upper 32 bits of the server id and its counter
            // into the lower, so each row tells who added it and when in that worker's run.
            for (int i = 0; i < kEach; ++i)
                window.AddEvent(QStringLiteral("Cam %1").arg(t), QStringLiteral("Motion"), std::uint64_t(t) << 32 | i,
                                kEventMotion, 1797328800);
        });
    }
    // The GUI thread blocks here. If AddEvent waited for it, neither side could go on and the test
    // would hang.
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(Log()->topLevelItemCount(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Log()->topLevelItemCount() == eventlog::kMaxLogRows; }));
    // Each worker's events stay in their order.
    std::vector<std::uint32_t> last(kThreads, 0);
    for (int i = 0; i < Log()->topLevelItemCount(); ++i) {
        const EventListRow row = RowAt(Log(), i);
        const auto t = static_cast<std::size_t>(row.serverId >> 32);
        ASSERT_LT(t, last.size());
        // Equal is allowed because last starts at 0, which is also the counter of a worker's first
        // event. Gaps are fine too, as the cap drops the oldest rows.
        EXPECT_GE(static_cast<std::uint32_t>(row.serverId), last[t]);
        last[t] = static_cast<std::uint32_t>(row.serverId);
    }

    // Closing while workers add: nothing reaches the closed window's list.
    std::atomic<bool> stop{false};
    std::thread adder([&] {
        while (!stop)
            window.AddEvent(QStringLiteral("Cam"), QStringLiteral("Motion"), 1, kEventMotion, 1797328800);
    });
    // A condition that is never true turns WaitUntil into a pause of 50 ms in which the GUI thread
    // still handles its events.
    WaitUntil([] { return false; }, 50ms);
    window.OnClose();
    // The worker is still adding during this pause, so events arrive both before and after the
    // close.
    WaitUntil([] { return false; }, 50ms);
    stop = true;
    adder.join();
    // Events queued just before the join get their chance to arrive, so that a late row would show
    // up in the checks below.
    WaitUntil([] { return false; }, 50ms);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(Log()->topLevelItemCount(), 0);
}

TEST_F(EventsWindow, ClearEmptiesTheShownTabsListAndPrintGetsIt)
{
    FakeSearch recorder;
    recorder.replies.push_back({S_OK, Page(3, 0)});
    window.SetSearchRequest(recorder.Fn());
    window.ShowSearchTab();
    // Three events are less than a full page of 500, so the search ends without asking whether to
    // go on.
    Click(window.SearchPage(), 1182);
    ASSERT_EQ(Results()->topLevelItemCount(), 3);
    window.AddEvent(QStringLiteral("Door"), QStringLiteral("Motion"), 1, kEventMotion, 1797328800);

    Click(&window, 1187);  // no printing wired: nothing happens
    std::vector<const QTreeWidget*> printed;
    window.SetPrintLog([&](QWidget* owner, const QTreeWidget* list) {
        EXPECT_NE(owner, nullptr);
        printed.push_back(list);
    });
    Click(&window, 1187);
    window.Tabs()->setCurrentIndex(0);
    Click(&window, 1187);
    // Print gets the list of the tab in front at the time of the click: the results first, then
    // the Log. The click made before the printing was wired left no entry.
    EXPECT_EQ(printed, (std::vector<const QTreeWidget*>{Results(), Log()}));

    Click(&window, 1660);
    EXPECT_EQ(Log()->topLevelItemCount(), 0);
    // Clear works only on the tab in front, so the search results survive clearing the Log, and
    // the other way round below.
    EXPECT_EQ(Results()->topLevelItemCount(), 3);
    window.AddEvent(QStringLiteral("Door"), QStringLiteral("Motion"), 1, kEventMotion, 1797328800);
    window.Tabs()->setCurrentIndex(1);
    Click(&window, 1660);
    EXPECT_EQ(Results()->topLevelItemCount(), 0);
    EXPECT_EQ(Log()->topLevelItemCount(), 1);
}

TEST_F(EventsWindow, SearchAsksPageByPageWhileTheUserAgrees)
{
    FakeSearch recorder;
    recorder.replies.push_back({S_OK, Page(500, 0)});
    recorder.replies.push_back({S_OK, Page(500, 499)});
    recorder.replies.push_back({S_OK, Page(2, 998)});
    window.SetSearchRequest(recorder.Fn());
    CheckFirstAndLast();
    QListWidget* types = window.SearchPage()->Types();
    // Unlike the Log page, the Search page starts with all types unchecked.
    EXPECT_EQ(TypeChecks(types), std::vector<bool>(18, false));
    SetCheck(types, 17, true);
    // Two answers are enough for three pages: the question comes after each full page, and the
    // third has only two events.
    prompts->QueueAnswer(platform::IDOK);
    prompts->QueueAnswer(platform::IDOK);
    // The click returns only when the whole search is over, so the checks can follow without a
    // wait.
    Click(window.SearchPage(), 1182);

    ASSERT_EQ(recorder.requests.size(), 3u);
    EXPECT_EQ(recorder.requests[0],
              QStringLiteral("<search_param><camera>*</camera><from_time>0</from_time><to_time>0</to_time>"
                             "<max_count>500</max_count><flag>0</flag><events>ffe0ff000003</events></search_param>"));
    // The next request starts at the time of the last event received, not after it. The first page
    // ends at second 499, so that is where the second begins.
    EXPECT_TRUE(recorder.requests[1].contains(QStringLiteral("<from_time>%1</from_time>").arg(EventsDlgPlus(499))));
    EXPECT_TRUE(recorder.requests[2].contains(QStringLiteral("<from_time>%1</from_time>").arg(EventsDlgPlus(998))));
    ASSERT_EQ(prompts->Messages().size(), 2u);
    EXPECT_EQ(prompts->Messages()[0].text,
              QStringLiteral("500 events for your request have been loaded.\n OK to load the next 500?"));
    EXPECT_EQ(prompts->Messages()[0].caption, QStringLiteral("Oriel"));
    // The last row of each full page comes again with the next: 1000 events in all, once each.
    ASSERT_EQ(Results()->topLevelItemCount(), 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(RowAt(Results(), i).time, 1797328800u + i) << i;
    // The text is put together from the event id and the state of 1 in the reply, which holds no
    // text of its own.
    EXPECT_EQ(Results()->topLevelItem(0)->text(1), QStringLiteral("Motion On"));
    EXPECT_FALSE(window.Searching());
}

TEST_F(EventsWindow, CancelKeepsTheFullPageAndAFailureEndsTheSearch)
{
    FakeSearch recorder;
    recorder.replies.push_back({S_OK, Page(500, 0)});
    window.SetSearchRequest(recorder.Fn());
    // From the first event: the page's events lie before today, whenever the test runs.
    CheckFirstAndLast();
    prompts->QueueAnswer(platform::IDCANCEL);
    Click(window.SearchPage(), 1182);
    // After Cancel no further page is asked for, and the full page stays whole with its 500 rows.
    EXPECT_EQ(recorder.requests.size(), 1u);
    EXPECT_EQ(Results()->topLevelItemCount(), 500);

    // A failed request after a full page: the rows so far stay, the message shows.
    prompts->Clear();
    recorder.replies.push_back({S_OK, Page(500, 0)});
    recorder.replies.push_back({E_FAIL, QString()});
    prompts->QueueAnswer(platform::IDOK);
    Click(window.SearchPage(), 1182);
    // The last row of a full page is taken out once the user agrees to go on, because the next
    // page brings it again. Here that page fails, so 499 of the 500 remain.
    EXPECT_EQ(Results()->topLevelItemCount(), 499);
    // The first message is the question after the full page, the second the failure.
    ASSERT_EQ(prompts->Messages().size(), 2u);
    EXPECT_EQ(prompts->Messages()[1].text, QStringLiteral("No events are found"));

    // No recorder at all: Search does nothing and the list stays.
    CEventsDlg bare;
    ASSERT_TRUE(bare.Create(nullptr));
    // The rows are put in directly, as this window has neither a request function nor a network
    // manager to get them from.
    bare.SearchPage()->FillEventsList(Page(2, 0), nullptr, nullptr);
    Click(bare.SearchPage(), 1182);
    EXPECT_EQ(bare.SearchPage()->List()->topLevelItemCount(), 2);
}

TEST_F(EventsWindow, ClosingDuringASearchClosesAfterIt)
{
    // A manual-reset event stays set, so it does not matter whether Set() comes before or after
    // the request begins to wait.
    platform::Event release(platform::Event::Reset::Manual);
    std::atomic<bool> asked{false};
    window.SetSearchRequest([&](const QString&, QString* reply) {
        asked = true;
        // The limit of 10 seconds lets the request end even if the close never releases it.
        release.Wait(10000);
        *reply = Page(2, 0);
        return S_OK;
    });
    // The click below does not return until the search is over, so the close has to come from a
    // timer that fires while the search handles events.
    QTimer::singleShot(0, &window, [&] {
        // Closing before the request is under way would test an ordinary close, so the timer waits
        // for it first.
        WaitUntil([&] { return asked.load(); });
        window.OnClose();
        EXPECT_TRUE(window.Exists()) << "the window stays while the search runs";
        release.Set();
    });
    Click(window.SearchPage(), 1182);
    // The close asked for during the search takes effect by the time the click returns, and the
    // two events of the reply are not listed.
    EXPECT_FALSE(window.Exists());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(Results()->topLevelItemCount(), 0);
}

// ---- Against the recorder simulator -----------------------------------------------------------

struct Target : platform::MessageTarget {
    // The manager needs a target for its messages. These tests look at the window only, so the
    // target ignores them.
    LRESULT HandleMessage(UINT, WPARAM, LPARAM) override { return 0; }
};

// The Log page's filter is the connected recorder's: before it was read an
// Apply is refused (the edit stays pending); a read shows at once unless an
// edit is pending; Apply takes only the rows the operator changed onto the
// filter as read, events no row shows included, and with the recorder away
// tells that the filter waits for it; another recorder's connection forgets
// it.
TEST_F(EventsWindow, TheLogFilterIsTheRecordersAndApplyTakesOnlyTheRowsChanged)
{
    Target target;
    CNetworkMngr manager(&target, nullptr, eventstest::ClientWithoutLocalService());
    window.SetNetworkManager(&manager);
    QListWidget* types = window.LogPage()->Types();
    // The filter in place before any read, kept so that the later checks can tell that a refused
    // Apply or a forgotten filter leaves it unchanged.
    const eventlog::LogFilter unread = window.LogFilter();

    SetCheck(types, 9, false);  // Motion
    Click(window.LogPage(), 1701);
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_TRUE(window.LogPage()->ApplyButton()->isEnabled()) << "the edit stays pending";
    EXPECT_EQ(window.LogFilter(), unread);

    // Bit 40 belongs to no row on the page, so only its presence in the applied filter shows that
    // unseen events are kept.
    constexpr std::uint64_t kUnlisted = std::uint64_t{1} << 40;
    window.SetLogFilter(kEventMotion | kEventSensor1 | kUnlisted, 0,
                        FilterReply(kEventMotion | kEventSensor1 | kUnlisted, 0));
    EXPECT_NE(types->item(9)->checkState(), Qt::Checked) << "the pending edit stays on the page";
    Click(window.LogPage(), 1701);
    // The manager has no session: the operator is told that the filter waits for the recorder.
    ASSERT_EQ(prompts->Messages().size(), 2u);
    EXPECT_EQ(prompts->Messages()[1].text, QStringLiteral("The NVR is not connected: the settings \"Event log filter\" "
                                                          "will be sent when the NVR is connected again."));
    EXPECT_FALSE(window.LogPage()->ApplyButton()->isEnabled());
    // The only change is the unchecked Motion row, so Motion is taken out of the filter as read,
    // while Sensor1 and bit 40 stay.
    EXPECT_EQ(window.LogFilter(), (eventlog::LogFilter{kEventSensor1 | kUnlisted, 0}));

    // With the last edit applied nothing is pending, so this read shows on the page at once.
    window.SetLogFilter(kEventMotion, 1, FilterReply(kEventMotion, 1));
    std::vector<bool> expected(18, false);
    expected[9] = expected[17] = true;
    EXPECT_EQ(TypeChecks(types), expected);

    window.ForgetLogFilter();
    EXPECT_EQ(window.LogFilter(), unread);
    SetCheck(types, 17, false);
    Click(window.LogPage(), 1701);
    EXPECT_EQ(prompts->Messages().size(), 3u);
    EXPECT_TRUE(window.LogPage()->ApplyButton()->isEnabled());
    // The window belongs to the fixture and outlives the manager, so the manager is shut down and
    // taken out of the window before it goes away.
    manager.Shutdown();
    window.SetNetworkManager(nullptr);
}

// An Apply before the filter was read is refused with what the operator can
// do: connected, wait for the filter's read (not "once the NVR is
// connected", which it is); not connected, connect first.
TEST_F(EventsWindow, TheRefusalBeforeTheFiltersReadSaysWhatItWaitsFor)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    tools::RecorderOptions options;
    options.replyDir = WARDWELL_SOURCE_DIR "/tools/replies/events";
    options.logPath = folder.filePath(QStringLiteral("commands.log")).toStdString();
    tools::RecorderSim sim(options);
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    Target target;
    CNetworkMngr manager(&target, nullptr, eventstest::ClientWithoutLocalService());
    window.SetNetworkManager(&manager);
    QListWidget* types = window.LogPage()->Types();
    // Toggling, instead of setting a fixed state, makes each call a real change to the row.
    auto applyEdit = [&] {
        SetCheck(types, 9, types->item(9)->checkState() != Qt::Checked);
        Click(window.LogPage(), 1701);
    };
    applyEdit();
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_TRUE(prompts->Messages().back().text.contains(QStringLiteral("once the NVR is connected")))
        << prompts->Messages().back().text.toStdString();

    // A result above 0 means connected. The test never hands the window a filter after this, so
    // the page is connected but has nothing read.
    ASSERT_GT(manager.ConnectTo(QStringLiteral("127.0.0.1"), sim.Port(), QStringLiteral("admin"), QStringLiteral("pw")),
              0);
    applyEdit();
    ASSERT_EQ(prompts->Messages().size(), 2u);
    const QString told = prompts->Messages().back().text;
    EXPECT_TRUE(told.contains(QStringLiteral("has not been read"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("once the filter has been read"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("once the NVR is connected"))) << told.toStdString();
    EXPECT_TRUE(window.LogPage()->ApplyButton()->isEnabled()) << "the edit stays pending";
    manager.Shutdown();
    window.SetNetworkManager(nullptr);
}

// A recorder whose filter lacks one of its masks: the Log page's row of it
// can be changed, and changed back, each apply taken (never refused with
// "changed on the NVR", which nobody did). A mask the recorder did not give
// is no field of what the page was shown, nor of the read at the send.
TEST_F(EventsWindow, ARowOfAMaskTheRecorderDoesNotGiveIsAppliedAgainAndAgain)
{
    struct Case {
        const char* what;
        QString reply;
        int row;  // the Log page's row changed
    };
    // Row 17 depends on the local mask and row 9 on the server mask, so each case changes the row
    // whose mask is missing from the reply.
    const Case cases[] = {
        {"without local_events", QStringLiteral("<log_events><server_events>0x1ff8</server_events></log_events>"), 17},
        {"without server_events", QStringLiteral("<log_events><local_events>0x1</local_events></log_events>"), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ReplyFolder folder;
        ASSERT_TRUE(folder.IsValid());
        folder.Write(2652, c.reply);
        tools::RecorderOptions options;
        options.replyDir = folder.Path().toStdString();
        options.logPath = folder.LogPath().toStdString();
        tools::RecorderSim sim(options);
        std::string error;
        ASSERT_TRUE(sim.Start(&error)) << error;
        Target target;
        CNetworkMngr manager(&target, nullptr, eventstest::ClientWithoutLocalService());
        ASSERT_GT(
            manager.ConnectTo(QStringLiteral("127.0.0.1"), sim.Port(), QStringLiteral("admin"), QStringLiteral("pw")), 0);
        window.SetNetworkManager(&manager);
        QString reply;
        ASSERT_EQ(manager.GetData(2652, &reply, 20), S_OK);
        const auto filter = ReadLogEventFilter(reply, eventlog::AllCameraEvents(window.EventTypes()));
        ASSERT_TRUE(filter);
        // The reply goes along with the masks, because the two numbers alone cannot tell a missing
        // mask from one that was given.
        window.SetLogFilter(filter->serverEvents, filter->localEvents, reply);
        QListWidget* types = window.LogPage()->Types();
        // The starting state is taken from the page, so the test need not assume how a missing
        // mask is shown.
        const bool was = types->item(c.row)->checkState() == Qt::Checked;
        const std::size_t told = prompts->Messages().size();
        // Odd rounds flip the row and even rounds put it back: !was, was, !was. The second and
        // third rounds start from a filter the page itself has sent.
        for (int apply = 1; apply <= 3; ++apply) {
            SCOPED_TRACE(apply);
            SetCheck(types, c.row, apply % 2 == 1 ? !was : was);
            Click(window.LogPage(), 1701);
            EXPECT_FALSE(window.LogPage()->ApplyButton()->isEnabled()) << "taken";
            // The command goes out after the click has returned, so the test waits until the
            // recorder's log holds exactly one 2653 for each round.
            ASSERT_TRUE(WaitUntil([&] { return folder.Logged(2653).size() == apply; }, 20s))
                << "the recorder got each apply";
            QString held;
            // Reading the filter back shows what the recorder now holds, not just what the page
            // shows.
            ASSERT_EQ(manager.GetData(2652, &held, 20), S_OK);
            const auto now = ReadLogEventFilter(held, eventlog::AllCameraEvents(window.EventTypes()));
            ASSERT_TRUE(now);
            EXPECT_EQ(eventlog::ChecksFromFilter({now->serverEvents, now->localEvents}, window.EventTypes())
                          [static_cast<std::size_t>(c.row)],
                      apply % 2 == 1 ? !was : was)
                << held.toStdString();
        }
        EXPECT_EQ(prompts->Messages().size(), told) << "nothing refused";
        manager.Shutdown();
        window.SetNetworkManager(nullptr);
    }
}

// Uses no fixture, so it installs the scripted prompts and restores the earlier service itself. It
// follows one session: read the filter, open the window, apply a change, then search, with the
// simulator's log showing what was sent.
TEST(EventsRecorder, TheFilterAndTheSearchGoToTheSimulator)
{
    auto scripted = std::make_unique<platform::ScriptedPromptService>();
    auto previous = platform::SetPromptService(std::move(scripted));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    tools::RecorderOptions options;
    options.replyDir = WARDWELL_SOURCE_DIR "/tools/replies/events";
    options.logPath = folder.filePath(QStringLiteral("commands.log")).toStdString();
    tools::RecorderSim sim(options);
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;

    Target target;
    const NetworkMngrOptions managerOptions = eventstest::ClientWithoutLocalService();
    CNetworkMngr manager(&target, nullptr, managerOptions);
    ASSERT_GT(manager.ConnectTo(QStringLiteral("127.0.0.1"), sim.Port(), QStringLiteral("admin"), QStringLiteral("pw")),
              0);

    {
        // The inner block ends the window's life before the earlier prompt service comes back and
        // before the manager is destroyed.
        CEventsDlg window;
        window.SetNetworkManager(&manager);
        // The recorder's filter as the view reads it (kelm 2652) shows as the type checks.
        QString filterReply;
        ASSERT_EQ(manager.GetData(2652, &filterReply, 20), S_OK);
        const auto filter = ReadLogEventFilter(filterReply, eventlog::AllCameraEvents(window.EventTypes()));
        ASSERT_TRUE(filter);
        // Set before Create, so the page opens with the recorder's checks and not with all rows
        // checked.
        window.SetLogFilter(filter->serverEvents, filter->localEvents, filterReply);
        ASSERT_TRUE(window.Create(nullptr));
        QListWidget* types = window.LogPage()->Types();
        std::vector<bool> shown(18, false);
        for (int row : {0, 1, 2, 3, 4, 5, 6, 8, 9, 11, 17})
            shown[row] = true;
        EXPECT_EQ(TypeChecks(types), shown);
        // All camera rows are unchecked but row 17 is left alone, so the server mask becomes 0x0
        // and the local mask stays 0x1.
        for (int row = 0; row < 17; ++row)
            types->item(row)->setCheckState(Qt::Unchecked);
        window.LogPage()->findChild<QPushButton*>(QStringLiteral("1701"))->click();
        // Reads the whole log anew at each call, as the simulator keeps writing to it. A file that
        // cannot be opened gives an empty text, and the wait goes on.
        auto log = [&] {
            QFile file(QString::fromStdString(options.logPath));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        // The recorder's filter as read, the camera events' mask changed.
        const QString sent = QStringLiteral(
            "text=<log_events><server_events>0x0</server_events><local_events>0x1</local_events></log_events>");
        EXPECT_TRUE(WaitUntil([&] { return log().contains(sent); }, 10s)) << qPrintable(log());

        window.ShowSearchTab();
        // Only the box for the first event is checked, which sets the request's from time to 0.
        window.SearchPage()->findChild<QCheckBox*>(QStringLiteral("1176"))->setChecked(true);
        window.SearchPage()->findChild<QPushButton*>(QStringLiteral("1182"))->click();
        QTreeWidget* results = window.SearchPage()->List();
        ASSERT_EQ(results->topLevelItemCount(), 6);
        QStringList events;
        for (int i = 0; i < results->topLevelItemCount(); ++i)
            events << results->topLevelItem(i)->text(0) + QLatin1Char('|') + results->topLevelItem(i)->text(1);
        EXPECT_EQ(events, (QStringList{"Front door|Motion On", "Front door|Motion Off", "Yard|disconnected",
                                       "Yard|Sensor1 On", "Local event|Client connected(10.0.0.5)",
                                       "Local event|Initialization of drive C: failed."}));
        // A local event found by the search has all bits set in its server id, like one added to
        // the Log. Its time is 180 seconds after 10:00:00 UTC.
        EXPECT_EQ(EventRowOf(results->topLevelItem(4)).value(),
                  (EventListRow{~std::uint64_t{0}, 0x2000000001ULL, 1797328980}));
        EXPECT_TRUE(log().contains(QStringLiteral("<search_param><camera>*</camera><from_time>0</from_time>")));
        manager.Shutdown();
        window.SetNetworkManager(nullptr);
    }
    platform::SetPromptService(std::move(previous));
}

}  // namespace
