// The PTZ schedule: cells and masks, the band rule, and the dialog driven by
// the mouse.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>

#include "UserRightsTestSupport.h"
#include "app/PtzScheduleDlg.h"

using namespace apptest;

namespace {

// A 3 x 2 cut of cells 10 pixels wide and high, starting at (100, 50).
PtzScheduleCells SmallCells()
{
    PtzScheduleCells cells;
    // Neighbouring cells share an edge: hour 0 ends at x = 110, where hour 1 starts. With 24 hours
    // and 8 days the grid reaches from (100, 50) to (340, 130).
    for (int h = 0; h < PtzScheduleCells::kHours; ++h)
        for (int d = 0; d < PtzScheduleCells::kDays; ++d)
            cells.SetRect(h, d, {100 + 10 * h, 50 + 10 * d, 110 + 10 * h, 60 + 10 * d});
    return cells;
}

}  // namespace

TEST(PtzScheduleCells, ABandTakesCellsItOverlapsByMoreThanOnePixel)
{
    // The overlap must exceed one pixel on both axes, measured from each side. A band starting at
    // x = 18 reaches 20 - 18 = 2 pixels in and counts; one starting at 19 reaches only 1 and does
    // not.
    const EdgeRect cell{10, 10, 20, 20};
    const struct {
        EdgeRect band;
        bool overlaps;
    } cases[] = {
        {{0, 0, 30, 30}, true},     // covers it
        {{18, 18, 30, 30}, true},   // two pixels in on each axis
        {{19, 10, 30, 20}, false},  // one pixel in across
        {{0, 0, 12, 12}, true},     // two pixels in from the left and top
        {{0, 0, 11, 20}, false},    // one pixel in from the left
        {{12, 12, 12, 12}, true},   // a click more than one pixel inside
        {{11, 15, 11, 15}, false},  // a click one pixel inside
        {{18, 15, 18, 15}, true},
        {{19, 15, 19, 15}, false},
        {{15, 19, 15, 19}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PtzScheduleCells::Overlaps(cell, c.band), c.overlaps)
            << c.band.left << "," << c.band.top << "," << c.band.right << "," << c.band.bottom;
}

TEST(PtzScheduleCells, BandsPaintMasks)
{
    // Bit h of a day's mask stands for hour h. The click at x = 125 falls in hour 2 (120 to 130)
    // and clears bit 2, giving 0xFFFFFB. The drag from x = 135 back to 115 touches hours 1 to 3
    // and clears 0xE, giving 0xFFFFF1.
    const struct {
        const char* name;
        QPoint from;
        QPoint to;
        int value;
        std::map<int, int> masks;  // days that differ from all hours
    } cases[] = {
        {"one cell by a click", {125, 55}, {125, 55}, 0, {{0, 0xFFFFFB}}},
        {"hours 1-3 of Sunday and Monday, dragged backwards", {135, 65}, {115, 55}, 0, {{0, 0xFFFFF1}, {1, 0xFFFFF1}}},
        {"the holiday row to its end", {102, 125}, {400, 129}, 0, {{7, 0}}},
        {"a band on cell edges takes nothing", {110, 60}, {111, 61}, 0, {}},
        {"painting allowed over allowed changes nothing", {100, 50}, {339, 129}, 1, {}},
    };
    for (const auto& c : cases) {
        PtzScheduleCells cells = SmallCells();
        cells.LoadMasks({});
        // Loading an empty map leaves the cells at 0, so each is set to allowed here; otherwise
        // painting 0 would change nothing that the masks could show.
        for (int d = 0; d < PtzScheduleCells::kDays; ++d)
            for (int h = 0; h < PtzScheduleCells::kHours; ++h)
                cells.SetState(h, d, 1);
        // Band puts the two corners in order, which lets a drag run up or to the left.
        cells.PaintBand(PtzScheduleCells::Band(c.from, c.to), c.value);
        PtzScheduleMap expected;
        // Masks returns an entry for each of the eight days, so the untouched days must be in the
        // expected map too.
        for (int d = 0; d <= 7; ++d)
            expected[d] = c.masks.count(d) ? c.masks.at(d) : kAllHours;
        EXPECT_EQ(cells.Masks(), expected) << c.name;
    }
}

TEST(PtzScheduleCells, MasksAndCellsRoundTripForTheEightDaysOnly)
{
    PtzScheduleCells cells;
    // Days -1 and 9 lie outside 0 to 7 and are dropped. 0x800000 is bit 23, the last hour of day
    // 3.
    cells.LoadMasks({{-1, 7}, {0, 0x000001}, {3, 0x800000}, {7, 0x123456}, {9, 0xFFFFFF}});
    EXPECT_EQ(cells.State(0, 0), 1);
    EXPECT_EQ(cells.State(1, 0), 0);
    EXPECT_EQ(cells.State(23, 3), 1);
    // At this level a day missing from the loaded map comes back as 0, no hours. The dialog treats
    // a missing day as all hours instead.
    EXPECT_EQ(cells.Masks(), (PtzScheduleMap{{0, 1}, {1, 0}, {2, 0}, {3, 0x800000}, {4, 0}, {5, 0}, {6, 0}, {7, 0x123456}}));
}

namespace {

// Fixture that edits the schedule of the "operator" account in a loaded store. The dialog holds a
// pointer to the store, so the store is declared first and is destroyed after the dialog.
class PtzScheduleDialog : public UserRightsTest {
protected:
    void SetUp() override
    {
        UserRightsTest::SetUp();
        store.CreateDocument();
        ASSERT_TRUE(store.LoadFile(AccountPath()));
        dialog.SetStore(&store);
        dialog.SetAccount(IdOf(QStringLiteral("operator")), QStringLiteral("operator"));
    }
    // Runs the dialog with a script; the dialog's answer.
    int Run(std::function<void(CPTZSchedule&)> script)
    {
        // The script has to be queued before DoModal, which runs it. Each script must close the
        // dialog itself, by a button, accept or reject, because result() is read right after it.
        Prompts().QueueDialog([&, script](QDialog& d) {
            d.show();
            script(dialog);
            return d.result();
        });
        return dialog.DoModal(host.get());
    }
    QPoint Centre(int hour, int day) { return dialog.Cells().Rect(hour, day).ToQRect().center(); }
    void Drag(QPoint from, QPoint to)
    {
        // The three events go to the dialog itself, so the points are in its own coordinates, the
        // same ones the cell rectangles use.
        QTest::mousePress(&dialog, Qt::LeftButton, {}, from);
        QTest::mouseMove(&dialog, to);
        QTest::mouseRelease(&dialog, Qt::LeftButton, {}, to);
    }
    PtzScheduleMap StoreSchedule()
    {
        PtzScheduleMap map;
        store.GetPtzSchedule(IdOf(QStringLiteral("operator")), &map);
        return map;
    }

    CSecureXML store;
    CPTZSchedule dialog;
};

}  // namespace

TEST_F(PtzScheduleDialog, OpensOnTheAccountsScheduleWithNotAllowedChosen)
{
    // 0x0000F0 sets bits 4 to 7, so on day 2 hour 4 is allowed and hour 8 is not.
    ASSERT_EQ(store.SetPtzSchedule(IdOf(QStringLiteral("operator")), {{2, 0x0000F0}}), 1);
    Run([&](CPTZSchedule& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("PTZ privilege schedule - operator"));
        EXPECT_EQ(d.PaintValue(), 0);
        EXPECT_EQ(d.findChild<QFrame*>(QStringLiteral("1859"))->frameShadow(), QFrame::Sunken);
        EXPECT_EQ(d.findChild<QFrame*>(QStringLiteral("1858"))->frameShape(), QFrame::NoFrame);
        EXPECT_EQ(d.Cells().State(4, 2), 1);
        EXPECT_EQ(d.Cells().State(8, 2), 0);
        EXPECT_EQ(d.Cells().State(8, 3), 1);  // a day without entry: every hour
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("1222"))->text(), QStringLiteral("00"));
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("1254"))->text(), QStringLiteral("H"));
        EXPECT_EQ(d.findChild<QWidget*>(QStringLiteral("1446"))->geometry(), d.Cells().Rect(23, 7).ToQRect());
        // The grid area runs from the corner label to the last cell.
        EXPECT_EQ(d.GridArea().right, d.Cells().Rect(23, 7).right);
        EXPECT_EQ(d.GridArea().left, d.Cells().Rect(0, 0).left);
        d.reject();
    });
}

