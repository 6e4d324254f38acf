#pragma once
// The operator at the grid of Time event setup: picks an item of a cell's
// drop-down as a click would.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QString>

#include "events/TimeEventAssignDlg.h"
#include "widgets/GridCells.h"

namespace testsupport {

inline void ChooseTimeEventItem(CVirtualEventCamAssignDlg& dialog, int row, int column, const QString& text)
{
    CGridCtrl::CGrid& grid = dialog.Grid()->Grid();
    ASSERT_TRUE(grid.SetCurrentRow(row));
    grid.BeginEdit(row, column);
    auto* combo = qobject_cast<QComboBox*>(dialog.Grid()->GetColumn(column).GetCell()->GetEditor());
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

}  // namespace testsupport
