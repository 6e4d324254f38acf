// The view's dialogs under the offscreen platform: secondary monitors with the
// stand-in live control, the exit confirmation through a scripted frame, the
// setup dialog and the other windows through recording doubles, and the
// requests that prepare a dialog against the recorder simulator.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

#include "ViewTestSupport.h"
#include "common/Language.h"
#include "common/XmlHelpers.h"
#include "link/CommandCodes.h"
#include "platform/Prompt.h"
#include "siblings/controls/StandInHost.h"
#include "support/LongKelmWaits.h"
#include "support/RecorderReplies.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"
#include "view/MsgDiffTimeDlg.h"
#include "view/SetupPageMask.h"
#include "view/ViewMessages.h"

namespace viewtest {
namespace {

using namespace std::chrono_literals;
using testsupport::WaitUntil;

// The prompt service answers from a script while a test runs.
class ScopedPrompts {
public:
    // The raw pointer is taken before the move, since the unique_ptr is empty afterwards. Tests
    // use it to queue answers and to read the messages shown. It may be used only while this
    // object lives, because the destructor puts the previous service back.
    ScopedPrompts()
    {
        auto prompts = std::make_unique<platform::ScriptedPromptService>();
        service = prompts.get();
        previous_ = platform::SetPromptService(std::move(prompts));
    }
    ~ScopedPrompts() { platform::SetPromptService(std::move(previous_)); }
    platform::ScriptedPromptService* service;

private:
    std::unique_ptr<platform::PromptService> previous_;
};

// The stand-in's calls as "slot args..." lines (texts in quotes, long ones cut).
QStringList CallLines(const platform::LiveControl& live)
{
    QStringList lines;
    for (const StandInCall& call : standin::Of(live)->Calls()) {
        QStringList parts{QString::number(call.slot)};
        for (const platform::Variant& arg : call.args) {
            QString text = arg.ToText();
            if (text.size() > 20)
                text = text.left(20) + QStringLiteral("...");
            parts << text;
        }
        lines << parts.join(QChar(' '));
    }
    return lines;
}

class SecondaryMonitorTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        Start();
        CNvrAppView::SecondaryMonitorSteps steps;
        steps.setMonitorRects = [this](int m) { steps_ << QStringLiteral("rects %1").arg(m); };
        steps.sendCameraList = [this](int m) { steps_ << QStringLiteral("cameras %1").arg(m); };
        steps.sendPrivileges = [this](int m) { steps_ << QStringLiteral("privileges %1").arg(m); };
        steps.sendDisplayLayout = [this](int m) { steps_ << QStringLiteral("layout %1").arg(m); };
        // The lambda reads adviseResult when it is called and not when it is installed, so a test
        // can choose a failure after SetUp has run.
        steps.adviseSink = [this](int m) {
            steps_ << QStringLiteral("advise %1").arg(m);
            return adviseResult;
        };
        steps.unadviseSink = [this](int m) {
            steps_ << QStringLiteral("unadvise %1").arg(m);
            return S_OK;
        };
        view->SetSecondaryMonitorSteps(std::move(steps));
        // The member is copied at each call, so a test that replaces screens changes what the next
        // opening sees.
        view->SetScreensSource([this] { return screens; });
        // A window without a saved place is put relative to the view's position on the screen. The
        // frame and the view therefore get a fixed place and size before a test opens anything.
        frame->move(40, 30);
        view->resize(800, 600);
        frame->show();
    }

    // EXPECT notes a failed load but does not stop, so an empty handle can be returned. A test
    // that opens a monitor with it then gets E_INVALIDARG.
    platform::LiveControl NewLive()
    {
        platform::LiveControl live = standin::NewLive();
        EXPECT_TRUE(live) << "the stand-in live library is built beside the tests";
        return live;
    }

    // A top-level window's geometry is in screen coordinates, while the view's own geometry is
    // relative to its parent. mapToGlobal brings the view's corner into the same system so that
    // the two can be compared.
    QRect ViewScreenRect() const { return QRect(view->mapToGlobal(QPoint(0, 0)), view->size()); }

    QStringList steps_;
    HRESULT adviseResult = S_OK;
    // One screen much larger than the 800 by 600 view, so that a window placed 25 pixels beside it
    // is not pushed back by an edge.
    std::vector<ScreenArea> screens{{QRect(0, 0, 4000, 3000), QRect(0, 0, 4000, 3000)}};
};

// Monitors are counted from zero inside and from one in the title: monitor 2 is shown as "(Monitor
// 3)" and sets bit 1 << 2 = 4 in the mask of open monitors.
TEST_F(SecondaryMonitorTest, OpensBesideTheViewTitledByItsMonitorName)
{
    platform::LiveControl live = NewLive();
    ASSERT_TRUE(live);
    {
        // The inner block gives settingsLock back before the opening, which runs on this same
        // thread. The value at index 2 has to come back in the call "33 46 512.5", which shows
        // that the monitor gets its own limit.
        std::lock_guard lock(view->State().settingsLock);
        view->State().settings.m_dVideoMemoryLimit[2] = 512.5;
    }
    ASSERT_EQ(view->OpenSecondaryMonitor(2, live, QString()), S_OK);
    ASSERT_TRUE(view->IsSecondaryMonitorOpen(2));
    EXPECT_EQ(view->OpenSecondaryMonitorMask(), 4);
    QWidget* window = view->SecondaryMonitorWindow(2);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("(Monitor 3)"));
    EXPECT_EQ(window->geometry(), ViewScreenRect().translated(25, 25));
    ASSERT_NE(window->findChild<QWidget*>(QStringLiteral("standin-live")), nullptr) << "the control fills it";

    // Its calls in order: display values, the copied MPEG-TS list, the
    // language, live mode off; the other parts' steps between them.
    const QStringList calls = CallLines(live);
    // Gives the index of the first call that starts with the text, or -1 if there is none.
    // Comparing only the start allows for arguments that were cut.
    auto at = [&calls](const QString& start) {
        for (int i = 0; i < calls.size(); ++i)
            if (calls[i].startsWith(start))
                return i;
        return -1;
    };
    const int display = at(QStringLiteral("33 43 Oriel")), memory = at(QStringLiteral("33 46 512.5")),
              osd = at(QStringLiteral("11 7 128")), mpegTs = at(QStringLiteral("9 11 <answer/>")),
              language = at(QStringLiteral("9 4 ")), liveOff = at(QStringLiteral("11 11 0"));
    EXPECT_EQ(display, 0) << calls.join(QChar('\n')).toStdString();
    // The chain proves that the calls were made as well as their order. A call that was not made
    // has index -1, which cannot be greater than the index before it, so its comparison fails.
    EXPECT_LT(display, memory);
    EXPECT_LT(memory, osd);
    EXPECT_LT(osd, mpegTs) << "monitor 0's destination list";
    EXPECT_LT(mpegTs, language);
    EXPECT_LT(language, liveOff);
    // The sink is advised last, once the rectangles, cameras, privileges and layout have gone out.
    EXPECT_EQ(steps_, (QStringList{QStringLiteral("rects 2"), QStringLiteral("cameras 2"),
                                   QStringLiteral("privileges 2"), QStringLiteral("layout 2"),
                                   QStringLiteral("advise 2")}));
    // The journal belongs to the fake control of monitor 0. It was asked for its list here, and
    // its canned answer is the text that the new control received in the call "9 11".
    EXPECT_TRUE(journal.Lines().contains(QStringLiteral("live 10 11"))) << journal.Lines().join(QChar('\n')).toStdString();
}

