// Editing rows by keyboard and mouse: every kind of editor, commit and
// cancel, vetoes, deleting while editing and changing the editors from
// inside the listener.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include "GridTestSupport.h"

using platform::Variant;

namespace {

// Makes a string value. The type counts in comparisons: the text columns are expected to give
// Text("1"), the number columns Variant(1).
Variant Text(const char* s) { return Variant(QString::fromUtf8(s)); }

// The order must match `columns` in SetUp, as the enumerators serve as column indices. They also
// appear as plain numbers in the listener's calls: "Modified(4,1)" is kList with value 1,
// "Modified(10,30)" is kUpDown.
enum Col { kName, kText, kNumber, kIp, kList, kCombo, kDate, kTime, kPass, kCheck, kUpDown, kColor };

// A grid with one column of every type and three rows.
class GridEditing : public GridWindow {
protected:
    void SetUp() override
    {
        // The base class goes first, since `grid` is used right after it.
        GridWindow::SetUp();
        const struct {
            const char* title;
            int type;
            VARTYPE vt;
        } columns[] = {
            {"Name", CGridCtrl::kTypeNone, VT_BSTR},        {"Text", CGridCtrl::kTypeText, VT_BSTR},
            {"Number", CGridCtrl::kTypeNumber, VT_I4},      {"Address", CGridCtrl::kTypeIP, VT_BSTR},
            {"Quality", CGridCtrl::kTypeDropdownList, VT_I4}, {"Stream", CGridCtrl::kTypeDropdown, VT_BSTR},
            {"Day", CGridCtrl::kTypeDate, VT_DATE},         {"Time", CGridCtrl::kTypeTime, VT_DATE},
            {"Pass", CGridCtrl::kTypePass, VT_BSTR},        {"On", CGridCtrl::kTypeCheck, VT_I4},
            {"Pre", CGridCtrl::kTypeUpDown, VT_I4},         {"Colour", CGridCtrl::kTypeColor, VT_I4},
        };
        for (const auto& c : columns)
            grid->AddColumn(QString::fromLatin1(c.title), 56, c.type, 0, c.vt);
        // The list column is VT_I4 and has numbers as values, while the combo column is VT_BSTR
        // and has the same numbers as texts. The entry shown is the label, the value stored is the
        // first of the pair.
        for (auto [v, t] : {std::pair{0, "Ultra fine"}, {1, "Fine"}, {2, "Normal"}})
            grid->AddDropdownItem(kList, Variant(v), Text(t));
        for (auto [v, t] : {std::pair{"0", "Primary"}, {"1", "Secondary 1"}, {"2", "Secondary 2"}})
            grid->AddDropdownItem(kCombo, Text(v), Text(t));
        // Both ends belong to the range, and stepping past one end goes on at the other.
        grid->SetUpDownRange(kUpDown, Variant(0), Variant(30));
        for (int r = 0; r < 3; ++r) {
            ASSERT_TRUE(grid->AddRow());
            grid->SetValue(r, kName, QStringLiteral("camera %1").arg(r + 1));
            grid->SetValue(r, kText, QStringLiteral("text %1").arg(r));
            grid->SetValue(r, kNumber, Variant(100 + r));
            grid->SetValue(r, kIp, QStringLiteral("10.0.0.%1").arg(r));
            grid->SetValue(r, kList, Variant(r % 3));
            // A number put into a text column: it reads back as Text("0") in row 0, converted to
            // the column's type.
            grid->SetValue(r, kCombo, Variant(r % 3));
            // UTC keeps the time zone of the machine out of the expected dates.
            grid->SetValue(r, kDate, Variant::FromDateTime(QDateTime(QDate(2024, 1, 10 + r), QTime(0, 0), Qt::UTC)));
            grid->SetValue(r, kTime, Variant::FromDateTime(QDateTime(QDate(2024, 1, 1), QTime(8, r, 0), Qt::UTC)));
            grid->SetValue(r, kPass, Text("p"));
            grid->SetValue(r, kCheck, Variant(r % 2));
            grid->SetValue(r, kUpDown, Variant(10 + r));
            grid->SetValue(r, kColor, Variant(0x0000FF));
        }
    }

