// The view's timeline, context and event-log-filter requests against the
// recorder simulator on 127.0.0.1.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <optional>
#include <thread>

#include "ViewTestSupport.h"
#include "platform/Prompt.h"
#include "view/ApplyRules.h"
#include "view/RecordSettingsXml.h"
#include "view/TimelineWorker.h"
#include "view/ViewMessages.h"
#include "support/LogCapture.h"
#include "support/LongKelmWaits.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"

namespace viewtest {
namespace {

using namespace std::chrono_literals;
using testsupport::WaitUntil;

// A stop or disconnection that ends a waiting request: many times what it
// takes on a busy machine, far below the request's own time-out, which the
// tests of it make ten times as long (testsupport::LongKelmWaits: 200 s).
constexpr auto kPromptly = 30s;
// Ten times as long makes 200 s, so a measured wait under kPromptly (30 s) can only have been cut
// short. At the ordinary length, 20 s, a request that simply ran out would pass the same check.
constexpr int kLongReplyWaits = 10;

// Two records are compared throughout: the journal holds one line for each thing handed to the
// controls, and Logged(code) holds the commands the simulator received under that code. A test
// drives the view, then checks one or both.
class ViewRequestsTest : public RecorderViewTest {
protected:
    void Reply(int code, const char* text) { WriteReply(code, QString::fromUtf8(text)); }
    // Connects, lets the connection's own traffic die down, then sets the view mode directly in
    // the state and empties the journal. Only the journal is emptied: Logged() keeps whatever the
    // connection itself asked, so tests of commands sent at start-up count from a saved size.
    void ConnectedInMode(int mode)
    {
        Connect();
        ASSERT_TRUE(WaitUntil([&] { return view->IsRecorderConnected(0); }, 20s));
        // The connection's messages reach the controls too, later on a slow
        // machine: the journal starts once they have settled (no new line
        // for half a second).
        QStringList seen = journal.Lines();
        // The timer measures the time since the journal last changed. With new lines at 0 ms and
        // 300 ms, the wait ends at about 800 ms. Its result is not checked: after 10 s the test
        // goes on even if lines still arrive.
        QElapsedTimer quiet;
        quiet.start();
        WaitUntil(
            [&] {
                const QStringList now = journal.Lines();
                if (now != seen) {
                    seen = now;
                    quiet.restart();
                }
                return quiet.elapsed() >= 500;
            },
            10s);
        view->State().flags.viewMode = mode;
        journal.Clear();
    }
    // Gathers the timeline answers given to either control. Record lines come first and live lines
    // after them, whatever order they arrived in. The space that ends each prefix keeps longer
    // numbers out, so "record 80" would not match.
    QStringList TimelineDeliveries() const
    {
        QStringList lines = journal.Starting(QStringLiteral("record 8 "));
        lines += journal.Starting(QStringLiteral("live 9 3 "));
        return lines;
    }
};

// Runs the same request in modes 0 to 3 over one connection. Mode 0 delivers to the record
// control, mode 1 to the live control, and modes 2 and 3 to neither, though the recorder is still
// asked each time.
TEST_F(ViewRequestsTest, ATimelineRequestIsAskedOnceAndAnsweredToTheControlOnScreen)
{
    Reply(2644, "<timeline_answer>periods</timeline_answer>");
    struct Case {
        int mode;
        const char* delivery;  // none when empty
    };
    const Case cases[] = {
        {0, "record 8 \"<timeline_answer>periods</timeline_answer>\""},
        {1, "live 9 3 \"<timeline_answer>periods</timeline_answer>\""},
        {2, ""},
        {3, ""},
    };
    ConnectedInMode(0);
    // The simulator's log is not cleared between cases while the journal is, so the expected
    // number of commands adds up: 1 after mode 0, 4 after mode 3.
    int asked = 0;
    for (const Case& c : cases) {
        view->State().flags.viewMode = c.mode;
        journal.Clear();
        // A new context each time, so the recorder is asked every time.
        ASSERT_EQ(view->QueueTimelineRequest(1, 7, QStringLiteral("cam%1").arg(c.mode), 0), 0);
        ++asked;
        // Both conditions are needed: a logged command shows only that the request arrived, and
        // Outstanding() at 0 shows that the view is done with it.
        ASSERT_TRUE(WaitUntil([&] { return view->Timeline()->Outstanding() == 0 && Logged(2644).size() == asked; },
                              20s))
            << c.mode;
        if (*c.delivery) {
            ASSERT_TRUE(WaitUntil([&] { return !TimelineDeliveries().isEmpty(); }, 20s)) << c.mode;
            EXPECT_EQ(TimelineDeliveries(), QStringList{QString::fromUtf8(c.delivery)}) << c.mode;
        } else {
            // An absent delivery gives nothing to wait for. Events are run, 100 ms are left for
            // something late, and events are run again so that a delivery queued in the meantime
            // would reach the journal before the check.
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(100ms);
            QCoreApplication::processEvents();
            EXPECT_TRUE(TimelineDeliveries().isEmpty()) << c.mode;
        }
    }
    // The id passed as 7 goes out in hexadecimal, as 0x7, and the last command carries the context
    // of the last case, cam3.
    EXPECT_TRUE(Logged(2644).last().contains(QStringLiteral("<timeline id=\"0x7\"><context>cam3</context></timeline>")))
        << Logged(2644).last().toStdString();
}

// Four requests give four deliveries but only three commands. The second repeats cam1 with value 0
// and is served from the answer already held; value 1 or another context goes to the recorder.
TEST_F(ViewRequestsTest, TheSameContextIsAnsweredFromTheLastAnswerUnlessAskedAgain)
{
    Reply(2644, "<timeline_answer/>");
    ConnectedInMode(0);
    // Waits for exactly one delivery more than before the call. The journal is not cleared here,
    // so a reused answer must still add a line of its own to end the wait.
    const auto requestAndWait = [&](const QString& context, LONG value) {
        const qsizetype before = TimelineDeliveries().size();
        view->QueueTimelineRequest(1, 1, context, value);
        return WaitUntil([&] { return TimelineDeliveries().size() == before + 1; }, 20s);
    };
    ASSERT_TRUE(requestAndWait(QStringLiteral("cam1"), 0));
    EXPECT_EQ(Logged(2644).size(), 1);
    ASSERT_TRUE(requestAndWait(QStringLiteral("cam1"), 0));
    EXPECT_EQ(Logged(2644).size(), 1) << "the last answer was reused";
    ASSERT_TRUE(requestAndWait(QStringLiteral("cam1"), 1));
    EXPECT_EQ(Logged(2644).size(), 2) << "value 1 asks again";
    ASSERT_TRUE(requestAndWait(QStringLiteral("cam2"), 0));
    EXPECT_EQ(Logged(2644).size(), 3);
}

// Covers length and escaping together: a context must be neither cut nor sent with raw markup
// characters.
TEST_F(ViewRequestsTest, AnOddContextReachesTheRecorderWhole)
{
    ConnectedInMode(0);
    // 303 characters: 300 times c, then three that XML must escape. These grow to 4, 5 and 6
    // characters in the command, so 315 stand in front of the closing tag. The check looks for the
    // unbroken run, which a shortened context would fail.
    const QString context = QString(300, QLatin1Char('c')) + QStringLiteral("<&\"");
    view->QueueTimelineRequest(1, 1, context, 0);
    ASSERT_TRUE(WaitUntil([&] { return Logged(2644).size() == 1; }, 20s));
    EXPECT_TRUE(Logged(2644).front().contains(QString(300, QLatin1Char('c')) +
                                                QStringLiteral("&lt;&amp;&quot;</context></timeline>")))
        << Logged(2644).front().toStdString();
}

// StopWorkers() must end a request that is still waiting for its reply, and the timeline thread
// must no longer count as started when it returns.
TEST_F(ViewRequestsTest, AStopWhileTheRecorderIsSilentJoinsTheTimelineWorkerPromptly)
{
    const testsupport::LongKelmWaits longWaits(0ms, kLongReplyWaits);
    ConnectedInMode(0);
    SilenceAfterTheFilterRead();
    view->QueueTimelineRequest(1, 1, QStringLiteral("cam1"), 0);
    // The stop is timed only once the command is in the simulator's log. Earlier, the worker might
    // not have sent it yet and the test would measure the stop of an idle thread.
    ASSERT_TRUE(WaitUntil([&] { return Logged(2644).size() == 1; }, 20s));
    const auto start = std::chrono::steady_clock::now();
    view->StopWorkers();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptly);
    EXPECT_FALSE(view->Threads().IsStarted(viewthread::kTimeline));
}

// A disconnection ends the waiting request as a stop does, but the view stays usable: after a new
// connection the next request starts the timeline thread again and is answered.
TEST_F(ViewRequestsTest, ADisconnectEndsTheTimelineRunAndTheNextRequestStartsAnother)
{
    const testsupport::LongKelmWaits longWaits(0ms, kLongReplyWaits);
    Reply(2644, "<timeline_answer/>");
    ConnectedInMode(0);
    SilenceAfterTheFilterRead();
    view->QueueTimelineRequest(1, 1, QStringLiteral("cam1"), 0);
    ASSERT_TRUE(WaitUntil([&] { return Logged(2644).size() == 1; }, 20s));
    const auto start = std::chrono::steady_clock::now();
    view->DisconnectRecorder();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptly);
    EXPECT_FALSE(view->Threads().IsStarted(viewthread::kTimeline));
    // The request that was cut off must leave the count too. Otherwise the view would go on
    // waiting for an answer that cannot come over the closed connection.
    EXPECT_EQ(view->Timeline()->Outstanding(), 0);

