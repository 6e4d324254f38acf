/*
 * Checks the editing of list cells in place: a CCustomDrawListView is attached to a QTreeWidget,
 * makes a hidden line editor and lays it over the sub-item to be edited. Loss of focus, scrolling,
 * Enter and a move to another sub-item write the text into the list, while Escape drops it. The
 * fixture holds a shown, active window with a list and a second line edit to take the focus away,
 * and its tests read the items to see what was stored. Placement on differently set up lists and
 * the ownership of the list are tested without the fixture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "widgets/CustomDrawListView.h"

namespace {

class ListEditing : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 200);
        list = new QTreeWidget(&window);
        list->setGeometry(10, 10, 300, 120);
        list->setColumnCount(3);
        // Without the branch indentation the second column starts exactly 80 pixels from the row's
        // left edge, which the placement test counts on.
        list->setRootIsDecorated(false);
        list->setColumnWidth(0, 80);
        list->setColumnWidth(1, 120);
        // Forty rows do not fit into a height of 120 pixels, so the scrolling tests have room to
        // move.
        for (int i = 0; i < 40; ++i)
            list->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("mode %1").arg(i), QStringLiteral("name %1").arg(i), QStringLiteral("x")}));
        other = new QLineEdit(&window);
        other->setGeometry(10, 150, 100, 20);
        view.SubclassWindow(list);
        view.CreateEditor();
        window.show();
        window.activateWindow();
        // Focus changes are only delivered in an active window. A fatal failure in SetUp keeps the
        // test's body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QLineEdit* Editor() { return view.GetEditor(); }

    QWidget window;
    QTreeWidget* list = nullptr;
    QLineEdit* other = nullptr;
    // Declared last and so destroyed first: it takes the list with it while the window still
    // stands, and the list then leaves the window's children before the window deletes them.
    CCustomDrawListView view;
};

}  // namespace

TEST_F(ListEditing, EditorStandsOverTheSubItemWithItsTextSelected)
{
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Editor()->objectName(), QStringLiteral("1447"));
    EXPECT_EQ(Editor()->text(), QStringLiteral("list_edit"));
    EXPECT_FALSE(Editor()->isVisible());

    // The sub-item comes first and the row second: this is column 1 of row 2, "name 2".
    view.EditSubItem(1, 2);
    const QRect row = list->visualItemRect(list->topLevelItem(2));
    EXPECT_EQ(Editor()->geometry(), QRect(row.left() + 80, row.top(), 120, row.height()));
    EXPECT_TRUE(Editor()->isVisible());
    // The whole text is selected, so typing replaces it. The tests below rely on that when they
    // expect "Motion" and not "name 1Motion".
    EXPECT_EQ(Editor()->selectedText(), QStringLiteral("name 2"));
    EXPECT_EQ(QApplication::focusWidget(), Editor());
    EXPECT_EQ(view.GetEditItem(), 2);
    EXPECT_EQ(view.GetEditSubItem(), 1);
}

// On a list as Qt makes it by default (with the branch indentation of the
// first column), with columns moved and scrolled sideways, the editor stands
// exactly on the sub-item's rectangle.
TEST(ListEditingPlacement, TheEditorStandsOnTheSubItemOfAnyList)
{
    struct Case {
        const char* what;
        bool decorated;
        bool moved;
        int scroll;
    };
    // Each case after the first changes one thing against the default list, so a failure points at
    // its cause.
    const Case cases[] = {
        {"default list", true, false, 0},
        {"without decoration", false, false, 0},
        {"columns moved", true, true, 0},
        {"scrolled sideways", true, false, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.resize(400, 200);
        auto* list = new QTreeWidget(&window);
        list->setGeometry(10, 10, 260, 150);
        list->setColumnCount(3);
        list->setRootIsDecorated(c.decorated);
        // Three columns of 120 make 360 pixels in a list 260 wide, which leaves room for the 40
        // pixels of sideways scrolling.
        for (int col = 0; col < 3; ++col)
            list->setColumnWidth(col, 120);
        for (int i = 0; i < 5; ++i)
            list->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("a%1").arg(i), QStringLiteral("b%1").arg(i),
                                                       QStringLiteral("c%1").arg(i)}));
        // The third column now stands first, giving c, a, b on the screen. EditSubItem still
        // counts by the logical column, so sub-item 0 is the "a" text in the middle.
        if (c.moved)
            list->header()->moveSection(2, 0);
        CCustomDrawListView view;
        view.SubclassWindow(list);
        view.CreateEditor();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Done only once the window is shown, because a scroll bar cuts a value to its range and
        // the range comes from the laid out list.
        if (c.scroll)
            list->horizontalScrollBar()->setValue(c.scroll);
        for (int sub = 0; sub < 3; ++sub) {
            view.EditSubItem(sub, 3);
            EXPECT_EQ(view.GetEditor()->geometry(), list->visualRect(list->model()->index(3, sub))) << sub;
            EXPECT_EQ(view.GetEditor()->text(), QStringLiteral("%1%2").arg(QChar('a' + sub)).arg(3));
            // Starting the next edit would write this one first, so it is cancelled to leave the
            // list as it was filled.
            view.CancelEdit();
        }
    }
}

TEST_F(ListEditing, FocusLossWritesTheTextCutTo254Characters)
{
    view.EditSubItem(1, 0);
    // Of these 300 characters the item gets the first 254.
    Editor()->setText(QString(300, QLatin1Char('a')));
    other->setFocus();
    EXPECT_EQ(list->topLevelItem(0)->text(1), QString(254, QLatin1Char('a')));
    EXPECT_FALSE(Editor()->isVisible());
    EXPECT_EQ(view.GetEditItem(), -1);

    // A focus loss with nothing being edited only hides the editor.
    Editor()->show();
    Editor()->setText(QStringLiteral("stray"));
    Editor()->setFocus();
    other->setFocus();
    EXPECT_FALSE(Editor()->isVisible());
    for (int i = 0; i < 40; ++i)
        EXPECT_NE(list->topLevelItem(i)->text(1), QStringLiteral("stray"));
}

TEST_F(ListEditing, ScrollingWritesBeforeTheListMoves)
{
    view.EditSubItem(1, 1);
    QTest::keyClicks(Editor(), QStringLiteral("Motion"));
    // The text has to arrive in row 1, where the edit began, although the rows shift under the
    // editor.
    list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("Motion"));
    EXPECT_FALSE(Editor()->isVisible());

    view.EditSubItem(1, 5);
    QTest::keyClicks(Editor(), QStringLiteral("Sensor"));
    list->scrollToBottom();
    EXPECT_EQ(list->topLevelItem(5)->text(1), QStringLiteral("Sensor"));
    EXPECT_FALSE(Editor()->isVisible());

    // Row 2 must be in view again before the editor can be laid over it.
    list->scrollToTop();
    view.EditSubItem(1, 2);
    QTest::keyClicks(Editor(), QStringLiteral("Wheel"));
    const QPointF at(20, 20);
    // An angle of -120 is one notch of the wheel downwards. The event goes to the viewport, where
    // a scroll area receives its wheel events.
    QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    EXPECT_EQ(list->topLevelItem(2)->text(1), QStringLiteral("Wheel"));
    EXPECT_FALSE(Editor()->isVisible());
}

TEST_F(ListEditing, EnterWritesEscapeDropsAndAnotherSubItemKeepsTheFirst)
{
    view.EditSubItem(1, 3);
    QTest::keyClicks(Editor(), QStringLiteral("Alarm"));
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_EQ(list->topLevelItem(3)->text(1), QStringLiteral("Alarm"));
    EXPECT_FALSE(Editor()->isVisible());

    view.EditSubItem(1, 4);
    QTest::keyClicks(Editor(), QStringLiteral("gone"));
    QTest::keyClick(Editor(), Qt::Key_Escape);
    EXPECT_EQ(list->topLevelItem(4)->text(1), QStringLiteral("name 4"));
    EXPECT_FALSE(Editor()->isVisible());

    view.EditSubItem(1, 6);
    QTest::keyClicks(Editor(), QStringLiteral("first"));
    // No key ends the first edit: asking for row 7 writes "first" into row 6 and then loads "name
    // 7".
    view.EditSubItem(1, 7);
    EXPECT_EQ(list->topLevelItem(6)->text(1), QStringLiteral("first"));
    EXPECT_EQ(Editor()->text(), QStringLiteral("name 7"));

    view.EditSubItem(1, 99);  // no such item: nothing moves
    EXPECT_EQ(view.GetEditItem(), 7);
}

TEST(ListEditingLifetime, DestroysTheListItWasGiven)
{
    // The list has no parent, so nothing but the view can delete it, and the QPointer turns null
    // when that happens.
    QPointer<QTreeWidget> list = new QTreeWidget;
    {
        CCustomDrawListView view;
        view.SubclassWindow(list);
        view.CreateEditor();
    }
    EXPECT_TRUE(list.isNull());
}