    // The cast is unchecked, so this is for the text, number, address and up-down columns only,
    // and Combo for the two drop-down ones. The date and time editors are containers whose parts
    // are found with findChild.
    QLineEdit* Line(int column) { return static_cast<QLineEdit*>(Editor(column)); }
    QComboBox* Combo(int column) { return static_cast<QComboBox*>(Editor(column)); }
    void StartEditing(int row, int column)
    {
        // A click selects the row and begins the edit, which the listener hears of. Those calls
        // are taken away here so that a test sees only what it causes itself. A failed ASSERT
        // leaves this helper alone, and the test goes on.
        Click(row, column);
        ASSERT_TRUE(Inner().IsEditing());
        listener.Take();
    }
};

}  // namespace

TEST_F(GridEditing, ClickSelectsOnPressAndEditsOnRelease)
{
    // Press and release are sent apart to show that the row is changed by the first and the edit
    // begun by the second.
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, CellCentre(1, kText));
    EXPECT_EQ(grid->GetCurrentRow(), 1);
    EXPECT_FALSE(Inner().IsEditing());
    EXPECT_EQ(listener.Take(), (Calls{"Changing(1)", "Changed(1)"}));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, CellCentre(1, kText));
    EXPECT_EQ(listener.Take(), (Calls{"BeforeEdit(1,focus 1)", "EditStarted(1)"}));
    EXPECT_TRUE(Inner().IsEditing());
    EXPECT_EQ(Focus(), Editor(kText));
    EXPECT_EQ(Line(kText)->selectedText(), QStringLiteral("text 1"));

    // Every editable column has its editor over the row; the others have none.
    for (int c : {kText, kNumber, kIp, kList, kCombo, kDate, kTime, kCheck, kUpDown}) {
        ASSERT_NE(Editor(c), nullptr) << c;
        EXPECT_TRUE(Editor(c)->isVisible()) << c;
        // Only the centre is compared, so an editor may be smaller or larger than its cell.
        EXPECT_TRUE(Inner().Geometry().CellRect(1, c, Inner().GetScrollOffset()).contains(Editor(c)->geometry().center()))
            << c;
    }
    for (int c : {kName, kPass, kColor})
        EXPECT_EQ(Editor(c), nullptr) << c;

    EXPECT_EQ(Line(kNumber)->text(), QStringLiteral("101"));
    EXPECT_EQ(Line(kIp)->text(), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(Combo(kList)->currentText(), QStringLiteral("Fine"));
    EXPECT_EQ(Combo(kCombo)->currentText(), QStringLiteral("Secondary 1"));
    EXPECT_TRUE(static_cast<QCheckBox*>(Editor(kCheck))->isChecked());
    EXPECT_EQ(Line(kUpDown)->text(), QStringLiteral("11"));
    // Row 1 was filled with day 10 + 1.
    EXPECT_EQ(Editor(kDate)->findChild<QDateTimeEdit*>()->date(), QDate(2024, 1, 11));

    // A click on the row number column edits from the first column.
    Inner().EndEdit(true);
    grid->ModifyStyle(CGridCtrl::kStyleRowHeader, 0);
    // The x of 10 lies in the row number column at the left edge, and the y comes from a cell of
    // row 2.
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, QPoint(10, CellCentre(2, 0).y()));
    EXPECT_EQ(grid->GetCurrentRow(), 2);
    // The first column has no editor, so the focus goes to the next one that has.
    EXPECT_EQ(Focus(), Editor(kText));
}