    // The simulator has been silent since before the first request, so it must answer again before
    // the new login, which needs replies as well.
    sim->SetAnswering(true);
    ASSERT_GT(view->NetworkManager()->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"),
                                                QStringLiteral("pw")),
              0);
    view->QueueTimelineRequest(1, 2, QStringLiteral("cam2"), 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return TimelineDeliveries().contains(QStringLiteral("record 8 \"<timeline_answer/>\""));
        },
        20s));
    // One command for cam1 and one for cam2: the request cut off by the disconnection is not sent
    // again on the new connection.
    EXPECT_EQ(Logged(2644).size(), 2);
}

// One context request leads to two commands, 2625 and 2626, and their answers reach the record
// control together in a single line, first answer first.
TEST_F(ViewRequestsTest, AContextRequestHandsBothAnswersToTheRecordControl)
{
    Reply(2625, "<first/>");
    Reply(2626, "<second/>");
    ConnectedInMode(0);
    // Status 1 makes the simulator refuse 2626 although a reply is scripted for it. The refusal
    // must not hold back the first answer, and the scripted text must not appear.
    sim->SetReplyStatus(2626, 1);
    ASSERT_EQ(view->StartContextRequest(QStringLiteral("ctx<1>")), 0);
    ASSERT_TRUE(WaitUntil([&] { return !journal.Starting(QStringLiteral("record 15 ")).isEmpty(); }, 20s));
    EXPECT_EQ(journal.Starting(QStringLiteral("record 15 ")),
              QStringList{QStringLiteral("record 15 \"<first/>\" \"\"")})
        << "a refused request gives an empty answer";
    ASSERT_EQ(Logged(2625).size(), 1);
    // The context was given as ctx<1>, so its angle brackets have to be escaped inside the
    // element.
    EXPECT_TRUE(Logged(2625).front().contains(QStringLiteral("<server><context>ctx&lt;1&gt;</context></server>")));
    EXPECT_EQ(Logged(2626).size(), 1);
}

