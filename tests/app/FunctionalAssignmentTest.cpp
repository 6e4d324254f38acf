// The user-rights page: the privilege grid and its rules, the timers and
// their messages, propagation, add, edit, delete, the PTZ schedule, apply,
// rights and the view's questions, on a fixture account file (admin,
// operator/secret with privileges 1 and 3, viewer/look with none).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <functional>

#include "UserRightsTestSupport.h"
#include "app/FunctionalAssignmentSetup.h"
#include "app/PtzScheduleDlg.h"
#include "app/UserAssignmentSetup.h"
#include "app/UserMngrDlg.h"
#include "support/TestEnv.h"
#include "widgets/GridCells.h"

using namespace apptest;
using platform::Variant;
using testsupport::WaitUntil;
using FA = CFunctionalAssignmentSetup;

namespace {

// The rows follow the order of the accounts in the fixture file. An account added during a test
// lands behind them at row 3, and once operator is deleted kViewerRow no longer fits.
constexpr int kAdminRow = 0;
constexpr int kOperatorRow = 1;
constexpr int kViewerRow = 2;

class FunctionalAssignment : public UserRightsTest {
protected:
    // The base fixture goes first because building a page makes sure of the account file: with no
    // file in place the constructor would write the default store, and the tests would not meet
    // the fixture's three accounts.
    void SetUp() override
    {
        UserRightsTest::SetUp();
        Make();
    }
    void TearDown() override
    {
        // Make gave the page the address of the view, so the page is destroyed before the base
        // fixture takes its own state down.
        page.reset();
        UserRightsTest::TearDown();
    }
    // Replaces the page with a new one. Tests that change the account file after SetUp call this
    // again before Open, so that the page is built on the new contents. Passing 0 as enable gives
    // the page as seen without the right to change anything.
    void Make(int enable = 1)
    {
        page = std::make_unique<FA>();
        page->SetContext(&view, enable);
    }
    CGridCtrl& Grid() { return *page->Grid(); }
    QPoint GlobalCell(int row, int column) { return apptest::GlobalCell(Grid(), row, column); }
    void EditRow(int row) { apptest::EditRow(Grid(), row); }
    void Toggle(int row, int column) { ToggleCheck(Grid(), row, column); }
    // What a cell shows: the editor's state on the edited row.
    int Shown(int row, int column)
    {
        // On the row being edited the check boxes are what the user sees, so their state is read
        // in place of the grid's value. The cast is unchecked, so on that row the column must be
        // one with a check box. Elsewhere a value that is no integer counts as 0.
        if (Grid().Grid().IsEditing() && row == Grid().GetCurrentRow())
            return static_cast<QCheckBox*>(Grid().GetColumn(column).GetCell()->GetEditor())->isChecked() ? 1 : 0;
        return Grid().GetValue(row, column).ToInt32().value_or(0);
    }
    // Gives the ten privilege cells from left to right. Columns 0 and 1 are name and description,
    // so privilege n sits in column n + 1 and at index n - 1 here: column 5 is privilege 4, at
    // index 3.
    std::vector<int> ShownRow(int row)
    {
        std::vector<int> out;
        for (int c = FA::ColFirstPrivilege; c <= FA::ColLastPrivilege; ++c)
            out.push_back(Shown(row, c));
        return out;
    }
    // Changes the file on disk and leaves the page under test alone, so it also serves as a save
    // made by somebody else. A failed ASSERT ends this helper, not the test that called it.
    void SetPrivileges(const QString& login, FunctionalPrivilegeMap map)
    {
        CSecureXML store = Saved();
        ASSERT_EQ(store.SetFunctionalPrivileges(IdOf(login), map), 1);
        ASSERT_TRUE(store.Save(AccountPath()));
    }
    FunctionalPrivilegeMap SavedPrivileges(const QString& login)
    {
        FunctionalPrivilegeMap map;
        Saved().GetFunctionalPrivileges(IdOf(login), &map);
        return map;
    }
    QPushButton* Button(int id) { return Item<QPushButton>(page->Window(), id); }

