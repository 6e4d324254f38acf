// The status grid's model: a timer update tells the views only about the
// rows that changed.

#include "monitor/MonitorModels.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>
#include <optional>
#include <utility>

namespace {

// Two calls with the same count give equal rows, so a test can hand one set to the model and alter
// the other.
std::vector<StatusModel::Row> SomeRows(int count)
{
    std::vector<StatusModel::Row> rows(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto& row = rows[static_cast<std::size_t>(i)];
        row.cells[kColNumber] = QString::number(i + 1);
        row.cells[kColStatus] = QStringLiteral("Disconnected");
        row.icon = StatusIcon::NotConnected;
    }
    return rows;
}

}  // namespace

TEST(StatusModelTest, UpdateSignalsTheRowsThatChanged)
{
    struct Case {
        const char* what;
        std::function<void(std::vector<StatusModel::Row>&)> change;
        // Rows count from 0 here, while the number column's text starts at 1.
        std::optional<std::pair<int, int>> signalled;  // first and last row; none: no signal
    };
    const Case cases[] = {
        {"nothing changed", [](auto&) {}, std::nullopt},
        {"one text", [](auto& r) { r[2].cells[kColUsed] = QStringLiteral("1.5GB"); }, std::pair{2, 2}},
        {"an image only", [](auto& r) { r[0].icon = StatusIcon::Connected; }, std::pair{0, 0}},
        {"two rows apart",
         [](auto& r) {
             // Rows 1 and 3 change and row 2 does not, yet one signal is expected whose range 1 to
             // 3 also covers the untouched row.
             r[1].cells[kColStatus] = QStringLiteral("Connected");
             r[3].cells[kColRecycle] = QStringLiteral("Recycle");
         },
         std::pair{1, 3}},
        {"the last row", [](auto& r) { r[4].cells[kColName] = QStringLiteral("B"); }, std::pair{4, 4}},
    };
    for (const Case& c : cases) {
        StatusModel model;
        model.SetRows(SomeRows(5));
        // The spies are attached after SetRows, so whatever the first fill signals is not counted.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        auto rows = SomeRows(5);
        c.change(rows);
        // The copy has to be taken before the move below, which leaves rows unusable for
        // comparison.
        const auto expected = rows;
        model.UpdateRows(std::move(rows));

        EXPECT_EQ(reset.count(), 0) << c.what;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(model.RowAt(i).cells, expected[static_cast<std::size_t>(i)].cells) << c.what;
            EXPECT_EQ(model.RowAt(i).icon, expected[static_cast<std::size_t>(i)].icon) << c.what;
        }
        if (!c.signalled) {
            EXPECT_EQ(changed.count(), 0) << c.what;
            continue;
        }
        // This must be an ASSERT, since the lines below index the first signal and would read past
        // an empty spy.
        ASSERT_EQ(changed.count(), 1) << c.what;
        const auto topLeft = changed[0][0].value<QModelIndex>();
        const auto bottomRight = changed[0][1].value<QModelIndex>();
        EXPECT_EQ(topLeft.row(), c.signalled->first) << c.what;
        EXPECT_EQ(topLeft.column(), 0) << c.what;
        EXPECT_EQ(bottomRight.row(), c.signalled->second) << c.what;
        // The range spans every column even when a single cell or only the icon changed.
        EXPECT_EQ(bottomRight.column(), kStatusColumnCount - 1) << c.what;
    }
}

TEST(StatusModelTest, UpdateWithAnotherCountReplacesTheRows)
{
    StatusModel model;
    model.SetRows(SomeRows(2));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Going from 2 to 3 rows cannot be told as changed rows, so exactly one reset is expected.
    model.UpdateRows(SomeRows(3));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 3);
}