// Follows one window from placing and saving to closing and reopening. The placement has to be
// read while the monitor is open, because GetMonitorPlacement gives nothing after the close.
TEST_F(SecondaryMonitorTest, ClosesInOrderKeepingThePositionAndReopens)
{
    platform::LiveControl live = NewLive();
    ASSERT_EQ(view->OpenSecondaryMonitor(1, live, QString()), S_OK);
    QWidget* window = view->SecondaryMonitorWindow(1);
    ASSERT_NE(window, nullptr);
    window->setGeometry(300, 200, 640, 480);
    // The settings file of the monitor is written from the window's placement.
    const std::optional<MonitorPlacement> placement = view->GetMonitorPlacement(1);
    ASSERT_TRUE(placement);
    // setGeometry takes a size, but the placement holds edges: 300 + 640 = 940 on the right and
    // 200 + 480 = 680 at the bottom.
    EXPECT_EQ(placement->rect, (EdgeRect{300, 200, 940, 680}));
    EXPECT_EQ(placement->showCmd, SW_SHOWNORMAL);
    XmlDocument doc;
    // AddSettings writes below the element it is given, so the empty document first needs a root.
    LoadXmlString(u"<xmldata/>", &doc);
    ASSERT_EQ(view->AddSettings(doc.DocumentElement(), 1), S_OK);
    auto text = [&](const char* xpath) {
        QString out;
        GetNodeTextByXPath(doc, QString::fromUtf8(xpath), &out);
        return out;
    };
    EXPECT_EQ(text("//pos_left"), QStringLiteral("300"));
    EXPECT_EQ(text("//pos_bottom"), QStringLiteral("680"));
    EXPECT_EQ(text("//pos_showcmd"), QStringLiteral("1"));
    EXPECT_EQ(text("//secondary_monitor"), QStringLiteral("")) << "only monitor 0's file keeps the word";
    window->showMaximized();
    EXPECT_EQ(view->GetMonitorPlacement(1)->showCmd, SW_SHOWMAXIMIZED);
    window->showNormal();

    // The probe is taken before the close because its calls are read afterwards. Clearing it and
    // steps_ drops what the opening left, so the checks below see only the close.
    auto probe = standin::Of(live);
    probe->ClearCalls();
    steps_.clear();
    // A QPointer turns null when its widget is destroyed, whereas the plain window pointer would
    // dangle and could not be tested.
    QPointer<QWidget> gone(window);
    view->CloseSecondaryMonitor(1);
    // Written out here instead of through CallLines so that a null argument is named and cannot be
    // taken for an empty text. Nothing is cut either, so whole lines can be compared.
    const QStringList calls = [&] {
        QStringList lines;
        for (const StandInCall& call : probe->Calls()) {
            QStringList parts{QString::number(call.slot)};
            for (const platform::Variant& arg : call.args)
                parts << (arg.IsNull() ? QStringLiteral("<null>") : arg.ToText());
            lines << parts.join(QChar(' '));
        }
        return lines;
    }();
    // In this order; the settings file's save asks the control for its
    // sections in between.
    qsizetype from = 0;
    // Each search starts behind the last hit: if a line is found at index 3, the next is looked
    // for from 4 on. Other calls may lie in between, but a wrong order fails. A line that is not
    // found gives -1, which fails too, and from stays put so that the remaining lines are still
    // checked.
    for (const QString& expected : {QStringLiteral("11 0 -1"), QStringLiteral("20 all 0"),
                                    QStringLiteral("21 -1 100 0 0  ")}) {
        const qsizetype found = calls.indexOf(expected, from);
        EXPECT_GE(found, from) << expected.toStdString() << " in\n" << calls.join(QChar('\n')).toStdString();
        from = found < 0 ? from : found + 1;
    }
    EXPECT_EQ(steps_, QStringList{QStringLiteral("unadvise 1")});
    EXPECT_FALSE(view->IsSecondaryMonitorOpen(1));
    EXPECT_EQ(view->OpenSecondaryMonitorMask(), 0);
    EXPECT_FALSE(view->GetMonitorPlacement(1));
    // Deferred deletions are handled by a running event loop, and none runs here. Sending the
    // posted events by hand carries them out, after which the QPointer shows that the window is
    // really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());

    // Opening the same number with another control shows that the close freed its place; a monitor
    // still open would answer E_INVALIDARG.
    ASSERT_EQ(view->OpenSecondaryMonitor(1, NewLive(), QString()), S_OK);
    EXPECT_TRUE(view->IsSecondaryMonitorOpen(1));
}