    std::unique_ptr<FA> page;
};

}  // namespace

TEST_F(FunctionalAssignment, TheGridHasARowPerAccountAndAColumnPerPrivilege)
{
    Open(*page);
    EXPECT_EQ(page->Window()->objectName(), QStringLiteral("253"));
    ASSERT_EQ(Grid().GetColumnCount(), 12);
    EXPECT_EQ(Grid().GetColumn(0).GetTitle(), QStringLiteral("Name"));
    EXPECT_EQ(Grid().GetColumn(0).GetWidth(), 70);
    EXPECT_EQ(Grid().GetColumn(1).GetTitle(), QStringLiteral("Description"));
    EXPECT_EQ(Grid().GetColumn(1).GetWidth(), 90);
    EXPECT_EQ(Grid().GetColumn(FA::ColEventHandler).GetTitle(), QStringLiteral("Event handler"));
    // The expected width grows with the title: "Event handler" has 13 characters, so 5 * 13 + 25
    // gives 90.
    EXPECT_EQ(Grid().GetColumn(FA::ColEventHandler).GetWidth(), 5 * 13 + 25);
    EXPECT_EQ(Grid().GetColumn(FA::ColConnectionStreaming).GetTitle(),
              QStringLiteral("Connection and streaming control"));
    EXPECT_EQ(Grid().GetColumn(11).GetTitle(), QStringLiteral("view control"));
    ASSERT_EQ(Grid().GetRowCount(), 3);
    EXPECT_EQ(page->AdministratorRow(), kAdminRow);
    EXPECT_EQ(Grid().GetValue(kOperatorRow, FA::ColName).ToText(), QStringLiteral("operator"));
    EXPECT_EQ(Grid().GetValue(kOperatorRow, FA::ColDescription).ToText(), QStringLiteral("night shift"));
    EXPECT_EQ(ShownRow(kAdminRow), std::vector<int>(10, 1));
    EXPECT_EQ(ShownRow(kOperatorRow), (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    // No row is chosen yet, so the three buttons that act on a row are off, while Add needs none.
    for (int id : {FA::IDC_EDIT, FA::IDC_DELETE, FA::IDC_PTZ_SCHEDULE})
        EXPECT_FALSE(Button(id)->isEnabled()) << id;
    EXPECT_TRUE(Button(FA::IDC_ADD)->isEnabled());

    // Choosing a row enables the buttons it allows.
    EditRow(kOperatorRow);
    EXPECT_TRUE(Button(FA::IDC_EDIT)->isEnabled());
    EXPECT_TRUE(Button(FA::IDC_DELETE)->isEnabled());
    EXPECT_TRUE(Button(FA::IDC_PTZ_SCHEDULE)->isEnabled());
    EditRow(kAdminRow);
    // The administrator's account cannot be deleted, and viewer in the next step has no PTZ
    // control, so there is no schedule to edit for it.
    EXPECT_FALSE(Button(FA::IDC_DELETE)->isEnabled());
    EditRow(kViewerRow);
    EXPECT_FALSE(Button(FA::IDC_PTZ_SCHEDULE)->isEnabled());
}

// Event handler (privilege 2) brings PTZ control, Audio control and privileges 7 and 8 with it.
// The click changes one cell at once, and a timer then corrects the rest of the row, which is why
// a case has two expected states. Operator starts the first case as 1 0 1 0 0 0 0 0 0 0, shows 1 1
// 1 0 0 0 0 0 0 0 after the click, and settles at 1 1 1 0 0 1 1 1 0 0.
TEST_F(FunctionalAssignment, EventHandlerRulesActThroughTheTimers)
{
    const struct Case {
        const char* name;
        FunctionalPrivilegeMap operatorRights;
        int row;
        int column;
        std::vector<int> atOnce;   // the row's ten cells right after the click
        std::vector<int> settled;  // once the timers have run
        std::vector<QString> messages;
        bool changed;
    } cases[] = {
        {"checking Event handler", {{1, 1}, {3, 1}}, kOperatorRow, FA::ColEventHandler,
         {1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 1, 1, 1, 0, 0}, {}, true},
        {"unchecking Audio control while Event handler is on", {{2, 1}, {3, 1}, {6, 1}, {7, 1}, {8, 1}},
         kOperatorRow, FA::ColAudio, {0, 1, 1, 0, 0, 0, 1, 1, 0, 0}, {0, 1, 1, 0, 0, 1, 1, 1, 0, 0},
         {QStringLiteral("Audio control is automatically allowed by allowing Event handler")}, false},
        {"unchecking PTZ control while Event handler is off", {{1, 1}, {3, 1}}, kOperatorRow, FA::ColPtzControl,
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, true},
        {"the administrator's row", {{1, 1}}, kAdminRow, 5, {1, 1, 1, 0, 1, 1, 1, 1, 1, 1},
         {1, 1, 1, 0, 1, 1, 1, 1, 1, 1}, {}, false},
    };
    for (const Case& c : cases) {
        // The rights go into the file before the page is made, so every case starts from its own
        // row and without timers left from the case before.
        SetPrivileges(QStringLiteral("operator"), c.operatorRights);
        Make();
        Open(*page);
        // Drops the messages and notifications that came before the click, so that what is
        // compared below belongs to this case.
        Prompts().Clear();
        site.Take();
        Toggle(c.row, c.column);
        EXPECT_EQ(ShownRow(c.row), c.atOnce) << c.name;
        // Cells and messages are awaited together, since the row can already look settled before
        // the message has been recorded. Where nothing should follow the click, the condition
        // holds at once and the wait after it does the checking.
        EXPECT_TRUE(WaitUntil([&] { return ShownRow(c.row) == c.settled && MessageTexts() == c.messages; },
                              std::chrono::seconds(3)))
            << c.name;
        QTest::qWait(150);  // nothing more comes
        EXPECT_EQ(ShownRow(c.row), c.settled) << c.name;
        EXPECT_EQ(MessageTexts(), c.messages) << c.name;
        EXPECT_EQ(page->IsGridModified(), c.changed) << c.name;
        // A click that the rule takes back, and one on the administrator's row, leave the page
        // unmodified and the site untold. The other cases tell it exactly once.
        EXPECT_EQ(site.Take(), c.changed ? Log{"changed"} : Log{}) << c.name;
    }
    // The administrator's edit ended the editing.
    EXPECT_FALSE(Grid().Grid().IsEditing());
}

TEST_F(FunctionalAssignment, ThePtzButtonFollowsThePtzCell)
{
    Open(*page);
    EditRow(kOperatorRow);
    EXPECT_TRUE(Button(FA::IDC_PTZ_SCHEDULE)->isEnabled());
    // Operator starts with PTZ control on, so the first click clears the cell and the second sets
    // it again. The button follows directly, with no timer between.
    Toggle(kOperatorRow, FA::ColPtzControl);
    EXPECT_FALSE(Button(FA::IDC_PTZ_SCHEDULE)->isEnabled());
    Toggle(kOperatorRow, FA::ColPtzControl);
    EXPECT_TRUE(Button(FA::IDC_PTZ_SCHEDULE)->isEnabled());
    // Checking Event handler allows PTZ control, and the button, within 100 ms.
    Toggle(kViewerRow, FA::ColEventHandler);
    // The click itself sets just the Event handler cell. PTZ control is still off until the timer
    // has run, and the button with it.
    EXPECT_FALSE(Button(FA::IDC_PTZ_SCHEDULE)->isEnabled());
    EXPECT_TRUE(WaitUntil([&] { return Button(FA::IDC_PTZ_SCHEDULE)->isEnabled(); }, std::chrono::seconds(3)));
}

TEST_F(FunctionalAssignment, CheckingEventHandlerIsWrittenWithItsFollowersOnApply)
{
    Open(*page);
    Toggle(kViewerRow, FA::ColEventHandler);
    // Apply must not come before the timer has set the followers, or the row written would lack
    // them.
    ASSERT_TRUE(WaitUntil([&] { return Shown(kViewerRow, FA::ColPtzControl) == 1; }, std::chrono::seconds(2)));
    EXPECT_EQ(page->Apply(), PSNRET_NOERROR);
    // The whole row is written, with an explicit 0 for each privilege not allowed, although viewer
    // started with none.
    EXPECT_EQ(SavedPrivileges(QStringLiteral("viewer")),
              (FunctionalPrivilegeMap{{1, 0}, {2, 1}, {3, 1}, {4, 0}, {5, 0}, {6, 1}, {7, 1}, {8, 1}, {9, 0}, {10, 0}}));
    EXPECT_EQ(view.commands, std::vector<WPARAM>{CUserRightsPage::ID_APPLY_USER_ACCOUNTS});
    EXPECT_EQ(site.Take(), (Log{"changed", "unchanged"}));
}

TEST_F(FunctionalAssignment, AdministratorEditsAreOverriddenWhenWritten)
{
    Open(*page);
    // The administrator's edit alone would not mark the page as modified, so viewer is changed as
    // well to give the apply something to write. Admin's cell shows 0 until then, yet the file
    // gets 1 for it.
    Toggle(kAdminRow, 5);
    Toggle(kViewerRow, 5);
    EXPECT_EQ(Shown(kAdminRow, 5), 0);
    ASSERT_EQ(page->Apply(), PSNRET_NOERROR);
    EXPECT_EQ(SavedPrivileges(QStringLiteral("admin"))[4], 1);
    EXPECT_EQ(SavedPrivileges(QStringLiteral("viewer"))[4], 1);
}

TEST_F(FunctionalAssignment, ARefillCancelsTheTimers)
{
    Open(*page);
    Toggle(kOperatorRow, FA::ColEventHandler);
    // A row's timer has the ID kRowTimerBase plus the row number. A timer that outlived a refill
    // would act on whichever account the row holds afterwards.
    EXPECT_TRUE(page->IsTimerPending(FA::kRowTimerBase + kOperatorRow));
    page->FillGrid();
    EXPECT_FALSE(page->IsTimerPending(FA::kRowTimerBase + kOperatorRow));
    // Waits longer than the 100 ms the rule needs, to show that no late correction or message
    // arrives. The click itself is gone too, since FillGrid alone does not keep unapplied cells.
    QTest::qWait(200);
    EXPECT_EQ(ShownRow(kOperatorRow), (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(FunctionalAssignment, PropagationSkipsTheAdministratorAndTheSourceRow)
{
    AddAccount(QStringLiteral("guest"), QStringLiteral("g"), {4});
    // SetUp built its page before guest was in the file, so a new one is needed to list the fourth
    // account.
    Make();
    Open(*page);
    // Search (column 5): admin 1, operator 0, viewer 0, guest 1; propagate operator's 0.
    EditRow(kOperatorRow);
    std::vector<int> offered;
    // The answer is prepared before the menu opens, because OnContextMenu is called synchronously
    // and the choice has to be made inside it.
    AnswerMenu(FA::ID_PROPAGATE_TO_ALL, &offered);
    page->OnContextMenu(GlobalCell(kOperatorRow, 5));
    EXPECT_EQ(offered, (std::vector<int>{FA::ID_PROPAGATE_TO_ALL, FA::ID_PTZ_SCHEDULE}));
    std::vector<int> column;
    // Guest's change from 1 to 0 proves the propagation, as viewer already had 0. Admin keeps its
    // 1 although its row is in the same column.
    for (int row = 0; row < Grid().GetRowCount(); ++row)
        column.push_back(Shown(row, 5));
    EXPECT_EQ(column, (std::vector<int>{1, 0, 0, 0}));
    EXPECT_TRUE(page->IsGridModified());
    EXPECT_EQ(site.Take(), Log{"changed"});

    // From viewer's row (no PTZ control) a name cell offers no menu at all.
    EditRow(kViewerRow);
    // Propagation belongs to privilege cells and the schedule needs PTZ control. The description
    // cell on viewer's row offers neither, so no empty menu may pop up.
    page->OnContextMenu(GlobalCell(kViewerRow, FA::ColDescription));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // A point outside the grid neither.
    page->OnContextMenu(page->Window()->mapToGlobal(QPoint(2, 2)));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(FunctionalAssignment, DeleteRemovesAnAccountAndItsCameraAccessButNeverTheAdministrator)
{
    Open(*page);
    EditRow(kAdminRow);
    // The button is disabled on this row, so the handler is called directly to show that it
    // refuses by itself, without a message or a notification.
    page->OnDelete();
    EXPECT_EQ(Grid().GetRowCount(), 3);
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_TRUE(site.Take().empty());

    EditRow(kOperatorRow);
    Button(FA::IDC_DELETE)->click();
    EXPECT_EQ(site.Take(), (Log{"changed", "removed operator"}));
    EXPECT_EQ(Grid().GetRowCount(), 2);
    AccountId id = 0;
    EXPECT_EQ(Saved().GetAccountId(QStringLiteral("operator"), &id), 1);  // not saved yet
    ASSERT_EQ(page->Apply(), PSNRET_NOERROR);
    EXPECT_EQ(Saved().GetAccountId(QStringLiteral("operator"), &id), 0);
    EXPECT_EQ(view.commands, std::vector<WPARAM>{CUserRightsPage::ID_APPLY_USER_ACCOUNTS});
}

TEST_F(FunctionalAssignment, AddAndEditGoThroughTheUserDialogAndRefill)
{
    Open(*page);
    // A pending grid change is written first and survives the refill.
    Toggle(kViewerRow, 5);
    // The arguments are login, password and description. The dialog's answer has to be queued
    // before the click that opens it.
    QueueUserDialog(QStringLiteral("guard"), QStringLiteral("gate"), QString());
    Button(FA::IDC_ADD)->click();
    // The first "changed" comes from the toggle, the second from the added account. The new
    // account's row then shows all ten privileges allowed.
    EXPECT_EQ(site.Take(), (Log{"changed", "changed", "added guard"}));
    ASSERT_EQ(Grid().GetRowCount(), 4);
    EXPECT_EQ(Grid().GetValue(3, FA::ColName).ToText(), QStringLiteral("guard"));
    EXPECT_EQ(ShownRow(3), std::vector<int>(10, 1));
    EXPECT_EQ(Shown(kViewerRow, 5), 1);

    EditRow(kOperatorRow);
    // No login is given for an edit and the account stays operator. The site hears of an edit
    // through the same "added" notification as of a new account.
    QueueUserDialog(QString(), QStringLiteral("newer"), QStringLiteral("edited"));
    Button(FA::IDC_EDIT)->click();
    EXPECT_EQ(site.Take(), (Log{"changed", "added operator"}));
    EXPECT_EQ(Grid().GetValue(kOperatorRow, FA::ColDescription).ToText(), QStringLiteral("edited"));

    // Cancelled: nothing is told, the grid is filled again all the same.
    EditRow(kOperatorRow);
    Prompts().QueueDialog([](QDialog&) { return 0; });
    Button(FA::IDC_EDIT)->click();
    EXPECT_TRUE(site.Take().empty());
    // The refill leaves no current row, even after a cancelled dialog, so a row has to be chosen
    // again before every edit.
    EXPECT_EQ(Grid().GetCurrentRow(), -1);

    ASSERT_EQ(page->Apply(), PSNRET_NOERROR);
    EXPECT_EQ(SavedPassword(QStringLiteral("operator")), QStringLiteral("newer"));
    EXPECT_EQ(SavedPassword(QStringLiteral("guard")), QStringLiteral("gate"));
    EXPECT_EQ(SavedPrivileges(QStringLiteral("viewer"))[4], 1);
}

TEST_F(FunctionalAssignment, ThePtzScheduleOfTheCurrentRowIsEditedAndSavedOnApply)
{
    Open(*page);
    EditRow(kOperatorRow);
    QString title;
    // Plays the user inside the modal dialog. The dialog is shown first so that the mouse events
    // meet a laid-out window, and the result after OK is passed back as that of the modal run.
    Prompts().QueueDialog([&](QDialog& d) {
        auto& dialog = static_cast<CPTZSchedule&>(d);
        d.show();
        title = dialog.windowTitle();
        // Sunday 00-05 not allowed: drag from cell (0, 0) to cell (5, 0).
        const EdgeRect first = dialog.Cells().Rect(0, 0);
        const EdgeRect last = dialog.Cells().Rect(5, 0);
        QTest::mousePress(&dialog, Qt::LeftButton, {}, first.ToQRect().center());
        QTest::mouseMove(&dialog, last.ToQRect().center());
        QTest::mouseRelease(&dialog, Qt::LeftButton, {}, last.ToQRect().center());
        Item<QPushButton>(&d, platform::IDOK)->click();
        return d.result();
    });
    AnswerMenu(FA::ID_PTZ_SCHEDULE);
    page->OnContextMenu(GlobalCell(kOperatorRow, FA::ColName));
    EXPECT_EQ(title, QStringLiteral("PTZ privilege schedule - operator"));
    EXPECT_EQ(site.Take(), Log{"changed"});
    ASSERT_EQ(page->Apply(), PSNRET_NOERROR);
    PtzScheduleMap schedule;
    Saved().GetPtzSchedule(IdOf(QStringLiteral("operator")), &schedule);
    // Bit n stands for hour n. Clearing hours 0 to 5 removes 0x3F from the 24 bits, which leaves
    // 0xFFFFC0. The other days checked keep all their hours.
    EXPECT_EQ(schedule[0], 0xFFFFC0);
    EXPECT_EQ(schedule[1], kAllHours);
    EXPECT_EQ(schedule[7], kAllHours);
}

TEST_F(FunctionalAssignment, WithoutTheRightNothingChangesAndNothingIsSaved)
{
    Make(0);
    Open(*page);
    const QByteArray before = ReadBytes(AccountPath());
    for (int id : {FA::IDC_GRID, FA::IDC_ADD, FA::IDC_EDIT, FA::IDC_DELETE, FA::IDC_PTZ_SCHEDULE})
        EXPECT_FALSE(Item<QWidget>(page->Window(), id)->isEnabled()) << id;
    // The operations refuse on their own.
    Grid().Grid().SetCurrentRow(kOperatorRow);
    // Sets the value and then calls the listener by hand, as the grid would after an edit. The
    // disabled controls cannot deliver this, and the page still must not count it as a change.
    Grid().SetValue(kOperatorRow, 5, Variant(1));
    Grid().GetListener()->OnModified(FA::IDC_GRID, 5, Variant(1));
    page->OnAdd();
    page->OnEdit();
    page->OnDelete();
    page->OnPtzSchedule();
    page->OnCommand(FA::ID_PROPAGATE_TO_ALL);
    page->ApplyChanges();
    EXPECT_EQ(page->Apply(), PSNRET_NOERROR);
    EXPECT_EQ(Prompts().DialogsRun(), 0);
    EXPECT_TRUE(view.commands.empty());
    // Apply still succeeds and reports "unchanged", but it sends the view no command and leaves
    // the file byte for byte as it was.
    EXPECT_EQ(site.Take(), Log{"unchanged"});
    EXPECT_EQ(ReadBytes(AccountPath()), before);
}

TEST_F(FunctionalAssignment, WhatOthersSavedMeanwhileSurvivesTheApply)
{
    Open(*page);
    Toggle(kViewerRow, 5);
    // Both outside saves come after the page was opened and edited. An apply that wrote back the
    // page's own copy of the accounts would undo them, so only the page's edits may reach the
    // file.
    ChangePasswordElsewhere(QStringLiteral("operator"), QStringLiteral("rotated"));
    SetPrivileges(QStringLiteral("operator"), {{1, 1}, {3, 1}, {10, 1}});
    ASSERT_EQ(page->Apply(), PSNRET_NOERROR);
    EXPECT_EQ(SavedPassword(QStringLiteral("operator")), QStringLiteral("rotated"));
    EXPECT_EQ(SavedPrivileges(QStringLiteral("operator"))[10], 1);
    EXPECT_EQ(SavedPrivileges(QStringLiteral("viewer"))[4], 1);
}

TEST_F(FunctionalAssignment, TheViewsQuestionsAreAnsweredFromTheFileAsSaved)
{
    Open(*page);
    ChangePasswordElsewhere(QStringLiteral("operator"), QStringLiteral("rotated"));
    AccountId id = 0;
    ASSERT_EQ(page->GetAccountId(QStringLiteral("operator"), &id), 1);
    QString text;
    ASSERT_EQ(page->GetPassword(id, &text), 1);
    // The page was opened before the password changed, so this answer can come only from the file
    // and not from what the page loaded.
    EXPECT_EQ(text, QStringLiteral("rotated"));
    ASSERT_EQ(page->GetLogin(id, &text), 1);
    EXPECT_EQ(text, QStringLiteral("operator"));
    EXPECT_EQ(page->GetPassword(id, nullptr), 0);
    EXPECT_EQ(page->GetLogin(id, nullptr), 0);

    // A change not yet applied is not an answer; an applied one is.
    Toggle(kOperatorRow, 5);
    FunctionalPrivilegeMap map;
    ASSERT_EQ(page->GetFunctionalPrivileges(id, &map), 1);
    EXPECT_EQ(map[4], 0);
    ASSERT_EQ(page->Apply(), PSNRET_NOERROR);
    // Cleared so that the values of the first question cannot pass for the answer to the second.
    map.clear();
    ASSERT_EQ(page->GetFunctionalPrivileges(id, &map), 1);
    EXPECT_EQ(map[4], 1);
    PtzScheduleMap schedule;
    ASSERT_EQ(page->GetPtzSchedule(id, &schedule), 1);
    EXPECT_EQ(schedule.size(), 8u);
}

TEST_F(FunctionalAssignment, TheAccountFileIsMadeSureOfWhenThePagesAreBuilt)
{
    // Constructing a page is enough for the check of the file to run. No window is opened.
    const std::vector<std::pair<const char*, std::function<void()>>> builders = {
        {"user manager", [] { CUserMngrDlg p; }},
        {"user assignment", [] { CUserAssignmentSetup p; }},
        {"functional assignment", [] { FA p; }},
    };
    for (const auto& [name, build] : builders) {
        // Missing: the default store.
        QFile::remove(AccountPath());
        build();
        AccountId id = 0;
        EXPECT_EQ(Saved().GetAccountId(kAdminLogin, &id), 1) << name;
        EXPECT_EQ(SavedPassword(kAdminLogin), QStringLiteral("6083")) << name;

        // No valid administrator: the file is kept aside, never deleted.
        QByteArray damaged = ReadBytes(AccountPath());
        // Puts a 0 in front of every info2 value, so no account, the administrator included, keeps
        // a valid one.
        damaged.replace("info2=\"", "info2=\"0");
        WriteBytes(AccountPath(), damaged);
        QDir folder(DataFolder());
        // Earlier rounds leave their files kept aside in the same folder, so the count is compared
        // with the one taken just before.
        const int asideBefore = folder.entryList({QStringLiteral("accbook.ssu.bad*")}).size();
        build();
        EXPECT_EQ(folder.entryList({QStringLiteral("accbook.ssu.bad*")}).size(), asideBefore + 1) << name;
        EXPECT_EQ(Saved().GetAccountId(kAdminLogin, &id), 1) << name;
    }
}
