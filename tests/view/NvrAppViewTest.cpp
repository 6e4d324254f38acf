#include <gtest/gtest.h>

#include <QGuiApplication>

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

#include "ViewTestSupport.h"
#include "common/AccountStore.h"
#include "common/ConfigFiles.h"
#include "common/Language.h"
#include "platform/Files.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "support/HeldSettingsLock.h"
#include "support/TestEnv.h"
#include "view/ViewMessages.h"
#include "widgets/TextProgressBar.h"

namespace viewtest {
namespace {

using testsupport::WaitUntil;

// Covers the whole state right after creation, so a step that is dropped or no longer takes its
// value from the settings file shows up here.
TEST_F(ViewTest, InitialisationSetsUpTheViewInItsOrder)
{
    // Written before Start, since creation reads it. The file stores edges while the splash check
    // uses a size: left 10 to right 810 gives width 800, and top 20 to bottom 620 gives height
    // 600.
    WriteDataFile(QStringLiteral("ravelmclient.ncf"),
                  "<xmldata><settings><pos_left>10</pos_left><pos_top>20</pos_top><pos_right>810</pos_right>"
                  "<pos_bottom>620</pos_bottom><port_control>3000</port_control></settings></xmldata>");
    Start();
    const ViewState& s = view->State();
    // The placeholders of the four controls, hidden until the frame shows one.
    for (int id : {1000, 1069, 1744, 1070}) {
        // The control number is also the widget's object name, so the lookup through Qt's child
        // tree and the view's own Placeholder must lead to the same widget.
        QWidget* p = view->findChild<QWidget*>(QString::number(id));
        ASSERT_NE(p, nullptr) << id;
        EXPECT_EQ(p, view->Placeholder(id));
        // isVisibleTo asks whether the widget would show if the view did, so the check works
        // although the view itself need not be on screen.
        EXPECT_FALSE(p->isVisibleTo(view));
    }
    // The status bar with the connection status and a hidden progress bar on it.
    auto* bar = view->findChild<CViewStatusBar*>(QStringLiteral("1875"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Text(1), QStringLiteral("Client disconnected"));
    EXPECT_EQ(view->ConnectionStatusText(), QStringLiteral("Client disconnected"));
    ASSERT_NE(view->ProgressBar(), nullptr);
    EXPECT_EQ(view->ProgressBar()->parentWidget(), bar);
    EXPECT_FALSE(view->ProgressBar()->isVisibleTo(bar));
    EXPECT_TRUE(view->IsTimerRunning(viewtimer::kBackupProgress));
    // The splash over the rectangle the main window had.
    EXPECT_EQ(host.splashesCreated, 1);
    EXPECT_EQ(host.lastSplashText, QStringLiteral("Starting Wardwell"));
    EXPECT_EQ(host.lastSplashRect, QRect(10, 20, 800, 600));
    EXPECT_TRUE(view->HasSplash());
    // Flags, records and settings.
    EXPECT_EQ(s.flags.closing, 0);
    EXPECT_EQ(s.flags.ready, 0);
    EXPECT_EQ(s.flags.timelineStop, 1);
    EXPECT_TRUE(s.timelineSlot);
    EXPECT_EQ(s.flags.progressAcknowledged, 1);
    // The size is asserted because the loop below indexes this list with positions taken from the
    // default list.
    ASSERT_EQ(s.screenModes.size(), 11u);
    const ModeList defaults = DefaultModeList();
    // Compares the modes themselves and not their pointers, as the view holds its own objects.
    for (std::size_t i = 0; i < defaults.size(); ++i)
        EXPECT_EQ(*s.screenModes[i], *defaults[i]) << i;
    EXPECT_EQ(s.display, ViewDisplay());
    EXPECT_EQ(s.cameraEvents.size(), 17u);
    EXPECT_EQ(s.settings.m_bstrPortControl, QStringLiteral("3000"));
    // The file names no relay port, so this is the default, while the 3000 above came from the
    // file.
    EXPECT_EQ(s.settings.m_bstrPortRelay, QStringLiteral("2323"));
    EXPECT_EQ(s.texts.monitorNames[1], QStringLiteral("Monitor 3"));
    // A second Create on a view that already exists must be refused with false.
    EXPECT_FALSE(view->Create(frame.get())) << "once";
}

// language.txt takes part in choosing the language at start-up and is used once: it is gone
// afterwards, and the settings hold whichever language is really in use.
TEST_F(ViewTest, LanguageTxtGivesTheCurrentLanguageAndIsDeleted)
{
    // Names a language that cannot be loaded, followed by more words. The name must not become the
    // current language, yet languageFromFile is still set, so that flag says the file was there
    // and not that its language was taken.
    WriteDataFile(QStringLiteral("language.txt"), "Nowhere.mnlng trailing words");
    WriteDataFile(QStringLiteral("ravelmclient.ncf"),
                  "<xmldata><settings><language>Deutsch (German)</language></settings></xmldata>");
    Start();
    QString current;
    GetLanguage()->GetCurLanguage(&current);
    // The setting has to agree with the language object, otherwise the next save would store a
    // language that is not the one shown.
    EXPECT_EQ(view->State().settings.m_bstrLanguage, current);
    EXPECT_NE(current, QStringLiteral("Nowhere.mnlng"));
    EXPECT_TRUE(view->State().languageFromFile);
    EXPECT_FALSE(QFile::exists(DataFilePath(QStringLiteral("language.txt"))));
}

// Another program holds the settings as the first close writes its
// clean-exit mark (none stored yet): the close does not wait for it, even
// where the hold would end within a waiting write's bound; the mark is not
// written (and the log says so).
TEST_F(ViewTest, TheCleanExitMarkWaitsForNoOtherProgramsHoldOnTheSettings)
{
    // The first close: no mark stored yet (an earlier test's close wrote one).
    ASSERT_TRUE(platform::DeleteRegistryValue(QStringLiteral("Software\\Halden\\Ravel"), QStringLiteral("AbnormalExit")));
    Start();
    ASSERT_FALSE(platform::ReadRegistryValue(QStringLiteral("Software\\Halden\\Ravel"), QStringLiteral("AbnormalExit"))
                     .isValid());
    testsupport::HeldSettingsLock lock;
    ASSERT_TRUE(lock.Held());
    // The hold has to end on another thread, because this one is inside DestroyWindow at that
    // time. A close that waited for the settings would get them after 2.8 seconds and write its
    // mark, which the last check would find.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2800));
        lock.Release();
    });
    controls->liveHandle.Disconnect();
    view->DestroyWindow();
    // Joined before the value is read, so the hold is over and a missing mark means it was not
    // written. A std::thread that is still joinable when destroyed would also end the program.
    release.join();
    EXPECT_FALSE(platform::ReadRegistryValue(QStringLiteral("Software\\Halden\\Ravel"), QStringLiteral("AbnormalExit"))
                     .isValid())
        << "the close waited for the settings";
}

// Follows the close from stopping the workers and the live control through the saves to the
// emptied state, and checks that a second close does nothing more.
TEST_F(ViewTest, DestroyRunsItsStepsAndMarksACleanExit)
{
    // Seeded with 1, so the 0 read after the close shows that the value was changed in between.
    ASSERT_TRUE(platform::WriteRegistryValue(QStringLiteral("Software\\Halden\\Ravel"),
                                             QStringLiteral("AbnormalExit"), 1));
    Start();
    {
        // The lock guards the camera and group lists. The block ends it before the close, which
        // empties both lists.
        std::lock_guard lock(view->State().cameraLock);
        view->State().cameras.push_back(std::make_unique<CCameraInfo>());
        view->State().groups.push_back(std::make_unique<CGroupInfo>(u"g"));
    }
    view->State().storage.push_back({});
    std::atomic<bool> workerEnded{false};
    // The worker waits without a time limit, so only the stop request of the close can end it. The
    // flag is set after the wait, and seeing it true once DestroyWindow has returned means the
    // thread was stopped and not left behind.
    ASSERT_TRUE(view->Threads().Start("worker", [&](ViewThreadContext& context) {
        context.WaitStop(platform::kInfinite);
        workerEnded = true;
    }));
    // The frame has disconnected the live control from other threads by now;
    // the destroy's own calls still reach it.
    controls->liveHandle.Disconnect();
    view->DestroyWindow();
    EXPECT_TRUE(workerEnded) << "joined before the saves";
    EXPECT_EQ(stats->closeAll, 1);
    // The live control stops, the saves ask it for their documents, then the closing notice.
    const QStringList lines = journal.Lines();
    // Asserted because the checks below take the first line, the last and the one before it.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.first(), QStringLiteral("live 11 0 -1"));
    EXPECT_EQ(lines.last(), QStringLiteral("search 9 329")) << "the search settings, saved after the notice";
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("live 21 -1 100 0 0 \"\""));
    EXPECT_TRUE(lines.contains(QStringLiteral("live 10 13"))) << "the settings document for the file";
    EXPECT_TRUE(lines.contains(QStringLiteral("live 10 6"))) << "the presets for their file";
    // Position 1 is directly after the stop of the live control, so no other control call may come
    // between stopping it and asking for its settings document.
    EXPECT_EQ(lines.indexOf(QStringLiteral("live 10 13")), 1);
    const ViewState& s = view->State();
    EXPECT_EQ(s.flags.closing, 1);
    EXPECT_EQ(s.flags.timelineStop, 1);
    EXPECT_FALSE(s.timelineSlot);
    EXPECT_TRUE(s.cameras.empty());
    EXPECT_TRUE(s.groups.empty());
    // The screen modes made at creation are released as well, along with the records added by this
    // test.
    EXPECT_TRUE(s.screenModes.empty());
    EXPECT_TRUE(s.storage.empty());
    EXPECT_FALSE(view->HasSplash());
    EXPECT_FALSE(*host.splashOpen);
    EXPECT_FALSE(view->IsTimerRunning(viewtimer::kBackupProgress));
    EXPECT_EQ(platform::ReadRegistryValue(QStringLiteral("Software\\Halden\\Ravel"), QStringLiteral("AbnormalExit"))
                  .toInt(),
              0);
    // DestroyWindow can be called again: the statistics windows are not closed a second time.
    view->DestroyWindow();
    EXPECT_EQ(stats->closeAll, 1) << "once";
    // The message map only frees notification texts from now on.
    EXPECT_EQ(view->ProcessWindowMessage(WM_NVR_CONNECTION, 0, 0), 0);
    // Neither the second close nor the late message may reach a control, so the journal still
    // equals the copy taken after the first close.
    EXPECT_EQ(journal.Lines(), lines);
}