// Monitor 2 is a valid number but closed, and 7 is out of range; both are ignored without an
// unadvise. With monitors 1 to 3 open the mask is 2 + 4 + 8 = 14, and -1 closes them in ascending
// order.
TEST_F(SecondaryMonitorTest, ClosingAClosedMonitorDoesNothingAndMinusOneClosesAll)
{
    view->CloseSecondaryMonitor(2);
    view->CloseSecondaryMonitor(7);
    EXPECT_TRUE(steps_.isEmpty());
    for (int m = 1; m <= 3; ++m)
        ASSERT_EQ(view->OpenSecondaryMonitor(m, NewLive(), QString()), S_OK);
    EXPECT_EQ(view->OpenSecondaryMonitorMask(), 2 | 4 | 8);
    EXPECT_EQ(view->SecondaryMonitorWindow(1)->windowTitle(), QStringLiteral("(Monitor 2)"));
    EXPECT_EQ(view->SecondaryMonitorWindow(3)->windowTitle(), QStringLiteral("(Monitor 4)"));
    steps_.clear();
    view->CloseSecondaryMonitor(-1);
    EXPECT_EQ(view->OpenSecondaryMonitorMask(), 0);
    EXPECT_EQ(steps_, (QStringList{QStringLiteral("unadvise 1"), QStringLiteral("unadvise 2"),
                                   QStringLiteral("unadvise 3")}));
}

// The numbers accepted are 1 to 3, because monitor 0 is the view's own. Bad numbers, an empty
// control and a monitor already open are all refused as invalid arguments.
TEST_F(SecondaryMonitorTest, WrongMonitorsAndAControlWithoutWindowLeaveItClosed)
{
    EXPECT_EQ(view->OpenSecondaryMonitor(0, NewLive(), QString()), E_INVALIDARG);
    EXPECT_EQ(view->OpenSecondaryMonitor(4, NewLive(), QString()), E_INVALIDARG);
    EXPECT_EQ(view->OpenSecondaryMonitor(1, platform::LiveControl(), QString()), E_INVALIDARG);
    // The journal fake has no window to give.
    FakeControls windowless(journal);
    // This handle is set, so it passes the argument check and fails only when its window is asked
    // for, hence E_FAIL. That still comes before the first step, so steps_ stays empty and there
    // is nothing to undo.
    EXPECT_EQ(view->OpenSecondaryMonitor(1, windowless.liveHandle, QString()), E_FAIL);
    EXPECT_FALSE(view->IsSecondaryMonitorOpen(1));
    EXPECT_TRUE(steps_.isEmpty());
    // Open twice: the first control stays.
    platform::LiveControl first = NewLive();
    ASSERT_EQ(view->OpenSecondaryMonitor(1, first, QString()), S_OK);
    EXPECT_EQ(view->OpenSecondaryMonitor(1, NewLive(), QString()), E_INVALIDARG);
    // The refused control is not swapped in: the view's entry still equals the handle of the first
    // opening.
    EXPECT_TRUE(view->State().controls.live[1] == first);
}

// The result of the advise step does not decide the opening: S_OK comes back although the step
// returned E_FAIL, and the close works as usual. A given name goes in front of the monitor number
// with no space between them.
TEST_F(SecondaryMonitorTest, AFailedAdviseIsLoggedAndTheMonitorStaysUsable)
{
    adviseResult = E_FAIL;
    ASSERT_EQ(view->OpenSecondaryMonitor(3, NewLive(), QStringLiteral("Cam wall")), S_OK);
    EXPECT_TRUE(view->IsSecondaryMonitorOpen(3));
    EXPECT_EQ(view->SecondaryMonitorWindow(3)->windowTitle(), QStringLiteral("Cam wall(Monitor 4)"));
    view->CloseSecondaryMonitor(3);
    EXPECT_FALSE(view->IsSecondaryMonitorOpen(3));
}

// Two triggers make one request. The key press is delivered before sendEvent returns, then close()
// is refused, and the host has noted "toggle 2" only once. The host double does nothing but note
// it, so the monitor stays open until the test closes it.
TEST_F(SecondaryMonitorTest, EscapeOrTheCloseBoxAsksTheFrameToToggleOnce)
{
    ASSERT_EQ(view->OpenSecondaryMonitor(2, NewLive(), QString()), S_OK);
    QWidget* window = view->SecondaryMonitorWindow(2);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window, &escape);
    EXPECT_TRUE(window->close() == false) << "the window does not close itself";
    EXPECT_EQ(host.calls.filter(QStringLiteral("toggle")), QStringList{QStringLiteral("toggle 2")});
    EXPECT_TRUE(view->IsSecondaryMonitorOpen(2)) << "the frame's toggle closes it";
    view->CloseSecondaryMonitor(2);
}

TEST_F(SecondaryMonitorTest, AWindowBesideAScreenThatIsGoneLandsOnOneThatIsThere)
{
    // Only a screen far to the right of the view.
    screens = {{QRect(5000, 0, 1600, 1200), QRect(5000, 40, 1600, 1160)}};
    // The view stands near x = 40 and the only screen starts at x = 5000, so the place beside the
    // view is on no screen. The view's 800 by 600 fits into the available 1600 by 1160, which is
    // why the window is moved but keeps its size.
    ASSERT_EQ(view->OpenSecondaryMonitor(1, NewLive(), QString()), S_OK);
    const QRect rect = view->SecondaryMonitorWindow(1)->geometry();
    EXPECT_TRUE(screens[0].available.contains(rect)) << rect.x() << "," << rect.y();
    EXPECT_EQ(rect.size(), view->size());
}

// ---- Exit confirmation -------------------------------------------------------------------------

TEST_F(ViewTest, ExitCancelledLeavesTheLiveControlAlone)
{
    Start();
    // The account and the monitor count are handed to the exit login. arg() prints 0x1234 in
    // decimal, so the expected line is "exit-login 4660 2".
    view->SetCurrentAccount(0x1234);
    view->State().flags.monitorCount = 2;
    host.exitAnswer = platform::IDCANCEL;
    // Taken as a starting value, since the count may not be zero once the view has started. Only a
    // further splash would show that the exit went ahead.
    const int splashes = host.splashesCreated;
    EXPECT_FALSE(view->ConfirmExit());
    EXPECT_TRUE(host.calls.contains(QStringLiteral("exit-login %1 2").arg(0x1234)));
    EXPECT_TRUE(journal.Lines().isEmpty()) << journal.Lines().join(QChar('\n')).toStdString();
    EXPECT_EQ(host.splashesCreated, splashes);
}

