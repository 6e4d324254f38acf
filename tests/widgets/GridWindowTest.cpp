// The grid's window: keyboard navigation, row commands and their menu,
// scrolling and hit-testing, column resizing and painting.
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

#include "GridTestSupport.h"

using platform::Variant;

namespace {

// Adds filling the grid with text, sending keys to the inner grid and answering the row menu,
// which blocks its caller while open.
class GridWindowBehaviour : public GridWindow {
protected:
    // Expects a grid without rows or columns, since values are set at indexes counted from 0.
    // Column 0 gets "r0", "r1" and so on; the other columns get no value. Drawing is off while the
    // rows go in.
    void Fill(int rows, int columns = 3, int width = 100)
    {
        for (int c = 0; c < columns; ++c)
            grid->AddColumn(QStringLiteral("C%1").arg(c), width, CGridCtrl::kTypeText, 0, VT_BSTR);
        grid->SetRedraw(false);
        for (int r = 0; r < rows; ++r) {
            ASSERT_TRUE(grid->AddRow());
            grid->SetValue(r, 0, QStringLiteral("r%1").arg(r));
        }
        grid->SetRedraw(true);
    }
    // Sent to the inner grid itself, even if an editor has the focus.
    void Key(int key) { QTest::keyClick(&Inner(), static_cast<Qt::Key>(key)); }

    // Chooses a command of the row menu once it is open; records what it offered.
    void AnswerMenu(int id, std::map<int, bool>* offered = nullptr)
    {
        // The timer fires when an event loop next runs, which is the menu's own. AnswerMenu
        // therefore has to be called before the event that opens the menu, and offered must
        // outlive that event.
        QTimer::singleShot(0, [id, offered] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* a : menu->actions()) {
                if (offered)
                    (*offered)[a->data().toInt()] = a->isEnabled();
            }
            // The action is looked up by its object name, the id in decimal, while offered is
            // keyed by the action's data.
            QAction* chosen = menu->findChild<QAction*>(QString::number(id));
            if (chosen && chosen->isEnabled()) {
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                // Without this the menu would stay open and the sendEvent that opened it would not
                // return.
                menu->close();
            }
        });
    }
};

// Records context menu requests that reach the parent.
class MenuCatcher : public QWidget {
public:
    int menus = 0;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        ++menus;
        // Accepting ends the event's way up through the parents.
        e->accept();
    }
};

}  // namespace

TEST_F(GridWindowBehaviour, ArrowsHomeEndAndPages)
{
    Fill(50);
    Inner().setFocus();
    Key(Qt::Key_Up);  // no current row: the last
    EXPECT_EQ(grid->GetCurrentRow(), 49);
    // Clears the current row that Key_Up set, so that Key_Down also starts from none.
    Inner().SetCurrentRow(-1);
    Key(Qt::Key_Down);  // no current row: the first
    EXPECT_EQ(grid->GetCurrentRow(), 0);
    Key(Qt::Key_Up);
    EXPECT_EQ(grid->GetCurrentRow(), 0);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(grid->GetCurrentRow(), 2);

    Key(Qt::Key_End);
    EXPECT_EQ(grid->GetCurrentRow(), 49);
    QScrollBar* bar = Inner().verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    Key(Qt::Key_Down);
    EXPECT_EQ(grid->GetCurrentRow(), 49);

    Key(Qt::Key_Home);
    EXPECT_EQ(grid->GetCurrentRow(), 0);
    EXPECT_EQ(bar->value(), 0);

    const int page = bar->pageStep();
    // A page is a whole number of rows, so page / pitch below is exact: with a page step of 240
    // and a pitch of 24, row 0 would move to row 10.
    EXPECT_EQ(page % Inner().GetPitch(), 0);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), page);
    EXPECT_EQ(grid->GetCurrentRow(), page / Inner().GetPitch());
    Key(Qt::Key_PageUp);
    EXPECT_EQ(grid->GetCurrentRow(), 0);

    // Drops what the navigation recorded, leaving the calls of Return alone to compare.
    listener.Take();
    Key(Qt::Key_Return);
    EXPECT_EQ(listener.Take(), (Calls{"BeforeEdit(0,focus 0)", "EditStarted(0)"}));
}