// Each case starts the routine afresh with another reply and checks the two masks the events
// window is given. Call 32933 at the host marks the end of a run.
TEST_F(ViewRequestsTest, TheEventLogFilterIsReadOnceAndTheFrameTold)
{
    struct Case {
        const char* reply;
        std::optional<std::uint64_t> server;  // none: every camera event
        std::uint64_t local;
    };
    // The server value is read as hexadecimal, so 3f is 0x3f, or 63. A missing or unreadable one,
    // such as zz, means every camera event. A missing local value becomes 1. The second and third
    // cases show that the two fall back independently of each other.
    const Case cases[] = {
        {"<log_filter><server_events>3f</server_events><local_events>6</local_events></log_filter>", 0x3f, 6},
        {"<log_filter><server_events>3f</server_events></log_filter>", 0x3f, 1},
        {"<log_filter><local_events>2</local_events></log_filter>", std::nullopt, 2},
        {"<log_filter><server_events>zz</server_events></log_filter>", std::nullopt, 1},
    };
    ConnectedInMode(0);
    // The value for every camera event is the union of the masks in the view's own table, so the
    // test follows the table when rows are added. It must not be 0, or the fallback cases would
    // prove nothing.
    std::uint64_t all = 0;
    for (const EventTypeInfo& row : view->State().cameraEvents)
        all |= row.mask;
    ASSERT_NE(all, 0u);
    for (const Case& c : cases) {
        Reply(2652, c.reply);
        // The dialog initialisation started the routine already; one of its own each time.
        view->Threads().Stop(viewthread::kLogEvents);
        // What the stopped routine handed over is delivered before the count starts.
        QCoreApplication::sendPostedEvents();
        // Taken after the old routine has stopped, so its reads are not counted. The lists are
        // cleared at the same point, which makes the one filter and the one 32933 below belong to
        // this case.
        const qsizetype asked = Logged(2652).size();
        host.calls.clear();
        events->filters.clear();
        view->StartLogEventsRoutine();
        ASSERT_TRUE(WaitUntil([&] { return host.calls.contains(QStringLiteral("32933")); }, 20s)) << c.reply;
        ASSERT_EQ(events->filters.size(), 1u);
        EXPECT_EQ(events->filters[0].first, c.server.value_or(all)) << c.reply;
        EXPECT_EQ(events->filters[0].second, c.local) << c.reply;
        // Leaves time for a second read that should not happen; without the pause the count would
        // be checked before one could arrive.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(Logged(2652).size(), asked + 1) << "read once";
    }
}

// An unusable reply makes the routine ask again after growing pauses, with one log line for the
// whole series. Once a usable reply is there, a new run finishes and tells the frame a single
// time.
TEST_F(ViewRequestsTest, AReplyWithoutDocumentIsAskedAgainLessOftenAndLoggedOnce)
{
    // Bounds are generous: the routine waits 1 s, then 2 s, and a loaded
    // machine can take several turns to connect.
    Reply(2652, "not a document");
    ConnectedInMode(0);
    view->Threads().Stop(viewthread::kLogEvents);
    // Log capture and command count both start after the first routine has stopped, as that one
    // may already have met the bad reply and logged it.
    testsupport::LogCapture log;
    const qsizetype before = Logged(2652).size();
    QElapsedTimer elapsed;
    elapsed.start();
    view->StartLogEventsRoutine();
    // The simulator logs a command before it reads its reply, so a line alone
    // does not prove the bad reply went out. The next one does: the routine
    // asks again only once the answer before was refused.
    ASSERT_TRUE(WaitUntil([&] { return Logged(2652).size() >= before + 3; }, 20s)) << Logged(2652).size();
    // At least two replies have been refused by now, yet the frame has not been told and the log
    // below holds a single line about it.
    EXPECT_FALSE(host.calls.contains(QStringLiteral("32933")));
    const QStringList said = log.Lines().filter(QStringLiteral("event-log filter"));
    EXPECT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
    // The third request came after waits of 1 s and 2 s (a lower bound: a
    // busy machine only makes it later).
    EXPECT_GE(elapsed.elapsed(), 2900);
    // The reply is changed while no routine runs, so the new run sees only the good document. This
    // also avoids sitting out the next, longer pause of the old run.
    view->Threads().Stop(viewthread::kLogEvents);
    Reply(2652, "<log_filter/>");
    view->StartLogEventsRoutine();
    ASSERT_TRUE(WaitUntil([&] { return host.calls.contains(QStringLiteral("32933")); }, 15s));
    EXPECT_EQ(host.calls.count(QStringLiteral("32933")), 1);
}

// A manager exists but has no session. The routine must neither give up nor send anything; it
// stays running until it is told to stop.
TEST_F(ViewRequestsTest, WithTheControlSessionDownTheFilterRoutineWaitsUntilStopped)
{
    Start();
    ASSERT_EQ(view->CreateNetworkManager(), 1);  // never connected
    view->StartLogEventsRoutine();
    // Long enough for a routine that ended at once, or asked without a session, to show itself in
    // the two checks that follow.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(view->Threads().IsRunning(viewthread::kLogEvents));
    EXPECT_TRUE(Logged(2652).isEmpty());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(view->Threads().Stop(viewthread::kLogEvents));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptly);
    EXPECT_FALSE(host.calls.contains(QStringLiteral("32933")));
}

// ---- Schedules, control requests, servers configuration, privileges ---------------

