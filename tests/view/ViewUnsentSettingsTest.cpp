// Settings queued for a recorder whose control session is down: the apply
// tells that they wait for it; the close names them and their recorder and
// goes on only as the operator chooses (wait for the recorder, close anyway,
// stay); what a close leaves unsent is logged without the commands' texts.
// Against the recorder simulator on 127.0.0.1.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>

#include "ViewTestSupport.h"
#include "link/CommandCodes.h"
#include "platform/Prompt.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"
#include "view/BusyIndicator.h"
#include "platform/Format.h"
#include "view/SetupPages.h"
#include "view/UnsentSettings.h"
#include "view/ViewMessages.h"
#include "view/writes/DocumentParts.h"
#include "view/writes/EditsWrite.h"

namespace viewtest {
namespace {

using namespace std::chrono_literals;
using testsupport::WaitUntil;

const QString kTimeEvents = QStringLiteral("<virtual_events><virtual_event id=\"0\"/></virtual_events>");

// Message boxes answered in turn, each answer seeing the text it answers;
// without an answer the first button.
class UnsentPrompts : public platform::PromptService {
public:
    using Answer = std::function<int(const QString& text)>;
    void Queue(Answer answer) { answers_.push_back(std::move(answer)); }
    int MessageBox(QWidget*, const QString& text, const QString&, UINT type) override
    {
        int answer = (type & 0xF) == platform::MB_YESNOCANCEL ? platform::IDYES : platform::IDOK;
        if (!answers_.empty()) {
            const Answer given = std::move(answers_.front());
            answers_.pop_front();
            answer = given(text);
        }
        texts << text;
        return answer;
    }
    int RunModal(QDialog&) override { return 0; }
    QStringList Questions() const { return texts.filter(QStringLiteral("have not been sent to the NVR yet")); }

    QStringList texts;

private:
    std::deque<Answer> answers_;
};

class UnsentSettingsTest : public RecorderViewTest {
protected:
    void SetUp() override
    {
        RecorderViewTest::SetUp();
        auto own = std::make_unique<UnsentPrompts>();
        prompts = own.get();
        previous = platform::SetPromptService(std::move(own));
    }
    void TearDown() override
    {
        RecorderViewTest::TearDown();
        platform::SetPromptService(std::move(previous));
    }
    // Connected; then the recorder refuses the login and drops the link.
    void ConnectedThenRefused()
    {
        ConnectWithTheTimeEventWindow();
        RefusedAndDropped();
    }
    void RefusedAndDropped()
    {
        sim->SetLoginStatus(12);
        // Both sessions go; a session the recorder already lost on its own is gone too.
        WaitUntil([&] { return sim->Peers().size() == 2; }, 20s);
        ASSERT_GE(sim->Drop(0), 1);
        ASSERT_TRUE(WaitUntil([&] { return !view->IsRecorderConnected(1); }, 30s));
    }
    // The operator opens Time event setup while the recorder is connected
    // (it reads the recorder's time events: one camera on time event 1);
    // `meanwhile` happens while the window is open; then he takes the camera
    // off and applies. The apply's answer.
    HRESULT ApplyTimeEventsInTheirWindow(const std::function<void()>& meanwhile)
    {
        WriteReply(2665, kRecordersTimeEvents);
        WriteReply(2667, QStringLiteral("<general_schedule/>"));
        HRESULT applied = E_UNEXPECTED;
        timeEventWindow = [&] {
            meanwhile();
            applied = static_cast<HRESULT>(
                view->ProcessWindowMessage(WM_VIEW_TIME_EVENTS_APPLY, 0, reinterpret_cast<LPARAM>(&kTimeEvents)));
        };
        view->ShowTimeEventSetup();
        return applied;
    }
    void ConnectWithTheTimeEventWindow()
    {
        dialogs.timeEvents = [this](QWidget*) { return std::make_unique<TimeEventWindow>(timeEventWindow); };
        dialogs.generalSchedule = [this](int, QWidget*) {
            return std::make_unique<ScheduleWindow>(scheduleWindow);
        };
        Connect();
    }
    // The schedule window opened while the recorder is connected (it reads
    // the recorder's schedules: none); `meanwhile` happens while it is open;
    // then the operator adds a schedule and applies. The apply's answer.
    HRESULT ApplySchedulesInTheirWindow(const std::function<void()>& meanwhile)
    {
        WriteReply(2667, QStringLiteral("<general_schedule/>"));
        const QString schedules = QStringLiteral(
            "<general_schedule><schedule id=\"4\"><name>Day</name><weekly_mask>62l</weekly_mask>"
            "<daily enabled=\"0\">0</daily></schedule></general_schedule>");
        HRESULT applied = E_UNEXPECTED;
        scheduleWindow = [&] {
            meanwhile();
            applied = static_cast<HRESULT>(
                view->ProcessWindowMessage(WM_VIEW_SCHEDULE_APPLY, 0, reinterpret_cast<LPARAM>(&schedules)));
        };
        view->ShowGeneralSchedule(0, 0);
        return applied;
    }
    // The schedule window as the operator works in it.
    class ScheduleWindow : public IGeneralScheduleDialog {
    public:
        explicit ScheduleWindow(std::function<void()>& operate) : operate_(operate) {}
        void SetVirtualEventsXML(const QString&) override {}
        void SetScheduleStoreXML(const QString&) override {}
        void SetEventDataXML(const QString&) override {}
        int RunModal(QWidget*) override
        {
            if (operate_)
                operate_();
            return 1;
        }
        QString GetScheduleStoreXML() const override { return QStringLiteral("<general_schedule/>"); }

