// The grid's programming interface: columns, rows, values, lists, errors and
// the order of the listener calls of the main sequences.

#include <QScrollBar>

#include "GridTestSupport.h"

using platform::Variant;

namespace {

Variant GridModelText(const char* s)
{
    return Variant(QString::fromUtf8(s));
}

class GridModel : public GridWindow {
protected:
    // Columns: 0 name (no editor), 1 text, 2 number (VT_I4), 3 drop-down list (VT_BSTR).
    void AddStandardColumns()
    {
        grid->AddColumn(QStringLiteral("Name"), 100, CGridCtrl::kTypeNone, 0, VT_BSTR);
        grid->AddColumn(QStringLiteral("Text"), 100, CGridCtrl::kTypeText, 0, VT_BSTR);
        grid->AddColumn(QStringLiteral("Number"), 100, CGridCtrl::kTypeNumber, 0, VT_I4);
        grid->AddColumn(QStringLiteral("Choice"), 100, CGridCtrl::kTypeDropdownList, 0, VT_BSTR);
    }
    // Puts a text into a column's edit box as typing would.
    void TypeInto(int column, const QString& text) { static_cast<QLineEdit*>(Editor(column))->setText(text); }
    // Edits a row with a text typed into the text column; forgets the calls so far.
    void EditWithText(int row, const QString& text)
    {
        Inner().SetCurrentRow(row);
        Inner().BeginEdit(-1, 1);
        TypeInto(1, text);
        listener.Take();
    }
    void AddRows(int n)
    {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(grid->AddRow());
            grid->SetValue(i, 0, QStringLiteral("row %1").arg(i));
            grid->SetValue(i, 1, QStringLiteral("t%1").arg(i));
            grid->SetValue(i, 2, Variant(i * 10));
        }
    }
};

}  // namespace

TEST_F(GridModel, EmptyGridMakesNoRowCurrent)
{
    EXPECT_TRUE(Inner().SetCurrentRow(0));
    EXPECT_EQ(grid->GetCurrentRow(), -1);
    EXPECT_EQ(listener.Take(), (Calls{"Changing(0)", "Changed(-1)"}));
    EXPECT_EQ(Inner().GetCellList(0, 0), -1);
    EXPECT_EQ(Inner().GetCellList(-3, 7), -1);
    EXPECT_EQ(grid->objectName(), QStringLiteral("1521"));
}

TEST_F(GridModel, ColumnsForceTheirValueTypesAndAreFoundByKey)
{
    grid->AddColumn(QStringLiteral("On"), 50, CGridCtrl::kTypeCheck, 0, VT_BSTR);
    grid->AddColumn(QStringLiteral("Day"), 50, CGridCtrl::kTypeDate, 0, VT_BSTR);
    grid->AddColumn(QStringLiteral("Hour"), 50, CGridCtrl::kTypeTime, 0, VT_I4);
    grid->AddColumn(QStringLiteral("Mode"), 50, CGridCtrl::kTypeText, 0, VT_BSTR, QStringLiteral("key"));
    grid->AddColumn(QStringLiteral("KEY"), 50, CGridCtrl::kTypeText, 0, VT_BSTR);
    grid->AddColumn(QStringLiteral("Odd"), 50, 12, 0, VT_BSTR);
    EXPECT_EQ(grid->GetColumn(0).GetValueType(), VT_I4);
    EXPECT_EQ(grid->GetColumn(1).GetValueType(), VT_DATE);
    EXPECT_EQ(grid->GetColumn(2).GetValueType(), VT_DATE);
    EXPECT_EQ(grid->GetColumn(3).GetKey(), QStringLiteral("key"));
    EXPECT_EQ(grid->GetColumn(4).GetKey(), QStringLiteral("KEY"));
    EXPECT_EQ(grid->GetColumn(5).GetCell(), nullptr);  // a type above 11 has no cell

    EXPECT_EQ(grid->FindColumn(QStringLiteral("Key")), 4);  // the later of two equal keys
    EXPECT_EQ(grid->FindColumn(QStringLiteral("day")), 1);
    EXPECT_EQ(grid->FindColumn(QStringLiteral("nothing")), -1);

    grid->SetColumnType(0, CGridCtrl::kTypeCheck, VT_BSTR);  // no forcing here
    EXPECT_EQ(grid->GetColumn(0).GetValueType(), VT_BSTR);
    grid->SetColumnType(4, CGridCtrl::kTypeNumber, VT_I4);
    EXPECT_EQ(grid->GetColumn(4).GetCell()->GetType(), CGridCtrl::kTypeNumber);

    grid->RemoveAllColumns();
    EXPECT_EQ(grid->GetColumnCount(), 0);
    EXPECT_THROW(grid->AddRow(), GridBoundsError);
}

