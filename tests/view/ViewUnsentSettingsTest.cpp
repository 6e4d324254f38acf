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
#include "view/UnsentSettings.h"
#include "view/ViewMessages.h"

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

}  // namespace
}  // namespace viewtest