TEST_F(GridWindowBehaviour, InsertAndDeleteOnlyWithRowCommands)
{
    Fill(2);
    Inner().SetCurrentRow(0);
    Inner().setFocus();
    // The row command style is not set yet, so neither key may change the two rows.
    Key(Qt::Key_Insert);
    Key(Qt::Key_Delete);
    EXPECT_EQ(grid->GetRowCount(), 2);

    // Goes between the window and the grid, where it gets the context menu events the grid does
    // not accept. The window owns it through setParent.
    MenuCatcher* parent = new MenuCatcher;
    parent->setParent(window.get());
    grid->setParent(parent);
    parent->setGeometry(window->rect());
    // QWidget::setParent hides the widget it moves, so both have to be shown again.
    grid->show();
    parent->show();
    QContextMenuEvent mouseMenu(QContextMenuEvent::Mouse, QPoint(20, 20), grid->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(grid, &mouseMenu);
    EXPECT_EQ(parent->menus, 1);  // the grid left it to its parent

    grid->ModifyStyle(CGridCtrl::kStyleRowCommands, 0);
    Inner().setFocus();
    listener.Take();
    Key(Qt::Key_Insert);
    EXPECT_EQ(grid->GetRowCount(), 3);
    // The row goes in at the end although row 0 was current. It is announced before it becomes
    // current, and editing starts last.
    EXPECT_EQ(listener.Take(), (Calls{"Added(2)", "Changing(2)", "Changed(2)", "BeforeEdit(2,focus 0)",
                                      "EditStarted(2)"}));
    // The insert left row 2 in editing; that is ended before row 0 is made current for the delete.
    Inner().EndEdit(true);
    Inner().SetCurrentRow(0);
    Inner().setFocus();
    Key(Qt::Key_Delete);
    EXPECT_EQ(grid->GetRowCount(), 2);
    // With row 0 gone, the former row 1 has moved up to index 0.
    EXPECT_EQ(grid->GetValue(0, 0), Variant(QStringLiteral("r1")));
}

TEST_F(GridWindowBehaviour, RowMenuOffersCommandsByTheCurrentRow)
{
    Fill(2);
    grid->ModifyStyle(CGridCtrl::kStyleRowCommands, 0);
    // No current row: only "Add Row" can be chosen.
    std::map<int, bool> offered;
    // Asks for a disabled command, so AnswerMenu closes the menu and both rows remain.
    AnswerMenu(CGridCtrl::ID_DELETE_ROW, &offered);
    QContextMenuEvent below(QContextMenuEvent::Mouse, QPoint(20, 200), grid->mapToGlobal(QPoint(20, 200)));
    QApplication::sendEvent(grid, &below);
    EXPECT_EQ(offered, (std::map<int, bool>{{CGridCtrl::ID_ADD_ROW, true},
                                            {CGridCtrl::ID_DELETE_ROW, false},
                                            {CGridCtrl::ID_EDIT_ROW, false}}));
    EXPECT_EQ(grid->GetRowCount(), 2);

    // A right button press on a row makes it current; the menu then deletes it.
    const QPoint onRowPos = CellCentre(1, 0);
    // The press is sent without a context menu event, so the change of row can be checked before a
    // menu opens.
    QMouseEvent press(QEvent::MouseButtonPress, onRowPos, Viewport()->mapToGlobal(onRowPos), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &press);
    EXPECT_EQ(grid->GetCurrentRow(), 1);
    AnswerMenu(CGridCtrl::ID_DELETE_ROW, &offered);
    QContextMenuEvent onRow(QContextMenuEvent::Mouse, QPoint(20, 40), grid->mapToGlobal(QPoint(20, 40)));
    QApplication::sendEvent(grid, &onRow);
    EXPECT_TRUE(offered[CGridCtrl::ID_DELETE_ROW]);
    EXPECT_EQ(grid->GetRowCount(), 1);

    AnswerMenu(CGridCtrl::ID_ADD_ROW);
    // A request from the keyboard carries no mouse position, hence the -1 coordinates. The added
    // row opens for editing, as with the Insert key.
    QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(-1, -1), QPoint(-1, -1));
    QApplication::sendEvent(grid, &keyboard);
    EXPECT_EQ(grid->GetRowCount(), 2);
    EXPECT_TRUE(Inner().IsEditing());
}