// The comparison made at start-up decides which files the end may back up, so a file that already
// differed then cannot overwrite its last backup.
TEST_F(ViewTest, TheBackupAtTheEndTakesOnlyFilesThatWereInOrder)
{
    // No backup yet: in order, so the end copies what the file holds then.
    WriteDataFile(QStringLiteral("ravelmpreset.ncf"), "<presets a='1'/>");
    // Different from its backup at start-up: kept out of the backup.
    WriteDataFile(QStringLiteral("ravelmsearch.ncf"), "<nvr_search a='1'/>");
    WriteDataFile(QStringLiteral("Backup/ravelmsearch.ncf"), "<nvr_search a='0'/>");
    Start();
    EXPECT_TRUE(view->State().startupComparison.contains(QStringLiteral("Search"))) << "differences are kept";
    // Both files change while the view runs. The preset backup must end with the 2 written here,
    // which shows that the copy is taken at the close and not at start-up.
    WriteDataFile(QStringLiteral("ravelmpreset.ncf"), "<presets a='2'/>");
    WriteDataFile(QStringLiteral("ravelmsearch.ncf"), "<nvr_search a='2'/>");
    view->DestroyWindow();
    // Returns a marker for a file that cannot be opened, so a missing backup is told apart from an
    // empty one in the failure text.
    auto read = [](const char* name) {
        QFile file(DataFilePath(QString::fromUtf8(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    EXPECT_EQ(read("Backup/ravelmpreset.ncf"), QByteArray("<presets a='2'/>"));
    // Still the 0 from before the start: neither the 1 found at start-up nor the later 2 was
    // copied over it.
    EXPECT_EQ(read("Backup/ravelmsearch.ncf"), QByteArray("<nvr_search a='0'/>"));
}

// The manager is created on demand and removed by StopWorkers. The calls that need it must also
// cope with there being none, before the first creation and after the removal.
TEST_F(ViewTest, TheNetworkManagerIsMadeOnceAndGoesWithTheWorkers)
{
    Start();
    EXPECT_FALSE(view->IsRecorderConnected(1));
    // Returns 1 when this call made the manager. The second call below returns 0 and leaves the
    // existing one in place.
    EXPECT_EQ(view->CreateNetworkManager(), 1);
    CNetworkMngr* first = view->NetworkManager();
    ASSERT_NE(first, nullptr);
    // The events window holds a plain pointer to the manager, so it has to be told of the removal
    // too, which the null check after StopWorkers covers.
    EXPECT_EQ(events->manager, first);
    ASSERT_NE(view->NotifyTarget(), nullptr);
    // The manager sends its notifications to this window, so the two must name the same object for
    // them to arrive.
    EXPECT_EQ(first->GetNotifyWindow(), view->NotifyTarget());
    EXPECT_NE(view->NotifyTarget()->thread(), QThread::currentThread()) << "the notify window has its own thread";
    EXPECT_EQ(view->CreateNetworkManager(), 0);
    EXPECT_EQ(view->NetworkManager(), first);
    EXPECT_FALSE(view->IsRecorderConnected(1));
    EXPECT_FALSE(view->IsRecorderConnected(0));
    view->DisconnectRecorder();
    view->StopWorkers();
    EXPECT_EQ(view->NetworkManager(), nullptr);
    EXPECT_EQ(events->manager, nullptr);
    EXPECT_EQ(view->NotifyTarget(), nullptr) << "the notify window's thread ends with the workers";
    // Stopping or disconnecting again finds nothing to do. The events window was told twice in
    // all: once of the new manager and once of its removal.
    view->StopWorkers();
    view->DisconnectRecorder();
    EXPECT_EQ(events->managerChanges, 2);
}

// Replaces the prompt service for the whole process, so that the error is recorded and no real
// message box blocks the run.
TEST_F(ViewTest, ALocalServiceThatWillNotStopIsReportedThroughThePromptService)
{
    auto prompts = std::make_unique<platform::ScriptedPromptService>();
    // The raw pointer is taken before ownership moves into SetPromptService, and is the way to
    // read the recorded messages afterwards.
    platform::ScriptedPromptService* shown = prompts.get();
    std::unique_ptr<platform::PromptService> previous = platform::SetPromptService(std::move(prompts));
    Start();
    // The options must be set before CreateNetworkManager. The two functions replace the real
    // service calls: the service always seems to run, and stopping it always times out.
    NetworkMngrOptions options = FastOptions();
    options.localService = QStringLiteral("nvrs");
    options.serviceControl.query = [](const QString&) { return platform::ServiceState::Running; };
    options.serviceControl.stop = [](const QString&, std::uint32_t, QString*) { return platform::ServiceStop::TimedOut; };
    view->SetNetworkManagerOptions(options);
    ASSERT_EQ(view->CreateNetworkManager(), 1);
    view->StopWorkers();  // the manager goes, and stops the local service
    // Exactly one message is asserted before the first one is read, so a second report of the same
    // failure would fail the test as well.
    ASSERT_EQ(shown->Messages().size(), 1u);
    EXPECT_EQ(shown->Messages()[0].type, platform::MB_OK | platform::MB_ICONERROR);
    EXPECT_FALSE(shown->Messages()[0].text.isEmpty());
    // Puts the earlier service back for later tests. The scripted one comes back as the return
    // value and is destroyed here, so shown must not be used after this line.
    platform::SetPromptService(std::move(previous));
}

// The login goes to part 0 of the status bar and into the state, where CurrentLoginCopy hands it
// out by value.
TEST_F(ViewTest, TheOperatorIsShownAndGivenToTheManager)
{
    Start();
    view->CreateNetworkManager();
    view->SetCurrentUser(QStringLiteral("bob"), QStringLiteral("pw"));
    EXPECT_EQ(view->StatusBar()->Text(0), QStringLiteral("User ID: bob"));
    EXPECT_EQ(view->State().CurrentLoginCopy(), QStringLiteral("bob"));
}

// These messages answer through a pointer in lParam, so the refused combinations matter as much as
// the accepted ones: a missing target or an unknown wParam gives E_INVALIDARG.
TEST_F(ViewTest, ExclusiveModeMessagesAndTheRecorderListFlag)
{
    Start();
    view->State().exclusiveModeText = QStringLiteral("Group A");
    // Starts at -1, so the 0 expected below can only have been written by the handler.
    int value = -1;
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_EXCLUSIVE_MODE, 0, reinterpret_cast<LPARAM>(&value)), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_EXCLUSIVE_MODE, 0, 0), E_INVALIDARG);
    // With wParam 1 the message sets the mode, and lParam is then the value itself and not an
    // address.
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_EXCLUSIVE_MODE, 1, 1), 0);
    EXPECT_EQ(view->State().settings.m_bExclusiveMode, 1);
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_EXCLUSIVE_MODE, 2, reinterpret_cast<LPARAM>(&value)), E_INVALIDARG);

    // The target string has to be empty on entry. One that already holds text is refused and keeps
    // its text, as the check with "mine" shows.
    QString text;
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_EXCLUSIVE_TEXT, 0, reinterpret_cast<LPARAM>(&text)), 0);
    EXPECT_EQ(text, QStringLiteral("Group A"));
    QString taken = QStringLiteral("mine");
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_EXCLUSIVE_TEXT, 0, reinterpret_cast<LPARAM>(&taken)), E_INVALIDARG);
    EXPECT_EQ(taken, QStringLiteral("mine"));
    QString fresh;
    // Only wParam 0 reads the text; 1 is refused even with a usable empty string.
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_EXCLUSIVE_TEXT, 1, reinterpret_cast<LPARAM>(&fresh)), E_INVALIDARG);
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_EXCLUSIVE_TEXT, 0, 0), E_INVALIDARG);

    EXPECT_EQ(view->State().flags.recorderListChanged, 0);
    // The command only raises the flag, which was 0 just before.
    EXPECT_EQ(view->ProcessWindowMessage(WM_COMMAND, viewcmd::kNvrListChanged, 0), 0);
    EXPECT_EQ(view->State().flags.recorderListChanged, 1);

    // WM_APP+7 goes on to the frame, which answers.
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_SECONDARY_MONITORS, MAKEWPARAM(1, 0xFFFF), 0), 77);
    EXPECT_EQ(view->ProcessWindowMessage(WM_VIEW_SECONDARY_MONITORS, 5, 1), 77);
    EXPECT_EQ(host.calls.filter(QStringLiteral("WM_APP+7")),
              (QStringList{QStringLiteral("WM_APP+7 %1 0").arg(MAKEWPARAM(1, 0xFFFF)), QStringLiteral("WM_APP+7 5 1")}));
}

