// The view's recorder notifications: intake through the message window, the
// event workers, the handlers' actions on the (journal) live control, the
// pop-up, mail and sound outputs, tour commands and the apply handlers of
// the event-handler and system pages.

#include <QCoreApplication>
#include <QThread>
#include <mutex>

#include "ViewTestSupport.h"
#include "common/CameraInfo.h"
#include "platform/Messages.h"
#include "support/TestEnv.h"
#include "view/ViewMessages.h"

using testsupport::WaitUntil;

namespace viewtest {
namespace {

// Keeps each pop-up the view raises, in order of arrival, in place of a real window. The lock is
// there because a call may come from a thread other than the test's. The tests index popups
// without it, so they do so only after waiting for the events that raise them and checking Count.
struct RecordingPopups : ICriticalEvents {
    struct Popup {
        QString message;
        QString caption;
        std::optional<CriticalEventRecord> record;
    };
    std::mutex lock;
    std::vector<Popup> popups;
    void NotifyCriticalEvent(const QString& m, const QString& c, std::optional<CriticalEventRecord> r) override
    {
        std::lock_guard l(lock);
        popups.push_back({m, c, r});
    }
    std::size_t Count()
    {
        std::lock_guard l(lock);
        return popups.size();
    }
};

// Takes every mail as delivered, since SendMail returns true, and keeps the settings and body of
// each. The subject is a single value, so it is that of the latest mail only.
struct RecordingMail : IEventMail {
    std::mutex lock;
    std::vector<std::pair<EmailSettings, QString>> mails;
    QString subject;
    bool SendMail(const EmailSettings& s, const QString& body, const QString& subj) override
    {
        std::lock_guard l(lock);
        mails.emplace_back(s, body);
        subject = subj;
        return true;
    }
    std::size_t Count()
    {
        std::lock_guard l(lock);
        return mails.size();
    }
};

// A sound device on which nothing ends by itself: PlayWave stores the finished callback and
// returns, so to the view each wave goes on playing until the test calls FinishAll. Started counts
// the starts and is not lowered when a wave finishes.
struct RecordingSound : IEventSound {
    std::mutex lock;
    std::vector<std::function<void()>> playing;
    int started = 0;
    void PlayWave(const QString&, int, std::function<void()> finished) override
    {
        std::lock_guard l(lock);
        ++started;
        playing.push_back(std::move(finished));
    }
    int Started()
    {
        std::lock_guard l(lock);
        return started;
    }
    // Ends the waves begun so far. The callbacks are swapped out under the lock but run after it
    // is released: one that led back into PlayWave on the same thread would otherwise try to take
    // a std::mutex its thread already holds. A wave started by a callback lands in the emptied
    // list and waits for the next FinishAll.
    void FinishAll()
    {
        std::vector<std::function<void()>> done;
        {
            std::lock_guard l(lock);
            done.swap(playing);
        }
        for (auto& f : done)
            f();
    }
};

class ViewNotifications : public ViewTest {
protected:
    // Builds a view whose outputs are all recorders. Each raw pointer is taken before its
    // unique_ptr is moved, because the owner is null afterwards. The windows and the clock are set
    // before Create and the controls after it, and the journal is cleared last, so a test finds in
    // it only what it caused itself.
    void StartWithOutputs()
    {
        Make();
        ViewWindows windows;
        windows.host = &host;
        auto e = std::make_unique<RecordingEvents>();
        events = e.get();
        windows.events = std::move(e);
        auto p = std::make_unique<RecordingPopups>();
        popups = p.get();
        windows.popups = std::move(p);
        auto m = std::make_unique<RecordingMail>();
        mail = m.get();
        windows.mail = std::move(m);
        auto s = std::make_unique<RecordingSound>();
        sound = s.get();
        windows.sound = std::move(s);
        view->SetWindows(std::move(windows));
        // The clock stands still at 09:07:02 on 5 March 2024, a Tuesday. The time texts in the
        // mail and the pop-ups, the tour schedule bits and the holiday entry all depend on this
        // date, so changing it means changing those as well.
        view->SetClock([] { return QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2)); });
        ASSERT_TRUE(view->Create(frame.get()));
        view->SetControls(controls->recordHandle, controls->liveHandle, controls->searchHandle, {});
        journal.Clear();
    }