TEST_F(GridWindowBehaviour, ScrollingKeepsHitTestingRight)
{
    Fill(100, 10, 120);
    QScrollBar* vbar = Inner().verticalScrollBar();
    QScrollBar* hbar = Inner().horizontalScrollBar();
    const int pitch = Inner().GetPitch();
    EXPECT_EQ(vbar->singleStep(), pitch);
    // The range is the content less what the viewport shows: 100 rows high, and 10 columns of 120,
    // that is 1200 pixels, wide.
    EXPECT_EQ(vbar->maximum(), 100 * pitch - Inner().viewport()->height());
    EXPECT_EQ(hbar->maximum(), 1200 - Inner().viewport()->width());
    EXPECT_EQ(hbar->singleStep(), 100);

    grid->EnsureRowVisible(60);
    const int top = 60 * pitch;
    // Row 60 lies below the view, so the grid scrolls just far enough for its lower edge to meet
    // the viewport's. Row 3 then lies above the view and ends up at the top.
    EXPECT_EQ(vbar->value(), top + pitch - Inner().viewport()->height());
    grid->EnsureRowVisible(3);
    EXPECT_EQ(vbar->value(), 3 * pitch);

    // Stops 5 pixels into a row and 10 pixels into column 2, so hit-testing has to add the offset
    // before dividing. Column 3 covers 360 to 480 in the content and so 110 to 230 in the
    // viewport.
    vbar->setValue(40 * pitch + 5);
    hbar->setValue(250);
    Click(45, 3);
    EXPECT_EQ(grid->GetCurrentRow(), 45);
    EXPECT_EQ(Focus(), Editor(3));
    // ColumnFromX counts from the left of the content, while the editor's geometry is in the
    // viewport; the scroll value makes up the difference.
    EXPECT_EQ(Inner().ColumnFromX(Editor(3)->geometry().center().x() + hbar->value()), 3);

    // Scrolling while editing carries the editors with the row.
    const QRect before = Editor(3)->geometry();
    vbar->setValue(vbar->value() - pitch);
    // Scrolling back by one pitch moves the content, and the editor with it, down by the same
    // amount. Going from 250 to 200 sideways then moves it 50 to the right.
    EXPECT_EQ(Editor(3)->geometry(), before.translated(0, pitch));
    hbar->setValue(hbar->value() - 50);
    EXPECT_EQ(Editor(3)->geometry(), before.translated(50, pitch));

    // A click past the last row makes no row current.
    Inner().EndEdit(true);
    grid->SetRedraw(false);
    // Leaves two rows, so that the lower end of the viewport is empty. Deleting from the end keeps
    // the remaining indexes unchanged.
    while (grid->GetRowCount() > 2)
        grid->DeleteRow(grid->GetRowCount() - 1);
    grid->SetRedraw(true);
    // Makes row 1 current first, so that the -1 below must come from the click on the empty area.
    Click(1, 0);
    Inner().EndEdit(true);
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, QPoint(30, Inner().viewport()->height() - 3));
    EXPECT_EQ(grid->GetCurrentRow(), -1);
    EXPECT_FALSE(Inner().IsEditing());
}

