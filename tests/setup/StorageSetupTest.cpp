// The storage page, its drive list and its dialogs, standalone under the
// offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <atomic>
#include <thread>

#include "common/CameraInfo.h"
#include "common/Language.h"
#include "platform/Messages.h"
#include "platform/Prompt.h"
#include "setup/AdvancedDlg.h"
#include "setup/ConfigFtpFolders.h"
#include "setup/DrivesListView.h"
#include "setup/StorageSetup.h"
#include "support/TestEnv.h"

namespace {

using namespace std::chrono_literals;
using platform::IDCANCEL;
using platform::IDOK;

// Stands in for the page's host and keeps the page's change notices in the order they came, so a
// test can check how many there were as well as their kind. The user and busy notices play no part
// in these tests and are dropped.
class Site : public PropertyPageSite {
public:
    std::vector<std::string> log;
    void OnPageChanged(PropertyPage&) override { log.push_back("changed"); }
    void OnPageUnchanged(PropertyPage&) override { log.push_back("unchanged"); }
    void OnUserAdded(const QString&) override {}
    void OnUserRemoved(const QString&) override {}
    void SetPageBusy(PropertyPage&, bool) override {}
};

// The view window's message side: the commands it got, answered with `answer`.
class ViewCommands : public platform::MessageTarget {
public:
    using MessageTarget::MessageTarget;
    // Holds the wParam of each WM_COMMAND in order of arrival. Other messages get 0 and leave no
    // entry, so the size counts commands alone.
    std::vector<WPARAM> commands;
    // Handed back to the page as the result of its command: 0 lets Apply() succeed, E_FAIL makes
    // it refuse. Set it before calling Apply().
    LRESULT answer = 0;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM) override
    {
        if (msg != WM_COMMAND)
            return 0;
        commands.push_back(wParam);
        return answer;
    }
};

// The test disk with fixed sizes that later expectations build on: used 30000 plus free 50000
// gives the 80000 at which a dragged reserve stops, and 5000 is the reserve the key tests start
// from. The interval is in seconds, so 600 is ten minutes.
StorageDiskInfo StorageSetupDisk(const char* name, int enable = 1, int recycle = 1)
{
    StorageDiskInfo d;
    d.name = QString::fromUtf8(name);
    d.enable = enable;
    d.totalSize = 100000;
    d.usedSize = 30000;
    d.freeSize = 50000;
    d.reservedSize = 5000;
    d.duration = QStringLiteral("3 days ~ 2026-12-01");
    d.fileSize = 1024;
    d.generationInterval = 600;
    d.recycle = recycle;
    return d;
}

// Installs a scripted prompt service for the lifetime of the object, so message boxes and dialogs
// are recorded or played from a queue instead of waiting for a user. The former service is kept
// here and put back at the end.
class PromptScope {
public:
    PromptScope()
    {
        previous_ = platform::SetPromptService(std::make_unique<platform::ScriptedPromptService>());
        // The cast holds because the service installed on the line before is the one Prompt() now
        // returns. The pointer only borrows it and must not be used once the scope has ended.
        prompt = static_cast<platform::ScriptedPromptService*>(&platform::Prompt());
    }
    ~PromptScope() { platform::SetPromptService(std::move(previous_)); }
    platform::ScriptedPromptService* prompt = nullptr;

private:
    std::unique_ptr<platform::PromptService> previous_;
};

// Finds a control by its object name, which is the control id written in decimal. A missing
// control is reported with its id, and null then goes back to the caller. The widget type has to
// match as well, since findChild filters by W.
template <class W>
W* StorageSetupItem(QWidget* w, int id)
{
    W* item = w->findChild<W*>(QString::number(id));
    EXPECT_NE(item, nullptr) << id;
    return item;
}