TEST_F(GridEditing, EnterCommitsAndReportsTheTextAfterTheCommit)
{
    StartEditing(0, kText);
    QTest::keyClicks(Editor(kText), QStringLiteral("garage"));
    EXPECT_EQ(listener.Take(), Calls{});  // a text editor reports on leaving, not per key
    QTest::keyClick(Editor(kText), Qt::Key_Return);
    EXPECT_FALSE(Inner().IsEditing());
    // EditEnding comes first because the listener may still refuse there. The text is reported
    // only after that, so a refused end reports no change.
    EXPECT_EQ(listener.Take(), (Calls{"EditEnding", "Modified(1,'garage')"}));
    EXPECT_EQ(grid->GetValue(0, kText), Text("garage"));
    EXPECT_TRUE(grid->IsRowModified(0));
    EXPECT_FALSE(grid->IsRowModified(1));
    // The keyboard has to be back at the grid, or a further Return could not begin the next edit.
    EXPECT_EQ(Focus(), &Inner());
    // Nothing else changed by the commit.
    EXPECT_EQ(grid->GetValue(0, kList), Variant(0));
    EXPECT_EQ(grid->GetValue(0, kCombo), Text("0"));
}

TEST_F(GridEditing, EscapeDropsTheEditAndReportsNothing)
{
    StartEditing(0, kText);
    QTest::keyClicks(Editor(kText), QStringLiteral("scratch"));
    QTest::keyClick(Editor(kText), Qt::Key_Escape);
    EXPECT_FALSE(Inner().IsEditing());
    // Not even EditEnding is called, so a listener has no say when an edit is dropped.
    EXPECT_EQ(listener.Take(), Calls{});
    EXPECT_EQ(grid->GetValue(0, kText), Text("text 0"));
    EXPECT_FALSE(grid->IsRowModified(0));

    // The same for the number editor and for the keyboard of the grid itself.
    QTest::keyClick(&Inner(), Qt::Key_Return);
    listener.Take();
    // Leaving the text editor by Tab reports its text even when nothing was typed. That call is
    // taken away below, so the check after Escape concerns the number editor alone.
    QTest::keyClick(Editor(kText), Qt::Key_Tab);
    ASSERT_EQ(Focus(), Editor(kNumber));
    listener.Take();
    QTest::keyClicks(Editor(kNumber), QStringLiteral("9"));
    QTest::keyClick(Editor(kNumber), Qt::Key_Escape);
    EXPECT_EQ(listener.Take(), Calls{});
    EXPECT_EQ(grid->GetValue(0, kNumber), Variant(100));
}

TEST_F(GridEditing, TabMovesThroughTheEditorsInColumnOrderRoundAndRound)
{
    // Disabled before the edit begins. The address editor still appears in row 1 but cannot take
    // the focus, so Tab has to pass over it.
    grid->EnableCell(1, kIp, FALSE);
    StartEditing(1, kText);
    EXPECT_FALSE(Editor(kIp)->isEnabled());
    EXPECT_TRUE(Editor(kUpDown)->isEnabled());
    std::vector<QWidget*> visited;
    // Eight editors are enabled, so the eighth Tab is back at the text and the ninth shows that
    // the round begins again.
    for (int i = 0; i < 9; ++i) {
        QTest::keyClick(Focus(), Qt::Key_Tab);
        QWidget* f = Focus();
        for (int c : {kText, kNumber, kIp, kList, kCombo, kDate, kTime, kCheck, kUpDown}) {
            // In the date and time columns the focus may be on a part inside the editor, so an
            // ancestor counts as well.
            if (f == Editor(c) || Editor(c)->isAncestorOf(f))
                visited.push_back(Editor(c));
        }
    }
    const std::vector<QWidget*> expected = {Editor(kNumber), Editor(kList), Editor(kCombo),  Editor(kDate),
                                            Editor(kTime),   Editor(kCheck), Editor(kUpDown), Editor(kText),
                                            Editor(kNumber)};
    EXPECT_EQ(visited, expected);
    // Leaving the text and number editors reported them (the text one twice round).
    const Calls calls = listener.Take();
    // The text editor is left by the first and the ninth Tab, the number editor only by the
    // second.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Modified(1,'text 1')"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Modified(2,101)"), 1);
}