// Each row leaves the connection in the state opposite to the row before, so a text or flag left
// over from the previous message cannot pass. Values 17 and 16 must act like 1 and 0: the added 16
// changes nothing that is checked here.
TEST_F(ViewTest, ConnectionStatusMessages)
{
    Start();
    const struct {
        WPARAM wParam;
        QStringList calls;
        const char* text;
        bool red;
        int state;
    } cases[] = {
        {1, {"live 21 -1 202 5 0 <null>", "record 16 3 4"}, "Trying connection : NVR unreachable", true, 1},
        {0, {"live 21 -1 202 2 0 <null>", "record 16 3 3"}, "Clients: 0", false, 2},
        {17, {"live 21 -1 202 5 0 <null>", "record 16 3 4"}, "Trying connection : NVR unreachable", true, 1},
        {16, {"live 21 -1 202 2 0 <null>", "record 16 3 3"}, "Clients: 0", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wParam);
        // Cleared for each row, because the comparison is with the full list of calls for that one
        // message.
        journal.Clear();
        // Delivered as the network manager delivers it: posted to the view's window.
        ASSERT_TRUE(platform::PostMessage(view->MessageWindow(), WM_NVR_CONNECTION, c.wParam, 0));
        // Delivers the posted message now, on this thread, so the results can be checked without
        // running an event loop.
        QCoreApplication::sendPostedEvents(view->MessageWindow());
        EXPECT_EQ(journal.Lines(), c.calls);
        EXPECT_EQ(view->StatusBar()->Text(1), QString::fromUtf8(c.text));
        // Owner drawing is what gives the part its red text, so it must be switched off again once
        // the connection is back.
        EXPECT_EQ(view->StatusBar()->IsOwnerDrawn(1), c.red);
        EXPECT_EQ(view->State().flags.connectionState, c.state);
    }
}