TEST_F(ViewTest, ExitConfirmedTellsTheLiveControlAndShowsTheClosingSplash)
{
    Start();
    host.exitAnswer = platform::IDOK;
    // The closing splash takes over the rectangle of the exit dialog, so the host gets one that
    // can be recognized again.
    host.exitDialogRect = QRect(200, 150, 420, 300);
    EXPECT_TRUE(view->ConfirmExit());
    // Slot 21 with -1 100 0 0 is also what a secondary monitor's control gets when it is closed.
    // On exit it goes to the main live control, and it is the only call made there.
    EXPECT_EQ(journal.Lines(), QStringList{QStringLiteral("live 21 -1 100 0 0 \"\"")});
    EXPECT_EQ(host.lastSplashText, QStringLiteral("Terminating Wardwell"));
    EXPECT_EQ(host.lastSplashRect, host.exitDialogRect);
    EXPECT_TRUE(view->HasSplash());
}

// ---- Setup dialog ---------------------------------------------------------------------------------

class RecordingSetupDialog : public ISetupDialog {
public:
    // Notes the order of the setters in calls and keeps the few values that tests compare. The
    // journal is held by reference and shared with the fake controls, so it has to outlive the
    // dialog.
    explicit RecordingSetupDialog(Journal& journal) : journal_(journal) {}
    QStringList calls;
    // The starting values differ from the ones tests expect. A -1 or "unset" left over means that
    // the setter did not run, whereas 0 or an empty text was really passed.
    int pageMask = -1;
    int startPage = -1;
    int cameras = -1;
    QString mpegTs = QStringLiteral("unset");
    QString holidays = QStringLiteral("unset");
    bool notRecordingMode = false;
    SetupRecordContext record;

    // A query and not part of the preparation, so it adds no line to calls and leaves the map as
    // it was.
    bool GetPtzSchedule(const QString&, PtzScheduleMap*) const override { return false; }
    void SetCameraList(const CameraList& list) override
    {
        cameras = static_cast<int>(list.size());
        calls << QStringLiteral("cameras");
    }
    void SetPageMask(int mask) override
    {
        pageMask = mask;
        calls << QStringLiteral("pages");
    }
    void SetStartPage(int page) override
    {
        startPage = page;
        calls << QStringLiteral("start");
    }
    void SetLiveControl(const platform::LiveControl&) override { calls << QStringLiteral("live"); }
    void SetContext(QWidget*, CNvrAppView*, CNetworkMngr*) override { calls << QStringLiteral("context"); }
    void LoadAudioPage() override { calls << QStringLiteral("audio"); }
    void SetRegistrationContext(const std::vector<std::unique_ptr<CGroupInfo>>&,
                                const std::vector<std::unique_ptr<CRelayInfo>>&, const CClientSettings&) override
    {
        calls << QStringLiteral("registration");
    }
    void InitSerial() override { calls << QStringLiteral("serial"); }
    void SetNetworkSettings(const CClientSettings&) override { calls << QStringLiteral("network"); }
    void SetMPEGTSReceiversXML(const QString& xml) override
    {
        mpegTs = xml;
        calls << QStringLiteral("mpegts");
    }
    void SetEtcContext(int, int, const CClientSettings&, const ModeList&, bool notRecording) override
    {
        notRecordingMode = notRecording;
        calls << QStringLiteral("etc");
    }
    void SetRecordContext(const SetupRecordContext& context) override
    {
        // The context is copied with its pointers, so a test can check after the run which data of
        // the view they lead to.
        record = context;
        calls << QStringLiteral("record");
    }
    void SetGeneralSettings(const CClientSettings&) override { calls << QStringLiteral("general"); }
    void SetSystemContext(const QDateTime&, const CClientSettings&) override { calls << QStringLiteral("system"); }
    void SetHolidaysXML(const QString& xml) override
    {
        holidays = xml;
        calls << QStringLiteral("holidays");
    }
    // Returns at once without a window, so the test is not held up. The line goes to both lists:
    // calls shows that the setters came first, and the journal shows where the run falls among the
    // live control's calls.
    int RunModal(QWidget*) override
    {
        journal_.Add(QStringLiteral("run"));
        calls << QStringLiteral("run");
        return 1;
    }

private:
    Journal& journal_;
};

// A view created with the windows a test gives (the recording frame added) and the journal controls.
class WindowsTest : public ViewTest {
protected:
    // Builds a view around the test's own windows. The pointers to the events and stats doubles
    // are taken before windows is moved away, and they become null if the test gave no such
    // window, as a dynamic_cast of null is null. The windows are set before Create and the
    // controls after it. A failed ASSERT ends only this helper, not the test that called it.
    void StartWith(ViewWindows windows)
    {
        Make();  // its own doubles give way to the test's
        windows.host = &host;
        events = dynamic_cast<RecordingEvents*>(windows.events.get());
        stats = dynamic_cast<RecordingStats*>(windows.stats.get());
        view->SetWindows(std::move(windows));
        ASSERT_TRUE(view->Create(frame.get()));
        view->SetControls(controls->recordHandle, controls->liveHandle, controls->searchHandle, {});
        // Drops the calls made while the controls were handed over, so the journal of a test
        // begins with the test's own actions.
        journal.Clear();
    }
};

class SetupTest : public WindowsTest {
protected:
    // The view owns the dialog and the events window once they are moved into windows, so setup
    // and events only observe them. No recorder is connected here, which is what decides between
    // the commands that open and those that refuse.
    void SetUp() override
    {
        ViewTest::SetUp();
        ViewWindows windows;
        auto dialog = std::make_unique<RecordingSetupDialog>(journal);
        setup = dialog.get();
        windows.setup = std::move(dialog);
        auto eventsWindow = std::make_unique<RecordingEvents>();
        events = eventsWindow.get();
        windows.events = std::move(eventsWindow);
        windows.dialogs.relayStatus = [this](QWidget*, CNvrAppView*, CNetworkMngr*) {
            ++relayRuns;
            return 1;
        };
        StartWith(std::move(windows));
    }
    RecordingSetupDialog* setup = nullptr;
    int relayRuns = 0;
    // Installed when the fixture is constructed, so before SetUp, and taken out when it is
    // destroyed. A refusal is thereby noted as a message and no box waits for a click.
    ScopedPrompts prompts;
};