    // A camera with one handler on `mask` (state On) and its actions.
    DWORD AddCamera(const QString& name, const QString& address, std::vector<HandlerActionEntry> actions,
                    std::uint64_t mask = kEventMotion)
    {
        auto camera = std::make_unique<CCameraInfo>(u"G", name, address, u"2220", u"1", 0, u"TCP", u"", u"");
        auto handler = std::make_shared<EventHandlerRecord>(QStringLiteral("h"));
        handler->events.emplace_back(mask, 1, QString());
        handler->actions = std::move(actions);
        camera->GetEventHandlers().push_back(handler);
        // The key must be read here, before the camera is moved into the view's list and the local
        // pointer becomes null. The lock is taken only once the camera and its handler are
        // complete, so nobody holding it sees a half-built camera.
        const DWORD key = camera->GetUniqueId();
        std::lock_guard lock(view->State().cameraLock);
        view->State().cameras.push_back(std::move(camera));
        return key;
    }

    // Sends a text as a recorder notification. The message carries a heap QString as its WPARAM
    // and the receiving side takes ownership, so a test must neither keep nor delete it.
    void Post(UINT msg, const QString& text)
    {
        ASSERT_TRUE(platform::PostMessage(view->MessageWindow(), msg,
                                          reinterpret_cast<WPARAM>(new QString(text)), 0));
    }

    // Not owned: the recorders belong to the windows handed to the view, and these pointers are
    // good only as long as the view keeps them. They stay null until StartWithOutputs has run.
    RecordingPopups* popups = nullptr;
    RecordingMail* mail = nullptr;
    RecordingSound* sound = nullptr;
};

TEST_F(ViewNotifications, CameraEventLogsAndRunsTheCamerasHandlers)
{
    StartWithOutputs();
    const DWORD key = AddCamera(QStringLiteral("Door"), QStringLiteral("10.0.0.5"),
                                {HandlerActionEntry(kActionSnapshot, 5, 0, QStringLiteral("keep"), 1, {{42, -1}})});
    Post(WM_NVR_SERVER_EVENT, QStringLiteral("<e><addr>10.0.0.5:2220:1</addr><event_id>1000</event_id>"
                                             "<state>1</state><time>99</time></e>"));
    // The log line and the control calls may come in either order, so the wait covers both before
    // anything is compared.
    ASSERT_TRUE(WaitUntil([&] { return events->lines.size() == 1 && journal.Starting("live 21").size() == 2; }));
    EXPECT_EQ(events->lines[0].source, u"Door");
    EXPECT_EQ(events->lines[0].text, u"Motion On");
    // The text has no server_id, and the line then holds an id with all bits set.
    EXPECT_EQ(events->lines[0].serverId, ~0ULL);
    EXPECT_EQ(events->lines[0].time, 99u);
    EXPECT_TRUE(events->lines[0].onGuiThread);
    EXPECT_EQ(journal.Starting("live 21"),
              QStringList({QStringLiteral("live 21 42 14 10 0 \"\""),
                           QStringLiteral("live 21 %1 14 10 0 \"\"").arg(static_cast<LONG>(key))}));
}