TEST_F(ViewRequestsTest, TheGeneralScheduleGoesToTheRecorderOrTheLiveControlByKind)
{
    // The kind travels in the WPARAM and a pointer to the text in the LPARAM. Kinds 0 and 1 are
    // for the recorder, kind 2 for the live control; kind 3 is refused. The text is a local
    // variable, and the result comes back from the direct call.
    ConnectedInMode(0);
    // An apply for the recorder is merged into the schedules that reply 2667 supplies. They start
    // out empty here, so both documents below differ from what is held and are sent.
    WriteReply(2667, QStringLiteral("<general_schedule/>"));  // what the recorder holds before
    const QString text = QStringLiteral("<general_schedules/>");
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_SCHEDULE_APPLY, 0, 0), E_INVALIDARG) << "no text";
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_SCHEDULE_APPLY, 3, reinterpret_cast<LPARAM>(&text)), E_INVALIDARG);
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_SCHEDULE_APPLY, 2, reinterpret_cast<LPARAM>(&text)), S_OK);
    EXPECT_EQ(journal.Lines(), QStringList{QStringLiteral("live 9 9 \"<general_schedules/>\"")});
    // No schedules document: nothing of it can go onto the recorder's.
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_SCHEDULE_APPLY, 0, reinterpret_cast<LPARAM>(&text)), E_INVALIDARG);
    const QString one = QStringLiteral(
        "<general_schedule><schedule id=\"4\"><name>Day</name><weekly_mask>62l</weekly_mask>"
        "<daily enabled=\"0\">0</daily></schedule></general_schedule>");
    // Schedule 4 is the same as in the first document and schedule 5 is added, so the second apply
    // has a real change to send.
    const QString two = QStringLiteral(
        "<general_schedule><schedule id=\"4\"><name>Day</name><weekly_mask>62l</weekly_mask>"
        "<daily enabled=\"0\">0</daily></schedule><schedule id=\"5\"><name>Night</name>"
        "<weekly_mask>127l</weekly_mask><daily enabled=\"0\">0</daily></schedule></general_schedule>");
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_SCHEDULE_APPLY, 0, reinterpret_cast<LPARAM>(&one)), S_OK);
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_SCHEDULE_APPLY, 1, reinterpret_cast<LPARAM>(&two)), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return Logged(2666).size() == 2; }, 20s));
    EXPECT_TRUE(Logged(2666)[1].contains(QStringLiteral("<name>Night</name>"))) << Logged(2666)[1].toStdString();
    // Applied again unchanged: nothing to send.
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_SCHEDULE_APPLY, 1, reinterpret_cast<LPARAM>(&two)), S_OK);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Logged(2666).size(), 2) << "kinds 2 and 3 send nothing, nor an apply that changed nothing";
}

// Applying time events does two things: it stores the schedule numbers in the view's cameras and
// sends the document to the recorder as command 2664.
TEST_F(ViewRequestsTest, TimeEventsSetTheCamerasScheduleAndGoToTheRecorder)
{
    ConnectedInMode(0);
    WriteReply(2665, QStringLiteral("<virtual_events/>"));  // what the recorder holds before
    {
        // The lock is held only inside this block. It is released before the messages are
        // processed, since the view has to reach the same cameras while applying.
        std::lock_guard lock(view->State().cameraLock);
        view->State().cameras.push_back(std::make_unique<CCameraInfo>(u"g", u"a", u"10.0.0.1", u"2220", u"2", 0,
                                                                      u"TCP", u"", u""));
        view->State().cameras.push_back(std::make_unique<CCameraInfo>(u"g", u"b", u"rtsp://cam", u"554", u"1", 0,
                                                                      u"TCP", u"", u""));
    }
    // Channels count from 0 here and from 1 in the camera. Entry channel 1 therefore names the
    // first camera, made with channel 2, and gives it schedule 5; channel 0 with schedule 6
    // belongs to another camera. The stream entry has a different port and channel on purpose,
    // because only its address counts.
    const QString text = QStringLiteral(
        "<virtual_events>"
        "<virtual_event id=\"0\"><entry camera_addr=\"10.0.0.1\" camera_port=\"2220\" camera_chnl=\"1\" schedule=\"5\"/>"
        "<entry camera_addr=\"10.0.0.1\" camera_port=\"2220\" camera_chnl=\"0\" schedule=\"6\"/></virtual_event>"
        "<virtual_event id=\"1\"/>"
        "<virtual_event id=\"2\"><entry camera_addr=\"rtsp://cam\" camera_port=\"1\" camera_chnl=\"9\" schedule=\"7\"/></virtual_event>"
        "</virtual_events>");
    // A null text gives 1 and an unclosed document gives a failure code; neither sends anything,
    // as the single 2664 at the end shows.
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_TIME_EVENTS_APPLY, 0, 0), 1);
    const QString broken = QStringLiteral("<virtual_events>");
    EXPECT_TRUE(FAILED(view->ProcessWindowMessage(WM_VIEW_TIME_EVENTS_APPLY, 0, reinterpret_cast<LPARAM>(&broken))));
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_TIME_EVENTS_APPLY, 0, reinterpret_cast<LPARAM>(&text)), 0);
    {
        std::lock_guard lock(view->State().cameraLock);
        const auto& cameras = view->State().cameras;
        EXPECT_EQ(cameras[0]->GetVirtualEvent(0), 5) << "port and channel name a native camera";
        EXPECT_EQ(cameras[0]->GetVirtualEvent(2), 0);
        EXPECT_EQ(cameras[1]->GetVirtualEvent(2), 7) << "the address alone names a stream camera";
        EXPECT_EQ(cameras[1]->GetVirtualEvent(0), 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return Logged(2664).size() == 1; }, 20s));
    EXPECT_TRUE(Logged(2664).front().contains(QStringLiteral("schedule=\"7\"")));
}