// The progress comes from the search control each time the timer handler runs. The cases build on
// each other: the bar keeps its last position, and the flags carry over from one call to the next.
TEST_F(ViewTest, BackupProgressOnTheStatusBar)
{
    Start();
    CTextProgressBar* bar = view->ProgressBar();
    // The test sets the control's answer and calls the handler itself, so nothing depends on when
    // the real timer fires.
    controls->search->progress = platform::Variant(45);
    view->OnTimer(viewtimer::kBackupProgress);
    EXPECT_TRUE(bar->isVisibleTo(view->StatusBar()));
    EXPECT_EQ(bar->GetText(), QStringLiteral("Backup: 45%"));
    EXPECT_EQ(bar->GetPos(), 45);
    EXPECT_EQ(view->State().flags.progressAcknowledged, 0);

    // A double-click on part 2 while it shows opens the backup.
    journal.Clear();
    view->OnStatusBarDoubleClick(1);
    // Of the two double-clicks only the one on part 2, where the bar sits, may start the command,
    // hence one journal line.
    view->OnStatusBarDoubleClick(2);
    EXPECT_EQ(journal.Starting(QStringLiteral("search 16")).size(), 1);

    // A value above 100 is no percentage: the number is left out of the text and the bar stays at
    // the 45 from before.
    controls->search->progress = platform::Variant(101);
    view->OnTimer(viewtimer::kBackupProgress);
    EXPECT_EQ(bar->GetText(), QStringLiteral("Backup: "));
    EXPECT_EQ(bar->GetPos(), 45);

    // Finished, but right after a frame command: nothing shown.
    controls->search->progress = platform::Variant(-3);
    view->MarkCommandSeen();
    view->OnTimer(viewtimer::kBackupProgress);
    EXPECT_FALSE(bar->isVisibleTo(view->StatusBar()));
    // A running value in between, so that the next finish again follows a backup in progress.
    controls->search->progress = platform::Variant(50);
    view->OnTimer(viewtimer::kBackupProgress);

    // Finished, but right after a resize: nothing shown.
    controls->search->progress = platform::Variant(-3);
    view->OnSize(800, 600);
    view->OnTimer(viewtimer::kBackupProgress);
    EXPECT_FALSE(bar->isVisibleTo(view->StatusBar()));
    // A finished backup is kept as 100, while the bar is hidden. The double-click below must then
    // do nothing, even though it hits part 2.
    EXPECT_EQ(view->State().flags.backupProgress, 100);
    journal.Clear();
    view->OnStatusBarDoubleClick(2);
    EXPECT_TRUE(journal.Starting(QStringLiteral("search 16")).isEmpty());

    // Without a search control there is no backup.
    view->State().controls.search.Reset();
    controls->searchHandle.Reset();
    view->OnTimer(viewtimer::kBackupProgress);
    EXPECT_FALSE(bar->isVisibleTo(view->StatusBar()));
    EXPECT_EQ(view->State().flags.backupProgress, 0);
}