TEST_F(GridModel, IndexesOutsideTheGridAreErrorsThatChangeNothing)
{
    AddStandardColumns();
    AddRows(2);
    const std::vector<std::function<void()>> failing = {
        [&] { grid->SetValue(2, 0, Variant(1)); },
        [&] { grid->SetValue(0, 4, Variant(1)); },
        [&] { grid->GetValue(-1, 0); },
        [&] { grid->SetRowData(5, Variant(1)); },
        [&] { grid->GetRowData(-1); },
        [&] { grid->GetEditorValue(0, 9); },
        [&] { grid->SetEditorValue(7, 0, Variant(1)); },
        [&] { grid->SetText(0, 4, GridModelText("x")); },
        [&] { grid->SetText(4, 1, GridModelText("x")); },
        [&] { grid->GetText(2, 1); },
        [&] { grid->EnableCell(3, 1, FALSE); },
        [&] { grid->SetCellData(-1, 1, 1); },
        [&] { grid->AddDropdownItem(4, Variant(1), GridModelText("a")); },
        [&] { grid->RemoveItemList(-1, 0); },
        [&] { grid->SetUpDownRange(4, Variant(0), Variant(1)); },
        [&] { grid->SetColumnType(4, 1, VT_BSTR); },
        [&] { grid->ClearModified(2); },
        [&] { Inner().SetCellList(2, 3, 1); },
        [&] { grid->GetColumn(4); },
    };
    for (size_t i = 0; i < failing.size(); ++i)
        EXPECT_THROW(failing[i](), GridBoundsError) << "case " << i;
    EXPECT_EQ(grid->GetRowCount(), 2);
    EXPECT_EQ(grid->GetValue(0, 1), GridModelText("t0"));
    EXPECT_EQ(grid->GetValue(1, 2), Variant(10));

    // DeleteRow asks and leaves the current row before it looks at the index.
    Inner().SetCurrentRow(1);
    listener.Take();
    EXPECT_THROW(grid->DeleteRow(9), GridBoundsError);
    EXPECT_EQ(listener.Take(), (Calls{"Deleting(9)", "Changing(-1)", "Changed(-1)"}));
    EXPECT_EQ(grid->GetRowCount(), 2);
}

TEST_F(GridModel, ValuesAreConvertedToTheColumnType)
{
    AddStandardColumns();
    AddRows(2);
    grid->SetValue(0, 2, GridModelText("  42 "));
    EXPECT_EQ(grid->GetValue(0, 2), Variant(42));
    grid->SetValue(0, 1, Variant(3.5));
    EXPECT_EQ(grid->GetValue(0, 1), GridModelText("3.5"));
    grid->SetValue(0, 1, Variant());
    EXPECT_EQ(grid->GetValue(0, 1), Variant::Null());
    EXPECT_EQ(grid->GetValue(1, 3), Variant());  // never set

    EXPECT_EQ(grid->GetRowData(0), Variant(0));
    grid->SetRowData(0, GridModelText("camera 7"));
    EXPECT_EQ(grid->GetRowData(0), GridModelText("camera 7"));
}

TEST_F(GridModel, FailedConversionNeverStoresAnotherRowsValue)
{
    AddStandardColumns();
    AddRows(3);
    // Editing row 2 leaves its number, 20, as the column's last editor value.
    Inner().SetCurrentRow(2);
    Inner().BeginEdit(-1, 2);
    ASSERT_TRUE(Inner().EndEdit(true));
    ASSERT_EQ(grid->GetColumn(2).GetLastEditorValue(), Variant(20));

    grid->SetValue(1, 2, GridModelText("not a number"));
    EXPECT_EQ(grid->GetValue(1, 2), Variant(10));  // the cell keeps its own value
    ASSERT_TRUE(grid->AddRow());
    grid->SetValue(3, 2, GridModelText("x"));
    EXPECT_EQ(grid->GetValue(3, 2), Variant());
}