// One operator applies the same window again and again, the recorder there
// or away in between: each apply is taken onto what the last one made (or
// onto its edits while they wait), never refused. The time events and the
// general schedules, each from the simulator's replies.
TEST_F(ViewRequestsTest, TimeEventsAndSchedulesAppliedAgainAndAgainInOneWindowAreTaken)
{
    // Prompts go to a scripted service so that no message box can block the run. The raw pointer
    // is for reading its messages and is valid only while that service is installed; the earlier
    // one is put back at the end.
    auto scripted = std::make_unique<platform::ScriptedPromptService>();
    platform::ScriptedPromptService* prompts = scripted.get();
    auto previous = platform::SetPromptService(std::move(scripted));
    ConnectedInMode(0);
    // The extra elements are unknown to the edited documents. They are there to show that an apply
    // changes the recorder's document and does not replace it.
    WriteReply(2665, QStringLiteral("<virtual_events><virtual_event id=\"0\"><entry camera_addr=\"10.0.0.1\" "
                                    "camera_port=\"2220\" camera_chnl=\"0\" schedule=\"1\"/><extra/></virtual_event>"
                                    "<virtual_event id=\"1\"/><virtual_event id=\"2\"/><virtual_event id=\"3\"/>"
                                    "</virtual_events>"));
    WriteReply(2667, QStringLiteral("<general_schedule><schedule id=\"1\"><name>Day</name><weekly_mask>62l</weekly_mask>"
                                    "<daily enabled=\"0\">0</daily><extra/></schedule></general_schedule>"));
    // Builds the document of one apply: event 0 with the given schedule, and event 1 with a second
    // camera, or empty when second is 0. Events 2 and 3 are there but empty.
    const auto timeEvents = [](int schedule, int second) {
        QString text = QStringLiteral("<virtual_events><virtual_event id=\"0\"><entry camera_addr=\"10.0.0.1\" "
                                      "camera_port=\"2220\" camera_chnl=\"0\" schedule=\"%1\"/></virtual_event>")
                           .arg(schedule);
        text += QStringLiteral("<virtual_event id=\"1\">");
        if (second)
            text += QStringLiteral("<entry camera_addr=\"10.0.0.2\" camera_port=\"2220\" camera_chnl=\"0\" "
                                   "schedule=\"%1\"/>")
                        .arg(second);
        return text + QStringLiteral("</virtual_event><virtual_event id=\"2\"/><virtual_event id=\"3\"/></virtual_events>");
    };
    const auto schedules = [](const char* name, int days) {
        return QStringLiteral("<general_schedule><schedule id=\"1\"><name>%1</name><weekly_mask>%2l</weekly_mask>"
                              "<daily enabled=\"0\">0</daily></schedule></general_schedule>")
            .arg(QString::fromUtf8(name))
            .arg(days);
    };
    // Connected: each apply goes.
    const QString events[] = {timeEvents(2, 0), timeEvents(2, 5), timeEvents(1, 5)};
    const QString named[] = {schedules("Days", 62), schedules("Days", 30), schedules("Day", 30)};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_TIME_EVENTS_APPLY, 0, reinterpret_cast<LPARAM>(&events[i])), 0);
        EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_SCHEDULE_APPLY, 0, reinterpret_cast<LPARAM>(&named[i])), 0);
        // Both commands of a round must arrive before the next round begins, so each apply builds
        // on one that has been sent.
        ASSERT_TRUE(WaitUntil([&] { return Logged(2664).size() == i + 1 && Logged(2666).size() == i + 1; }, 20s));
    }
    EXPECT_TRUE(Logged(2664).back().contains(QStringLiteral("<extra/>"))) << "kept as read";
    EXPECT_TRUE(Logged(2666).back().contains(QStringLiteral("<extra/>"))) << "kept as read";
    EXPECT_TRUE(Logged(2664).back().contains(QStringLiteral("camera_addr=\"10.0.0.2\"")));
    EXPECT_TRUE(Logged(2666).back().contains(QStringLiteral("<name>Day</name><weekly_mask>30l</weekly_mask>")))
        << Logged(2666).back().toStdString();
    // Away (the recorder refuses the login and dropped the link): the applies
    // wait, each onto the one before; back, they go.
    sim->SetLoginStatus(12);
    // Logins are refused before the link is dropped. In the other order the view could reconnect
    // in between, and the applies below would go out at once.
    ASSERT_GE(sim->Drop(0), 1);
    ASSERT_TRUE(WaitUntil([&] { return !view->IsRecorderConnected(0); }, 30s));
    const QString later[] = {timeEvents(3, 5), timeEvents(3, 6)};
    const QString laterNamed[] = {schedules("Morning", 30), schedules("Morning", 31)};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_TIME_EVENTS_APPLY, 0, reinterpret_cast<LPARAM>(&later[i])), 0);
        EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_SCHEDULE_APPLY, 0, reinterpret_cast<LPARAM>(&laterNamed[i])), 0);
    }
    EXPECT_EQ(Logged(2664).size(), 3);
    // Only messages added from here on are checked: the waiting applies must not bring up a prompt
    // that the settings were changed on the recorder.
    const std::size_t told = prompts->Messages().size();
    sim->SetLoginStatus(0);
    // Three sent while connected and two that waited make five of each. The waiting applies go out
    // one by one and are not merged into one command.
    ASSERT_TRUE(WaitUntil([&] { return Logged(2664).size() == 5 && Logged(2666).size() == 5; }, 30s));
    EXPECT_TRUE(Logged(2664).back().contains(QStringLiteral("schedule=\"6\"")));
    EXPECT_TRUE(Logged(2666).back().contains(QStringLiteral("<weekly_mask>31l</weekly_mask>")));
    for (std::size_t i = told; i < prompts->Messages().size(); ++i)
        EXPECT_FALSE(prompts->Messages()[i].text.contains(QStringLiteral("changed on the NVR")))
            << prompts->Messages()[i].text.toStdString();
    platform::SetPromptService(std::move(previous));
}