TEST_F(SetupTest, ManagerSetupOpensWithoutARecorderInTheOrderOfThePages)
{
    {
        std::lock_guard lock(view->State().cameraLock);
        view->State().cameras.push_back(std::make_unique<CCameraInfo>());
        view->State().holidaysXml = QStringLiteral("<holidays/>");
    }
    // View mode 1 counts as not recording, which reaches the dialog through SetEtcContext.
    view->State().flags.viewMode = 1;
    view->ShowSetupPages(setuppages::kManagerSetupMask, 0);
    // The run has to come last: RunModal returns only when the dialog is done, so a value set
    // after it would come too late.
    EXPECT_EQ(setup->calls,
              (QStringList{"cameras", "pages", "start", "live", "context", "audio", "registration", "serial",
                           "network", "mpegts", "etc", "record", "general", "system", "holidays", "run"}));
    EXPECT_EQ(setup->pageMask, 0x27C) << "pages 5, 4, 2, 3, 6, 9";
    EXPECT_EQ(setup->startPage, 0);
    EXPECT_EQ(setup->cameras, 1);
    EXPECT_EQ(setup->mpegTs, QString()) << "no recorder: an empty text at once";
    EXPECT_EQ(setup->holidays, QString()) << "no recorder: its holidays were not read";
    EXPECT_TRUE(setup->notRecordingMode);
    // Compared by address: the dialog is given the view's own storage and not a copy of it.
    EXPECT_EQ(setup->record.storage, &view->State().storage);
    // The mask is kept in the view's state because the single-page commands open with it again.
    EXPECT_EQ(view->State().restrictedPageMask, 0x27C);
    // The live control: sequencing read, the document before setup, then
    // the modal state 5 before and 4 after the run.
    EXPECT_EQ(journal.Lines(), (QStringList{QStringLiteral("live 12 1"), QStringLiteral("live 10 13"),
                                            QStringLiteral("live 10 15"),
                                            QStringLiteral("live 19 5"), QStringLiteral("run"),
                                            QStringLiteral("live 19 4")}));
    EXPECT_TRUE(prompts.service->Messages().empty());
}

// The first opening stores 0x27C. The refused one must not replace it with its own mask 0x113, so
// the recorder is checked before the mask is stored. Otherwise the next single-page command would
// offer the recorder's pages with no recorder there.
TEST_F(SetupTest, RemoteSetupWithoutARecorderRefusesAndKeepsThePagesChosenLast)
{
    view->ShowSetupPages(setuppages::kManagerSetupMask, 0);
    setup->calls.clear();
    view->ShowSetupPages(setuppages::kRemoteSetupMask, 1);
    ASSERT_EQ(prompts.service->Messages().size(), 1u);
    EXPECT_EQ(prompts.service->Messages()[0].text, QStringLiteral("NVR is not connected"));
    EXPECT_EQ(prompts.service->Messages()[0].caption, QStringLiteral("Wardwell"));
    EXPECT_EQ(prompts.service->Messages()[0].type, platform::MB_OK | platform::MB_ICONERROR);
    EXPECT_TRUE(setup->calls.isEmpty());
    EXPECT_EQ(view->State().restrictedPageMask, 0x27C);
    // A single-page command opens with the pages chosen last.
    view->ShowSetupPage4();
    EXPECT_EQ(setup->pageMask, 0x27C);
    EXPECT_EQ(setup->startPage, setuppages::kNetwork);
}

// A stored mask of 0 means that no setup was opened yet, and the client's own pages then take its
// place. OnSetupCommand picks the start page by view mode: recording for 0, display for 2.
TEST_F(SetupTest, SinglePageCommandsBeforeAnySetupUseTheClientsOwnPages)
{
    ASSERT_EQ(view->State().restrictedPageMask, 0);
    view->State().flags.viewMode = 0;
    view->OnSetupCommand();
    EXPECT_EQ(setup->pageMask, 0x27C) << "never a dialog without pages";
    EXPECT_EQ(setup->startPage, setuppages::kRecording);
    view->State().flags.viewMode = 2;
    view->OnSetupCommand();
    EXPECT_EQ(setup->startPage, setuppages::kDisplay);
    const std::vector<std::pair<std::function<void()>, int>> cases{
        {[this] { view->ShowSetupPage0(); }, 0},
        {[this] { view->ShowSetupPage3(); }, 3},
        {[this] { view->ShowSetupPage5(); }, 5},
        {[this] { view->ShowSetupPage9(); }, 9}};
    // Each command passes its own page number as the start page, whether or not the mask holds it:
    // page 0 is not among the pages of 0x27C.
    for (const auto& [command, page] : cases) {
        command();
        EXPECT_EQ(setup->startPage, page);
    }
}

// With the main live control reset, the command for page 3 does not open at all. Page 2 goes
// through the same 15 setters and the run as other setups, and only the notices to the live
// control before and after the run are left out.
TEST_F(SetupTest, AudioPageCommandNeedsTheLiveControl)
{
    view->State().controls.live[0].Reset();
    view->ShowSetupPage3();
    EXPECT_TRUE(setup->calls.isEmpty());
    view->ShowSetupPage2();
    EXPECT_EQ(setup->calls.size(), 16) << "opens without the live control's steps";
    EXPECT_TRUE(journal.Lines().filter(QStringLiteral("live")).isEmpty());
}

// The factory only counts, so no run together with one message shows that the connection is
// checked before the window is opened.
TEST_F(SetupTest, RelayStatusNeedsTheRecorder)
{
    view->ShowRelayStatus();
    EXPECT_EQ(relayRuns, 0);
    ASSERT_EQ(prompts.service->Messages().size(), 1u);
    EXPECT_EQ(prompts.service->Messages()[0].text, QStringLiteral("NVR is not connected"));
}