TEST_F(GridWindowBehaviour, ListViewRowHeightOption)
{
    Fill(3);
    QComboBox combo;
    combo.setFont(Inner().font());
    // The expected height is measured on a real combo box with the grid's font, so the test holds
    // under different styles and fonts. The font's height is the lower limit.
    EXPECT_EQ(Inner().GetRowHeight(), std::max(combo.sizeHint().height(), QFontMetrics(Inner().font()).height()));
    QListWidget list;
    list.setFont(Inner().font());
    list.addItem(QStringLiteral("Xg"));
    grid->SetListViewRowHeight(true);
    EXPECT_EQ(Inner().GetRowHeight(), std::max(list.sizeHintForRow(0) + 2, QFontMetrics(Inner().font()).height()));
    // The inner window starts below a header band of the new height.
    EXPECT_EQ(Inner().geometry().top(), grid->contentsRect().top() + Inner().GetPitch());
    // Hit-testing has to follow the new height too.
    Click(2, 1);
    EXPECT_EQ(grid->GetCurrentRow(), 2);
}

TEST_F(GridWindowBehaviour, NarrowContentDoesNotScrollSideways)
{
    Fill(3, 2, 50);
    // Two columns of 50 pixels fit the viewport, so there is nothing to scroll.
    EXPECT_EQ(Inner().horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(Inner().verticalScrollBar()->singleStep(), Inner().GetPitch());
    EXPECT_EQ(Inner().verticalScrollBar()->maximum(), 0);
}

TEST_F(GridWindowBehaviour, ColumnsAreResizedByDraggingTheirHeaderEdge)
{
    Fill(3, 3, 100);
    // Mouse positions are relative to the grid, whose contents start inside its frame.
    const QPoint origin = grid->contentsRect().topLeft();
    const int y = origin.y() + Inner().GetPitch() / 2;
    const QPoint edge(origin.x() + 200, y);  // right edge of column 1

    QTest::mouseMove(grid, edge);
    EXPECT_EQ(grid->cursor().shape(), Qt::SizeHorCursor);
    // Ten pixels beside the edge already counts as away from it.
    QTest::mouseMove(grid, edge + QPoint(10, 0));
    EXPECT_EQ(grid->cursor().shape(), Qt::ArrowCursor);

    QTest::mousePress(grid, Qt::LeftButton, {}, edge);
    QTest::mouseMove(grid, edge + QPoint(40, 0));
    QTest::mouseRelease(grid, Qt::LeftButton, {}, edge + QPoint(40, 0));
    // The drag adds its distance to the width, 100 + 40. Column 1 now covers 100 to 239, so 239 is
    // its last pixel.
    EXPECT_EQ(grid->GetColumn(1).GetWidth(), 140);
    EXPECT_EQ(Inner().ColumnFromX(239), 1);

    // Never narrower than 20 pixels.
    const QPoint edge0(origin.x() + 100, y);
    QTest::mousePress(grid, Qt::LeftButton, {}, edge0);
    // Following the mouse would make the column 5 pixels wide; it stops at 20.
    QTest::mouseMove(grid, QPoint(origin.x() + 5, y));
    QTest::mouseRelease(grid, Qt::LeftButton, {}, QPoint(origin.x() + 5, y));
    EXPECT_EQ(grid->GetColumn(0).GetWidth(), 20);

    // A press away from an edge resizes nothing.
    QTest::mousePress(grid, Qt::LeftButton, {}, QPoint(origin.x() + 60, y));
    QTest::mouseRelease(grid, Qt::LeftButton, {}, QPoint(origin.x() + 90, y));
    EXPECT_EQ(grid->GetColumn(0).GetWidth(), 20);
}

TEST_F(GridWindowBehaviour, CurrentRowIsHighlightedAndNeverColouredByTheListener)
{
    Fill(3);
    listener.rowColors = {{0, 0x0000FF}, {1, 0x00FF00}, {2, 0xFF0000}};
    Inner().SetCurrentRow(1);
    // Forgets earlier requests, so that the counts below belong to the grab alone.
    listener.colorRows.clear();
    const QImage image = Inner().viewport()->grab().toImage();
    EXPECT_EQ(std::count(listener.colorRows.begin(), listener.colorRows.end(), 1), 0);
    // The colour is asked for once per cell, so three columns give three requests for a row.
    EXPECT_EQ(std::count(listener.colorRows.begin(), listener.colorRows.end(), 0), 3);
    EXPECT_EQ(std::count(listener.colorRows.begin(), listener.colorRows.end(), 2), 3);

    // Sample the right end of each cell band, away from its text.
    auto sample = [&](int row) { return image.pixelColor(Inner().Geometry().CellBand(row, 2, {}).right() - 3, row * Inner().GetPitch() + 3); };
    // The lowest byte is red: 0x0000FF is painted as (255, 0, 0), and 0xFF0000 as blue.
    EXPECT_EQ(sample(0), QColor(255, 0, 0));
    EXPECT_EQ(sample(2), QColor(0, 0, 255));
    // The active colour group applies because SetUp waited for the window to become active.
    EXPECT_EQ(sample(1), Inner().palette().color(QPalette::Active, QPalette::Highlight));
}

TEST_F(GridWindowBehaviour, GridWithEveryCellTypePaints)
{
    UserLocale english(QLocale::English, QLocale::UnitedStates);
    grid->ModifyStyle(CGridCtrl::kStyleRowHeader, 0);
    // An entry's position is both its column index and its cell type, 0 to 11. The columns 4, 5
    // and 11 used below depend on this order.
    const struct {
        const char* title;
        int type;
        int param;
        VARTYPE vt;
        Variant value;
    } columns[] = {
        {"Name", 0, 0, VT_BSTR, Variant(QStringLiteral("Lobby"))},
        {"Text", 1, 1, VT_BSTR, Variant(QStringLiteral("centred"))},
        {"Number", 2, 2, VT_I4, Variant(1500)},
        {"Address", 3, 0, VT_BSTR, Variant(QStringLiteral("192.168.0.9"))},
        {"List", 4, 0, VT_I4, Variant(1)},
        {"Combo", 5, 0, VT_BSTR, Variant(QStringLiteral("0"))},
        {"Date", 6, 0, VT_DATE, Variant::FromDateTime(QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC))},
        {"Time", 7, 0, VT_DATE, Variant::FromDateTime(QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC))},
        {"Password", 8, 0, VT_BSTR, Variant(QStringLiteral("hidden"))},
        {"Check", 9, 0, VT_I4, Variant(1)},
        {"UpDown", 10, 1, VT_I4, Variant(12)},
        {"Colour", 11, 0, VT_I4, Variant(0x00FF00)},
    };
    for (const auto& c : columns)
        grid->AddColumn(QString::fromLatin1(c.title), 70, c.type, c.param, c.vt);
    // Maps a stored value to the text shown for it: 1 in column 4 reads "Fine", and the string "0"
    // in column 5 reads "Primary".
    grid->AddDropdownItem(4, Variant(1), Variant(QStringLiteral("Fine")));
    grid->AddDropdownItem(5, Variant(QStringLiteral("0")), Variant(QStringLiteral("Primary")));
    for (int r = 0; r < 4; ++r) {
        ASSERT_TRUE(grid->AddRow());
        // 12 is the number of entries in columns and has to change with them.
        for (int c = 0; c < 12; ++c)
            grid->SetValue(r, c, columns[c].value);
    }
    window->resize(900, 220);
    // The twelve columns take 840 pixels, more than the grid's first width, and the last one is
    // sampled below.
    grid->resize(880, 200);
    Inner().SetCurrentRow(2);
    EXPECT_EQ(grid->GetText(0, 4), QStringLiteral("Fine"));
    EXPECT_EQ(grid->GetText(0, 5), QStringLiteral("Primary"));
    ASSERT_FALSE(grid->grab().toImage().isNull());

    // The colour swatch of row 0 and its black outline.
    const QRect swatchCell = Inner().Geometry().EditorRect(0, 11, Inner().GetScrollOffset());
    const QImage rows = Inner().viewport()->grab().toImage();
    EXPECT_EQ(rows.pixelColor(swatchCell.center()), QColor(0, 255, 0));
    EXPECT_EQ(rows.pixelColor(swatchCell.left() + 5, swatchCell.center().y()), QColor(0, 0, 0));
}