// The kind decides where a text goes. Each group of kinds has its own part below: those for a seam
// or the recorder, then 5, then 9.
TEST_F(ViewRequestsTest, ControlRequestsAreForwardedByKind)
{
    ConnectedInMode(0);
    QStringList connectStates;
    view->ApplySeams().setConnectStateFromXML = [&](const QString& text, int kind) {
        connectStates << QStringLiteral("%1 %2").arg(kind).arg(text);
    };
    // Kinds 5 and 9 are left out because they reach the controls or several places at once. Kinds
    // 0 and 1 end in the connect-state seam, and the others account for the six commands awaited
    // next.
    for (int kind : {0, 1, 2, 3, 4, 6, 7, 8, 10})
        view->ForwardControlCommand(1, QStringLiteral("<k%1/>").arg(kind), kind);
    for (int code : {2648, 2647, 2649, 2650, 2616, 2659})
        ASSERT_TRUE(WaitUntil([&] { return Logged(code).size() == 1; }, 20s)) << code;
    EXPECT_TRUE(Logged(2659).front().contains(QStringLiteral("<k8/>")));
    EXPECT_EQ(connectStates, (QStringList{QStringLiteral("0 <k0/>"), QStringLiteral("1 <k1/>")}));
    // Nothing reaches the controls but the view's own once-a-second poll of
    // the backup's progress (search slot 15), which a slow run may meet.
    QStringList calls = journal.Lines();
    calls.removeAll(QStringLiteral("search 15"));
    EXPECT_TRUE(calls.isEmpty()) << calls.join(QStringLiteral(" / ")).toStdString();

    struct Case {
        int source;
        QStringList lines;
    };
    // For kind 5 the source selects the control: 0 the record control, 1 the live control, 256
    // both, with live first. The text is also kept in the view's state in each case.
    const Case cases[] = {
        {0, {QStringLiteral("record 16 7 exclusive")}},
        {1, {QStringLiteral("live 21 -1 205 -1 0 \"exclusive\"")}},
        {256, {QStringLiteral("live 21 -1 205 -1 0 \"exclusive\""), QStringLiteral("record 16 7 exclusive")}},
    };
    for (const Case& c : cases) {
        journal.Clear();
        view->ForwardControlCommand(c.source, QStringLiteral("exclusive"), 5);
        EXPECT_EQ(journal.Lines(), c.lines) << c.source;
        EXPECT_EQ(view->State().exclusiveModeText, QStringLiteral("exclusive"));
    }

    // Kind 9: the MPEG-TS destination, the cameras to the live controls, the servers with mask 256.
    QStringList steps;
    view->ApplySeams().setMPEGTSDestination = [&](const QString& text) {
        steps << QStringLiteral("mpegts ") + text;
        return S_OK;
    };
    view->ApplySeams().setLiveServersXML = [&](int kind, int monitor, int flag, const std::vector<int>*) {
        steps << QStringLiteral("cameras %1 %2 %3").arg(kind).arg(monitor).arg(flag);
    };
    view->ApplySeams().buildServersConfigXML = [&](int mask, int flag) {
        return QStringLiteral("<servers mask=\"%1\" flag=\"%2\"/>").arg(mask).arg(flag);
    };
    view->ForwardControlCommand(0, QStringLiteral("<ts/>"), 9);
    // The order matters to the check: the destination is set before the cameras are handed on. The
    // servers command follows with mask 256.
    EXPECT_EQ(steps, (QStringList{QStringLiteral("mpegts <ts/>"), QStringLiteral("cameras 2 -1 1")}));
    ASSERT_TRUE(WaitUntil([&] { return Logged(2609).size() == 1; }, 20s));
    EXPECT_TRUE(Logged(2609).front().contains(QStringLiteral("<servers mask=\"256\" flag=\"0\"/>")));
}

// The seams stand in for the setup window: a flag that something changed, a mask of what changed,
// and a call that clears the flag. Three rebuilds with one flagged change must give one command.
TEST_F(ViewRequestsTest, TheServersConfigurationIsSentOnlyForAFlaggedChange)
{
    ConnectedInMode(0);
    bool changed = false;
    int cleared = 0;
    ViewApplySeams& seams = view->ApplySeams();
    seams.setupChanged = [&] { return changed; };
    // 0x12 is 18, the decimal number expected in the mask attribute of the command.
    seams.setupChangeMask = [] { return 0x12; };
    seams.clearSetupChanged = [&] {
        changed = false;
        ++cleared;
    };
    view->RebuildServersConfig();  // no change flagged
    EXPECT_EQ(cleared, 0);
    changed = true;
    seams.buildServersConfigXML = [](int mask, int flag) {
        return QStringLiteral("<servers mask=\"%1\" flag=\"%2\"/>").arg(mask).arg(flag);
    };
    view->RebuildServersConfig();
    EXPECT_FALSE(changed);
    EXPECT_EQ(cleared, 1);
    view->RebuildServersConfig();
    ASSERT_TRUE(WaitUntil([&] { return Logged(2609).size() == 1; }, 20s));
    // The third rebuild found the flag cleared. The pause gives a wrongly sent second command time
    // to show up.
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(Logged(2609).size(), 1);
    EXPECT_TRUE(Logged(2609).front().contains(QStringLiteral("<servers mask=\"18\" flag=\"0\"/>")));

    // Without a manager nothing is queued and the change stays flagged.
    view->StopWorkers();
    changed = true;
    // The flag is cleared only when the command could be queued, so a change made without a
    // manager is still there for a later rebuild.
    view->RebuildServersConfig();
    EXPECT_TRUE(changed);
}