// The same error comes twice and runs the client's handler twice: two mails, two speaker calls and
// two pop-ups, but one wave, because the first has not finished. Of the four actions only the
// speaker one reaches the live control, with -1 as its target since no camera is involved.
TEST_F(ViewNotifications, RecorderEventsRunTheClientsHandlersWithMailAndOneSound)
{
    StartWithOutputs();
    {
        std::lock_guard lock(view->State().settingsLock);
        view->State().settings.m_bstrMailServer = QStringLiteral("127.0.0.1:2525");
        view->State().settings.m_bstrMailPassword = QStringLiteral("secret");
    }
    auto handler = std::make_shared<EventHandlerRecord>(QStringLiteral("client"));
    handler->events.emplace_back(eventmask::kDiskWriteError, 1, QString());
    handler->actions = {HandlerActionEntry(kActionEmail, 0, 0, QStringLiteral("")),
                        HandlerActionEntry(kActionPlayWave, 1, 0, QStringLiteral("/a.wav")),
                        HandlerActionEntry(kActionPcSpeaker, 1, 4, QStringLiteral("")),
                        HandlerActionEntry(kActionPopupVideo, 1)};
    {
        std::lock_guard lock(view->State().cameraLock);
        view->State().clientHandlers.push_back(handler);
    }
    for (int i = 0; i < 2; ++i)
        Post(WM_NVR_LOCAL_EVENT, QStringLiteral("<n><disk_write_error>2</disk_write_error></n>"));
    ASSERT_TRUE(WaitUntil([&] { return mail->Count() == 2 && journal.Starting("live 21").size() == 2; }));
    EXPECT_EQ(sound->Started(), 1) << "a sound still playing is not started again";
    EXPECT_EQ(journal.Starting("live 21")[0], u"live 21 -1 7 1 4 \"\"");
    EXPECT_EQ(mail->mails[0].first.mail_server, u"127.0.0.1:2525");
    EXPECT_EQ(mail->mails[0].first.mail_password, u"secret");
    EXPECT_EQ(mail->subject, u"Wardwell event");
    EXPECT_TRUE(mail->mails[0].second.startsWith(u"Wardwell server\r\nTime: 2024-03-05 09:07:02\r\n"));
    ASSERT_EQ(popups->Count(), 2u);
    EXPECT_TRUE(popups->popups[0].message.startsWith(u"Drive C: is damaged.\n2024-03-05"));
    // The value 2 from the text is a drive number counted from A as 0, so the message names drive
    // C.
    EXPECT_EQ(popups->popups[0].record->param, 2);
    EXPECT_EQ(events->lines.size(), 2u);

    // Once the wave is reported finished, the next error may start it again, which brings the
    // count from 1 to 2.
    sound->FinishAll();
    Post(WM_NVR_LOCAL_EVENT, QStringLiteral("<n><disk_write_error>2</disk_write_error></n>"));
    ASSERT_TRUE(WaitUntil([&] { return sound->Started() == 2; }));
}

// Four texts give two lines and two pop-ups. The silent one and the broken one lie between the
// real warnings, so anything they produced would upset the counts or the order. The log line
// carries the percentage, while the pop-up has the time in its place.
TEST_F(ViewNotifications, SystemWarningPopsUpAndLogs)
{
    StartWithOutputs();
    Post(WM_NVR_SYSTEM_EVENT, QStringLiteral("<w><over_cpu>97</over_cpu></w>"));
    Post(WM_NVR_SYSTEM_EVENT, QStringLiteral("<w><time>5</time></w>"));  // warns of nothing
    Post(WM_NVR_SYSTEM_EVENT, QStringLiteral("<w><over_cpu>"));           // not XML: dropped
    Post(WM_NVR_SYSTEM_EVENT, QStringLiteral("<w><over_memory/></w>"));
    ASSERT_TRUE(WaitUntil([&] { return events->lines.size() == 2; }));
    EXPECT_EQ(events->lines[0].text, u"CPU is overloaded.(97%)");
    ASSERT_EQ(popups->Count(), 2u);
    EXPECT_EQ(popups->popups[0].caption, u"System warning");
    EXPECT_EQ(popups->popups[0].message, u"CPU is overloaded.\n2024-03-05 09:07:02");
}