// The placeholders share one area, as only the shown control needs it, and the status bar takes
// its height off the bottom when it is visible.
TEST_F(ViewTest, SizingLaysOutThePlaceholdersAndTheStatusBar)
{
    Start();
    host.calls.clear();
    view->OnSize(1000, 600);
    CViewStatusBar* bar = view->StatusBar();
    // The height is asked of the bar and not written as a number, because it can differ with font
    // and style.
    const int h = bar->BarHeight();
    EXPECT_EQ(view->Placeholder(1069)->geometry(), QRect(0, 0, 1000, 600 - h));
    // Hidden placeholders are laid out too, so a control shown later already has the right size.
    EXPECT_EQ(view->Placeholder(1000)->geometry(), QRect(0, 0, 1000, 600 - h));
    EXPECT_EQ(bar->geometry(), QRect(0, 600 - h, 1000, h));
    EXPECT_TRUE(bar->isVisibleTo(view));
    // Right edges of the parts in the manner of a Windows status bar, where -1 lets the last part
    // run to the end of the bar.
    EXPECT_EQ(bar->Parts(), (std::array<int, 3>{300, 800, -1}));
    EXPECT_TRUE(bar->PartRect(2).contains(view->ProgressBar()->geometry()));
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("32949 1000")});
    EXPECT_EQ(view->State().flags.progressAcknowledged, 1);

    view->State().display.showStatusbar = 0;
    // With the status bar off nothing is deducted: the placeholder gets the full 900 by 500.
    view->OnSize(900, 500);
    EXPECT_EQ(view->Placeholder(1744)->geometry(), QRect(0, 0, 900, 500));
    EXPECT_FALSE(bar->isVisibleTo(view));
}

// Checks that starting a timer shows its values at once, and that a repeating timer fires again by
// itself.
TEST_F(ViewTest, TimersOfTheSerialCountersAndTheCameraWindows)
{
    Start();
    controls->live->transmitted = 1000.0;
    // The counters are shown multiplied by 8: 1000 becomes 8000, and 3e9 becomes 24000000000. Both
    // the large input and its result are beyond a signed 32-bit integer, so the calculation must
    // stay in a wider type.
    controls->live->received = 3e9;
    view->StartSerialCounters();
    EXPECT_EQ(view->StatusBar()->Text(2), QStringLiteral("Serial TX=8000 RX=24000000000"));
    EXPECT_TRUE(view->IsTimerRunning(viewtimer::kSerialCounters));
    EXPECT_EQ(journal.Lines(), QStringList{QStringLiteral("live 26 0")});
    view->StopSerialCounters();
    EXPECT_FALSE(view->IsTimerRunning(viewtimer::kSerialCounters));

    view->SetTimer(viewtimer::kStatsRefresh);
    view->OnTimer(viewtimer::kStatsRefresh);
    EXPECT_EQ(stats->refresh, 1);
    // The first refresh came from the direct call, so the second can only come from the running
    // timer.
    ASSERT_TRUE(WaitUntil([&] { return stats->refresh >= 2; }, std::chrono::seconds(3)));
    view->KillTimer(viewtimer::kStatsRefresh);
}

// A schedule maps a row to 24 bits, one for each hour. Rows count weekdays from Sunday as 0, so
// Thursday is 4, and row 7 replaces the weekday on a holiday.
TEST_F(ViewTest, PtzPermissionWithTheViewsClockAndHolidays)
{
    Start();
    QDateTime now(QDate(2031, 12, 25), QTime(23, 10));  // a Thursday
    // The clock captures now by reference, so changing that variable later moves the view's time.
    view->SetClock([&] { return now; });
    // Thursday has all 24 bits set, so 23:10 is allowed by bit 23. The holiday row has only bit 9,
    // which allows 9:00 to 9:59.
    PtzScheduleMap schedule{{4, 0xFFFFFF}, {7, 1 << 9}};
    view->SetPtzScheduleSource([&](const QString& login, PtzScheduleMap* out) {
        if (login != QStringLiteral("op"))
            return false;
        *out = schedule;
        return true;
    });
    EXPECT_EQ(view->IsPtzAllowedNow(QStringLiteral("op")), 1);
    // The source returns false for an unknown login, and without a schedule the answer is no.
    EXPECT_EQ(view->IsPtzAllowedNow(QStringLiteral("nobody")), 0);
    {
        std::lock_guard lock(view->State().cameraLock);
        // Day, month and year, where -1 lets the entry match the clock's 2031. Row 7 now applies:
        // bit 23 is clear, so 23:10 is refused, while 9:00 is allowed through bit 9.
        view->State().holidays.push_back({25, 12, -1});
    }
    EXPECT_EQ(view->IsPtzAllowedNow(QStringLiteral("op")), 0) << "the holiday row, hour 23";
    now.setTime(QTime(9, 0));
    EXPECT_EQ(view->IsPtzAllowedNow(QStringLiteral("op")), 1);
}