// The expected lines come from BuildPrivilegesDocument() itself, so this checks which part goes to
// which control and in what order, not the content of the document.
TEST_F(ViewRequestsTest, ThePrivilegesGoToTheRecordAndLiveControls)
{
    ConnectedInMode(0);
    view->BuildPrivilegesXML();
    const PrivilegesDocument document = BuildPrivilegesDocument();
    EXPECT_EQ(journal.Lines(), (QStringList{QStringLiteral("record 11 ") + document.forRecord,
                                            QStringLiteral("live 9 7 \"%1\"").arg(document.whole)}));
}

// The view takes over the dialog's list as a whole, but a camera it already knows keeps its
// configuration id.
TEST_F(ViewRequestsTest, TheDialogsCamerasReplaceTheViewsAndKeepTheirIds)
{
    Start();
    {
        std::lock_guard lock(view->State().cameraLock);
        view->State().cameras.push_back(
            std::make_unique<CCameraInfo>(u"g", u"a", u"10.0.0.1", u"2220", u"1", 0, u"TCP", u"", u""));
        view->State().cameras[0]->SetConfigId(0x05000000u, 9u);
    }
    CCameraListHolder<CCameraInfo> dialog;
    CameraList edited;
    // Only the name differs from the camera the view holds. Address, port and channel are the
    // same, so it counts as the same camera and keeps the id set above; the second has a new
    // address and ends with id 0.
    edited.push_back(std::make_unique<CCameraInfo>(u"g", u"renamed", u"10.0.0.1", u"2220", u"1", 0, u"TCP", u"", u""));
    edited.push_back(std::make_unique<CCameraInfo>(u"g", u"new", u"10.0.0.2", u"2220", u"1", 0, u"TCP", u"", u""));
    dialog.CopyFromList(edited, 1);
    view->TakeCamerasFromDialog();  // no dialog handed in: nothing changes
    EXPECT_EQ(view->State().cameras.size(), 1u);
    view->ApplySeams().setupCameras = [&] { return &dialog; };
    const ULONGLONG id = view->State().cameras[0]->GetConfigId();
    view->TakeCamerasFromDialog();
    std::lock_guard lock(view->State().cameraLock);
    ASSERT_EQ(view->State().cameras.size(), 2u);
    EXPECT_EQ(view->State().cameras[0]->GetName(), QStringLiteral("renamed"));
    EXPECT_EQ(view->State().cameras[0]->GetConfigId(), id);
    EXPECT_EQ(view->State().cameras[1]->GetConfigId(), 0u);
}

// Two commands, sent as the setup pages would: 32904 applies the screen modes and 32944 the
// cameras. The seams write their calls into one list, which makes the order between them visible.
TEST_F(ViewRequestsTest, ScreenModesAndSensorAlarmsApplyInTheirOrder)
{
    ConnectedInMode(0);
    QStringList steps;
    bool changed = true;
    CCameraListHolder<CModeInfo> modes;
    ModeList pageModes = DefaultModeList();
    // Cut to a single mode so that the size of the view's list shows whether the page's list was
    // taken.
    pageModes.resize(1);
    modes.CopyFromList(pageModes, 1);
    CCameraListHolder<CCameraInfo> cameras;
    CameraList pageCameras;
    pageCameras.push_back(std::make_unique<CCameraInfo>(u"g", u"a", u"10.0.0.1", u"2220", u"1", 0, u"TCP", u"", u""));
    cameras.CopyFromList(pageCameras, 1);
    ViewApplySeams& seams = view->ApplySeams();
    seams.setupScreenModes = [&] { return &modes; };
    seams.setupCameras = [&] { return &cameras; };
    seams.setLiveSettingsXML = [&](int monitor) { steps << QStringLiteral("live settings %1").arg(monitor); };
    seams.getServerListXML = [] { return QStringLiteral("<server_list/>"); };
    seams.setLiveServersXML = [&](int kind, int monitor, int flag, const std::vector<int>*) {
        steps << QStringLiteral("cameras %1 %2 %3").arg(kind).arg(monitor).arg(flag);
    };
    seams.setupChanged = [&] { return changed; };
    // Clearing the flag adds the step "rebuilt", which shows that the servers configuration comes
    // after both live settings calls, monitor 1 and then 0.
    seams.clearSetupChanged = [&] {
        changed = false;
        steps << QStringLiteral("rebuilt");
    };
    seams.buildServersConfigXML = [](int, int) { return QStringLiteral("<servers/>"); };

    EXPECT_EQ(view->ProcessWindowMessage(WM_COMMAND, 32904, 0), 0);
    EXPECT_EQ(view->State().screenModes.size(), 1u);
    EXPECT_EQ(steps, (QStringList{QStringLiteral("live settings 1"), QStringLiteral("live settings 0"),
                                  QStringLiteral("rebuilt")}));
    ASSERT_TRUE(WaitUntil([&] { return Logged(2609).size() == 1; }, 20s));

    steps.clear();
    journal.Clear();
    // The first command has cleared the change flag, so this one hands the cameras and the server
    // list to the controls but sends no second 2609.
    EXPECT_EQ(view->ProcessWindowMessage(WM_COMMAND, 32944, 0), 0);
    EXPECT_EQ(steps, QStringList{QStringLiteral("cameras 4 -1 1")}) << "nothing changed: no servers configuration";
    EXPECT_EQ(journal.Lines(), QStringList{QStringLiteral("record 9 \"<server_list/>\" 0")});
    std::lock_guard lock(view->State().cameraLock);
    ASSERT_EQ(view->State().cameras.size(), 1u);
    EXPECT_EQ(view->State().cameras[0]->GetAddress(), QStringLiteral("10.0.0.1"));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Logged(2609).size(), 1);
}