TEST_F(GridModel, SetTextTranslatesWithTheCellsList)
{
    AddStandardColumns();
    AddRows(2);
    grid->SetText(0, 2, GridModelText("nowhere"));
    EXPECT_EQ(grid->GetValue(0, 2), Variant(0));
    grid->SetText(0, 3, GridModelText("nowhere"));
    EXPECT_EQ(grid->GetValue(0, 3), GridModelText("0"));

    grid->AddDropdownItem(3, Variant(1), GridModelText("Fine"));
    grid->AddDropdownItem(3, Variant(2), GridModelText("Coarse"));
    grid->AddDropdownItem(3, Variant(7), GridModelText("Fine"), 1);
    grid->SetText(0, 3, GridModelText("Coarse"));
    EXPECT_EQ(grid->GetValue(0, 3), GridModelText("2"));
    EXPECT_EQ(grid->GetText(0, 3), QStringLiteral("Coarse"));
    Inner().SetCellList(1, 3, 1);
    grid->SetText(1, 3, GridModelText("Fine"));
    EXPECT_EQ(grid->GetValue(1, 3), GridModelText("7"));
    EXPECT_EQ(grid->GetText(1, 3), QStringLiteral("Fine"));
}

TEST_F(GridModel, ItemListsConvertKeepTheFirstAndRefuseBadValues)
{
    AddStandardColumns();
    AddRows(2);
    grid->AddColumn(QStringLiteral("Level"), 60, CGridCtrl::kTypeDropdownList, 0, VT_I4);  // added after rows
    grid->AddDropdownItem(4, GridModelText("3"), GridModelText("three"));
    grid->AddDropdownItem(4, Variant(3), GridModelText("drei"));
    EXPECT_THROW(grid->AddDropdownItem(4, GridModelText("many"), GridModelText("x")), GridConversionError);
    const auto& list = grid->GetColumn(4).GetItemLists().at(-1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].value, Variant(3));
    EXPECT_EQ(list[0].text, GridModelText("three"));

    Inner().SetCellList(1, 4, 9);
    grid->AddCellDropdownItem(4, 1, Variant(5), GridModelText("five"));  // into list 9
    grid->AddCellDropdownItem(4, 77, Variant(6), GridModelText("six"));  // outside: the default list
    EXPECT_EQ(grid->GetColumn(4).GetItemLists().at(9).size(), 1u);
    EXPECT_EQ(grid->GetColumn(4).GetItemLists().at(-1).size(), 2u);
    grid->RemoveItemList(4, 9);
    EXPECT_EQ(grid->GetColumn(4).GetItemLists().count(9), 0u);
    grid->GetColumn(4).RemoveAllItemLists();
    EXPECT_TRUE(grid->GetColumn(4).GetItemLists().empty());
}

TEST_F(GridModel, SetCellListTranslatesTheValueByItsText)
{
    grid->AddColumn(QStringLiteral("Rate"), 80, CGridCtrl::kTypeDropdownList, 0, VT_I4);
    ASSERT_TRUE(grid->AddRow());
    for (auto [value, text] : {std::pair{0, "30"}, {1, "15"}, {2, "10"}})
        grid->AddDropdownItem(0, Variant(value), GridModelText(text));
    for (auto [value, text] : {std::pair{0, "30"}, {5, "15"}, {6, "10"}, {7, "10"}})
        grid->AddDropdownItem(0, Variant(value), GridModelText(text), 1);

    // From the default list to list 1 by the item's text; of two items with
    // that text the last wins.
    grid->SetValue(0, 0, Variant(2));
    Inner().SetCellList(0, 0, 1);
    EXPECT_EQ(grid->GetValue(0, 0), Variant(7));
    EXPECT_EQ(Inner().GetCellList(0, 0), 1);

    grid->SetValue(0, 0, Variant(6));
    grid->GetColumn(0).AddItem(2, Variant(1), GridModelText("10"));
    Inner().SetCellList(0, 0, 2);
    EXPECT_EQ(grid->GetValue(0, 0), Variant(1));

    grid->SetValue(0, 0, Variant(4));  // in no item of list 2: nothing changes
    Inner().SetCellList(0, 0, 1);
    EXPECT_EQ(grid->GetValue(0, 0), Variant(4));
    EXPECT_EQ(Inner().GetCellList(0, 0), 1);

    grid->SetValue(0, 0, Variant(1));
    Inner().SetCellList(0, 0, 1);  // same list: nothing at all
    EXPECT_EQ(grid->GetValue(0, 0), Variant(1));

    grid->SetValue(0, 0, Variant(6));
    Inner().SetCellList(0, 0, -1);  // text "10": value 2
    EXPECT_EQ(grid->GetValue(0, 0), Variant(2));
    Inner().SetCellList(0, 0, 42);  // a list that does not exist resets the cell
    EXPECT_EQ(grid->GetValue(0, 0), Variant(0));
    EXPECT_EQ(Inner().GetCellList(0, 0), 42);

    // Leaving a list that does not exist resets the cell too, even though the
    // default list exists and holds the value.
    grid->SetValue(0, 0, Variant(1));
    Inner().SetCellList(0, 0, -1);
    EXPECT_EQ(grid->GetValue(0, 0), Variant(0));

    // The column's own form stores the list id as well.
    grid->GetColumn(0).SetCellList(0, 1);
    EXPECT_EQ(Inner().GetCellList(0, 0), 1);
}