// While the events window exists, both commands do nothing, so the second and third call here add
// no line. The search tab is chosen only together with a creation. Setting exists to false again
// makes the view take the window as gone.
TEST_F(SetupTest, TheEventsWindowIsMadeOnceAndNeverRaisedAgain)
{
    events->exists = false;
    view->ShowEventLog();
    view->ShowEventLog();
    view->ShowEventSearch();
    EXPECT_EQ(events->calls, (QStringList{QStringLiteral("create"), QStringLiteral("show")}));
    events->exists = false;
    events->calls.clear();
    view->ShowEventSearch();
    EXPECT_EQ(events->calls,
              (QStringList{QStringLiteral("create"), QStringLiteral("search-tab"), QStringLiteral("show")}));
}

// ---- Schedules and time events -------------------------------------------------------------------------

class RecordingScheduleDialog : public IGeneralScheduleDialog {
public:
    // The view destroys the dialog after its run, so the lines go to a list of the test, which has
    // to outlive it. Each text follows a word for its kind; an empty one shows as "events " with
    // the space at the end.
    explicit RecordingScheduleDialog(QStringList& calls) : calls_(calls) {}
    void SetVirtualEventsXML(const QString& xml) override { calls_ << QStringLiteral("events ") + xml; }
    void SetScheduleStoreXML(const QString& xml) override { calls_ << QStringLiteral("schedules ") + xml; }
    void SetEventDataXML(const QString& xml) override { calls_ << QStringLiteral("data ") + xml; }
    int RunModal(QWidget*) override
    {
        calls_ << QStringLiteral("run");
        return 1;
    }
    // A fixed text that differs from what the tests pass in. Finding it in the caller's string
    // proves that the dialog's result was written back.
    QString GetScheduleStoreXML() const override { return QStringLiteral("<schedule><s id=\"1\"/></schedule>"); }

private:
    QStringList& calls_;
};

class RecordingTimeEventDialog : public ITimeEventDialog {
public:
    explicit RecordingTimeEventDialog(QStringList& calls) : calls_(calls) {}
    void SetScheduleStoreXML(const QString& xml) override { calls_ << QStringLiteral("schedules ") + xml; }
    void SetVirtualEventsXML(const QString& xml) override { calls_ << QStringLiteral("events ") + xml; }
    // Port and channel arrive here as numbers, although the camera entries hold them as text. The
    // line therefore shows the result of the view's conversion.
    void AddCamera(const QString& address, int port, int channel, const QString& name) override
    {
        calls_ << QStringLiteral("camera %1 %2 %3 %4").arg(address).arg(port).arg(channel).arg(name);
    }
    int RunModal(QWidget*) override
    {
        calls_ << QStringLiteral("run");
        return 1;
    }

private:
    QStringList& calls_;
};

class ScheduleTest : public WindowsTest {
protected:
    // Both entries are factories that make a new dialog for each run, and the lines of all of them
    // end up in one list. The schedule's mode is noted before its dialog exists, so it comes
    // first.
    void SetUp() override
    {
        ViewTest::SetUp();
        ViewWindows windows;
        windows.dialogs.generalSchedule = [this](int mode, QWidget*) {
            calls << QStringLiteral("mode %1").arg(mode);
            return std::make_unique<RecordingScheduleDialog>(calls);
        };
        windows.dialogs.timeEvents = [this](QWidget*) { return std::make_unique<RecordingTimeEventDialog>(calls); };
        StartWith(std::move(windows));
    }
    // The message carries the address of the text in its LPARAM. It is handled before
    // ProcessWindowMessage returns, so a local string of the test lives long enough, both as input
    // and for the result written into it.
    LRESULT Schedule(WPARAM mode, QString* text)
    {
        return view->ProcessWindowMessage(WM_VIEW_GENERAL_SCHEDULE, mode, reinterpret_cast<LPARAM>(text));
    }
    QStringList calls;
};

TEST_F(ScheduleTest, ModesTakeTheirSourcesAndTheTextComesBackAsTheSchedules)
{
    // Modes 1 and 2 take their input from the text, so null is refused before a dialog is made.
    // Mode 0 needs no input and accepts null, in which case the result is not handed back.
    EXPECT_EQ(Schedule(1, nullptr), E_INVALIDARG);
    EXPECT_EQ(Schedule(2, nullptr), E_INVALIDARG);
    EXPECT_TRUE(calls.isEmpty());

    // Mode 0: both from the recorder (none here: empty texts).
    EXPECT_EQ(Schedule(0, nullptr), 0);
    EXPECT_EQ(calls, (QStringList{"mode 0", "events ", "schedules ", "run"}));

    calls.clear();
    QString timeEvents = QStringLiteral("<virtual_events/>");
    EXPECT_EQ(Schedule(1, &timeEvents), 0);
    EXPECT_EQ(calls, (QStringList{"mode 1", "events <virtual_events/>", "schedules ", "run"}));
    // The same string is input and output: it went in as the time events and now holds the
    // schedules that the dialog returned.
    EXPECT_EQ(timeEvents, QStringLiteral("<schedule><s id=\"1\"/></schedule>"));

    // Mode 2: the sessions given, the schedules from the live control.
    calls.clear();
    QString sessions = QStringLiteral("<file_play_sessions/>");
    EXPECT_EQ(Schedule(2, &sessions), 0);
    EXPECT_EQ(calls, (QStringList{"mode 2", "data <file_play_sessions/>", "schedules <answer/>", "run"}));
    // This is the whole journal of the test, so modes 0 and 1 asked the live control nothing and
    // mode 2 asked it once.
    EXPECT_EQ(journal.Lines(), QStringList{QStringLiteral("live 10 9")});
    EXPECT_EQ(sessions, QStringLiteral("<schedule><s id=\"1\"/></schedule>"));
}

TEST_F(ScheduleTest, WithoutAScheduleDialogNothingRunsAndTheTextStays)
{
    // Empty windows leave the factory unset, which the message answers with E_NOTIMPL. The text is
    // replaced only after a dialog has run, so the caller keeps its input.
    view->SetWindows({});
    QString text = QStringLiteral("<virtual_events/>");
    EXPECT_EQ(Schedule(1, &text), E_NOTIMPL);
    EXPECT_EQ(text, QStringLiteral("<virtual_events/>"));
}