TEST_F(PtzScheduleDialog, DraggingPaintsAndOkWritesTheStore)
{
    const int result = Run([&](CPTZSchedule& d) {
        // Not allowed over Monday and Tuesday, 10 to 12.
        Drag(Centre(12, 2), Centre(10, 1));
        // Allowed again at Tuesday 11, by a click.
        QTest::mouseClick(d.findChild<QWidget*>(QStringLiteral("1860")), Qt::LeftButton);
        EXPECT_EQ(d.PaintValue(), 1);
        // The paint value is 1 now, so this click gives back a single hour that the drag had taken
        // away.
        QTest::mouseClick(&d, Qt::LeftButton, {}, Centre(11, 2));
        // A drag past the grid is held to it: the whole holiday row.
        QTest::mouseClick(d.findChild<QWidget*>(QStringLiteral("1859")), Qt::LeftButton);
        Drag(Centre(0, 7), Centre(23, 7) + QPoint(500, 0));
        Item<QPushButton>(&d, platform::IDOK)->click();
    });
    EXPECT_EQ(result, platform::IDOK);
    // Hours 10 to 12 are the bits 0x1C00, and clearing them gives 0xFFE3FF for Monday. Tuesday
    // gets hour 11 (0x0800) back and ends at 0xFFEBFF.
    const PtzScheduleMap expected{{0, kAllHours}, {1, 0xFFE3FF}, {2, 0xFFEBFF}, {3, kAllHours}, {4, kAllHours},
                                  {5, kAllHours}, {6, kAllHours}, {7, 0}};
    EXPECT_EQ(StoreSchedule(), expected);
    // The dialog's own schedule must agree with the stored one after OK, with the untouched days
    // written out as all hours.
    EXPECT_EQ(dialog.Schedule(), expected);
}

