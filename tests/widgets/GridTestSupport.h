/*
 * Puts a real grid into a shown, active window and keeps the grid's notifications as strings a
 * test can compare in order. GridWindow's SetUp creates the grid and gives it the listener; a test
 * then sends key or mouse events and checks what Take() returns. The listener's flags, colours and
 * callbacks decide what the grid is told in reply, so they have to be set before the action they
 * should affect. Values reach the expected texts and gtest's failure messages through Describe.
 */
#pragma once
// Helpers shared by the widget tests: a scoped user locale, a listener that
// records every call in order, and a shown, active window with a grid in it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QTest>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "widgets/GridCells.h"
#include "widgets/GridCtrl.h"

// The user's locale (Qt's default locale) for a scope.
class UserLocale {
public:
    // The old default is copied in the initializer list, before the body replaces it; the
    // destructor puts that copy back.
    UserLocale(QLocale::Language language, QLocale::Territory territory) : m_previous(QLocale())
    {
        QLocale::setDefault(QLocale(language, territory));
    }
    ~UserLocale() { QLocale::setDefault(m_previous); }
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;

private:
    QLocale m_previous;
};

// Declared early because PrintTo calls it. PrintTo itself has to be in Variant's namespace, where
// gtest finds it by argument-dependent lookup.
std::string Describe(const VARIANT& v);

namespace platform {
// Readable test output for values.
inline void PrintTo(const Variant& v, std::ostream* os) { *os << "vt " << v.Type() << " " << Describe(v); }
}  // namespace platform

// Strings get quotes so that the text '12' and the number 12 differ in a recorded call.
inline std::string Describe(const VARIANT& v)
{
    if (v.IsEmpty())
        return "empty";
    if (v.IsNull())
        return "null";
    const QString text = v.ToText();
    return (v.Type() == VT_BSTR ? "'" + text.toStdString() + "'" : text.toStdString());
}

// Records the listener calls as texts, e.g. "Changing(2)", and answers with
// what the test sets.
class RecordingListener : public CGridCtrl::CListener {
public:
    std::vector<std::string> calls;
    // A negative id switches off the check in Add, so calls with other grid ids pass too.
    int id = -1;
    bool allowChanging = true;
    bool allowEditEnding = true;
    bool allowDeleting = true;
    // Runs after the call has been recorded, so calls it causes itself come later in the list.
    std::function<void(int column, const VARIANT& value)> onModified;
    std::function<void(int row)> onBeforeEdit;
    std::map<int, CGridCtrl::Color> rowColors;  // GetCellBkColor answers by row
    std::vector<int> colorRows;                 // rows asked for a colour

    bool OnCurrentRowChanging(int gridId, int row) override
    {
        Add(gridId, "Changing(" + std::to_string(row) + ")");
        return allowChanging;
    }
    void OnCurrentRowChanged(int gridId, int row) override { Add(gridId, "Changed(" + std::to_string(row) + ")"); }
    void OnEditStarted(int gridId, int row) override { Add(gridId, "EditStarted(" + std::to_string(row) + ")"); }
    bool OnRowDeleting(int gridId, int row) override
    {
        Add(gridId, "Deleting(" + std::to_string(row) + ")");
        return allowDeleting;
    }
    void OnRowAdded(int gridId, int row) override { Add(gridId, "Added(" + std::to_string(row) + ")"); }
    void OnModified(int gridId, int column, VARIANT value) override
    {
        Add(gridId, "Modified(" + std::to_string(column) + "," + Describe(value) + ")");
        // m_column is inherited and must already name the column of the argument when the call
        // arrives.
        EXPECT_EQ(m_column, column);
        if (onModified)
            onModified(column, value);
    }
    void OnEditTextChanged(int gridId, int column) override
    {
        Add(gridId, "TextChanged(" + std::to_string(column) + ")");
        EXPECT_EQ(m_column, column);
    }
    void OnBeforeEdit(int gridId, int row) override
    {
        Add(gridId, "BeforeEdit(" + std::to_string(row) + ",focus " + std::to_string(m_column) + ")");
        if (onBeforeEdit)
            onBeforeEdit(row);
    }
    // Kept out of calls, as the number of requests depends on painting. A row is noted once per
    // request, and -1 is the answer for a row without an entry in rowColors.
    CGridCtrl::Color GetCellBkColor(int, int row, const QString&) override
    {
        colorRows.push_back(row);
        auto it = rowColors.find(row);
        return it == rowColors.end() ? -1 : it->second;
    }
    bool OnEditEnding(int gridId) override
    {
        Add(gridId, "EditEnding");
        return allowEditEnding;
    }

    std::vector<std::string> Take()
    {
        auto out = std::move(calls);
        // A moved-from vector has no specified content, so it is cleared before the next
        // recording.
        calls.clear();
        return out;
    }

private:
    void Add(int gridId, std::string call)
    {
        if (id >= 0) {
            EXPECT_EQ(gridId, id);
        }
        calls.push_back(std::move(call));
    }
};

using Calls = std::vector<std::string>;

// A shown and active window holding a grid with control id 1521.
class GridWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(700, 300);
        grid = new CGridCtrl;
        grid->Create(window.get(), QRect(10, 10, 680, 280), 1521);
        listener.id = 1521;
        grid->SetListener(&listener);
        window->show();
        window->activateWindow();
        // Keyboard focus goes to widgets of the active window, so Focus() means nothing before
        // this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        // Detached first, so that destroying the window cannot run callbacks holding references to
        // locals of a finished test body.
        grid->SetListener(nullptr);
        window.reset();
    }

    CGridCtrl::CGrid& Inner() { return grid->Grid(); }
    QWidget* Viewport() { return grid->Grid().viewport(); }
    QWidget* Editor(int column) { return grid->GetColumn(column).GetCell()->GetEditor(); }
    QWidget* Focus() { return QApplication::focusWidget(); }

    // Centre of a cell in the inner grid's viewport.
    QPoint CellCentre(int row, int column)
    {
        // Uses the scroll offset of this moment; a point taken before scrolling or resizing no
        // longer fits.
        const auto g = Inner().Geometry();
        return g.CellRect(row, column, Inner().GetScrollOffset()).center();
    }
    void Click(int row, int column) { QTest::mouseClick(Viewport(), Qt::LeftButton, {}, CellCentre(row, column)); }

    std::unique_ptr<QWidget> window;
    CGridCtrl* grid = nullptr;
    RecordingListener listener;
};