    private:
        std::function<void()>& operate_;
    };
    std::function<void()> scheduleWindow;
    // Time event setup as the operator works in it: RunModal does what the test says.
    class TimeEventWindow : public ITimeEventDialog {
    public:
        explicit TimeEventWindow(std::function<void()>& operate) : operate_(operate) {}
        void SetScheduleStoreXML(const QString&) override {}
        void SetVirtualEventsXML(const QString&) override {}
        void AddCamera(const QString&, int, int, const QString&) override {}
        int RunModal(QWidget*) override
        {
            if (operate_)
                operate_();
            return 1;
        }

    private:
        std::function<void()>& operate_;
    };
    const QString kRecordersTimeEvents = QStringLiteral(
        "<virtual_events><virtual_event id=\"0\"><entry camera_addr=\"10.0.0.9\" camera_port=\"2220\" "
        "camera_chnl=\"0\" schedule=\"0\"/></virtual_event></virtual_events>");
    std::function<void()> timeEventWindow;
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(sim->Port()); }
    bool ClosingNoticeGiven() const { return journal.Lines().contains(QStringLiteral("live 21 -1 100 0 0 \"\"")); }

    UnsentPrompts* prompts = nullptr;
    std::unique_ptr<platform::PromptService> previous;
};

TEST(UnsentSettingsTexts, EveryQueuedCommandHasANameAndTheLinesGoByRecorder)
{
    for (const kelm::CommandInfo& info : kelm::kCommandTable) {
        if (info.operation.find("SetCmd queued") == std::string_view::npos)
            continue;
        EXPECT_FALSE(unsent::SettingsName(static_cast<int>(info.code)).startsWith(QStringLiteral("Settings (command")))
            << info.code;
    }
    EXPECT_EQ(unsent::SettingsName(2664), QStringLiteral("Time events"));
    EXPECT_EQ(unsent::SettingsName(2666), QStringLiteral("Schedules"));
    EXPECT_EQ(unsent::SettingsName(2609), QStringLiteral("Camera settings"));

    const std::vector<PendingCommand> pending{{2664, QStringLiteral("10.0.0.2"), 2220},
                                              {2609, QStringLiteral("10.0.0.3"), 2220},
                                              {2664, QStringLiteral("10.0.0.2"), 2220},
                                              {2666, QStringLiteral("10.0.0.2"), 2220}};
    const unsent::RecorderCalled called = [](const QString& host, int port) {
        return host == QStringLiteral("10.0.0.2") ? QStringLiteral("Office (%1:%2)").arg(host).arg(port)
                                                  : host + QChar(':') + QString::number(port);
    };
    EXPECT_EQ(unsent::Lines(pending, called),
              (QStringList{QStringLiteral("Office (10.0.0.2:2220): Time events, Schedules"),
                           QStringLiteral("10.0.0.3:2220: Camera settings")}));
    EXPECT_EQ(unsent::CloseLogLine(pending, called),
              QStringLiteral("Not sent to the recorder at the close: Office (10.0.0.2:2220): Time events (2664), "
                             "Schedules (2666); 10.0.0.3:2220: Camera settings (2609)"));
    EXPECT_TRUE(unsent::CloseLogLine({}, called).isEmpty());
}

// Applied while the recorder refuses the login, the schedules and the time
// events are kept for it, and the operator is told so: not that they were
// applied on the recorder.
TEST_F(UnsentSettingsTest, AnApplyWhileTheRecorderRefusesIsToldAsWaitingForIt)
{
    ConnectWithTheTimeEventWindow();
    EXPECT_EQ(ApplyTimeEventsInTheirWindow([&] {
                  EXPECT_EQ(ApplySchedulesInTheirWindow([&] { RefusedAndDropped(); }), 0);
              }),
              0);
    EXPECT_EQ(prompts->texts,
              (QStringList{QStringLiteral("The NVR is not connected: the settings \"Schedules\" will be sent when the "
                                          "NVR is connected again."),
                           QStringLiteral("The NVR is not connected: the settings \"Time events\" will be sent when "
                                          "the NVR is connected again.")}));
    std::vector<int> codes;
    for (const PendingCommand& command : view->NetworkManager()->PendingCommands())
        codes.push_back(command.code);
    EXPECT_EQ(codes, (std::vector<int>{2666, 2664}));
}

// The close names what waits and its recorder. Cancel stays; waiting while
// the recorder still refuses asks again, saying so; waiting once it takes
// the login sends the time events and closes.
TEST_F(UnsentSettingsTest, TheCloseNamesWhatWaitsAndGoesOnOnlyAsTheOperatorChooses)
{
    ConnectWithTheTimeEventWindow();
    view->State().recorders.push_back(std::make_unique<CCameraInfo>(
        QString(), QStringLiteral("Office"), QStringLiteral("127.0.0.1"), QString::number(sim->Port()),
        QStringLiteral("1"), 0, QString(), QString(), QString()));
    EXPECT_EQ(ApplyTimeEventsInTheirWindow([&] { RefusedAndDropped(); }), 0);
    host.exitAnswer = platform::IDOK;
    journal.Clear();
    const QString line = QStringLiteral("Office (%1): Time events").arg(Address());

    prompts->Queue([](const QString&) { return platform::IDCANCEL; });
    EXPECT_FALSE(view->ConfirmExit());
    ASSERT_EQ(prompts->Questions().size(), 1);
    EXPECT_TRUE(prompts->Questions()[0].contains(line)) << prompts->Questions()[0].toStdString();
    EXPECT_FALSE(ClosingNoticeGiven()) << "the program stays";

    prompts->Queue([](const QString&) { return platform::IDYES; });
    prompts->Queue([](const QString& text) {
        EXPECT_TRUE(text.startsWith(QStringLiteral("The NVR refused the login.\n"))) << text.toStdString();
        return platform::IDCANCEL;
    });
    EXPECT_FALSE(view->ConfirmExit());
    EXPECT_EQ(prompts->Questions().size(), 3);
    EXPECT_TRUE(Logged(2664).isEmpty());
    EXPECT_FALSE(ClosingNoticeGiven());

    prompts->Queue([this](const QString&) {
        sim->SetLoginStatus(0);
        return platform::IDYES;
    });
    EXPECT_TRUE(view->ConfirmExit());
    EXPECT_EQ(prompts->Questions().size(), 4);
    EXPECT_EQ(Logged(2664).size(), 1) << "sent before the close went on";
    EXPECT_TRUE(view->NetworkManager()->PendingCommands().empty());
    EXPECT_TRUE(ClosingNoticeGiven());
}

// The wait window's Cancel asks again; closing anyway then closes, and the
// stop logs what was not sent (never the text).
TEST_F(UnsentSettingsTest, TheWaitEndsAtItsCancelAndAClosingAnywayIsLogged)
{
    ConnectWithTheTimeEventWindow();
    EXPECT_EQ(ApplyTimeEventsInTheirWindow([&] {
                  sim->Stop();
                  ASSERT_TRUE(WaitUntil([&] { return !view->IsRecorderConnected(1); }, 30s));
              }),
              0);
    host.exitAnswer = platform::IDOK;
    bool cancelled = false;
    QTimer operatorAtTheWait;
    QObject::connect(&operatorAtTheWait, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* busy = qobject_cast<CBusyIndicator*>(w);
            if (!busy || !busy->isVisible() || !busy->IsCancellable())
                continue;
            EXPECT_TRUE(busy->Text().contains(QStringLiteral("%1: Time events").arg(Address())))
                << busy->Text().toStdString();
            if (auto* cancel = busy->findChild<QPushButton*>(QString::fromLatin1(CBusyIndicator::kCancelName))) {
                cancelled = true;
                cancel->click();
            }
        }
    });
    operatorAtTheWait.start(20);
    prompts->Queue([](const QString&) { return platform::IDYES; });
    prompts->Queue([](const QString&) { return platform::IDNO; });
    EXPECT_TRUE(view->ConfirmExit());
    operatorAtTheWait.stop();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(prompts->Questions().size(), 2);

    testsupport::LogCapture capture;
    view->RequestStopWorkers();
    view->StopWorkers();
    EXPECT_TRUE(capture.Contains(
        QStringLiteral("Not sent to the recorder at the close: %1: Time events (2664)").arg(Address())))
        << capture.Lines().join(QChar('\n')).toStdString();
    EXPECT_FALSE(capture.Contains(QStringLiteral("virtual_event")));
}