TEST_F(ScheduleTest, TimeEventsListTheCamerasWithChannelsFromZero)
{
    {
        std::lock_guard lock(view->State().cameraLock);
        view->State().cameras.push_back(std::make_unique<CCameraInfo>(u"", u"Gate", u"10.0.0.5", u"2222", u"1", 0, u"", u"", u""));
        view->State().cameras.push_back(std::make_unique<CCameraInfo>(u"", u"Hall", u"10.0.0.6", u"80", u"x", 0, u"", u"", u""));
    }
    view->ShowTimeEventSetup();
    // A camera's channel is stored as text counted from one, so "1" becomes 0. The text "x" is no
    // number, reads as 0 and becomes -1; the camera is still listed.
    EXPECT_EQ(calls, (QStringList{"schedules ", "events ", "camera 10.0.0.5 2222 0 Gate",
                                  "camera 10.0.0.6 80 -1 Hall", "run"}));
}

// ---- The time-difference notice ---------------------------------------------------------------------------

TEST_F(ViewTest, TheTimeDifferenceNoticeShowsItsTextsAndKeepsTheBox)
{
    Start();
    ScopedPrompts prompts;
    bool checked = false;
    QString text;
    // The script runs in place of a user when the message below opens the dialog, and its return
    // value is the dialog's result. It writes to locals of the test, which are read once the
    // message has returned.
    prompts.service->QueueDialog([&](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), QStringLiteral("265"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Wardwell"));
        auto* label = dialog.findChild<QLabel*>(QStringLiteral("1869"));
        auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("1778"));
        // If a child is not found, the script stops here before using a null pointer. text and
        // checked then keep their first values, and the expectations after the run fail.
        if (!label || !box)
            return 0;
        text = label->text();
        box->setChecked(true);
        // Read while the dialog still exists. The cast relies on this message opening a
        // CMsgDiffTimeDlg and no other dialog.
        checked = static_cast<CMsgDiffTimeDlg&>(dialog).HideLater();
        return platform::IDOK;
    });
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_TIME_DIFFERENCE, 0, 0), 0);
    EXPECT_EQ(prompts.service->DialogsRun(), 1);
    EXPECT_TRUE(text.startsWith(QStringLiteral("The  NVR time differ from the PC time more than 10 Minutes.")));
    EXPECT_TRUE(checked);
}

// ---- Requests while the GUI thread waits ---------------------------------------------------------------

class DialogRequestTest : public ViewTest {
protected:
    // Connects the view to a simulator on the same machine. Its replies are files in replyDir
    // named after the command code, so 2668.xml answers command 2668. The file is closed first so
    // that its content is written out, and the simulator has to run before the view can connect to
    // its port.
    void SetUp() override
    {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        QFile reply(dir.filePath(QStringLiteral("2668.xml")));
        ASSERT_TRUE(reply.open(QIODevice::WriteOnly));
        reply.write("<mpeg_ts_receiver_list><ts_receiver id=\"1\"/></mpeg_ts_receiver_list>");
        reply.close();
        tools::RecorderOptions options;
        options.replyDir = dir.path().toStdString();
        options.logPath = dir.filePath(QStringLiteral("commands.log")).toStdString();
        sim = std::make_unique<tools::RecorderSim>(options);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        Start();
        ASSERT_EQ(view->CreateNetworkManager(), 1);
        ASSERT_GT(view->NetworkManager()->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"),
                                                    QStringLiteral("pw")),
                  0);
        // A positive result of ConnectTo does not yet mean a connection. The tests need one, so
        // SetUp waits for recorder 0 and fails after 20 seconds.
        ASSERT_TRUE(WaitUntil([&] { return view->IsRecorderConnected(0); }, 20s));
    }
    // The view goes first, so it shuts its connection down while the simulator is still there at
    // the other end.
    void TearDown() override
    {
        ViewTest::TearDown();
        sim.reset();
    }
    // Declared before sim and so destroyed after it, because the simulator reads its replies and
    // writes its log in this directory.
    QTemporaryDir dir;
    std::unique_ptr<tools::RecorderSim> sim;
};

TEST_F(DialogRequestTest, RepliesComeBackInOrder)
{
    // There is one reply for each code asked, at the same index. The thread that carries the
    // requests must not be left started once the call has returned.
    const std::vector<QString> replies = view->RequestWhileWaiting({2668, 2668});
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], QStringLiteral("<mpeg_ts_receiver_list><ts_receiver id=\"1\"/></mpeg_ts_receiver_list>"));
    EXPECT_EQ(replies[1], replies[0]);
    EXPECT_FALSE(view->Threads().IsStarted("&DialogRequests"));
}

TEST_F(DialogRequestTest, RelayStatusRunsOverTheViewWithItsManagerWhileConnected)
{
    ScopedPrompts prompts;
    ViewWindows windows;
    windows.host = &host;
    int runs = 0;
    CNvrAppView* givenView = nullptr;
    CNetworkMngr* givenManager = nullptr;
    // The lambda refers to locals of this test, so it may run only inside this body. It keeps its
    // arguments to show that the view passes itself and its current network manager.
    windows.dialogs.relayStatus = [&](QWidget*, CNvrAppView* v, CNetworkMngr* m) {
        ++runs;
        givenView = v;
        givenManager = m;
        return 0;
    };
    view->SetWindows(std::move(windows));
    view->ShowRelayStatus();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(givenView, view);
    EXPECT_EQ(givenManager, view->NetworkManager());
    EXPECT_TRUE(prompts.service->Messages().empty());
}

// The command codes the simulator was asked, in order: logins left out, and
// the event-log filter routine's requests, which the connection starts on its
// own and asks again while the reply holds no document (more of them the
// slower the machine).
std::vector<int> CommandsAsked(const QString& logPath)
{
    // The code is the third field of a log line, index 2 counted from 0. The whole log is read
    // each time, so a later call returns the earlier codes again and the expected lists only grow.
    std::vector<int> codes;
    for (const QString& line : testsupport::LoggedCommands(logPath, 0)) {
        const QString code = line.section(u' ', 2, 2);
        if (code != u"2570" && code != QString::number(kelm::kCmdGetLogEvents))
            codes.push_back(code.toInt());
    }
    return codes;
}