// Puts a real page into a host window, with the view window and the site replaced by recorders.
// Members are destroyed in reverse order, so the page goes first and the scripted prompts,
// declared first, outlast it and the widgets.
class StoragePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(900, 600);
        viewCommands = new ViewCommands(&viewWindow);
    }
    // Takes the page's window down while the host, the site and the view window still exist.
    void TearDown() override { page.DestroyWindow(); }
    // Context and disks go in before Create(), so the window is built from them. Values such as
    // SetDeleteOldFiles() must likewise be set before this call when a test wants them shown at
    // opening. Pass 0 for rights to open the page without the setup right.
    void Open(std::vector<StorageDiskInfo> disks, int rights = 1)
    {
        page.SetContext(&viewWindow, rights, nullptr);
        page.SetDisks(disks);
        page.Create(site, &host);
        host.show();
        page.ShowWindow(true);
        // Lets the show and layout events run, because later steps ask for visibility and for row
        // rectangles. Clearing the log afterwards leaves only the notices that the test itself
        // causes.
        QCoreApplication::processEvents();
        site.log.clear();
    }
    QWidget* W() { return page.Window(); }
    CDrivesListView* List() { return page.DriveList(); }
    // Makes the row current first, since the key acts on the current row. The key goes straight to
    // the list, so keyboard focus does not matter.
    void PressOn(int row, Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        List()->setCurrentRow(row);
        QTest::keyClick(List(), key, mods);
    }
    // Reads the records back through the page rather than from the list items, so a test sees what
    // the page would hand on and can compare it with what the list shows.
    std::vector<StorageDiskInfo> Drives()
    {
        std::vector<StorageDiskInfo> d;
        page.GetDrives(&d);
        return d;
    }

    PromptScope prompts;
    QWidget host;
    QWidget viewWindow;
    ViewCommands* viewCommands = nullptr;
    Site site;
    CStorageSetup page;
};