// Commands are handed straight to the handler, so the journal can be read without waiting. The
// return value is 1 only for the text that does not parse; an unknown command, a login without a
// schedule and a null message give 0 as well. What really went out shows in the journal: four
// calls from eight commands.
TEST_F(ViewNotifications, TourCommands)
{
    StartWithOutputs();
    view->SetPtzScheduleSource([](const QString& login, PtzScheduleMap* out) {
        // A false return means the login has no schedule, and its command then never reaches the
        // control although the handler still returns 0.
        if (login != QStringLiteral("op"))
            return false;
        (*out)[2] = 1u << 9;  // Tuesday 09:00-09:59
        return true;
    });
    auto send = [&](const char* xml) {
        return view->OnTourCommand(reinterpret_cast<WPARAM>(new QString(QString::fromUtf8(xml))));
    };
    // The upper-case name shows that commands are matched without regard to case.
    EXPECT_EQ(send("<t login=\"op\" cmd=\"TOUR_SELECT\" tour=\"Round\" cam_address=\"10.0.0.5:2220:1\"/>"), 0);
    EXPECT_EQ(send("<t login=\"op\" cmd=\"tour_select\" cam_address=\"a\"/>"), 0);
    EXPECT_EQ(send("<t login=\"op\" cmd=\"tour_deselect\" cam_address=\"a\"/>"), 0);
    EXPECT_EQ(send("<t login=\"op\" cmd=\"schedule_select\" cam_address=\"a\"/>"), 0);
    EXPECT_EQ(send("<t login=\"op\" cmd=\"reboot\" cam_address=\"a\"/>"), 0);
    EXPECT_EQ(send("<t login=\"nobody\" cmd=\"tour_select\" cam_address=\"a\"/>"), 0);
    EXPECT_EQ(send("<t login="), 1);
    EXPECT_EQ(view->OnTourCommand(0), 0);
    // The last two numbers tell the commands apart: 0 0 for a select, 1 0 for a deselect and 0 1
    // for a schedule select. A missing tour name goes out as an empty text.
    EXPECT_EQ(journal.Starting("live 29"),
              QStringList({QStringLiteral("live 29 \"10.0.0.5:2220:1\" 0 0 8 0 0 \"Round\""),
                           QStringLiteral("live 29 \"a\" 0 0 8 0 0 \"\""),
                           QStringLiteral("live 29 \"a\" 0 0 8 1 0 \"\""),
                           QStringLiteral("live 29 \"a\" 0 0 8 0 1 \"\"")}));
    // On a holiday only row 7 counts.
    {
        std::lock_guard lock(view->State().cameraLock);
        // Day 5 and month 3 match the fixed clock. The schedule source fills row 2 only, so row 7
        // has no hour set, and the select that went through a moment ago is now held back.
        view->State().holidays.push_back({5, 3, -1});
    }
    journal.Clear();
    send("<t login=\"op\" cmd=\"tour_select\" cam_address=\"a\"/>");
    EXPECT_TRUE(journal.Starting("live 29").isEmpty());
}

// A new configuration id for a camera says the recorder's values changed: it
// never goes onto the values held (the list is read again; the id comes with
// the values read along with it).
TEST_F(ViewNotifications, ANewConfigurationIdNeverGoesOntoTheValuesHeld)
{
    StartWithOutputs();
    const DWORD key = AddCamera(QStringLiteral("Door"), QStringLiteral("10.0.0.5"), {});
    int refreshed = 0;
    view->SetRecorderListRefresh([&] { ++refreshed; });
    view->State().flags.ready = 1;
    Post(WM_NVR_LOCAL_EVENT, QStringLiteral(
                                 "<n><addr>10.0.0.5:2220:1</addr><server_id>1234abcd5</server_id><cfg_modify>1</cfg_modify></n>"));
    // The log line is the sign that the notification has been worked through; checking earlier
    // would pass even if the id were stored later.
    ASSERT_TRUE(WaitUntil([&] { return events->lines.size() == 1; }));
    // Held to the end of the test, so the camera found by its key cannot be taken out of the list
    // while its id is read.
    std::lock_guard lock(view->State().cameraLock);
    EXPECT_EQ(view->FindCameraByKey(key)->GetConfigId(), 0u);
    EXPECT_EQ(refreshed, 0) << "nothing was read again";
}

TEST_F(ViewNotifications, IntakeIsBoundedAndStopsWithTheView)
{
    StartWithOutputs();
    NotificationQueue* queue = view->NotificationQueueOf(WM_NVR_SYSTEM_EVENT);
    ASSERT_NE(queue, nullptr);
    // A text past the size limit is dropped and counted, never queued.
    const QString huge = QStringLiteral("<w><over_cpu>") + QString(200000, u'9') + QStringLiteral("</over_cpu></w>");
    view->OnSystemEventMessage(reinterpret_cast<WPARAM>(new QString(huge)));
    // An oversized text has a counter of its own. It must not show up in accepted or full either,
    // because the sum checked below covers the queue's whole life and has to equal the burst
    // exactly.
    EXPECT_EQ(queue->GetCounters().tooLong, 1u);

    // A burst: every arrival is either queued or counted as dropped.
    constexpr int kBurst = 20000;
    for (int i = 0; i < kBurst; ++i)
        view->OnSystemEventMessage(reinterpret_cast<WPARAM>(new QString(QStringLiteral("<w><time>1</time></w>"))));
    const NotificationQueue::Counters c = queue->GetCounters();
    // The worker empties the queue while the burst is still coming, so how many texts find it full
    // varies from run to run. Only the sum is fixed: with 15000 accepted, for instance, 5000 must
    // be counted as full.
    EXPECT_EQ(c.accepted + c.full, static_cast<std::uint64_t>(kBurst));
    EXPECT_LE(queue->Size(), queue->GetLimits().maxCount);

    // After the destroy's intake stop a text is freed at once.
    view->StopNotificationIntake();
    // The handler still owns the text after intake has stopped, so it has to free it itself; the
    // queue staying empty shows it was not stored.
    view->OnServerEventMessage(reinterpret_cast<WPARAM>(new QString(QStringLiteral("<e/>"))));
    EXPECT_EQ(view->NotificationQueueOf(WM_NVR_SERVER_EVENT)->Size(), 0u);
}