// A seam a test empties, or leaves empty in what it hands in, is the view's
// own operation again: the program never runs with a step missing.
TEST_F(ViewTest, AnEmptiedSeamIsTheViewsOwnAgain)
{
    Start();
    // Only one member is filled. The others must be completed by SetControlRequests, which the
    // check for non-empty functions shows, and the given one must be kept.
    ControlRequests one;
    one.contextRequest = [](const QString&) { return S_FALSE; };
    view->SetControlRequests(std::move(one));
    const ControlRequests& requests = view->Requests();
    EXPECT_TRUE(requests.connectionState && requests.timelineRequest && requests.forwardCommand &&
                requests.serversList);
    EXPECT_EQ(requests.contextRequest(QString()), S_FALSE);

    // All seven weekday rows are full, so the answer is yes on whatever weekday and at whatever
    // hour the test runs.
    view->SetPtzScheduleSource([](const QString&, PtzScheduleMap* out) {
        (*out)[0] = 0xFFFFFF;
        (*out)[1] = 0xFFFFFF;
        (*out)[2] = 0xFFFFFF;
        (*out)[3] = 0xFFFFFF;
        (*out)[4] = 0xFFFFFF;
        (*out)[5] = 0xFFFFFF;
        (*out)[6] = 0xFFFFFF;
        return true;
    });
    EXPECT_EQ(view->IsPtzAllowedNow(QStringLiteral("nobody")), 1);
    view->SetPtzScheduleSource(nullptr);  // the account file, which knows no "nobody"
    EXPECT_EQ(view->IsPtzAllowedNow(QStringLiteral("nobody")), 0);

    view->SetScreenSource([] { return std::vector<EdgeRect>{{0, 0, 800, 600}, {800, 0, 1600, 600}}; });
    // Set to 0 before each enumeration, so the expected count cannot be left over from the one
    // before.
    view->State().flags.monitorCount = 0;
    view->EnumerateDisplayMonitors();
    EXPECT_EQ(view->State().flags.monitorCount, 2);
    view->SetScreenSource(nullptr);  // the screens Qt knows
    view->State().flags.monitorCount = 0;
    view->EnumerateDisplayMonitors();
    EXPECT_EQ(view->State().flags.monitorCount, static_cast<int>(QGuiApplication::screens().size()));
}

// Plays the user pages of the setup dialog with one account, allowed on row 2 and bit 14 only:
// Tuesday from 14:00 to 14:59. For other logins it returns false and leaves the schedule
// untouched.
class RecordingSetup : public ISetupDialog {
public:
    bool GetPtzSchedule(const QString& login, PtzScheduleMap* schedule) const override
    {
        if (login != QStringLiteral("pager"))
            return false;
        (*schedule)[2] = 1 << 14;
        return true;
    }
};

// Builds the view by hand where other tests call Start, because the setup dialog has to be handed
// over before Create.
TEST_F(ViewTest, PtzPermissionFromTheSetupDialogsUserPages)
{
    frame = std::make_unique<QWidget>();
    // The frame is the Qt parent and owns the view, which is why a plain pointer is enough here.
    view = new CNvrAppView(frame.get());
    ViewWindows windows;
    windows.setup = std::make_unique<RecordingSetup>();
    view->SetWindows(std::move(windows));
    ASSERT_TRUE(view->Create(frame.get()));
    // One minute before the hour ends: 14:59 still uses bit 14 and is allowed. At 15:00 the
    // cleared bit 15 decides, so minutes must not be rounded.
    view->SetClock([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 59)); });  // a Tuesday
    EXPECT_EQ(view->IsPtzAllowedNow(QStringLiteral("pager")), 1);
    EXPECT_EQ(view->IsPtzAllowedNow(QStringLiteral("admin")), 0) << "not an account of the pages";
    view->SetClock([] { return QDateTime(QDate(2024, 3, 5), QTime(15, 0)); });
    EXPECT_EQ(view->IsPtzAllowedNow(QStringLiteral("pager")), 0);
}

// No source, setup dialog or clock is given by this test, so the account file decides, and admin
// must be allowed at whatever time the test runs.
TEST_F(ViewTest, PtzPermissionFromTheAccountFile)
{
    ASSERT_TRUE(CreateDefaultAccountStore(AccountFilePath()));
    Start();
    EXPECT_EQ(view->IsPtzAllowedNow(QStringLiteral("admin")), 1);
    EXPECT_EQ(view->IsPtzAllowedNow(QStringLiteral("nobody")), 0);
}

// Lines may be added from any thread but must reach the events window on the GUI thread. Two of
// the four calls have an empty source or an empty text and are dropped, so two lines are expected.
TEST_F(ViewTest, EventLogLinesReachTheEventsWindowOnTheGuiThread)
{
    Start();
    view->AddEventLogLine(QStringLiteral("Cam 1"), QStringLiteral("Motion"), 7, 0x1000, 1700000000);
    view->AddEventLogLine(QString(), QStringLiteral("Motion"), 7, 0x1000, 1);
    view->AddEventLogLine(QStringLiteral("Cam 1"), QString(), 7, 0x1000, 1);
    // Adds a line from a worker with the largest 64-bit server id, which must arrive without being
    // cut to a smaller type.
    ASSERT_TRUE(view->Threads().Start("worker", [this](ViewThreadContext&) {
        view->AddEventLogLine(QStringLiteral("Local event"), QStringLiteral("disk full"), ~0ULL, 0x20000000, 2);
    }));
    // The worker's line is handed over to the GUI thread and arrives later, so it is waited for.
    // The assert also protects the indexing below.
    ASSERT_TRUE(WaitUntil([&] { return events->lines.size() == 2; }));
    EXPECT_EQ(events->lines[0].source, QStringLiteral("Cam 1"));
    EXPECT_EQ(events->lines[0].mask, 0x1000u);
    EXPECT_EQ(events->lines[1].serverId, ~0ULL);
    EXPECT_TRUE(events->lines[1].onGuiThread);
    // Without an events window the line is dropped: the count stays at two.
    events->exists = false;
    view->AddEventLogLine(QStringLiteral("Cam 1"), QStringLiteral("Motion"), 7, 0x1000, 3);
    EXPECT_EQ(events->lines.size(), 2u);
}