// Command 32900 first sends the option to the recorder, and after its confirmation takes the
// page's values and sends the servers configuration with the recording schedule.
TEST_F(ViewRequestsTest, RecordValuesApplyTheOptionThenTheScheduleGoesOut)
{
    ConnectedInMode(0);
    bool changed = true;
    int getSettings = 1;
    int onlyModified = 0;
    CCameraListHolder<CCameraInfo> dialog;
    CameraList pageCameras;
    pageCameras.push_back(std::make_unique<CCameraInfo>(u"g", u"a", u"10.0.0.1", u"2220", u"1", 0, u"TCP", u"", u""));
    RecordScheduleBlock painted;
    // Paints days 1 to 5 from hour 8 up to and including 17, which is 50 cells. The reserved field
    // gets a value other than 0 so that losing it on the way would fail the comparison.
    for (int day = 1; day <= 5; ++day)
        for (int hour = 8; hour < 18; ++hour)
            painted.cells[day][hour] = 0x1000;
    painted.reserved = static_cast<LONG>(0xDEADBEEF);
    pageCameras[0]->SetRecordSchedule(painted);
    dialog.CopyFromList(pageCameras, 1);
    ViewApplySeams& seams = view->ApplySeams();
    seams.setupCameras = [&] { return &dialog; };
    seams.recordGetVideoSettings = [&] { return getSettings; };
    seams.recordSendOnlyModified = [&] { return onlyModified; };
    seams.setupChanged = [&] { return changed; };
    seams.setupChangeMask = [] { return 0x2; };
    seams.clearSetupChanged = [&] { changed = false; };

    EXPECT_EQ(view->ProcessWindowMessage(WM_COMMAND, 32900, 0), 0);
    // No wait is needed: the message returns only after the option has been to the recorder. The
    // servers configuration below is queued and has to be waited for.
    ASSERT_EQ(Logged(2617).size(), 1);
    EXPECT_TRUE(Logged(2617).front().contains(
        QStringLiteral("<send_only_modified><record_value>0</record_value></send_only_modified>")))
        << Logged(2617).front().toStdString();
    EXPECT_EQ(view->State().sendOnlyModified.load(), 0);
    EXPECT_EQ(view->State().display.getVideoSettings, 1);
    EXPECT_FALSE(changed);
    {
        std::lock_guard lock(view->State().cameraLock);
        ASSERT_EQ(view->State().cameras.size(), 1u);
        EXPECT_EQ(view->State().cameras[0]->GetRecordSchedule(), painted);
    }
    // The servers configuration carries the painted block as it is.
    ASSERT_TRUE(WaitUntil([&] { return Logged(2609).size() == 1; }, 20s));
    const QString line = Logged(2609).front();
    const qsizetype open = line.indexOf(QStringLiteral("<shedul>"));
    const qsizetype close = line.indexOf(QStringLiteral("</shedul>"));
    ASSERT_GE(open, 0) << line.toStdString();
    ASSERT_GT(close, open);
    // The opening tag is 8 characters long. With open at 100 and close at 150, the text starts at
    // 108 and has 42 characters. The decoded bytes are compared with the whole block, reserved
    // field included.
    const auto block = recordsettings::DecodeSchedule(line.mid(open + 8, close - open - 8), RecordScheduleBlock::kSize);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(*block, painted.ToBytes());
}

// Two ways for the option to fail: the recorder refuses it, or the session ends while the view
// waits for the reply. Both must make the command return something other than 0.
TEST_F(ViewRequestsTest, ARefusedRecordValuesOptionIsReportedAndNothingElseHappens)
{
    const testsupport::LongKelmWaits longWaits(0ms, kLongReplyWaits);
    ConnectedInMode(0);
    ASSERT_EQ(sim->Execute("status 2617 1"), "ok status 2617 1");
    int onlyModified = 0;
    bool changed = true;
    ViewApplySeams& seams = view->ApplySeams();
    seams.recordSendOnlyModified = [&] { return onlyModified; };
    seams.setupChanged = [&] { return changed; };
    seams.clearSetupChanged = [&] { changed = false; };
    // The view holds 1 while the page asks for 0, so a value taken over before the recorder's
    // confirmation would show.
    view->State().sendOnlyModified = 1;
    auto scripted = std::make_unique<platform::ScriptedPromptService>();
    platform::ScriptedPromptService* prompts = scripted.get();
    std::unique_ptr<platform::PromptService> previous = platform::SetPromptService(std::move(scripted));
    EXPECT_NE(view->ProcessWindowMessage(WM_COMMAND, 32900, 0), 0);
    EXPECT_EQ(Logged(2617).size(), 1);
    EXPECT_EQ(view->State().sendOnlyModified.load(), 1) << "the view keeps the option the recorder has";
    EXPECT_TRUE(changed) << "no servers configuration after a refusal";
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_TRUE(prompts->Messages().back().text.startsWith(QStringLiteral("Failed settings.\n\nThe NVR did not confirm")))
        << prompts->Messages().back().text.toStdString();

    // Silent recorder: the GUI thread keeps running while it waits.
    ASSERT_EQ(sim->Execute("status 2617 0"), "ok status 2617 0");
    // The timer fires only if this thread's events are handled during the wait. In 300 ms about 15
    // ticks of 20 ms fit; asking for more than 3 leaves room for a slow machine.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    sim->SetAnswering(false);
    // Runs inside the waiting command. Dropping the sessions is what ends the wait, well before
    // the lengthened time-out; answering is switched on first so that a later connection finds a
    // simulator that replies.
    QTimer::singleShot(300, [&] { sim->SetAnswering(true); view->NetworkManager()->DropSessions(); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(view->ProcessWindowMessage(WM_COMMAND, 32900, 0), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptly);
    EXPECT_GT(ticks, 3);
    platform::SetPromptService(std::move(previous));
}

}  // namespace
}  // namespace viewtest