TEST_F(GridEditing, NumberAndAddressEditorsApplyTheirMasks)
{
    StartEditing(0, kNumber);
    QTest::keyClick(Editor(kNumber), Qt::Key_Home);
    // The x is refused, and so are the digits after the sixth. Nothing of the loaded 100 is left
    // in the result.
    QTest::keyClicks(Editor(kNumber), QStringLiteral("9x87654321"));
    EXPECT_EQ(Line(kNumber)->text(), QStringLiteral("987654"));
    QTest::keyClick(Editor(kNumber), Qt::Key_Tab);
    EXPECT_EQ(listener.Take(), (Calls{"Modified(2,987654)"}));

    // The fourth digit of a group becomes the dot.
    Line(kIp)->clear();
    // After "192" the typed 1 turns into the dot, and 168 then fills the second group.
    QTest::keyClicks(Editor(kIp), QStringLiteral("1921168"));
    EXPECT_EQ(Line(kIp)->text(), QStringLiteral("192.168"));
    // The last dot is refused, because the fourth group is the last one.
    QTest::keyClicks(Editor(kIp), QStringLiteral(".1.20."));
    EXPECT_EQ(Line(kIp)->text(), QStringLiteral("192.168.1.20"));
    QTest::keyClick(Editor(kIp), Qt::Key_Return);
    EXPECT_EQ(grid->GetValue(0, kNumber), Variant(987654));
    EXPECT_EQ(grid->GetValue(0, kIp), Text("192.168.1.20"));

    // Letters in a number column cannot be stored: the loaded value stays.
    StartEditing(1, kNumber);
    // setText goes round the check made on typing, which is how letters get into this editor at
    // all. They give no VT_I4 value, so the editor answers with the 101 it was loaded with and the
    // commit changes nothing.
    Line(kNumber)->setText(QStringLiteral("abc"));
    EXPECT_EQ(grid->GetEditorValue(1, kNumber), Variant(101));
    QTest::keyClick(Editor(kNumber), Qt::Key_Return);
    EXPECT_EQ(grid->GetValue(1, kNumber), Variant(101));
    EXPECT_FALSE(grid->IsRowModified(1));
}

TEST_F(GridEditing, DropDownListReportsAChoiceAndEnterCommitsIt)
{
    StartEditing(0, kList);
    EXPECT_EQ(Focus(), Editor(kList));
    QTest::keyClick(Editor(kList), Qt::Key_Down);
    // A choice is reported at once with its value, not on leaving as a text is. The Enter below
    // therefore brings only EditEnding.
    EXPECT_EQ(listener.Take(), (Calls{"Modified(4,1)"}));
    EXPECT_EQ(grid->GetEditorValue(0, kList), Variant(1));
    QTest::keyClick(Editor(kList), Qt::Key_Return);
    EXPECT_EQ(listener.Take(), (Calls{"EditEnding"}));
    EXPECT_EQ(grid->GetValue(0, kList), Variant(1));
    EXPECT_EQ(grid->GetText(0, kList), QStringLiteral("Fine"));
}

TEST_F(GridEditing, ValueMissingFromTheListSurvivesEnter)
{
    // Neither 9 nor "5" is among the entries, so the grid shows the bare value and the drop-downs
    // have nothing selected.
    grid->SetValue(2, kList, Variant(9));
    grid->SetValue(2, kCombo, Text("5"));
    EXPECT_EQ(grid->GetText(2, kList), QStringLiteral("9"));
    StartEditing(2, kText);
    EXPECT_EQ(Combo(kList)->currentIndex(), -1);
    // Null stands for "no choice made". The commit must not store it, or pressing Enter in another
    // column would wipe the 9.
    EXPECT_EQ(grid->GetEditorValue(2, kList), Variant::Null());
    QTest::keyClick(Editor(kText), Qt::Key_Return);
    EXPECT_EQ(grid->GetValue(2, kList), Variant(9));
    EXPECT_EQ(grid->GetValue(2, kCombo), Text("5"));

    // A choice made in the list does replace it.
    StartEditing(2, kList);
    // With nothing selected, Down goes to the first entry, whose value is 0.
    QTest::keyClick(Editor(kList), Qt::Key_Down);
    QTest::keyClick(Editor(kList), Qt::Key_Return);
    EXPECT_EQ(grid->GetValue(2, kList), Variant(0));

    // A row whose column has no list shows no editor and keeps its value.
    grid->RemoveItemList(kList, -1);
    StartEditing(2, kText);
    // The editor exists but stays hidden, and the commit leaves its column alone.
    EXPECT_FALSE(Editor(kList)->isVisible());
    QTest::keyClick(Editor(kText), Qt::Key_Return);
    EXPECT_EQ(grid->GetValue(2, kList), Variant(0));
}