// Saving gathers values from several places: the frame's placement, the record control's tree
// height and the view's own flags.
TEST_F(ViewTest, SettingsAreWrittenFromTheViewAndItsWindows)
{
    Start();
    host.framePlacement = QRect(10, 20, 800, 600);
    host.frameShowCmd = 3;
    controls->record->treeHeight = platform::Variant(420);
    view->State().flags.viewMode = 2;
    XmlDocument doc;
    LoadXmlString(u"<xmldata/>", &doc);
    ASSERT_EQ(view->AddSettings(doc.DocumentElement(), 0), S_OK);
    // Reads from doc by reference at each call, so the same helper also sees what the second
    // AddSettings writes.
    auto text = [&](const char* xpath) {
        QString out;
        GetNodeTextByXPath(doc, QString::fromUtf8(xpath), &out);
        return out;
    };
    EXPECT_EQ(text("//record_tree_height"), QStringLiteral("420"));
    // The height asked of the control is also kept in the state, not just written to the document.
    EXPECT_EQ(view->State().display.recordTreeHeight, 420);
    EXPECT_EQ(text("//pos_left"), QStringLiteral("10"));
    // The file stores edges again: top 20 plus height 600 gives 620.
    EXPECT_EQ(text("//pos_bottom"), QStringLiteral("620"));
    EXPECT_EQ(text("//pos_showcmd"), QStringLiteral("3"));
    EXPECT_EQ(text("//view_mode"), QStringLiteral("2"));
    EXPECT_EQ(text("//secondary_monitor"), QStringLiteral("0")) << "no monitor is open";
    // At exit the frame's word is written (the monitors are closed by then).
    view->SetSecondaryMonitorWord(6);
    // Saved a second time into the same document. The query must now find 6, so the 0 from the
    // first save may not remain in front of it.
    ASSERT_EQ(view->AddSettings(doc.DocumentElement(), 0), S_OK);
    EXPECT_EQ(text("//secondary_monitor"), QStringLiteral("6"));
    ASSERT_EQ(view->AddRecordViewSettings(doc.DocumentElement()), S_OK);
    EXPECT_EQ(text("//record_view/show_storage"), QStringLiteral("3"));
}

// Reading fills the state and pushing sends it on to the controls. Full lists are compared, so a
// missing call, an extra call or a changed order fails.
TEST_F(ViewTest, ReadingTheSectionsPushesTheValuesToTheControls)
{
    Start();
    XmlDocument doc;
    ASSERT_EQ(LoadXmlString(u"<xmldata><settings><osd content='stat' enabled='true' valign='bottom'/>"
                            u"<aspect_ratio>1</aspect_ratio><display_buffer>40</display_buffer>"
                            u"<disable_lack_msg>1</disable_lack_msg><timeline_type>3</timeline_type>"
                            u"<timeline_period>4</timeline_period><exclusive_mode>1</exclusive_mode>"
                            u"<date_format>2</date_format><time_format>0</time_format>"
                            u"<show_storage>1</show_storage></settings>"
                            u"<record_view><show_leftpanel>1</show_leftpanel></record_view></xmldata>",
                            &doc),
              S_OK);
    ASSERT_EQ(view->ReadSettings(doc, 0, nullptr, nullptr), S_OK);
    // The document's distinct numbers can be followed into the calls: timeline type 3 and period 4
    // arrive as "record 16 1 3" and "record 16 2 4", and date format 2 as "record 12 6 2".
    view->PushSettingsToControls(0, doc);
    EXPECT_EQ(journal.Lines(), (QStringList{
                                   QStringLiteral("live 21 -1 21 2 0 \"\""),
                                   QStringLiteral("live 21 -1 25 1 0 \"\""),
                                   QStringLiteral("live 33 7 30"),
                                   QStringLiteral("live 11 8 1"),
                                   QStringLiteral("search 12 7 1"),
                                   QStringLiteral("record 16 1 3"),
                                   QStringLiteral("record 16 2 4"),
                                   QStringLiteral("record 16 6 1"),
                                   QStringLiteral("record 12 6 2"),
                                   QStringLiteral("record 12 5 0"),
                               }));
    journal.Clear();
    // The document has no tree height, so the 250 in the last expected call is taken from the
    // state.
    view->State().display.recordTreeHeight = 250;
    ASSERT_EQ(view->ReadRecordViewSettings(doc), S_OK);
    EXPECT_EQ(journal.Lines(), (QStringList{
                                   QStringLiteral("record 12 4 1"),
                                   QStringLiteral("record 12 2 1"),
                                   QStringLiteral("record 12 1 1"),
                                   QStringLiteral("record 12 3 1"),
                                   QStringLiteral("record 12 9 1"),
                                   QStringLiteral("record 12 8 3"),
                                   QStringLiteral("record 12 10 3"),
                                   QStringLiteral("record 12 11 250"),
                               }));
    // A monitor without a live control gets only the search and record calls.
    journal.Clear();
    view->PushSettingsToControls(2, doc);
    EXPECT_TRUE(journal.Starting(QStringLiteral("live")).isEmpty());
    // Of the ten calls for monitor 0 four went to the live control, which leaves one search and
    // five record calls.
    EXPECT_EQ(journal.Lines().size(), 6);
}