TEST_F(ViewNotifications, TheNotifyWindowKeepsTakingNotificationsWhileTheGuiThreadIsBusy)
{
    StartWithOutputs();
    view->SetPtzScheduleSource([](const QString&, PtzScheduleMap* out) {
        (*out)[2] = 1u << 9;  // Tuesday 09:00-09:59
        return true;
    });
    ASSERT_EQ(view->CreateNetworkManager(), 1);
    platform::MessageTarget* notify = view->NotifyTarget();
    ASSERT_NE(notify, nullptr);
    NotificationQueue* queue = view->NotificationQueueOf(WM_NVR_SYSTEM_EVENT);
    // A burst while the GUI thread runs no event loop: every text still reaches
    // the queue (or is counted as dropped), and the queue stays within its bounds.
    constexpr int kBurst = 10000;
    for (int i = 0; i < kBurst; ++i) {
        ASSERT_TRUE(platform::PostMessage(notify, WM_NVR_SYSTEM_EVENT,
                                          reinterpret_cast<WPARAM>(new QString(QStringLiteral("<w><time>1</time></w>"))),
                                          0));
    }
    const auto arrived = [&] {
        const NotificationQueue::Counters c = queue->GetCounters();
        return c.accepted + c.full == static_cast<std::uint64_t>(kBurst);
    };
    // A plain sleep, so that the GUI thread handles no events meanwhile: the texts can only arrive
    // through the notify window's own thread. The loop gives up after 6000 sleeps of 5 ms, about
    // 30 seconds.
    for (int waited = 0; !arrived() && waited < 30000; waited += 5)
        QThread::msleep(5);
    ASSERT_TRUE(arrived());
    EXPECT_LE(queue->Size(), queue->GetLimits().maxCount);
    // The queue has to drain first, or the warning posted next could be dropped because it is
    // full.
    ASSERT_TRUE(WaitUntil([&] { return queue->Size() == 0; }, std::chrono::seconds(30)));

    // A warning, a tour command and a connection change by way of the notify window.
    ASSERT_TRUE(platform::PostMessage(notify, WM_NVR_SYSTEM_EVENT,
                                      reinterpret_cast<WPARAM>(new QString(QStringLiteral("<w><over_cpu>97</over_cpu></w>"))),
                                      0));
    ASSERT_TRUE(platform::PostMessage(
        notify, WM_NVR_TOUR_COMMAND,
        reinterpret_cast<WPARAM>(new QString(QStringLiteral("<t login='op' cmd='tour_select' tour='R' cam_address='a'/>"))),
        0));
    ASSERT_TRUE(platform::PostMessage(notify, WM_NVR_CONNECTION, kControlSessionDown, kFromLibrary));
    ASSERT_TRUE(WaitUntil([&] { return events->lines.size() == 1 && journal.Starting("live 29").size() == 1; },
                          std::chrono::seconds(30)));
    EXPECT_EQ(events->lines[0].text, u"CPU is overloaded.(97%)");
    EXPECT_EQ(journal.Starting("live 29")[0], u"live 29 \"a\" 0 0 8 0 0 \"R\"");
    // Only the tour command and the connection change are forwarded. The burst and the warning go
    // into the queue and do not count here.
    ASSERT_TRUE(WaitUntil([&] { return view->NotificationWindow()->GetCounters().forwarded == 2; }));

    // The workers stop; the notify window's thread ends with them.
    view->StopWorkers();
    EXPECT_EQ(view->NotifyTarget(), nullptr);
    // The old pointer serves only as a value to look up; nothing may be posted through it once the
    // workers have stopped.
    EXPECT_FALSE(platform::IsMessageTarget(notify));
}

