/*
 * Runs a real CMainFrame under Google Test and checks its commands, view modes, user rights,
 * recorder list and dialogs. Most tests take one path: options from the fixture, show, Create with
 * a login, then actions triggered or calls made on the frame, and Destroy before the frame leaves
 * scope. Settings are written to disk before the frame that should read them is built. Answers to
 * dialogs are queued on Prompts() before the action that opens them, because a trigger or click
 * returns only once the dialog has ended. Prompts() also counts the dialogs run and keeps the
 * messages shown, which the tests read afterwards.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <thread>
#include <QTreeWidget>
#include <QTabWidget>

#include "AppTestSupport.h"
#include "events/EventsDlg.h"
#include "app/FrameViewLink.h"
#include "RecorderFrame.h"
#include "app/MainFrame.h"
#include "app/Placement.h"
#include "platform/Files.h"
#include "common/CameraInfo.h"
#include "view/NvrAppView.h"
#include "view/StatusBar.h"
#include "support/TestEnv.h"
#include "registration/IpDiscovery.h"
#include "common/XmlHelpers.h"

using apptest::AppTest;

namespace {

class MainFrameTest : public AppTest {
protected:
    // The default argument is evaluated at each call. A test passes another folder to make the
    // control library impossible to find.
    static CMainFrame::Options FrameOptions(const QString& moduleFolder = platform::ProgramFolder())
    {
        CMainFrame::Options options = apptest::QuickFrameOptions();
        options.moduleFolder = moduleFolder;
        return options;
    }
    // Each number in the list becomes an index into info.rights, so it must stay within 1 to 10.
    // Admin({3, 4}) sets rights[3] and rights[4] to 1 and the other eight to 0.
    static CMainFrame::LoginInfo Admin(std::initializer_list<int> rights = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})
    {
        CMainFrame::LoginInfo info;
        info.login = QStringLiteral("admin");
        info.password = QStringLiteral("6083");
        // Clearing first makes a right that is not listed 0, whatever LoginInfo starts with. The
        // loop begins at 1, so index 0 keeps its initial value.
        for (int r = 1; r <= 10; ++r)
            info.rights[r] = 0;
        for (int r : rights)
            info.rights[r] = 1;
        return info;
    }
    // The inner text is pasted in without escaping, so it must already be well-formed XML. Call
    // this before building the frame that should see it.
    void WriteSettings(const QByteArray& inner)
    {
        apptest::WriteBytes(SettingsPath(), "<xmldata><settings>" + inner + "</settings></xmldata>");
    }
    // An id without an action gives false here and in Enabled. A true result therefore proves that
    // the action exists, while a false one does not.
    static bool Checked(CMainFrame& frame, int id) { return frame.Action(id) && frame.Action(id)->isChecked(); }
    static bool Enabled(CMainFrame& frame, int id) { return frame.Action(id) && frame.Action(id)->isEnabled(); }
};

TEST_F(MainFrameTest, CommandsAreActionsNamedByTheirIds)
{
    CMainFrame frame(FrameOptions());
    frame.show();
    ASSERT_TRUE(frame.Create(Admin()));
    for (int id : FrameCommandIds()) {
        if (id == cmd::kToolbarWindow)
            continue;  // the toolbar window's own entry
        // The decimal id is the action's object name and is also stored in its data, so both
        // routes from action to command are checked. The assertion on the pointer guards the
        // dereference after it.
        QAction* a = frame.findChild<QAction*>(QString::number(id));
        ASSERT_NE(a, nullptr) << id;
        EXPECT_EQ(a->data().toInt(), id);
    }
    // The thirteen accelerators.
    int keys = 0;
    // The search is recursive, so a shortcut given to any action below the frame changes this
    // count, not only one in the menus.
    for (QAction* a : frame.findChildren<QAction*>())
        keys += a->shortcut().isEmpty() ? 0 : 1;
    EXPECT_EQ(keys, 13);
    EXPECT_EQ(frame.Action(cmd::kEscape)->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(frame.Action(cmd::kMonitorMode)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    // The toolbar's seven buttons with their tooltips, in order.
    QStringList tips;
    // Each button becomes one string, for instance 32780 with the tooltip Live gives "32780 Live".
    // Comparing the whole list checks ids, tooltips, order and count at once.
    for (QAction* a : frame.ToolBar()->actions())
        tips << QStringLiteral("%1 %2").arg(a->data().toInt()).arg(a->toolTip());
    EXPECT_EQ(tips, (QStringList{"32779 Setup", "32780 Live", "32781 Record", "32782 Search", "32783 Geoplan",
                                 "32786 Log", "32963 Monitor"}));
    EXPECT_EQ(frame.menuBar()->actions().size(), 6);
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Ravel Manager"));
    // The expected size is computed from the primary screen's work area, so the check holds on
    // screens of different sizes.
    EXPECT_EQ(frame.minimumSize(), FrameMinimumSize(PrimaryWorkArea()));
    EXPECT_EQ(frame.Action(cmd::kSecondMonitor2)->text(), QStringLiteral("Monitor 3"));

    // Live mode by default, one mode checked in the menu and on the toolbar.
    EXPECT_TRUE(Checked(frame, cmd::kLiveMode));
    EXPECT_TRUE(Checked(frame, cmd::kTbLive));
    EXPECT_FALSE(Checked(frame, cmd::kTbMonitor));
    // isVisibleTo asks whether the placeholder would show if the view did, so the answer does not
    // depend on the window really being on screen.
    EXPECT_TRUE(frame.View()->Placeholder(CNvrAppView::kLivePlaceholder)->isVisibleTo(frame.View()));
    EXPECT_FALSE(frame.View()->Placeholder(CNvrAppView::kRecordPlaceholder)->isVisibleTo(frame.View()));
    // Disabled at start, and the event log until the view has loaded it.
    for (int id : {cmd::kSetupPage0, cmd::kSetupPage1, cmd::kHolidaySetup, cmd::kEventLog, cmd::kEventSearch,
                   cmd::kTbLog})
        EXPECT_FALSE(Enabled(frame, id)) << id;
    EXPECT_TRUE(frame.SecondaryMonitorMenu()->isEnabled());

    // The toolbar's Monitor button switches the mode and the checks follow.
    frame.Action(cmd::kTbMonitor)->trigger();
    EXPECT_EQ(frame.Commands().Mode(), 3);
    EXPECT_TRUE(Checked(frame, cmd::kTbMonitor));
    EXPECT_FALSE(Checked(frame, cmd::kTbLive));
    EXPECT_TRUE(Checked(frame, cmd::kMonitorMode));
    EXPECT_FALSE(frame.SecondaryMonitorMenu()->isEnabled());
    EXPECT_TRUE(frame.View()->Placeholder(CNvrAppView::kMonitorPlaceholder)->isVisibleTo(frame.View()));
    EXPECT_FALSE(frame.View()->Placeholder(CNvrAppView::kLivePlaceholder)->isVisibleTo(frame.View()));
    // The operator in the status bar.
    EXPECT_EQ(frame.View()->StatusBar()->Text(0), QStringLiteral("User ID: admin"));
    frame.Destroy();
}

TEST_F(MainFrameTest, SavedModeAndRights)
{
    struct Case {
        const char* what;
        QByteArray settings;
        // The braces in the table below initialise these lists directly, so their backing arrays
        // live as long as the table. A Case copied elsewhere would share those arrays, not own
        // them.
        std::initializer_list<int> rights;
        int mode;
    };
    // The two search rows differ only in right 4: with it the saved mode 2 is kept, without it the
    // frame starts in mode 1. The last two rows do hold right 4, so their fall back to 1 comes
    // from the bad value and not from a missing right.
    const Case cases[] = {
        {"recording mode saved", "<view_mode>0</view_mode>", {10}, 0},
        {"search mode with right 4", "<view_mode>2</view_mode>", {4}, 2},
        {"search mode without right 4", "<view_mode>2</view_mode>", {10}, 1},
        {"a mode outside 0..3", "<view_mode>7</view_mode>", {4}, 1},
        {"not a number", "<view_mode>x</view_mode>", {4}, 1},
    };
    for (const Case& c : cases) {
        WriteSettings(c.settings);
        CMainFrame frame(FrameOptions());
        frame.show();
        ASSERT_TRUE(frame.Create(Admin(c.rights))) << c.what;
        EXPECT_EQ(frame.Commands().Mode(), c.mode) << c.what;
        // The mode is kept by the command handler, in the view's atomic flag and as the menu's
        // check mark. All three must agree after start.
        EXPECT_EQ(frame.View()->State().flags.viewMode.load(), c.mode) << c.what;
        EXPECT_EQ(Checked(frame, MenuCommandOfMode(c.mode)), true) << c.what;
        frame.Destroy();
    }
}

TEST_F(MainFrameTest, WithoutViewControlTheViewItemsAreCheckedAndGreyed)
{
    CMainFrame frame(FrameOptions());
    frame.show();
    ASSERT_TRUE(frame.Create(Admin({3, 4})));
    // Called directly, as the test opens no menu, so that the item states are up to date before
    // they are read.
    frame.Commands().OnInitMenu();
    for (int id : {cmd::kToolbar, cmd::kStatusBar, cmd::kCameraTree, cmd::kAlarms, cmd::kStorage, cmd::kTimeline}) {
        EXPECT_TRUE(Checked(frame, id)) << id;
        EXPECT_FALSE(Enabled(frame, id)) << id;
    }
    frame.Destroy();
}

TEST_F(MainFrameTest, ExclusiveModeGreysTheSecondaryMonitors)
{
    WriteSettings("<exclusive_mode>1</exclusive_mode>");
    CMainFrame frame(FrameOptions());
    frame.show();
    ASSERT_TRUE(frame.Create(Admin()));
    for (int mode : {1, 2}) {
        // Without the setting, the frame starts in mode 1 with this menu enabled, so the disabled
        // state seen here for mode 1 comes from exclusive_mode.
        frame.Commands().SetViewMode(mode, false);
        EXPECT_FALSE(frame.SecondaryMonitorMenu()->isEnabled()) << mode;
        for (int id : {cmd::kSecondMonitor1, cmd::kSecondMonitor2, cmd::kSecondMonitor3})
            EXPECT_FALSE(Enabled(frame, id)) << mode << " " << id;
    }
    frame.Destroy();
}

TEST_F(MainFrameTest, AMissingControlLibraryShowsItsMessage)
{
    // Declared before the frame, so the folder is removed only after the frame is gone.
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    CMainFrame frame(FrameOptions(empty.path()));
    frame.show();
    EXPECT_FALSE(frame.Create(Admin()));
    // The count is asserted, not just expected, because the lines below index the first message.
    ASSERT_EQ(Prompts().Messages().size(), 1u);
    EXPECT_EQ(Prompts().Messages()[0].text, QStringLiteral("ravelctl.dll is not found"));
    EXPECT_EQ(Prompts().Messages()[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(frame.Worker(), nullptr);  // nothing further was made
}

TEST_F(MainFrameTest, RecorderListReachesTheHost)
{
    CMainFrame frame(FrameOptions());
    frame.show();
    ASSERT_TRUE(frame.Create(Admin()));
    // No recorder file is read yet: an empty list, and the host answers so.
    EXPECT_EQ(frame.Nvrs().Count(), 0u);
    EXPECT_FALSE(frame.FindNvrByUid(1));
    EXPECT_FALSE(frame.GetNvrByIndex(100));
    EXPECT_TRUE(frame.BuildNvrsListXML().contains(QStringLiteral("<nvrslist")));
    ASSERT_TRUE(frame.Worker());
    EXPECT_TRUE(frame.Worker()->IsRunning());
    frame.Destroy();
    // Destroy stops the worker but leaves the object in place, so it can still be asked after the
    // frame is torn down.
    EXPECT_FALSE(frame.Worker()->IsRunning());
}

TEST_F(MainFrameTest, RebuildAfterRegistrationListsTheRecordsAndTheConnectedOne)
{
    CMainFrame frame(FrameOptions());
    frame.show();
    ASSERT_TRUE(frame.Create(Admin()));
    // This is a reference to the view's own list. Records pushed here bypass registration, and the
    // test calls RebuildRecorderList before it looks for them in the frame.
    CameraList& records = frame.View()->State().recorders;
    records.push_back(std::make_unique<CCameraInfo>(u"", u"Hall", u"127.0.0.1", u"2220", u"", 0, u"", u"admin", u"pw"));
    records.push_back(std::make_unique<CCameraInfo>(u"", u"Gate", u"127.0.0.1", u"2221", u"", 0, u"", u"admin", u"pw"));
    // Only the second record is marked as connected, so a current recorder equal to Gate cannot
    // come from simply taking the first entry.
    records[1]->SetConnectState(2);
    frame.RebuildRecorderList();
    ASSERT_EQ(frame.Nvrs().Count(), 2u);
    // The uid is computed from address and port. Both records share the address, so only 2220
    // against 2221 tells them apart.
    const std::uint64_t gate = ComputeNvrUid(QStringLiteral("127.0.0.1"), 2221);
    EXPECT_EQ(frame.CurrentRecorder(), gate);
    const std::optional<ViewRecorder> byUid = frame.FindNvrByUid(gate);
    ASSERT_TRUE(byUid);
    EXPECT_EQ(byUid->name, QStringLiteral("Gate"));
    EXPECT_EQ(byUid->port, 2221);
    // Index 99 yields the first record, Hall. With two records in the list, 102 lies past the end
    // and gives an empty optional.
    const std::optional<ViewRecorder> first = frame.GetNvrByIndex(99);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, QStringLiteral("Hall"));
    EXPECT_FALSE(frame.GetNvrByIndex(102));
    EXPECT_EQ(records[0]->GetRecorderUidText(), NvrUidText(ComputeNvrUid(QStringLiteral("127.0.0.1"), 2220)));
    frame.Destroy();
}

TEST_F(MainFrameTest, TheRegistrationCommandAddsARecorderThatIsSavedAndBecomesCurrent)
{
    // Must last through the whole registration, and is declared before the frame so that it is
    // destroyed after it.
    const apptest::LoopbackDiscovery loopback;
    CMainFrame frame(FrameOptions());
    frame.show();
    ASSERT_TRUE(frame.Create(Admin()));
    ASSERT_TRUE(Enabled(frame, cmd::kNvrRegistration));
    // Queued before the trigger, which runs both dialogs to their end before it returns. The
    // address and port given here are the ones the expected uid is computed from.
    apptest::QueueRecorderAdd(Prompts(), QStringLiteral("Lobby"), QStringLiteral("127.0.0.1"), QStringLiteral("1"));
    frame.Action(cmd::kNvrRegistration)->trigger();
    EXPECT_EQ(Prompts().DialogsRun(), 2);
    EXPECT_FALSE(IpDiscovery::IsRunning());
    const std::uint64_t uid = ComputeNvrUid(QStringLiteral("127.0.0.1"), 1);
    EXPECT_EQ(frame.Nvrs().Count(), 1u);
    EXPECT_EQ(frame.CurrentRecorder(), uid);
    XmlDocument file;
    // Reading the file back proves that the recorder was saved and not merely added to the list in
    // memory.
    ASSERT_EQ(LoadXmlFile(frame.View()->State().serverPath, &file), S_OK);
    QString id;
    GetNodeTextByXPath(file, u"/xmldata/nvr_server/nvr_chid", &id);
    EXPECT_EQ(id, NvrUidText(uid));
    frame.Destroy();
}

TEST_F(MainFrameTest, WithoutARegistrationWindowTheCommandStaysDisabled)
{
    // The link gets a bare view with no frame around it, so nothing has supplied a registration
    // window. The command is then not offered, and calling it anyway returns -1.
    CNvrAppView view;
    CFrameViewLink link(view);
    EXPECT_FALSE(link.Offers(cmd::kNvrRegistration));
    EXPECT_EQ(link.ShowNvrRegistration(), -1);
}

TEST_F(MainFrameTest, TheEventHandlerCommandRunsTheSheet)
{
    CMainFrame frame(FrameOptions());
    frame.show();
    ASSERT_TRUE(frame.Create(Admin()));
    ASSERT_TRUE(Enabled(frame, cmd::kEventHandler));
    const int before = Prompts().DialogsRun();
    bool sawPages = false;
    QString editTitle;
    // The answer for the edit dialog is queued from inside the sheet's answer, since that dialog
    // opens only when the sheet's Add button is clicked. The lambdas capture locals by reference,
    // which works because the trigger finishes while they are still alive.
    Prompts().QueueDialog([&](QDialog& sheet) {
        EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Event handler"));
        QWidget* page = sheet.findChild<QWidget*>(QStringLiteral("226"));
        sawPages = page != nullptr;
        // Add opens the edit dialog; cancelled, it leaves no handler.
        Prompts().QueueDialog([&](QDialog& edit) {
            editTitle = edit.windowTitle();
            // 0 equals QDialog::Rejected, so the edit dialog counts as cancelled.
            return 0;
        });
        // A missing page skips the click instead of crashing, so the sheet is still closed and the
        // test fails on sawPages.
        if (page)
            page->findChild<QPushButton*>(QStringLiteral("1004"))->click();
        sheet.findChild<QPushButton*>(QStringLiteral("2"))->click();
        return sheet.result();
    });
    frame.Action(cmd::kEventHandler)->trigger();
    EXPECT_EQ(Prompts().DialogsRun(), before + 2);
    EXPECT_TRUE(sawPages);
    EXPECT_TRUE(editTitle.startsWith(QStringLiteral("Add event handler"))) << editTitle.toStdString();
    {
        // The handler list belongs to the state shared with the view and is read under cameraLock.
        std::lock_guard lock(frame.View()->State().cameraLock);
        EXPECT_TRUE(frame.View()->State().clientHandlers.empty());
    }
    frame.Destroy();
}

TEST_F(MainFrameTest, ACloseThatIsNotConfirmedKeepsTheWindow)
{
    CMainFrame frame(FrameOptions());
    frame.show();
    ASSERT_TRUE(frame.Create(Admin()));
    frame.close();  // the exit login is cancelled (no answer queued)
    QCoreApplication::processEvents();
    // The second pass picks up events that were posted while the first one ran.
    QCoreApplication::processEvents();
    EXPECT_EQ(Prompts().DialogsRun(), 1);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_FALSE(frame.View()->IsDestroyed());
    frame.Destroy();
}

TEST_F(MainFrameTest, SiblingProgramsStartWithOneArgumentOrAreReportedMissing)
{
    // The blanks check that the path reaches the starter as one string and is not split into
    // several arguments.
    const QString folder = Profile() + QStringLiteral("/program folder with blanks");
    ASSERT_TRUE(QDir().mkpath(folder));
    apptest::WriteBytes(folder + QStringLiteral("/Geoplan"), "#!/bin/sh\n");
    QStringList started;
    CMainFrame::Options options = FrameOptions();
    options.programFolder = folder;
    // Takes the place of a real program start: it records the request and reports success. The
    // list is captured by reference and is declared before the frame, so it outlives it.
    options.startProgram = [&](const QString& program, const QStringList& arguments) {
        started << program << arguments;
        return true;
    };
    CMainFrame frame(options);
    frame.show();
    ASSERT_TRUE(frame.Create(Admin()));
    frame.Action(cmd::kGeoplan)->trigger();
    EXPECT_EQ(started, (QStringList{folder + QStringLiteral("/Geoplan"), QStringLiteral("/nosec")}));
    EXPECT_TRUE(Prompts().Messages().empty());
    // Seekwell is not there: a clear message, nothing started.
    started.clear();
    frame.Commands().OnCommand(cmd::kSeekwell);
    EXPECT_TRUE(started.isEmpty());
    ASSERT_EQ(Prompts().Messages().size(), 1u);
    // The message names the program with .exe, although the Geoplan file found above has no
    // suffix.
    EXPECT_EQ(Prompts().Messages()[0].text, QStringLiteral("Seekwell.exe is not found"));
    frame.Destroy();
}

TEST_F(MainFrameTest, ArrowKeysInLiveModeGoToTheLiveControl)
{
    CMainFrame frame(FrameOptions());
    frame.show();
    ASSERT_TRUE(frame.Create(Admin()));
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    // The event is handed straight to the filter, so neither focus nor the event loop matters.
    // True means the frame has taken the key; in mode 0 the same key is left to the view.
    EXPECT_TRUE(frame.eventFilter(frame.View(), &left));
    frame.Commands().SetViewMode(0, false);
    EXPECT_FALSE(frame.eventFilter(frame.View(), &left));
    frame.Destroy();
}

TEST_F(MainFrameTest, TheViewsEventsWindowListsLinesFromAnyThread)
{
    CMainFrame frame(FrameOptions());
    frame.show();
    ASSERT_TRUE(frame.Create(Admin()));
    auto* events = dynamic_cast<CEventsDlg*>(frame.View()->EventsWindow());
    ASSERT_NE(events, nullptr);
    // The dialog object is there from the start, but its window is made only by ShowEventSearch,
    // which opens it on tab 1.
    EXPECT_FALSE(events->Exists());
    frame.View()->ShowEventSearch();
    ASSERT_TRUE(events->Exists());
    EXPECT_TRUE(events->isVisible());
    EXPECT_EQ(events->Tabs()->currentIndex(), 1);
    EXPECT_EQ(events->parentWidget(), frame.View());
    std::thread worker([&] {
        frame.View()->AddEventLogLine(QStringLiteral("Door"), QStringLiteral("Motion"), 5, kEventMotion, 1797328800);
    });
    // After the join the call has returned, but the row may not be in the tree yet. The wait below
    // gives the GUI thread time to add it.
    worker.join();
    QTreeWidget* log = events->LogPage()->List();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return log->topLevelItemCount() == 1; }));
    // The source id, event type and time must come back from the row exactly as the worker thread
    // passed them.
    EXPECT_EQ(EventRowOf(log->topLevelItem(0)), (EventListRow{5, kEventMotion, 1797328800}));
    // Shown again while it exists: left as it is.
    events->Tabs()->setCurrentIndex(0);
    frame.View()->ShowEventSearch();
    EXPECT_EQ(events->Tabs()->currentIndex(), 0);
    // Print offers the shown tab's list: the "Print" dialog, cancelled here.
    QString shown;
    Prompts().QueueDialog([&](QDialog& dialog) {
        shown = dialog.windowTitle();
        return QDialog::Rejected;
    });
    // Counted relative to the current value, so only the dialog opened by this click is measured.
    const int run = Prompts().DialogsRun();
    apptest::Item<QPushButton>(events, 1187)->click();
    EXPECT_EQ(Prompts().DialogsRun(), run + 1);
    EXPECT_EQ(shown, QStringLiteral("Print"));
    frame.Destroy();
}

}  // namespace