// A servers configuration is named by the setup pages whose settings it
// carries; the other pages' bits ride in its mask, their settings going on
// their own (storage, holidays, time settings) or staying with the client.
TEST(UnsentSettingsTexts, AServersConfigurationIsNamedByThePagesWhoseSettingsItCarries)
{
    struct Case {
        int mask;
        const char* name;
    };
    const Case cases[] = {
        {0x1, "NVR setup (Cameras)"},
        {0x9, "NVR setup (Cameras)"},  // video encoding: the cameras' list goes
        {0x2 | 0x10 | 0x400, "NVR setup (Record)"},
        {0x107, "NVR setup (Cameras, Record, Network, Serial)"},
        {0x100 | 0x200, "NVR setup (Network)"},
        {0x400, "NVR setup"},
        {0x10 | 0x20 | 0x40 | 0x80 | 0x200 | 0x400, "NVR setup"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unsent::ServersConfigName(c.mask), QString::fromUtf8(c.name)) << c.mask;
}

// A queued write refused at its send: told while the window that applied it
// is still open, the refusal says to close it and open it again; told once
// it has closed, where to edit the settings again (the menu's commands), with
// the reason (a refusal's, or a read that failed) before it.
TEST(UnsentSettingsTexts, ARefusalToldOnceItsWindowClosedSaysWhereToEditThemAgain)
{
    const QString changed =
        platform::FormatText(writedocs::ChangedText(u"time_events_changed_meanwhile", QStringLiteral("time events")),
                             {QStringLiteral("Front door")});
    const QString unread = EditsWrite::ReadFailedText(QStringLiteral("Schedules"));
    const QString head = QStringLiteral("Failed settings. The settings \"%1\" were not sent to the NVR 10.0.0.2:2220. (%2)\n\n");
    const QString changedNow = QStringLiteral("These time events changed on the NVR while this window was open, so "
                                              "your changes were not applied:\n\nFront door");
    struct Case {
        const char* what;
        int code;
        QString reason;
        bool windowOpen;
        QString told;  // after the head
    };
    const Case cases[] = {
        {"the window open: close it and open it again", 2664, changed, true,
         changedNow + QStringLiteral("\n\nClose this window and open it again to edit them as they are now.")},
        {"the window closed: where", 2664, changed, false,
         changedNow + QStringLiteral("\n\nOpen Events > Time event setup to edit them as they are now.")},
        {"a read that failed, the window closed", 2666, unread, false,
         unread + QStringLiteral("\n\nOpen Events > Schedule setup to edit them as they are now.")},
        {"the setup pages' configuration", 2609, QStringLiteral("These settings changed.\n\n") + writedocs::ReopenAdvice(),
         false, QStringLiteral("These settings changed.\n\nOpen Setup > NVR remote setup to edit them as they are now.")},
        {"the event log filter", 2653, QStringLiteral("Changed."), false,
         QStringLiteral("Changed.\n\nOpen Events > Event Log to edit them as they are now.")},
        {"a command no window edits: the reason alone", 2688, QStringLiteral("Why."), false, QStringLiteral("Why.")},
    };
    for (const Case& c : cases) {
        PendingCommand refused{c.code, QStringLiteral("10.0.0.2"), 2220, {}};
        const QString told = unsent::RefusedText(refused, c.reason, {}, c.windowOpen);
        EXPECT_EQ(told, head.arg(unsent::SettingsName(c.code)).arg(c.code) + c.told) << c.what;
        if (!c.windowOpen)
            EXPECT_FALSE(told.contains(QStringLiteral("Close this window"))) << c.what;
    }
}

// The recorder is connected but does not answer. An apply's servers
// configuration is told as waiting for it (not that it was applied), named
// by the pages whose settings it carries, and the close names it. With the
// recorder away, a configuration of pages that carry none of their settings
// (the system page's time settings go on their own) is not queued: nothing
// waits, and the close asks nothing.
TEST_F(UnsentSettingsTest, AnApplyToARecorderThatDoesNotAnswerIsToldAsWaitingForIt)
{
    Connect();
    ASSERT_TRUE(WaitUntil([&] { return view->IsRecorderConnected(1); }, 20s));
    SilenceAfterTheFilterRead();
    CNvrAppView::ConnectionTimings timings;
    timings.answerWaitMs = 300;
    view->SetConnectionTimings(timings);
    bool changed = true;
    int mask = kMaskRecordSetup | kMaskSystem;
    ViewApplySeams& seams = view->ApplySeams();
    seams.setupChanged = [&] { return changed; };
    seams.setupChangeMask = [&] { return mask; };
    seams.clearSetupChanged = [&] { changed = false; };
    seams.displayPageSettings = [&] { return std::optional<CClientSettings>(view->State().SettingsCopy()); };

    EXPECT_EQ(view->ProcessWindowMessage(WM_COMMAND, viewcmd::kApplyClientSettings, 0), 0);
    EXPECT_EQ(prompts->texts,
              QStringList{QStringLiteral("The NVR does not answer: the settings \"NVR setup (Record)\" have not been "
                                         "sent yet. They wait for the NVR and are sent when it answers.")});
    std::vector<PendingCommand> pending = view->NetworkManager()->PendingCommands();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].code, 2609);
    host.exitAnswer = platform::IDOK;
    prompts->Queue([](const QString&) { return platform::IDNO; });
    EXPECT_TRUE(view->ConfirmExit());
    ASSERT_EQ(prompts->Questions().size(), 1);
    EXPECT_TRUE(prompts->Questions()[0].contains(QStringLiteral("%1: NVR setup (Record)").arg(Address())))
        << prompts->Questions()[0].toStdString();
}