TEST_F(GridModel, DisplayTextsOfEveryKind)
{
    UserLocale english(QLocale::English, QLocale::UnitedStates);
    grid->AddColumn(QStringLiteral("Secret"), 80, CGridCtrl::kTypeText, CGridCtrl::kParamPassword, VT_BSTR);
    grid->AddColumn(QStringLiteral("Ratio"), 80, CGridCtrl::kTypeNone, 0, VT_R8);
    grid->AddColumn(QStringLiteral("Day"), 80, CGridCtrl::kTypeDate, 0, VT_DATE);
    grid->AddColumn(QStringLiteral("At"), 80, CGridCtrl::kTypeTime, 0, VT_DATE);
    grid->AddColumn(QStringLiteral("Check"), 80, CGridCtrl::kTypeCheck, 0, VT_I4);
    ASSERT_TRUE(grid->AddRow());
    ASSERT_TRUE(grid->AddRow());
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    grid->SetValue(0, 0, GridModelText("x"));
    grid->SetValue(0, 1, Variant(2500.75));
    grid->SetValue(1, 1, Variant(7.0));
    grid->SetValue(0, 2, Variant::FromDateTime(when));
    grid->SetValue(0, 3, Variant::FromDateTime(when));
    grid->SetValue(0, 4, Variant(1));
    EXPECT_EQ(grid->GetText(0, 0), QStringLiteral("********"));
    EXPECT_EQ(grid->GetText(0, 1), QStringLiteral("2,500.75"));
    EXPECT_EQ(grid->GetText(1, 1), QStringLiteral("7.00"));
    EXPECT_EQ(grid->GetText(0, 2), QStringLiteral("3/5/2024"));
    EXPECT_TRUE(grid->GetText(0, 3).startsWith(QStringLiteral("2:07:09")));
    EXPECT_FALSE(grid->GetText(0, 3).contains(QStringLiteral("2024")));
    EXPECT_EQ(grid->GetText(1, 2), QString());

    // With an item list, a password column shows the item's text.
    grid->AddDropdownItem(0, GridModelText("x"), GridModelText("the x"));
    EXPECT_EQ(grid->GetText(0, 0), QStringLiteral("the x"));
}

TEST_F(GridModel, ModifiedMarksAndUpDownRanges)
{
    EXPECT_NO_THROW(grid->ClearModified(-1));
    grid->AddColumn(QStringLiteral("Pre"), 60, CGridCtrl::kTypeUpDown, 1, VT_I4);
    grid->AddColumn(QStringLiteral("Label"), 60, CGridCtrl::kTypeText, 0, VT_BSTR);
    auto* cell = dynamic_cast<CGridCtrl::CCellUpDown*>(grid->GetColumn(0).GetCell());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetRange(), std::make_pair(0, 255));
    grid->SetUpDownRange(0, GridModelText("0"), Variant(30));
    EXPECT_EQ(cell->GetRange(), std::make_pair(0, 30));
    grid->SetUpDownRange(0, Variant(-5), Variant(70000));  // each taken as a 16-bit number
    EXPECT_EQ(cell->GetRange(), std::make_pair(-5, 4464));
    EXPECT_THROW(grid->SetUpDownRange(0, GridModelText("low"), Variant(3)), GridConversionError);
    EXPECT_NO_THROW(grid->SetUpDownRange(1, GridModelText("low"), Variant(3)));  // other types ignore it

    ASSERT_TRUE(grid->AddRow());
    ASSERT_TRUE(grid->AddRow());
    Inner().SetCurrentRow(1);
    Inner().BeginEdit(-1, 1);
    TypeInto(1, QStringLiteral("typed"));
    ASSERT_TRUE(Inner().EndEdit(false));
    EXPECT_FALSE(grid->IsRowModified(0));
    EXPECT_TRUE(grid->IsRowModified(1));
    EXPECT_EQ(grid->GetValue(1, 1), GridModelText("typed"));
    grid->ClearModified(-1);
    EXPECT_FALSE(grid->IsRowModified(1));
}