TEST_F(DialogRequestTest, TheSetupDialogGetsTheRecordersDestinationsAndTheSchedulesOfFilePlayAskNothing)
{
    ViewWindows windows;
    windows.host = &host;
    auto dialog = std::make_unique<RecordingSetupDialog>(journal);
    RecordingSetupDialog* setup = dialog.get();
    windows.setup = std::move(dialog);
    QStringList scheduleCalls;
    windows.dialogs.generalSchedule = [&](int, QWidget*) {
        return std::make_unique<RecordingScheduleDialog>(scheduleCalls);
    };
    view->SetWindows(std::move(windows));
    const QString log = dir.filePath(QStringLiteral("commands.log"));
    // The holidays as the view read them at the connection, and as the recorder has them now.
    {
        std::lock_guard lock(view->State().cameraLock);
        view->State().holidaysXml = QStringLiteral("<holidays><day><date>2026.01.01</date></day></holidays>");
    }
    const QString holidaysNow =
        QStringLiteral("<holidays><day><date>2026.01.01</date></day><day><date>2026.12.24</date></day></holidays>");
    // Written while the simulator is already running, so the reply is looked up when the request
    // comes. The view's stored text has one day and this one two, which shows which of them the
    // dialog got.
    QFile reply(dir.filePath(QStringLiteral("2645.xml")));
    ASSERT_TRUE(reply.open(QIODevice::WriteOnly));
    reply.write(holidaysNow.toUtf8());
    reply.close();

    // With a recorder connected the same command that is refused without one now opens. Key 1 is
    // the lowest command bit and chooses page 8 as the start page.
    view->ShowSetupPages(setuppages::kRemoteSetupMask, 1);
    EXPECT_EQ(setup->pageMask, 0x113) << "pages 8, 0, 1, 4";
    EXPECT_EQ(setup->startPage, setuppages::kRecorderSystem);
    EXPECT_EQ(setup->mpegTs,
              QStringLiteral("<mpeg_ts_receiver_list><ts_receiver id=\"1\"/></mpeg_ts_receiver_list>"));
    // The destinations, the network values and the send-only-modified setting as
    // the recorder holds them now, then the holidays.
    EXPECT_EQ(CommandsAsked(log), (std::vector<int>{2668, 2627, 2624, 2645}));
    EXPECT_EQ(setup->holidays, holidaysNow) << "the holidays as read now";

    QString sessions = QStringLiteral("<file_play_sessions/>");
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_GENERAL_SCHEDULE, 2, reinterpret_cast<LPARAM>(&sessions)), 0);
    EXPECT_EQ(CommandsAsked(log), (std::vector<int>{2668, 2627, 2624, 2645})) << "mode 2 asks the recorder nothing";
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_GENERAL_SCHEDULE, 0, 0), 0);
    // Mode 0 adds 2665 and 2667, because it takes both of its texts from the recorder.
    EXPECT_EQ(CommandsAsked(log), (std::vector<int>{2668, 2627, 2624, 2645, 2665, 2667}));
}

TEST_F(DialogRequestTest, ASilentRecorderKeepsTheGuiAliveAndADropEndsTheWait)
{
    // each request waits 200 s for its reply
    const testsupport::LongKelmWaits longWaits(std::chrono::milliseconds(0), 10);
    // Switched off only now, since the fixture needed answers to get connected.
    sim->SetAnswering(false);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // The fifth tick comes after about 5 x 50 = 250 ms and cuts the connection. The comparison
        // with exactly 5 makes this happen once, although the timer keeps firing.
        if (++ticks == 5)
            sim->Drop(0);
    });
    // The timer can fire only if the wait lets this thread handle events. If the thread were
    // blocked there would be no tick and so no drop, and the request would last its full 200
    // seconds.
    timer.start(50);
    const auto start = std::chrono::steady_clock::now();
    const std::vector<QString> replies = view->RequestWhileWaiting({2668});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(ticks, 5) << "the GUI thread ran its timer while it waited";
    EXPECT_LT(took, 30s) << "the drop did not end the request: it waited out its 200 s";
    // A request that failed keeps its place in the result as an empty text, so a caller can still
    // match replies to codes by index.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].isEmpty());
}

// ---- The event handler sheet ------------------------------------------------------------------

class HandlerSheetTest : public WindowsTest {
protected:
    // Without the sheet the factory stays unset, which is what the view goes by when it says
    // whether it offers one. The lambda checks with EXPECT because ASSERT returns void and cannot
    // be used where an int is returned.
    void Open(bool withSheet)
    {
        ViewWindows windows;
        if (withSheet)
            windows.dialogs.eventHandlerSheet = [this](QWidget* owner, CNvrAppView* v) {
                EXPECT_EQ(v, view);
                EXPECT_NE(owner, nullptr);
                journal.Add(QStringLiteral("sheet"));
                return 1;
            };
        StartWith(std::move(windows));
    }
};

TEST_F(HandlerSheetTest, TheLiveControlIsToldAroundTheSheet)
{
    Open(true);
    EXPECT_TRUE(view->OffersEventHandlerSheet());
    EXPECT_EQ(view->ShowEventHandlerSheet(), 0);
    // The states are the reverse of the setup dialog's: the control is told 4 before the sheet and
    // 5 after it, where setup sends 5 and then 4. The sheet's own line proves that it ran between
    // the two.
    EXPECT_EQ(journal.Lines(), (QStringList{QStringLiteral("live 19 4"), QStringLiteral("sheet"),
                                            QStringLiteral("live 19 5")}));
}

TEST_F(HandlerSheetTest, WithoutASheetNothingOpens)
{
    Open(false);
    EXPECT_FALSE(view->OffersEventHandlerSheet());
    // The result is 0 with and without a sheet, so only OffersEventHandlerSheet tells the cases
    // apart. With none to open, the live control is not told either, and it is not left in a
    // changed state.
    EXPECT_EQ(view->ShowEventHandlerSheet(), 0);
    EXPECT_TRUE(journal.Lines().isEmpty());
}

}  // namespace
}  // namespace viewtest