// Starts actions faster than they can run until some are refused. How many depends on timing, so
// the test ties the numbers together instead: if 900 of the 1000 were refused, the drop counter
// must read 900 and the journal must hold 100 calls.
TEST_F(ViewNotifications, ControlActionsInFlightAreBounded)
{
    StartWithOutputs();
    int refused = 0;
    for (int i = 0; i < 1000; ++i) {
        if (view->StartMakeAction(1, 0, 1, kActionScreen1x1, 0, 0, QStringLiteral("")) == E_FAIL)
            ++refused;
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(view->DroppedControlActions(), static_cast<std::uint64_t>(refused));
    ASSERT_TRUE(WaitUntil([&] { return journal.Starting("live 21").size() == static_cast<qsizetype>(1000 - refused); }));
    // Once they ran, new ones go through again.
    EXPECT_EQ(view->StartMakeAction(1, 0, 1, kActionScreen1x1, 0, 0, QStringLiteral("")), S_OK);
    // A 3 as the second argument is turned down as invalid, a different answer from the E_FAIL of
    // a full house.
    EXPECT_EQ(view->StartMakeAction(1, 3, 1, kActionScreen1x1, 0, 0, QStringLiteral("")), E_INVALIDARG);
    EXPECT_EQ(view->StartMakeAction(0, 0, 1, kActionScreen1x1, 0, 0, QStringLiteral("")), S_OK);
}

TEST_F(ViewNotifications, EventHandlersAndSystemPageApplied)
{
    StartWithOutputs();
    AddCamera(QStringLiteral("Old"), QStringLiteral("10.0.0.9"), {});
    // The sheet's copies: the view's camera with a handler added, and a
    // camera the view does not hold (the sheet adds no cameras).
    CCameraListHolder<CCameraInfo> page;
    {
        std::lock_guard lock(view->State().cameraLock);
        page.SetCameraList(view->State().cameras, 1);
    }
    // Changes the sheet's copy only. The view's camera must still be called "Old" after the apply,
    // which shows that the name is not carried back.
    page.GetList()[0]->SetName(u"Renamed in a copy");
    page.GetList()[0]->GetEventHandlers().push_back(std::make_shared<EventHandlerRecord>(QStringLiteral("Siren")));
    CameraList stranger;
    stranger.push_back(std::make_unique<CCameraInfo>(u"G", u"New", u"10.0.0.6", u"2220", u"1", 0, u"TCP", u"", u""));
    page.CopyFromList(stranger, 0);
    HandlerScheduleList schedules{HandlerSchedule(QStringLiteral("Nights"), 0xFF)};
    // The block holds plain pointers to page and schedules, which live on this test's stack. That
    // works because ProcessWindowMessage applies it before returning, which is also why the state
    // is checked without a wait.
    auto* block = new EventHandlersApplyBlock{1, &page, &schedules};
    EXPECT_EQ(view->ProcessWindowMessage(WM_COMMAND, viewcmd::kApplyEventHandlers, reinterpret_cast<LPARAM>(block)), 0);
    {
        std::lock_guard lock(view->State().cameraLock);
        ASSERT_EQ(view->State().cameras.size(), 1u) << "the view's cameras stay its own";
        const CCameraInfo& camera = *view->State().cameras[0];
        EXPECT_EQ(camera.GetName(), u"Old") << "only the handler lists are the sheet's";
        ASSERT_EQ(camera.GetEventHandlers().size(), 2u) << "its handler and the one the sheet added";
        EXPECT_EQ(camera.GetEventHandlers()[1]->name, QStringLiteral("Siren"));
        EXPECT_EQ(view->State().handlerSchedules, schedules);
    }
    // Both apply commands also accept a null block and return 0.
    EXPECT_EQ(view->ProcessWindowMessage(WM_COMMAND, viewcmd::kApplyEventHandlers, 0), 0);
    EXPECT_EQ(view->ProcessWindowMessage(WM_COMMAND, viewcmd::kApplySystemSetup, 0), 0);
}

}  // namespace
}  // namespace viewtest