TEST_F(GridModel, RedrawSwitchDefersTheScrollSize)
{
    AddStandardColumns();
    QScrollBar* bar = Inner().verticalScrollBar();
    grid->SetRedraw(false);
    AddRows(40);
    EXPECT_EQ(bar->maximum(), 0);
    grid->SetRedraw(true);
    EXPECT_EQ(bar->maximum(), 40 * Inner().GetPitch() - Inner().viewport()->height());
    EXPECT_TRUE(grid->IsAutoUpdate());
}

// ---- listener order ----------------------------------------------------------

TEST_F(GridModel, SetCurrentRowEndsTheEditFirst)
{
    AddStandardColumns();
    AddRows(3);
    Inner().SetCurrentRow(0);
    listener.Take();
    Inner().BeginEdit(-1, 2);
    EXPECT_EQ(listener.Take(), (Calls{"BeforeEdit(0,focus 2)", "EditStarted(0)"}));
    EXPECT_TRUE(Inner().IsEditing());

    // The focused number editor reports its value once the row is committed.
    EXPECT_TRUE(Inner().SetCurrentRow(2));
    EXPECT_EQ(listener.Take(), (Calls{"Changing(2)", "EditEnding", "Modified(2,0)", "Changed(2)"}));
    EXPECT_FALSE(Inner().IsEditing());

    // Making the current row current again runs every step.
    EXPECT_TRUE(Inner().SetCurrentRow(2));
    EXPECT_EQ(listener.Take(), (Calls{"Changing(2)", "Changed(2)"}));

    listener.allowChanging = false;
    EXPECT_FALSE(Inner().SetCurrentRow(1));
    EXPECT_EQ(grid->GetCurrentRow(), 2);
}

TEST_F(GridModel, RefusedEditEndingKeepsEditorsOpenAndTheRowUncommitted)
{
    AddStandardColumns();
    AddRows(2);
    EditWithText(0, QStringLiteral("changed"));
    listener.allowEditEnding = false;
    EXPECT_FALSE(Inner().EndEdit(false));
    EXPECT_FALSE(Inner().SetCurrentRow(1));
    EXPECT_EQ(listener.Take(), (Calls{"EditEnding", "Changing(1)", "EditEnding"}));
    EXPECT_TRUE(Inner().IsEditing());
    EXPECT_TRUE(Editor(1)->isVisible());
    EXPECT_EQ(grid->GetCurrentRow(), 0);
    EXPECT_EQ(grid->GetValue(0, 1), GridModelText("t0"));

    // Cancelling is never refused and drops the edit.
    EXPECT_TRUE(Inner().EndEdit(true));
    EXPECT_EQ(listener.Take(), Calls{});
    EXPECT_EQ(grid->GetValue(0, 1), GridModelText("t0"));
    EXPECT_FALSE(Editor(1)->isVisible());
}

TEST_F(GridModel, ReadOnlyGridAsksBeforeEditingButShowsNoEditors)
{
    AddStandardColumns();
    AddRows(1);
    grid->ModifyStyle(CGridCtrl::kStyleReadOnly, 0);
    Inner().SetCurrentRow(0);
    listener.Take();
    Inner().BeginEdit(-1, -1);
    EXPECT_EQ(listener.Take(), (Calls{"BeforeEdit(0,focus 0)"}));
    EXPECT_FALSE(Inner().IsEditing());
    EXPECT_FALSE(Editor(1)->isVisible());
    grid->ModifyStyle(0, CGridCtrl::kStyleReadOnly);
    EXPECT_EQ(grid->GetStyle(), CGridCtrl::kDefaultStyle);
}

TEST_F(GridModel, BeginEditOnARowThatIsNotCurrentEditsNothing)
{
    AddStandardColumns();
    AddRows(3);
    Inner().SetCurrentRow(0);
    listener.Take();
    Inner().BeginEdit(2, 1);
    EXPECT_EQ(listener.Take(), Calls{});
    EXPECT_FALSE(Inner().IsEditing());

    Inner().BeginEdit(-1, 1);
    EXPECT_EQ(static_cast<QLineEdit*>(Editor(1))->text(), QStringLiteral("t0"));
}

