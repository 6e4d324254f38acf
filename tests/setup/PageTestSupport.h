#pragma once
// What the setup page tests share: a site that records what a page tells its
// container, and the operator's edits in a page's grid.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <functional>
#include <string>
#include <vector>

#include "widgets/GridCells.h"
#include "widgets/GridCtrl.h"
#include "platform/Messages.h"
#include "widgets/PropertyPage.h"

namespace pagetest {

class RecordingSite : public PropertyPageSite {
public:
    std::vector<std::string> log;
    void OnPageChanged(PropertyPage&) override { log.push_back("changed"); }
    void OnPageUnchanged(PropertyPage&) override { log.push_back("unchanged"); }
    void OnUserAdded(const QString&) override {}
    void OnUserRemoved(const QString&) override {}
    void SetPageBusy(PropertyPage&, bool) override {}
};

// Makes the row current and edits it with the focus in a column.
inline void Edit(CGridCtrl& grid, int row, int focus)
{
    ASSERT_TRUE(grid.Grid().SetCurrentRow(row));
    grid.Grid().BeginEdit(row, focus);
    ASSERT_TRUE(grid.Grid().IsEditing());
}

// The operator chooses an entry of a drop-down editor.
inline void Choose(CGridCtrl& grid, int column, const QString& text)
{
    auto* combo = qobject_cast<QComboBox*>(grid.GetColumn(column).GetCell()->GetEditor());
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// The operator types into a number editor and leaves it.
inline void Type(CGridCtrl& grid, int column, const QString& text)
{
    auto* edit = qobject_cast<QLineEdit*>(grid.GetColumn(column).GetCell()->GetEditor());
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
    grid.GetColumn(column).OnEditorChange();
}

// A view window that records the commands the pages send it, and what a
// page held at that moment (`atCommand`, when set).
class CommandLog : public platform::MessageTarget {
public:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM) override
    {
        if (msg == WM_COMMAND) {
            commands.push_back(static_cast<int>(wParam));
            if (atCommand)
                atCommand();
        }
        return 0;
    }
    std::vector<int> commands;
    std::function<void()> atCommand;
};

}  // namespace pagetest