TEST_F(PtzScheduleDialog, CancelWritesNothing)
{
    const QString before = store.Document().Xml();
    const int result = Run([&](CPTZSchedule& d) {
        Drag(Centre(0, 0), Centre(23, 7));
        // Shows that the drag really did clear the cells, so the unchanged store below is due to
        // Cancel and not to a drag that missed.
        EXPECT_EQ(d.Cells().Masks().at(3), 0);
        Item<QPushButton>(&d, platform::IDCANCEL)->click();
    });
    EXPECT_EQ(result, platform::IDCANCEL);
    // The whole document is compared as text, so a change anywhere in it would be noticed, not
    // just one in this account's schedule.
    EXPECT_EQ(store.Document().Xml(), before);
}

TEST_F(PtzScheduleDialog, APressOutsideTheGridPaintsNothing)
{
    Run([&](CPTZSchedule& d) {
        // The press decides: (2, 2) is outside the grid, so no band starts, although the release
        // lands in the middle of a cell.
        Drag(QPoint(2, 2), Centre(5, 5));
        EXPECT_EQ(d.Cells().Masks().at(5), kAllHours);
        d.accept();
    });
    // Checked after accept as well, so that the ignored drag does not reach the store either.
    EXPECT_EQ(StoreSchedule().at(5), kAllHours);
}