TEST_F(GridEditing, EditableDropDownCompletesAndTellsAClosedListWithoutChoice)
{
    StartEditing(0, kCombo);
    QWidget* edit = Focus();
    // Depending on how the combo box passes the focus on, it is the box or the line edit inside it
    // that holds it.
    ASSERT_TRUE(edit == Editor(kCombo) || edit == Combo(kCombo)->lineEdit());
    // The first entry that fits is taken, so "sec" gives Secondary 1 and not Secondary 2. The five
    // letters and the digit that were not typed stay selected, and further typing replaces them.
    QTest::keyClicks(edit, QStringLiteral("sec"));
    EXPECT_EQ(Combo(kCombo)->currentText(), QStringLiteral("Secondary 1"));
    EXPECT_EQ(Combo(kCombo)->lineEdit()->selectedText(), QStringLiteral("ondary 1"));
    EXPECT_EQ(grid->GetEditorValue(0, kCombo), Text("1"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(grid->GetValue(0, kCombo), Text("1"));

    // Text that matches no entry is no value.
    StartEditing(0, kCombo);
    Combo(kCombo)->lineEdit()->selectAll();
    QTest::keyClicks(Focus(), QStringLiteral("zz"));
    // Unlike a partly typed entry, a text that fits nothing has no value to store.
    EXPECT_EQ(grid->GetEditorValue(0, kCombo), Variant::Null());

    // Opening the list and closing it without a choice is reported.
    listener.Take();
    Combo(kCombo)->showPopup();
    ASSERT_TRUE(Combo(kCombo)->view()->isVisible());
    QTest::keyClick(Combo(kCombo)->view(), Qt::Key_Escape);
    EXPECT_FALSE(Combo(kCombo)->view()->isVisible());
    EXPECT_EQ(listener.Take(), (Calls{"TextChanged(5)"}));

    // A choice from the open list is a change, not a cancelled list.
    Combo(kCombo)->showPopup();
    QAbstractItemView* view = Combo(kCombo)->view();
    // Row 2 of the popup is "Secondary 2", whose value is the text "2".
    view->setCurrentIndex(view->model()->index(2, 0));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(listener.Take(), (Calls{"Modified(5,'2')"}));
    EXPECT_EQ(grid->GetEditorValue(0, kCombo), Text("2"));

    // Ending the edit closes an open list; that is not the user's doing.
    Combo(kCombo)->showPopup();
    // EndEdit(false) commits. The missing TextChanged(5) shows that closing the popup from here is
    // told apart from the user closing it.
    ASSERT_TRUE(Inner().EndEdit(false));
    EXPECT_FALSE(Combo(kCombo)->view()->isVisible());
    EXPECT_EQ(listener.Take(), (Calls{"EditEnding"}));
    EXPECT_EQ(grid->GetValue(0, kCombo), Text("2"));
}

TEST_F(GridEditing, CheckBoxTogglesBySpaceAndMouseUnlessLocked)
{
    // The click that begins the edit does not toggle the box: row 0 starts at 0, and the first
    // Space makes it 1.
    StartEditing(0, kCheck);
    QTest::keyClick(Editor(kCheck), Qt::Key_Space);
    EXPECT_EQ(listener.Take(), (Calls{"Modified(9,1)"}));
    QTest::mouseClick(Editor(kCheck), Qt::LeftButton);
    EXPECT_EQ(listener.Take(), (Calls{"Modified(9,0)"}));
    Inner().EndEdit(true);

    // The cell's data of 1 locks the box against the mouse, while the Space key goes on toggling
    // it.
    grid->SetCellData(0, kCheck, 1);
    StartEditing(0, kCheck);
    QTest::mouseClick(Editor(kCheck), Qt::LeftButton);
    // A double click reaches a widget as an event of its own, so it is tried besides the single
    // one.
    QTest::mouseDClick(Editor(kCheck), Qt::LeftButton);
    EXPECT_EQ(listener.Take(), Calls{});
    EXPECT_FALSE(static_cast<QCheckBox*>(Editor(kCheck))->isChecked());
    QTest::keyClick(Editor(kCheck), Qt::Key_Space);
    EXPECT_EQ(listener.Take(), (Calls{"Modified(9,1)"}));
    QTest::keyClick(Editor(kCheck), Qt::Key_Return);
    EXPECT_EQ(grid->GetValue(0, kCheck), Variant(1));
}

TEST_F(GridEditing, UpDownStepsWrapAndReportAgainAfterTheCommit)
{
    grid->SetValue(0, kUpDown, Variant(29));
    StartEditing(0, kUpDown);
    EXPECT_EQ(listener.Take(), Calls{});  // loading the editor is no change
    // From 29 the steps go to 30, then past the end to 0, and Down from 0 leads back to 30. Every
    // step is reported with its new value.
    QTest::keyClick(Editor(kUpDown), Qt::Key_Up);
    QTest::keyClick(Editor(kUpDown), Qt::Key_Up);
    EXPECT_EQ(Line(kUpDown)->text(), QStringLiteral("0"));
    QTest::keyClick(Editor(kUpDown), Qt::Key_Down);
    EXPECT_EQ(listener.Take(), (Calls{"Modified(10,30)", "Modified(10,0)", "Modified(10,30)"}));

    // The arrows beside the edit step too; letters cannot be typed.
    auto* updown = static_cast<CGridCtrl::CEditUpDown*>(Editor(kUpDown));
    ASSERT_TRUE(updown->Arrows()->isVisible());
    // Two pixels above the lower edge is the down arrow, so 30 becomes 29.
    QTest::mouseClick(updown->Arrows(), Qt::LeftButton, {}, QPoint(3, updown->Arrows()->height() - 2));
    EXPECT_EQ(Line(kUpDown)->text(), QStringLiteral("29"));
    QTest::keyClicks(Editor(kUpDown), QStringLiteral("a"));
    EXPECT_EQ(Line(kUpDown)->text(), QStringLiteral("29"));
    QTest::keyClick(Editor(kUpDown), Qt::Key_Down);
    EXPECT_EQ(listener.Take(), (Calls{"Modified(10,29)", "Modified(10,28)"}));

    QTest::keyClick(Editor(kUpDown), Qt::Key_Return);
    // The value was already reported when it was stepped to, and it is reported once more after
    // the commit. A listener has to cope with the same value twice.
    EXPECT_EQ(listener.Take(), (Calls{"EditEnding", "Modified(10,28)"}));
    EXPECT_EQ(grid->GetValue(0, kUpDown), Variant(28));
    // The arrows are a widget of their own beside the edit, so they have to be hidden along with
    // it.
    EXPECT_FALSE(updown->Arrows()->isVisible());
}

TEST_F(GridEditing, DatePickerCanBeSetToNone)
{
    StartEditing(1, kDate);
    auto* picker = Editor(kDate)->findChild<QDateTimeEdit*>();
    auto* none = Editor(kDate)->findChild<QCheckBox*>();
    ASSERT_TRUE(picker && none);
    // The check box tells whether there is a date at all. Clearing it makes the value Null, which
    // the commit does store, unlike the Null of a drop-down without a choice.
    EXPECT_TRUE(none->isChecked());
    QTest::mouseClick(none, Qt::LeftButton);
    EXPECT_EQ(listener.Take(), (Calls{"Modified(6,'')"}));
    EXPECT_EQ(grid->GetEditorValue(1, kDate), Variant::Null());
    // The click moved the focus inside the date editor, and Enter must commit from there too.
    QTest::keyClick(Focus(), Qt::Key_Return);
    EXPECT_EQ(grid->GetValue(1, kDate), Variant::Null());

    // A time column keeps the date part and takes the time typed.
    StartEditing(2, kTime);
    auto* time = Editor(kTime)->findChild<QDateTimeEdit*>();
    time->setTime(QTime(17, 45, 30));
    const VARIANT value = grid->GetEditorValue(2, kTime);
    ASSERT_EQ(value.Type(), VT_DATE);
    // A VT_DATE is a number of days with the time as its fraction. The day must still be 1 January
    // 2024, as only the time was changed.
    EXPECT_EQ(platform::OaDateToDateTime(value.DoubleValue()), QDateTime(QDate(2024, 1, 1), QTime(17, 45, 30), Qt::UTC));
    EXPECT_EQ(listener.Take(), (Calls{"Modified(7," + Describe(value) + ")"}));
}

TEST_F(GridEditing, RefusedRowChangeNeverLoadsAnotherRowIntoTheEditors)
{
    Inner().SetCurrentRow(0);
    listener.allowChanging = false;
    // Takes away the calls of SetCurrentRow, which was allowed.
    listener.Take();
    Click(2, kText);
    EXPECT_EQ(grid->GetCurrentRow(), 0);
    EXPECT_FALSE(Inner().IsEditing());
    // The row change is asked for once and refused. Neither Changed nor BeforeEdit may follow,
    // since an edit begun here would show row 2 while row 0 is current.
    EXPECT_EQ(listener.Take(), (Calls{"Changing(2)"}));

    // The refusal concerns the change of row only, so the current row can still be edited.
    QTest::keyClick(&Inner(), Qt::Key_Return);
    ASSERT_TRUE(Inner().IsEditing());
    EXPECT_EQ(Line(kText)->text(), QStringLiteral("text 0"));
    QTest::keyClick(Focus(), Qt::Key_Return);
    EXPECT_EQ(grid->GetValue(0, kText), Text("text 0"));
    EXPECT_EQ(grid->GetValue(2, kText), Text("text 2"));
    EXPECT_FALSE(grid->IsRowModified(0));
}

TEST_F(GridEditing, DeletingTheEditedRowFromTheMenu)
{
    grid->ModifyStyle(CGridCtrl::kStyleRowCommands, 0);
    StartEditing(1, kText);
    QTest::keyClicks(Editor(kText), QStringLiteral("x"));

    auto chooseDelete = [] {
        // The menu runs its own event loop inside sendEvent, so the choice is queued beforehand
        // and made once the menu is open. Each opening needs its own call of chooseDelete, or the
        // menu would wait for a user.
        QTimer::singleShot(0, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QAction* del = menu->findChild<QAction*>(QString::number(CGridCtrl::ID_DELETE_ROW));
            ASSERT_NE(del, nullptr);
            EXPECT_TRUE(del->isEnabled());
            menu->setActiveAction(del);
            QTest::keyClick(menu, Qt::Key_Return);
        });
    };
    // A refused end of the edit deletes nothing and keeps the editors open.
    listener.allowEditEnding = false;
    chooseDelete();
    // A menu asked for by keyboard has no place under the mouse, so it concerns the current row,
    // here the edited one.
    QContextMenuEvent keyboardMenu(QContextMenuEvent::Keyboard, QPoint(-1, -1), QPoint(-1, -1));
    QApplication::sendEvent(grid, &keyboardMenu);
    // The edit is asked about last, after the deletion and the change to no row. Its refusal must
    // undo the whole step: three rows, row 1 current and the editors open.
    EXPECT_EQ(listener.Take(), (Calls{"Deleting(1)", "Changing(-1)", "EditEnding"}));
    EXPECT_EQ(grid->GetRowCount(), 3);
    EXPECT_TRUE(Inner().IsEditing());
    EXPECT_EQ(grid->GetCurrentRow(), 1);

    listener.allowEditEnding = true;
    chooseDelete();
    QApplication::sendEvent(grid, &keyboardMenu);
    EXPECT_EQ(grid->GetRowCount(), 2);
    EXPECT_FALSE(Inner().IsEditing());
    EXPECT_EQ(grid->GetValue(0, kText), Text("text 0"));
    // The former row 2 has moved up to index 1. The "x" typed into the deleted row must not be
    // stored there, nor may the row count as modified.
    EXPECT_EQ(grid->GetValue(1, kText), Text("text 2"));
    EXPECT_FALSE(grid->IsRowModified(1));
}

TEST_F(GridEditing, ListenerMayRelayTheRowFromInsideOnModified)
{
    // As the setup pages do: a changed choice ends the edit, changes the types
    // of columns (this one included) and begins the edit again.
    int relays = 0;
    // Runs while the drop-down list is still reporting its change, so the editor that called is
    // ended and replaced before its own call returns.
    listener.onModified = [&](int column, const VARIANT&) {
        if (column != kList)
            return;
        ++relays;
        // The commit comes before the new value and the new edit, so the choice just made is
        // stored and the editors are loaded from the finished row.
        Inner().EndEdit(false);
        grid->SetValue(0, kNumber, Variant(555));
        // A row of -1 means the current one, row 0 here.
        Inner().BeginEdit(-1, kList);
    };
    listener.onBeforeEdit = [&](int) {
        // Setting a type replaces the column's editor even when the type stays the same, and this
        // column's editor is the one that reported the change.
        grid->SetColumnType(kList, CGridCtrl::kTypeDropdownList, VT_I4);
        // `relays` is 0 on the first edit, 1 after the first choice and 2 after the second, so the
        // text column has its editor, loses it and gets it back.
        grid->SetColumnType(kText, relays % 2 ? CGridCtrl::kTypeNone : CGridCtrl::kTypeText, VT_BSTR);
    };
    StartEditing(0, kList);
    // A QPointer, since the old editor is deleted later and a plain pointer could not tell.
    QPointer<QWidget> oldList = Editor(kList);
    QTest::keyClick(Editor(kList), Qt::Key_Down);
    EXPECT_EQ(relays, 1);
    EXPECT_EQ(grid->GetValue(0, kList), Variant(1));
    EXPECT_TRUE(Inner().IsEditing());
    ASSERT_NE(Editor(kList), oldList.data());
    // The old editor may still exist at this point, as its key event has only just returned, but
    // it must be out of sight.
    EXPECT_FALSE(oldList && oldList->isVisible());
    EXPECT_TRUE(Editor(kList)->isVisible());
    EXPECT_EQ(Focus(), Editor(kList));
    EXPECT_EQ(Combo(kList)->currentText(), QStringLiteral("Fine"));
    EXPECT_EQ(Line(kNumber)->text(), QStringLiteral("555"));
    EXPECT_EQ(grid->GetColumn(kText).GetType(), CGridCtrl::kTypeNone);

    QTest::keyClick(Editor(kList), Qt::Key_Down);
    EXPECT_EQ(relays, 2);
    EXPECT_EQ(grid->GetValue(0, kList), Variant(2));
    QTest::qWait(0);  // replaced editors go once control is back in the event loop
    EXPECT_TRUE(oldList.isNull());
    QTest::keyClick(Editor(kList), Qt::Key_Escape);
    EXPECT_FALSE(Inner().IsEditing());
}

TEST_F(GridEditing, ColumnTypeChangedWhileEditingKeepsTheRowValue)
{
    StartEditing(0, kNumber);
    // The same type again still makes a new editor in the middle of the edit. It has to be shown
    // and loaded from the row at once, or the Enter below would store an empty text over "text 0".
    grid->SetColumnType(kText, CGridCtrl::kTypeText, VT_BSTR);
    EXPECT_TRUE(Editor(kText)->isVisible());
    EXPECT_EQ(Line(kText)->text(), QStringLiteral("text 0"));
    QTest::keyClick(Editor(kNumber), Qt::Key_Return);
    EXPECT_EQ(grid->GetValue(0, kText), Text("text 0"));
    EXPECT_FALSE(Editor(kText)->isVisible());
}