// Names are compared with case: two groups differ only in their first letter, and a third spelling
// finds neither.
TEST_F(ViewTest, Lookups)
{
    Start();
    ViewState& s = view->State();
    {
        std::lock_guard lock(s.cameraLock);
        s.groups.push_back(std::make_unique<CGroupInfo>(u"Hall"));
        s.groups.push_back(std::make_unique<CGroupInfo>(u"hall"));
        s.relays.push_back(std::make_unique<CRelayInfo>(u"Relay"));
        auto camera = std::make_unique<CCameraInfo>(u"Hall", u"Door", u"10.0.0.5", u"2220", u"1", 0, u"TCP", u"",
                                                    u"");
        // The mode's 64-bit value has 1 in its upper half and 0x10 in its lower half.
        // FindCameraEntryIndex takes the lower half first and then the upper, and both must match:
        // (0x10, 1) finds it and (0x10, 0) does not.
        camera->GetRecordModes().push_back(RecordModeInfo(4, 0x100000000ULL | 0x10, 0, u"Mine"));
        s.cameras.push_back(std::move(camera));
    }
    // Held by the caller for all the lookups, because they return plain pointers to objects the
    // lists own, which are valid only while those lists keep them.
    std::lock_guard lock(s.cameraLock);
    EXPECT_EQ(view->FindGroupByName(u"hall"), s.groups[1].get());
    EXPECT_EQ(view->FindGroupByName(u"HALL"), nullptr);
    EXPECT_EQ(view->FindRelayByName(u"Relay"), s.relays[0].get());
    EXPECT_EQ(view->FindRelayByName(u"relay"), nullptr);
    const DWORD key = s.cameras[0]->GetCameraKey();
    EXPECT_EQ(view->FindCameraByKey(key), s.cameras[0].get());
    EXPECT_EQ(view->FindCameraByKey(key + 1), nullptr);
    EXPECT_EQ(CNvrAppView::FindCameraEntryIndex(s.cameras[0].get(), 4, 0), 1) << "Continuous";
    EXPECT_EQ(CNvrAppView::FindCameraEntryIndex(s.cameras[0].get(), 0x10, 1), 4);
    EXPECT_EQ(CNvrAppView::FindCameraEntryIndex(s.cameras[0].get(), 0x10, 0), -1);
    // A null camera gives the same -1 as a mode that is not found, so callers have one case to
    // handle.
    EXPECT_EQ(CNvrAppView::FindCameraEntryIndex(nullptr, 4, 0), -1);
}

// The slot exists only between Create and DestroyWindow. A request put outside that time is
// dropped, and taking one then returns false.
TEST_F(ViewTest, TheTimelineSlotLivesWithTheDialog)
{
    Make();
    view->PutTimelineRequest({1, QStringLiteral("c"), 0, QStringLiteral("r")});
    TimelineRequest out;
    EXPECT_FALSE(view->TakeTimelineRequest(&out)) << "no slot before the dialog";
    ASSERT_TRUE(view->Create(frame.get()));
    view->PutTimelineRequest({1, QStringLiteral("c"), 0, QStringLiteral("r")});
    EXPECT_TRUE(view->TakeTimelineRequest(&out));
    EXPECT_EQ(out.context, QStringLiteral("c"));
    view->DestroyWindow();
    view->PutTimelineRequest({1, QStringLiteral("c"), 0, QStringLiteral("r")});
    EXPECT_FALSE(view->TakeTimelineRequest(&out));
}

// Each message carries a string made with new, and posting it passes ownership on. Whoever handles
// or discards the message must delete it exactly once.
TEST_F(ViewTest, NotificationTextsAreFreedAlsoWhenTheViewEndsFirst)
{
    Start();
    // Handled while the view lives, and queued when it ends: both freed
    // (the leak check of the sanitizer build sees it).
    for (UINT msg : {WM_NVR_SERVER_EVENT, WM_NVR_LOCAL_EVENT, WM_NVR_TOUR_COMMAND, WM_NVR_SYSTEM_EVENT})
        platform::PostMessage(view->MessageWindow(), msg, reinterpret_cast<WPARAM>(new QString(QStringLiteral("<x/>"))));
    // Delivers the first four texts while the view is alive. The two posted next are left in the
    // queue on purpose, so the close has to deal with them.
    QCoreApplication::sendPostedEvents(view->MessageWindow());
    for (UINT msg : {WM_NVR_SERVER_EVENT, WM_NVR_SYSTEM_EVENT})
        platform::PostMessage(view->MessageWindow(), msg, reinterpret_cast<WPARAM>(new QString(QStringLiteral("<y/>"))));
    view->DestroyWindow();
    // Posted after the close, when the text has no handler left that would use it but still has to
    // be freed.
    platform::PostMessage(view->MessageWindow(), WM_NVR_LOCAL_EVENT,
                          reinterpret_cast<WPARAM>(new QString(QStringLiteral("<z/>"))));
    EXPECT_EQ(view->ProcessWindowMessage(WM_NVR_TOUR_COMMAND, 0, 0), 0) << "no text";
    // Destroys the frame and the view inside the test, so the cleanup for messages still waiting
    // runs here. The view pointer is invalid from now on.
    frame.reset();
}

// An unknown command or message number must end in a plain 0, with no error result.
TEST_F(ViewTest, UnknownCommandsAndMessagesAreIgnored)
{
    Start();
    EXPECT_EQ(view->ProcessWindowMessage(WM_COMMAND, 12345, 0), 0);
    EXPECT_EQ(view->ProcessWindowMessage(0x7FFF, 0, 0), 0);
}

}  // namespace
}  // namespace viewtest