TEST_F(GridModel, DeleteRowOrderAndVetoes)
{
    AddStandardColumns();
    AddRows(3);
    Inner().SetCurrentRow(1);
    Inner().BeginEdit(-1, 1);
    listener.Take();

    listener.allowDeleting = false;
    EXPECT_FALSE(grid->DeleteRow(1));
    EXPECT_EQ(listener.Take(), (Calls{"Deleting(1)"}));
    listener.allowDeleting = true;

    // A refused change of the current row, or a refused end of editing, deletes nothing.
    listener.allowChanging = false;
    EXPECT_FALSE(grid->DeleteRow(1));
    EXPECT_EQ(listener.Take(), (Calls{"Deleting(1)", "Changing(-1)"}));
    listener.allowChanging = true;
    listener.allowEditEnding = false;
    EXPECT_FALSE(grid->DeleteRow(1));
    EXPECT_EQ(listener.Take(), (Calls{"Deleting(1)", "Changing(-1)", "EditEnding"}));
    EXPECT_EQ(grid->GetRowCount(), 3);
    EXPECT_EQ(grid->GetCurrentRow(), 1);
    EXPECT_TRUE(Inner().IsEditing());
    listener.allowEditEnding = true;

    TypeInto(1, QStringLiteral("edited"));
    EXPECT_TRUE(grid->DeleteRow(1));
    EXPECT_EQ(listener.Take(),
              (Calls{"Deleting(1)", "Changing(-1)", "EditEnding", "Modified(1,'edited')", "Changed(-1)"}));
    EXPECT_EQ(grid->GetRowCount(), 2);
    EXPECT_EQ(grid->GetCurrentRow(), -1);
    EXPECT_FALSE(Inner().IsEditing());
    EXPECT_EQ(grid->GetValue(0, 1), GridModelText("t0"));
    EXPECT_EQ(grid->GetValue(1, 1), GridModelText("t2"));
}

TEST_F(GridModel, DeleteAllRowsCancelsTheEdit)
{
    AddStandardColumns();
    AddRows(30);
    EditWithText(29, QStringLiteral("lost"));
    Inner().DeleteAllRows();
    EXPECT_EQ(listener.Take(), (Calls{"Changing(-1)", "Changed(-1)"}));
    EXPECT_EQ(grid->GetRowCount(), 0);
    EXPECT_EQ(grid->GetCurrentRow(), -1);
    EXPECT_EQ(Inner().GetScrollOffset(), QPoint(0, 0));

    // A refusal cannot keep a row that no longer exists.
    AddRows(2);
    Inner().SetCurrentRow(1);
    listener.allowChanging = false;
    Inner().DeleteAllRows();
    EXPECT_EQ(grid->GetCurrentRow(), -1);
}

TEST_F(GridModel, AddRowCommandOrder)
{
    AddStandardColumns();
    AddRows(2);
    EditWithText(0, QStringLiteral("kept"));
    grid->OnCommand(CGridCtrl::ID_ADD_ROW);
    EXPECT_EQ(listener.Take(), (Calls{"Added(2)", "Changing(2)", "EditEnding", "Modified(1,'kept')", "Changed(2)",
                                      "BeforeEdit(2,focus 0)", "EditStarted(2)"}));
    EXPECT_EQ(grid->GetValue(0, 1), GridModelText("kept"));
    EXPECT_EQ(grid->GetCurrentRow(), 2);
    EXPECT_TRUE(Inner().IsEditing());
    // The first editable column has the focus.
    EXPECT_EQ(Focus(), Editor(1));

    Inner().EndEdit(true);
    listener.Take();
    grid->OnCommand(CGridCtrl::ID_EDIT_ROW);
    EXPECT_EQ(listener.Take(), (Calls{"BeforeEdit(2,focus 0)", "EditStarted(2)"}));
    grid->OnCommand(CGridCtrl::ID_DELETE_ROW);
    EXPECT_EQ(grid->GetRowCount(), 2);
    listener.Take();
    grid->OnCommand(CGridCtrl::ID_DELETE_ROW);  // no current row: nothing
    grid->OnCommand(CGridCtrl::ID_EDIT_ROW);
    EXPECT_EQ(listener.Take(), Calls{});
}