// Both records carry recycle 0, which selects the stop choice, and each row's check mark comes
// from its enable value. The days field is enabled because the delete-old flag is 1. Filling the
// controls at opening must not count as an edit, hence the last check on IsModified().
TEST_F(StoragePageTest, OpensWithTheRecordersDisksAndTheDeleteOldChoice)
{
    page.SetDeleteOldFiles(1, 7);
    Open({StorageSetupDisk("c:\\", 1, 0), StorageSetupDisk("d:\\", 0, 0)});
    ASSERT_EQ(List()->count(), 2);
    EXPECT_EQ(List()->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(List()->item(1)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(StorageSetupItem<QRadioButton>(W(), CStorageSetup::kStop)->isChecked());
    EXPECT_TRUE(StorageSetupItem<QCheckBox>(W(), CStorageSetup::kDeleteOld)->isChecked());
    EXPECT_EQ(StorageSetupItem<QLineEdit>(W(), CStorageSetup::kDays)->text(), QStringLiteral("7"));
    EXPECT_TRUE(StorageSetupItem<QLineEdit>(W(), CStorageSetup::kDays)->isEnabled());
    EXPECT_FALSE(W()->findChild<QLabel*>(CStorageSetup::kNoticeName)->isVisible());
    EXPECT_FALSE(StorageSetupItem<QPushButton>(W(), CStorageSetup::kConfigureFolders)->isVisible());
    EXPECT_FALSE(page.IsModified());
    // The list paints every row without trouble (also an inconsistent one).
    EXPECT_FALSE(List()->grab().isNull());
}

// With no record to take a recycle value from, the page falls back to overwrite. The delete-old
// flag was not set here, so the days field stays disabled.
TEST_F(StoragePageTest, WithoutDisksTheNoticeShowsAndOverwriteIsChosen)
{
    Open({});
    EXPECT_TRUE(W()->findChild<QLabel*>(CStorageSetup::kNoticeName)->isVisible());
    EXPECT_TRUE(StorageSetupItem<QRadioButton>(W(), CStorageSetup::kOverwrite)->isChecked());
    EXPECT_FALSE(StorageSetupItem<QLineEdit>(W(), CStorageSetup::kDays)->isEnabled());
    // The disks arrive: the notice goes.
    page.SetDisks({StorageSetupDisk("c:\\")});
    // SetDisks() alone is not enough for the list: RefreshDrives() brings the rows up to date, and
    // processEvents() gives an update queued for the window its turn before the checks.
    page.RefreshDrives(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(List()->count(), 1);
    EXPECT_FALSE(W()->findChild<QLabel*>(CStorageSetup::kNoticeName)->isVisible());
}

// Each row opens the page anew, perhaps clicks a radio button, applies once and compares the
// result, the commands sent and the modified state. A refused apply keeps the page modified so the
// user can try again. Without disks the page shows one message and sends no command at all.
TEST_F(StoragePageTest, ApplyTable)
{
    struct Case {
        const char* what;
        bool disks;
        bool modify;
        bool overwrite;
        LRESULT answer;
        LRESULT result;
        size_t commands;
        bool modifiedAfter;
        int messages;
    } cases[] = {
        {"unmodified", true, false, true, 0, PSNRET_NOERROR, 0, false, 0},
        {"modified, accepted", true, true, false, 0, PSNRET_NOERROR, 1, false, 0},
        {"modified, refused", true, true, true, E_FAIL, PSNRET_INVALID_NOCHANGEPAGE, 1, true, 0},
        {"modified, no disks", false, true, true, 0, PSNRET_INVALID_NOCHANGEPAGE, 0, true, 1},
    };
    for (const Case& c : cases) {
        // The page and its recorders are shared by the rows, so the last row's window, commands
        // and messages must go first. On the first row there is no window yet, and DestroyWindow()
        // has to cope with that.
        page.DestroyWindow();
        viewCommands->commands.clear();
        viewCommands->answer = c.answer;
        prompts.prompt->Clear();
        Open(c.disks ? std::vector<StorageDiskInfo>{StorageSetupDisk("c:\\"), StorageSetupDisk("d:\\")}
                     : std::vector<StorageDiskInfo>{});
        // In the refused row the disks already have recycle 1, so the click lands on a choice that
        // is already made. The page must still count as modified afterwards.
        if (c.modify) {
            auto* radio =
                StorageSetupItem<QRadioButton>(W(), c.overwrite ? CStorageSetup::kOverwrite : CStorageSetup::kStop);
            // A click on its indicator (a radio takes only clicks on its mark and text).
            QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
        }
        EXPECT_EQ(page.IsModified(), c.modify) << c.what;
        EXPECT_EQ(page.Apply(), c.result) << c.what;
        EXPECT_EQ(viewCommands->commands.size(), c.commands) << c.what;
        // The check for an empty list keeps front() from being called on it when the count check
        // above has already failed.
        if (c.commands && !viewCommands->commands.empty()) {
            EXPECT_EQ(viewCommands->commands.front(), 32901u) << c.what;
        }
        EXPECT_EQ(page.IsModified(), c.modifiedAfter) << c.what;
        EXPECT_EQ(static_cast<int>(prompts.prompt->Messages().size()), c.messages) << c.what;
        // The radio choice is written into each disk's record, also when the view refused the
        // command. In the row without disks the loop has nothing to check.
        for (const StorageDiskInfo& d : Drives())
            EXPECT_EQ(d.recycle, c.overwrite ? 1 : 0) << c.what;
    }
}

// Accepting the advanced dialog raises the force-create flag. A refused Apply() leaves it at 1,
// and the next accepted one sets it back to 0, so the request is not lost between the two.
TEST_F(StoragePageTest, ForceCreateStaysUntilTheRecorderTookIt)
{
    Open({StorageSetupDisk("c:\\")});
    // The queued function runs in place of the dialog's own event loop. The page's advanced button
    // opens a CAdvancedDlg, which is what makes the cast valid. InitDialog() comes before the
    // typing, so that filling the fields cannot overwrite the typed values.
    prompts.prompt->QueueDialog([](QDialog& d) {
        auto& dlg = static_cast<CAdvancedDlg&>(d);
        dlg.InitDialog();
        dlg.findChild<QLineEdit*>(QStringLiteral("1151"))->setText(QStringLiteral("15"));
        dlg.findChild<QLineEdit*>(QStringLiteral("1153"))->setText(QStringLiteral("2048"));
        dlg.accept();
        return dlg.result();
    });
    QTest::mouseClick(StorageSetupItem<QPushButton>(W(), CStorageSetup::kAdvanced), Qt::LeftButton);
    EXPECT_EQ(page.GetForceCreate(), 1);
    EXPECT_TRUE(page.IsModified());
    // The dialog takes minutes and the record holds seconds: 15 * 60 = 900. The file size goes
    // over unchanged.
    EXPECT_EQ(Drives().front().generationInterval, 900);
    EXPECT_EQ(Drives().front().fileSize, 2048);
    viewCommands->answer = E_FAIL;
    page.Apply();
    EXPECT_EQ(page.GetForceCreate(), 1);
    viewCommands->answer = 0;
    page.Apply();
    EXPECT_EQ(page.GetForceCreate(), 0);
    // Cancel changes nothing.
    prompts.prompt->QueueDialog([](QDialog&) { return 0; });
    QTest::mouseClick(StorageSetupItem<QPushButton>(W(), CStorageSetup::kAdvanced), Qt::LeftButton);
    EXPECT_FALSE(page.IsModified());
    EXPECT_EQ(page.GetForceCreate(), 0);
}

// Follows the records through a mouse click and three keys, and counts the notices. A notice
// belongs to a user's action, not to a redraw of the rows.
TEST_F(StoragePageTest, ChecksAndKeysChangeTheRecords)
{
    Open({StorageSetupDisk("c:\\"), StorageSetupDisk("d:\\")});
    // A check click in the check area.
    const QRect check = List()->LayoutOf(1).check;
    // The rectangles from LayoutOf() are used as viewport coordinates, so the click goes to the
    // viewport and not to the list widget around it.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, check.center());
    EXPECT_EQ(Drives()[1].enable, 0);
    EXPECT_EQ(site.log, std::vector<std::string>{"changed"});
    // The rows brought up to date with the same state: nothing new.
    site.log.clear();
    // Setting the check marks again from unchanged records must not be taken for a click by the
    // user, or each refresh would mark the page as changed.
    page.RefreshDrives(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(site.log.empty());

    // Left enlarges the reserve: from 5000 it goes to 5120, which is 5 * 1024. Right makes it
    // smaller, and with Shift one press goes from 5120 down to 1000. A further Right stays at
    // 1000, yet still sends its notice, which makes three for three presses.
    PressOn(0, Qt::Key_Left);
    EXPECT_EQ(Drives()[0].reservedSize, 5120);
    PressOn(0, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(Drives()[0].reservedSize, 1000);
    PressOn(0, Qt::Key_Right);
    EXPECT_EQ(Drives()[0].reservedSize, 1000);  // same value: still a change
    EXPECT_EQ(site.log.size(), 3u);
}

// Runs a whole drag: press on the handle, one move, release. The record's final value and the
// single notice are checked after the release, the warning balloon while the button is still down.
TEST_F(StoragePageTest, DraggingTheHandleIntoDataWarns)
{
    Open({StorageSetupDisk("c:\\")});
    const CDrivesListView::RowLayout l = List()->LayoutOf(0);
    // An empty handle rectangle would give a meaningless press point, so the test stops here
    // instead of failing later for an unclear reason.
    ASSERT_FALSE(l.handle.isEmpty());
    const QPoint start = l.handle.center();
    QTest::mousePress(List()->viewport(), Qt::LeftButton, {}, start);
    ASSERT_TRUE(List()->IsDragging());
    // Far to the left: the reserve grows up to used + free and covers data.
    QMouseEvent move(QEvent::MouseMove, QPointF(l.barArea.x() + 2, start.y()), List()->viewport()->mapToGlobal(QPointF(l.barArea.x() + 2, start.y())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // The hand-made event names the left button among the buttons held, as a move during a drag
    // does. Sent directly, it reaches the viewport at once without going through the event queue.
    QApplication::sendEvent(List()->viewport(), &move);
    EXPECT_TRUE(List()->Balloon()->isVisible());
    EXPECT_TRUE(site.log.empty());  // only the release notifies
    QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, QPoint(l.barArea.x() + 2, start.y()));
    EXPECT_FALSE(List()->IsDragging());
    // The reserve stops at used plus free, 30000 + 50000 = 80000, and not at the disk's total of
    // 100000.
    EXPECT_EQ(Drives()[0].reservedSize, 80000);
    EXPECT_EQ(site.log, std::vector<std::string>{"changed"});
    // The balloon goes away by itself after a while. The wait keeps checking until it is hidden
    // and fails after 20 seconds.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !List()->Balloon()->isVisible(); }, 20s));
}

// New records are merged with the edits not yet applied: the user's enable value stays while the
// measured sizes are taken over. When the number of disks changes, a running drag is given up,
// because its row may no longer be the same disk.
TEST_F(StoragePageTest, ARefreshKeepsUnappliedEditsAndANewDiskCountEndsADrag)
{
    Open({StorageSetupDisk("c:\\"), StorageSetupDisk("d:\\")});
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->LayoutOf(1).check.center());
    // This record arrives with enable 1, against the user's 0, and with a new used size. The two
    // checks below thus tell the kept field from the refreshed one.
    StorageDiskInfo fresh = StorageSetupDisk("d:\\");
    fresh.usedSize = 31000;
    page.SetDisks({StorageSetupDisk("c:\\"), fresh});
    page.RefreshDrives(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(Drives()[1].enable, 0);
    EXPECT_EQ(Drives()[1].usedSize, 31000);
    EXPECT_EQ(List()->item(1)->checkState(), Qt::Unchecked);

    QTest::mousePress(List()->viewport(), Qt::LeftButton, {}, List()->LayoutOf(0).handle.center());
    ASSERT_TRUE(List()->IsDragging());
    // Drops the notice from the check click above, so that the last check speaks only of the
    // abandoned drag. The release then finds no drag to finish and must stay silent.
    site.log.clear();
    page.SetDisks({StorageSetupDisk("c:\\")});
    page.RefreshDrives(1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(List()->IsDragging());
    QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(site.log.empty());
}

// The delete-old flag is set to 1 so that the days field would normally be enabled; here only the
// missing right can disable it.
TEST_F(StoragePageTest, WithoutTheSetupRightNothingChanges)
{
    page.SetDeleteOldFiles(1, 3);
    Open({StorageSetupDisk("c:\\")}, 0);
    for (int id : {CStorageSetup::kAdvanced, CStorageSetup::kFormat, CStorageSetup::kStop, CStorageSetup::kOverwrite,
                   CStorageSetup::kDeleteOld, CStorageSetup::kDays})
        EXPECT_FALSE(W()->findChild<QWidget*>(QString::number(id))->isEnabled()) << id;
    EXPECT_FALSE(List()->isEnabled());
    // The handlers are called directly, past the disabled controls. Each must check the right
    // itself: no dialog, no message and no change to a record may come of it.
    page.OnAdvanced();
    page.OnDriveChecked(0, false);
    page.OnAllocationChanged(0, 9999);
    page.OnFormat();
    EXPECT_EQ(prompts.prompt->DialogsRun(), 0);
    EXPECT_TRUE(prompts.prompt->Messages().empty());
    EXPECT_EQ(Drives()[0].enable, 1);
    EXPECT_EQ(Drives()[0].reservedSize, 5000);
    EXPECT_FALSE(page.IsModified());
}

TEST_F(StoragePageTest, DaysReadAtLeastOne)
{
    Open({StorageSetupDisk("c:\\")});
    // Zero, an empty field, a negative number and plain letters all read as one day. Both results
    // start at -1, so a value that GetDeleteOldFiles() failed to write would show up. The flag is
    // 0 because the delete-old box was never checked.
    for (const char* text : {"0", "", "-3", "x"}) {
        StorageSetupItem<QLineEdit>(W(), CStorageSetup::kDays)->setText(QString::fromUtf8(text));
        int flag = -1, days = -1;
        page.GetDeleteOldFiles(&flag, &days);
        EXPECT_EQ(days, 1) << text;
        EXPECT_EQ(flag, 0);
    }
}

TEST_F(StoragePageTest, FormatWithoutASelectedDiskSaysSo)
{
    Open({StorageSetupDisk("c:\\")});
    // Makes sure no row is selected. The button then leads to the message alone, and the format
    // dialog is not reached.
    List()->clearSelection();
    QTest::mouseClick(StorageSetupItem<QPushButton>(W(), CStorageSetup::kFormat), Qt::LeftButton);
    ASSERT_EQ(prompts.prompt->Messages().size(), 1u);
    EXPECT_EQ(prompts.prompt->Messages()[0].text, QStringLiteral("No disk selected"));
    EXPECT_EQ(prompts.prompt->DialogsRun(), 0);
}

// A worker hands in new records again and again while the user works the
// list: nothing tears, and the user's unchecked disk stays so.
TEST_F(StoragePageTest, RecordsFromAWorkerMeetTheUsersEdits)
{
    Open({StorageSetupDisk("c:\\"), StorageSetupDisk("d:\\")});
    // The edit that must survive: each record the worker sends for this disk has enable 1 again.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->LayoutOf(1).check.center());
    ASSERT_TRUE(page.IsModified());
    // Set by the worker after its last refresh and read by the loop below. It is atomic because
    // two threads share it without a lock.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // The used size rises with each round, so the last value, 30000 + 999 = 30999, proves that
        // the newest records won. Only SetDisks() and RefreshDrives() are called off the window's
        // thread; the widgets are left to the main thread.
        for (int i = 0; i < 1000; ++i) {
            StorageDiskInfo c = StorageSetupDisk("c:\\");
            c.usedSize = 30000 + i;
            page.SetDisks({c, StorageSetupDisk("d:\\")});
            page.RefreshDrives(1);
        }
        done = true;
    });
    while (!done) {
        PressOn(0, Qt::Key_Left);
        PressOn(0, Qt::Key_Right);
        List()->grab();
        QCoreApplication::processEvents();
    }
    // The worker uses the page by reference, so it must have ended before the test does. The
    // events are then run once more, since its last refresh may have arrived after the loop's
    // final pass.
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(Drives()[1].enable, 0);
    EXPECT_EQ(List()->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(Drives()[0].usedSize, 30999);
}

// ---- Advanced settings ---------------------------------------------------------------

QString Text(QDialog& d, int id) { return d.findChild<QLineEdit*>(QString::number(id))->text(); }
void StorageSetupType(QDialog& d, int id, const char* text)
{
    // setText() emits textChanged but not textEdited, so the dialog's recalculation has to react
    // to the former for these tests to work.
    d.findChild<QLineEdit*>(QString::number(id))->setText(QString::fromUtf8(text));
}

// The recommended size is bitrate times seconds, divided by 8 and by 1024, with the fraction cut
// off. At the start that is 50000 * 3600 / 8 / 1024 = 21972.7, shown as 21972. The dialog is not
// shown here, so InitDialog() is called by hand to fill the fields.
TEST(AdvancedDlg, TheRecommendedSizeFollowsTheBitratesAndTheAutomaticAdjustment)
{
    CAdvancedDlg dlg;
    dlg.InitDialog();
    EXPECT_EQ(Text(dlg, CAdvancedDlg::kTotalBitrate), QStringLiteral("50000"));
    EXPECT_EQ(Text(dlg, CAdvancedDlg::kRecommended), QStringLiteral("21972"));
    EXPECT_TRUE(dlg.findChild<QLineEdit*>(QStringLiteral("1150"))->isReadOnly());

    dlg.findChild<QCheckBox*>(QStringLiteral("1155"))->click();
    EXPECT_EQ(Text(dlg, CAdvancedDlg::kInterval), QStringLiteral("60"));
    EXPECT_EQ(Text(dlg, CAdvancedDlg::kFileSize), QStringLiteral("21972"));
    EXPECT_EQ(Text(dlg, CAdvancedDlg::kRecommended), QStringLiteral("21972"));
    // At 1000 per channel, 40 channels give a total of 40000. The new size 2929 matches 600
    // seconds of it: 40000 * 600 / 8 / 1024 = 2929.7. The interval field keeps its 60.
    StorageSetupType(dlg, CAdvancedDlg::kChannels, "40");
    EXPECT_EQ(Text(dlg, CAdvancedDlg::kTotalBitrate), QStringLiteral("40000"));
    EXPECT_EQ(Text(dlg, CAdvancedDlg::kFileSize), QStringLiteral("2929"));
    EXPECT_EQ(Text(dlg, CAdvancedDlg::kRecommended), QStringLiteral("2929"));
    EXPECT_EQ(Text(dlg, CAdvancedDlg::kInterval), QStringLiteral("60"));

    // Manual: the total stays as typed, the recommendation follows the product.
    dlg.findChild<QCheckBox*>(QStringLiteral("1155"))->click();
    dlg.findChild<QCheckBox*>(QStringLiteral("1154"))->click();
    StorageSetupType(dlg, CAdvancedDlg::kTotalBitrate, "1000");
    // The product is now 40 * 2000 = 80000, and 80000 * 3600 / 8 / 1024 = 35156.25 is cut to
    // 35156. The typed total of 1000 has no part in it.
    StorageSetupType(dlg, CAdvancedDlg::kBitratePerChannel, "2000");
    EXPECT_EQ(Text(dlg, CAdvancedDlg::kTotalBitrate), QStringLiteral("1000"));
    EXPECT_EQ(Text(dlg, CAdvancedDlg::kRecommended), QStringLiteral("35156"));  // 80000 kbps, 60 minutes

    // OK with empty fields gives 0 and 0.
    StorageSetupType(dlg, CAdvancedDlg::kInterval, "");
    StorageSetupType(dlg, CAdvancedDlg::kFileSize, "");
    dlg.accept();
    EXPECT_EQ(dlg.interval, 0);
    EXPECT_EQ(dlg.fileSize, 0);
}

// A group's title as a group box shows it: "&&" a "&", a lone "&" the mark
// of a shortcut key, not shown.
QString ShownTitle(const QString& title)
{
    QString shown;
    for (qsizetype i = 0; i < title.size(); ++i) {
        // Skips the first of a pair and keeps the second, so "a && b" gives "a & b" and "&File"
        // gives "File". An ampersand at the very end has nothing after it and is kept.
        if (title[i] == QLatin1Char('&') && i + 1 < title.size())
            ++i;
        shown += title[i];
    }
    return shown;
}

// "File size & Interval" shows as it stands, with a language's title too.
TEST(AdvancedDlg, TheFileSizeGroupShowsItsAmpersand)
{
    const struct {
        bool language;
        QString shown;
    } cases[] = {{false, QStringLiteral("File size & Interval")}, {true, QStringLiteral("Taille & intervalle")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        if (c.language) {
            // The language must exist before the dialog is built, because the title is read
            // without InitDialog() being called. The XML's &amp; arrives as a single ampersand, so
            // the dialog has to double it before it becomes a group title.
            ASSERT_TRUE(CreateLanguage()->InitXML(
                QStringLiteral("<localization><STORAGE_SETUP_ADVANCED_DLG><group_file_size>Taille &amp; intervalle"
                               "</group_file_size></STORAGE_SETUP_ADVANCED_DLG></localization>")));
        }
        {
            // The inner block ends the dialog's life before the language is destroyed. Removing
            // the language afterwards gives later tests the built-in texts again.
            CAdvancedDlg dlg;
            auto* group = dlg.findChild<QGroupBox*>(QStringLiteral("1141"));
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(ShownTitle(group->title()).toStdString(), c.shown.toStdString());
            EXPECT_TRUE(QKeySequence::mnemonic(group->title()).isEmpty()) << "no shortcut key";
        }
        if (c.language)
            DestroyLanguage();
    }
}

// ---- Upload folders --------------------------------------------------------------------

std::unique_ptr<CCameraInfo> StorageSetupCamera(const char* name, const char* folder)
{
    auto c = std::make_unique<CCameraInfo>();
    c->SetName(QString::fromUtf8(name));
    c->SetFtpFolder(QString::fromUtf8(folder));
    return c;
}

// The dialog works on a copy of the camera list. Edits reach the real cameras only through
// CopyFoldersTo(), and only their folders are written.
TEST(ConfigFtpFolders, RowsFolderChecksAndOnlyFoldersComeBack)
{
    PromptScope prompts;
    CameraList cameras;
    cameras.push_back(StorageSetupCamera("one", "/srv/one"));
    // An empty slot gets no row, so grid row 1 belongs to cameras[2]. The way back has to allow
    // for the same shift.
    cameras.push_back(nullptr);
    cameras.push_back(StorageSetupCamera("two", ""));
    CConfigFtpFolders dlg;
    dlg.CopyFromList(cameras, 1);
    dlg.show();
    QCoreApplication::processEvents();
    CGridCtrl* grid = dlg.Grid();
    ASSERT_EQ(grid->GetRowCount(), 2);
    EXPECT_EQ(grid->GetText(1, 0), QStringLiteral("two"));
    auto* browse = dlg.findChild<QPushButton*>(QStringLiteral("1819"));
    EXPECT_FALSE(browse->isEnabled());
    // Browsing needs a row to fill, so the button becomes enabled only once a row is current.
    grid->Grid().SetCurrentRow(1);
    EXPECT_TRUE(browse->isEnabled());

    // Typed text goes into the copy; a relative folder is refused at OK.
    dlg.m_column = 1;
    dlg.OnModified(CConfigFtpFolders::kGrid, 1, VARIANT(QStringLiteral("rel")));
    dlg.accept();
    // A refused OK shows a message and leaves the dialog open with its result still 0, so the user
    // can correct the entry.
    EXPECT_EQ(dlg.result(), 0);
    ASSERT_EQ(prompts.prompt->Messages().size(), 1u);
    EXPECT_TRUE(dlg.isVisible());
    // Too long for the record: refused, not cut.
    dlg.OnModified(CConfigFtpFolders::kGrid, 1, VARIANT(QStringLiteral("/") + QString(300, u'a')));
    dlg.accept();
    EXPECT_EQ(prompts.prompt->Messages().size(), 2u);
    // An absolute path with a ".." step is accepted and comes back in its shortened form, "/b", as
    // the check after CopyFoldersTo() shows.
    dlg.OnModified(CConfigFtpFolders::kGrid, 1, VARIANT(QStringLiteral("/a/../b")));
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    CCameraInfo* keep = cameras[2].get();
    dlg.CopyFoldersTo(cameras);
    EXPECT_EQ(cameras[2].get(), keep);  // the same record, only its folder changed
    EXPECT_EQ(cameras[2]->GetFtpFolder(), QStringLiteral("/b"));
    EXPECT_EQ(cameras[0]->GetFtpFolder(), QStringLiteral("/srv/one"));
}

}  // namespace