TEST_F(UnsentSettingsTest, NoConfigurationOfPagesThatCarryNoneOfTheirSettingsWaitsForARecorderAway)
{
    Connect();
    ASSERT_TRUE(WaitUntil([&] { return view->IsRecorderConnected(1); }, 20s));
    sim->Stop();
    ASSERT_TRUE(WaitUntil([&] { return !view->IsRecorderConnected(1); }, 30s));
    bool changed = true;
    int mask = kMaskSystem | kMaskStorage | kMaskGeneral;
    ViewApplySeams& seams = view->ApplySeams();
    seams.setupChanged = [&] { return changed; };
    seams.setupChangeMask = [&] { return mask; };
    seams.clearSetupChanged = [&] { changed = false; };
    seams.displayPageSettings = [&] { return std::optional<CClientSettings>(view->State().SettingsCopy()); };

    EXPECT_EQ(view->ProcessWindowMessage(WM_COMMAND, viewcmd::kApplyClientSettings, 0), 0);
    EXPECT_FALSE(changed) << "the change is taken";
    EXPECT_TRUE(view->NetworkManager()->PendingCommands().empty());
    EXPECT_TRUE(prompts->texts.isEmpty()) << prompts->texts.join(QChar('\n')).toStdString();
    host.exitAnswer = platform::IDOK;
    EXPECT_TRUE(view->ConfirmExit());
    EXPECT_TRUE(prompts->Questions().isEmpty());

    // A page whose settings it carries: it waits, named by that page alone.
    changed = true;
    mask = kMaskSerial | kMaskSystem;
    EXPECT_EQ(view->ProcessWindowMessage(WM_COMMAND, viewcmd::kApplyClientSettings, 0), 0);
    EXPECT_EQ(prompts->texts, QStringList{QStringLiteral("The NVR is not connected: the settings \"NVR setup "
                                                         "(Serial)\" will be sent when the NVR is connected again.")});
}

// A termination's close ends a page's wait for the recorder before it stops
// the view: the time settings the page lets go unsent then are named in the
// stop's log line; a write the recorder took is not.
TEST_F(UnsentSettingsTest, ATerminationsCloseNamesWhatAPageLetGoUnsent)
{
    Connect();
    ASSERT_TRUE(WaitUntil([&] { return view->IsRecorderConnected(1); }, 20s));
    std::shared_ptr<CNvrAppView::UnsentWriteHold> unsent = view->HoldUnsentWrite(2632, QStringLiteral("Time settings"));
    std::shared_ptr<CNvrAppView::UnsentWriteHold> taken = view->HoldUnsentWrite(2632, QStringLiteral("Taken settings"));
    std::shared_ptr<CNvrAppView::UnsentWriteHold> done = view->HoldUnsentWrite(2632, QStringLiteral("Done settings"));
    done.reset();  // let go before the close: not named
    view->SetClosingOnTermination();
    taken->Taken();
    taken.reset();
    unsent.reset();
    testsupport::LogCapture capture;
    view->RequestStopWorkers();
    view->StopWorkers();
    const QStringList lines = capture.Lines().filter(QStringLiteral("Not sent to the recorder at the close"));
    ASSERT_EQ(lines.size(), 1) << capture.Lines().join(QChar('\n')).toStdString();
    EXPECT_TRUE(lines[0].endsWith(
        QStringLiteral("Not sent to the recorder at the close: %1: Time settings (2632)").arg(Address())))
        << lines[0].toStdString();
}

}  // namespace
}  // namespace viewtest
