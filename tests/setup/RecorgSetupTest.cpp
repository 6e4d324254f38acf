// The recording page under the offscreen platform: its grid, the schedule
// strip and legend, the context menu, apply, and the stream settings read
// from the recorder simulator on 127.0.0.1.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

#include "common/OptionTables.h"
#include "common/RecordModes.h"
#include "link/NetworkMngr.h"
#include "platform/Messages.h"
#include "platform/Prompt.h"
#include "setup/LegendDelegate.h"
#include "setup/RecordGridRules.h"
#include "setup/RecorgSetup.h"
#include "support/LongKelmWaits.h"
#include "tools/RecorderSim.h"

using platform::Variant;
using namespace recgrid;

namespace {

using Log = std::vector<std::string>;

// Keeps the page's notifications as words in the order they arrive, so a test can check how often
// the page reports and what it said last. Events about users are ignored because this page is not
// about them.
class RecordingSite : public PropertyPageSite {
public:
    Log log;
    void OnPageChanged(PropertyPage&) override { log.push_back("changed"); }
    void OnPageUnchanged(PropertyPage&) override { log.push_back("unchanged"); }
    void OnUserAdded(const QString&) override {}
    void OnUserRemoved(const QString&) override {}
    void SetPageBusy(PropertyPage&, bool busy) override { log.push_back(busy ? "busy" : "idle"); }
};

// The view's message window: records commands and answers them.
class CommandView : public platform::MessageTarget {
public:
    // Only the WM_COMMAND parameter is kept, while the answer is given to any message. Leaving the
    // answer at 0 means success; a test sets a failure code to play a view that could not apply.
    std::vector<WPARAM> commands;
    LRESULT answer = 0;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM) override
    {
        if (msg == WM_COMMAND)
            commands.push_back(wParam);
        return answer;
    }
};

// The network manager needs a window to report to. These tests look at the page alone, so the
// messages are swallowed.
class NotifyWindow : public platform::MessageTarget {
public:
    LRESULT HandleMessage(UINT, WPARAM, LPARAM) override { return 0; }
};

constexpr ULONGLONG kOff = 0;
constexpr ULONGLONG kContinuous = 4;
constexpr ULONGLONG kRecorgSetupMotion = 0x1000;

// Motion sits at list position 2 but has colour 3, so code that confuses the position with the
// colour number fails the pixel checks.
RecordModeList Modes()
{
    return {{0, kOff, kOff, u"Off"},
            {1, kContinuous, kContinuous, u"Continuous"},
            {3, kRecorgSetupMotion, kRecorgSetupMotion, u"Motion"}};
}

// Stream 0 is fully known, with preference 0 (VBR). The bitrate has limits of 100 and 2000, while
// the I-frame has none, so both kinds of clamping can be tested on one camera.
std::unique_ptr<CCameraInfo> RecorgSetupCamera(const QString& name, const QString& channel = QStringLiteral("1"))
{
    auto c = std::make_unique<CCameraInfo>(u"g", name, u"10.0.0.1", u"2222", channel, 0, u"TCP", u"admin", u"pw");
    c->GetRecordModes() = Modes();
    c->SetAlgorithm(1, 0, 0);
    c->SetPreference(1, 0, 0);
    c->SetQuality(1, 0, 2);
    c->SetBitrate(1, 0, 800);
    c->SetFrameRate(1, 0, 15);
    c->SetIFrame(1, 0, 30);
    std::vector<ResolutionEntry> list;
    c->GetResolutionList(1, 0, &list);
    c->SetResolution(1, 0, list.front().code);
    c->SetCapBitrateMin(1, 0, 100);
    c->SetCapBitrateMax(1, 0, 2000);
    return c;
}

// Opens the real page on a small camera list. The second list entry is empty, so grid rows 0, 1
// and 2 stand for list positions 0, 2 and 3. A test that selects row 1 therefore has to look at
// cameras[2].
class RecorgSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<platform::ScriptedPromptService>();
        // The prompt service is given away in the next line, so this pointer only borrows it. It
        // is valid until TearDown puts the previous service back.
        prompts = scripted.get();
        previous = platform::SetPromptService(std::move(scripted));
        cameras.push_back(RecorgSetupCamera(QStringLiteral("one")));
        cameras.push_back(nullptr);
        cameras.push_back(RecorgSetupCamera(QStringLiteral("two")));
        cameras.push_back(RecorgSetupCamera(QStringLiteral("three"), QStringLiteral("3")));
        host = std::make_unique<QWidget>();
        // The size leaves room for the grid columns, since OverColumn can only find columns that
        // are visible.
        host->resize(1000, 700);
        host->show();
        page = std::make_unique<CRecorgSetup>();
        page->SetCommandTarget(&view);
    }
    void TearDown() override
    {
        // The page goes before the host because its window is a child of the host. In the other
        // order the host would delete that window while the page still uses it.
        page.reset();
        host.reset();
        platform::SetPromptService(std::move(previous));
    }

    void Open(int enable = 1, int getSettings = 0, CNetworkMngr* manager = nullptr)
    {
        // The contexts are set before the window is created, so the page is built for these
        // cameras and this enable state. The page gets a pointer to the list and edits the test's
        // own records.
        page->SetContext(nullptr, nullptr, manager, enable);
        // The two numbers are the starting states of the page's two stored check boxes. The first
        // also makes the page read the settings from the recorder while it opens.
        page->SetRecordContext(getSettings, 1, &cameras);
        QWidget* window = page->Page().Create(site, host.get());
        // In a helper this leaves only the helper, not the test that called it.
        ASSERT_NE(window, nullptr);
        window->move(0, 0);
        page->ShowWindow(true);
    }
    CGridCtrl& Grid() { return *page->Grid(); }
    void SelectRow(int row) { ASSERT_TRUE(Grid().Grid().SetCurrentRow(row)); }
    // The centre of cell (hour, day) of the strip.
    QPoint Centre(int hour, int day) { return page->Strip()->CellRect(hour, day).center(); }
    void Drag(QPoint from, QPoint to)
    {
        // The points are in the strip's own coordinates. Passing the same point twice makes a
        // plain click.
        CScheduleStrip* strip = page->Strip();
        QTest::mousePress(strip, Qt::LeftButton, {}, from);
        QTest::mouseMove(strip, to);
        QTest::mouseRelease(strip, Qt::LeftButton, {}, to);
    }
    void ChooseMode(int index)
    {
        // The combo's list is not opened here, so the close-up handler, through which the page
        // takes over the choice, has to be called by hand.
        page->ModeCombo()->setCurrentIndex(index);
        page->OnModeComboCloseUp();
    }
    // A global point over a grid column (in the first visible row).
    QPoint OverColumn(int column)
    {
        // Tries each pixel from the left and adds the scroll offset to get the position in the
        // table. The 3 pixels keep the point off the column border. The row under the point is the
        // top visible one, but the menu works on the current row, so tests select that first.
        QWidget* viewport = Grid().Grid().viewport();
        for (int x = 0; x < viewport->width(); ++x)
            if (Grid().Grid().ColumnFromX(x + Grid().GetScrollOffset().x()) == column)
                return viewport->mapToGlobal(QPoint(x + 3, 5));
        // Records a failure and returns a null point, so the test goes on but cannot pass.
        ADD_FAILURE() << "column " << column << " not visible";
        return {};
    }
    // Fails and closes a menu that shows up.
    static void NoMenuExpected(int column)
    {
        // A menu blocks the caller in its own event loop, so the check is queued beforehand and
        // runs inside that loop. If no menu opens it runs at the next processEvents, which the
        // caller must make before going on.
        QTimer::singleShot(0, [column] {
            if (QWidget* menu = QApplication::activePopupWidget()) {
                ADD_FAILURE() << "a menu over column " << column;
                menu->close();
            }
        });
    }
    static void AnswerMenu(int id, std::vector<std::pair<int, bool>>* offered = nullptr)
    {
        // Must be called before the menu is opened, since opening it does not return until the
        // menu closes. The list of offered entries is written later, inside that loop, and has to
        // live until then.
        QTimer::singleShot(0, [id, offered] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            // Notes the id and enabled state of each entry before one is chosen, because the menu
            // is gone afterwards.
            for (QAction* a : menu->actions())
                if (offered)
                    offered->push_back({a->data().toInt(), a->isEnabled()});
            if (QAction* chosen = menu->findChild<QAction*>(QString::number(id))) {
                // The entry is found by its object name, which is its id as text, and triggered by
                // keyboard so that no menu geometry is needed.
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                // If the entry is missing the menu is closed; otherwise the test would hang in the
                // menu's loop.
                menu->close();
            }
        });
    }
    // Looks at all 192 slots, so an expected count also proves that no slot elsewhere was painted.
    int SlotsWith(const CCameraInfo& camera, ULONGLONG set)
    {
        int n = 0;
        for (const auto& day : camera.GetRecordSchedule().cells)
            for (ULONGLONG slot : day)
                n += slot == set;
        return n;
    }

    // Borrowed from the installed prompt service, not owned.
    platform::ScriptedPromptService* prompts = nullptr;
    std::unique_ptr<platform::PromptService> previous;
    CameraList cameras;
    RecordingSite site;
    CommandView view;
    std::unique_ptr<QWidget> host;
    // Declared last, so that it would also be destroyed first, ahead of the host, view, site and
    // cameras it points to.
    std::unique_ptr<CRecorgSetup> page;
};

TEST_F(RecorgSetupTest, OpensUnmodifiedWithOneRowPerCamera)
{
    // Each camera gets something that differs: record off and on in the first two rows, CBR and
    // audio in the third. A row filled from the wrong camera is then noticed.
    cameras[0]->SetRecMode(0);
    cameras[2]->SetRecMode(1);
    cameras[3]->SetPreference(1, 0, 1);
    cameras[3]->SetChannelMask(1);
    Open();
    EXPECT_FALSE(page->IsModified());
    // Filling the grid must not count as an edit, so neither the flag nor the site may show a
    // change.
    EXPECT_TRUE(site.log.empty());
    ASSERT_EQ(Grid().GetRowCount(), 3);
    struct Cell {
        int row, column;
        const char* text;
    };
    // Quality and bitrate exclude each other: row 0 is VBR and has no bitrate, row 2 is CBR and
    // has no quality. The audio cell of row 2 shows 4 because that camera is on channel 3, though
    // its mask was set with 1.
    const Cell cells[] = {
        {0, kName, "one"},     {1, kName, "two"},       {2, kName, "three"},     {0, kRecord, "0"},
        {1, kRecord, "1"},     {0, kPre, "10"},         {0, kPost, "20"},        {0, kStream, "Primary"},
        {0, kPreference, "VBR"}, {0, kQuality, "Fine"}, {0, kBitrate, "N/A"},  {2, kPreference, "CBR"},
        {2, kQuality, "N/A"},  {2, kBitrate, "800"},    {0, kFrameRate, "15"},   {0, kIFrame, "30"},
        {2, kAudio, "4"},
    };
    for (const Cell& c : cells)
        EXPECT_EQ(Grid().GetText(c.row, c.column).toStdString(), c.text) << c.row << "," << c.column;
    // Row data: the camera's list position.
    EXPECT_EQ(page->CameraOfRow(1), cameras[2].get());
}

TEST_F(RecorgSetupTest, ADragPaintsTheCoveredCellsWithTheChosenMode)
{
    Open();
    SelectRow(0);
    ChooseMode(2);  // Motion, colour 3
    // Removes what selecting and choosing may have reported, so that the log below holds the drag
    // alone.
    site.log.clear();
    Drag(Centre(2, 1), Centre(4, 3));  // Monday hour 2 to Wednesday hour 4
    const CCameraInfo& camera = *cameras[0];
    // Hours 2 to 4 on three days make 3 * 3 = 9 slots.
    EXPECT_EQ(SlotsWith(camera, kRecorgSetupMotion), 9);
    for (int day = 1; day <= 3; ++day)
        for (int hour = 2; hour <= 4; ++hour)
            EXPECT_EQ(camera.GetRecordSchedule().cells[day][hour], kRecorgSetupMotion) << day << " " << hour;
    // The slot right below the painted block still has the set the camera started with.
    EXPECT_EQ(camera.GetRecordSchedule().cells[4][2], kContinuous);
    EXPECT_TRUE(page->IsModified());
    // One drag is reported once, although it changed nine slots.
    EXPECT_EQ(site.log, Log{"changed"});
    const QImage image = page->Strip()->grab().toImage();
    // One pixel inside the block and one beside it are compared, so the strip must have redrawn
    // itself from the new sets.
    EXPECT_EQ(QColor(image.pixel(Centre(3, 2))), LegendBrushColour(3));
    EXPECT_EQ(QColor(image.pixel(Centre(5, 2))), LegendBrushColour(1));

    // A click paints one cell.
    ChooseMode(0);
    // A press and release at one point give a band too small to mark a cell. The cell is painted
    // because the button was released over it.
    Drag(Centre(10, 0), Centre(10, 0));
    EXPECT_EQ(camera.GetRecordSchedule().cells[0][10], kOff);
    EXPECT_EQ(SlotsWith(camera, kOff), 1);
    // A release outside the strip paints only what the band marked.
    ChooseMode(2);
    // From hour 20, day 6 the band reaches the last hour and the last day: hours 20 to 23 on 2
    // days are 8 more slots. The release point hits no cell and adds none.
    Drag(Centre(20, 6), QPoint(page->Strip()->width() + 40, page->Strip()->height() + 40));
    EXPECT_EQ(SlotsWith(camera, kRecorgSetupMotion), 9 + 4 * 2);
    EXPECT_EQ(camera.GetRecordSchedule().cells[7][23], kRecorgSetupMotion);
    // The fourth word after the slots is never touched.
    EXPECT_EQ(camera.GetRecordSchedule().reserved, 0);
}

TEST_F(RecorgSetupTest, TheStripPaintsNothingWithoutACameraOrOutsideOrWhenDisabled)
{
    Open();
    SelectRow(0);
    ChooseMode(2);
    // The bytes of the whole block are compared, so a change in the times or the audio word would
    // show as well.
    const QByteArray before = cameras[0]->GetRecordSchedule().ToBytes();
    const QPoint outside(page->Strip()->StripRect().right() + 3, page->Strip()->StripRect().bottom() + 3);
    QTest::mousePress(page->Strip(), Qt::LeftButton, {}, outside);
    // The release is over a cell, which would normally be painted. It must not be, because the
    // press outside the cells did not start a stroke.
    QTest::mouseRelease(page->Strip(), Qt::LeftButton, {}, Centre(1, 1));
    EXPECT_EQ(cameras[0]->GetRecordSchedule().ToBytes(), before) << "press outside";
    // Row -1 means that no row is current, so the page has no camera to paint into.
    Grid().Grid().SetCurrentRow(-1);
    Drag(Centre(1, 1), Centre(2, 2));
    EXPECT_EQ(cameras[0]->GetRecordSchedule().ToBytes(), before) << "no camera";
    EXPECT_FALSE(page->IsModified());

    // The enable state is read when the window is built, so the page has to be closed and opened
    // again with 0.
    page->Page().DestroyWindow();
    Open(0);
    SelectRow(0);
    EXPECT_FALSE(page->Grid()->isEnabled());
    EXPECT_FALSE(page->Strip()->isEnabled());
    // A disabled widget ignores mouse events, so the drag must leave no trace.
    Drag(Centre(1, 1), Centre(2, 2));
    EXPECT_EQ(cameras[0]->GetRecordSchedule().ToBytes(), before) << "disabled";
}

TEST_F(RecorgSetupTest, TheLegendShowsEachModesColourAndTheBrushFollowsTheFirstEntry)
{
    // Adds a fourth mode to the camera in row 1 alone, with a colour number beyond those of the
    // other modes.
    cameras[2]->GetRecordModes().push_back({12, 0x40, 0x40, u"Odd"});
    RecordScheduleBlock block;
    block.cells[0][0] = 0x40;
    cameras[2]->SetRecordSchedule(block);
    Open();
    SelectRow(1);
    QListWidget* legend = page->Legend();
    ASSERT_EQ(legend->count(), 4);
    // The list has to be laid out and drawn first, otherwise the item rectangles and the grabbed
    // picture are not usable.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    QApplication::processEvents();
    EXPECT_EQ(legend->item(3)->text(), QStringLiteral("Odd"));
    const QImage image = legend->viewport()->grab().toImage();
    for (int i = 0; i < legend->count(); ++i) {
        // The delegate that draws the swatch also gives its rectangle, so the test follows any
        // change of the layout.
        const QRect swatch = CLegendDelegate::SwatchRect(legend->visualItemRect(legend->item(i)));
        EXPECT_EQ(image.pixelColor(swatch.center()), LegendBrushColour(i == 3 ? 12 : Modes()[i].Colour())) << i;
    }
    // Colour 12 paints grey on the strip too, without reading past the legend colours.
    EXPECT_EQ(LegendBrushColour(12), QColor(192, 192, 192));
    const QImage strip = page->Strip()->grab().toImage();
    EXPECT_EQ(QColor(strip.pixel(Centre(0, 0))), LegendBrushColour(12));
    // The brush is the first entry's mode after every fill of the legend.
    ChooseMode(2);
    // The brush first has to leave entry 0. Only then does the return to it after the row change
    // prove anything.
    EXPECT_EQ(page->Strip()->Brush().eventSet, kRecorgSetupMotion);
    // Another row means another camera and a refilled legend. Combo, event set and colour of the
    // brush must go back to the first entry together, or the page would paint with a mode the
    // combo does not show.
    SelectRow(0);
    EXPECT_EQ(page->ModeCombo()->currentIndex(), 0);
    EXPECT_EQ(page->Strip()->Brush().eventSet, kOff);
    EXPECT_EQ(page->Strip()->Brush().colour, 0);
}

TEST_F(RecorgSetupTest, TheContextMenuCopiesAColumnOrTheSchedule)
{
    cameras[0]->SetPreference(1, 0, 1);  // CBR: quality "N/A"
    // Copying from no source clears the stream values, which gives row 1 its dashes.
    cameras[2]->CopyStreamSettings(nullptr);  // nothing known: "-"
    Open();
    SelectRow(0);
    // No menu over the name, the stream, a "-" or an "N/A" cell.
    for (int column : {kName, kStream, kQuality}) {
        NoMenuExpected(column);
        page->OnContextMenu(OverColumn(column));
        // Lets the queued check run now; left over, it could meet a menu that a later step opens
        // on purpose.
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << column;
    }
    SelectRow(1);
    NoMenuExpected(kPreference);
    // The point lies in the top row, where the preference is known. No menu appears because the
    // current row, 1, decides, and its cell shows a dash.
    page->OnContextMenu(OverColumn(kPreference));  // "-"
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(page->IsModified());

    // The pre time goes to every other camera.
    SelectRow(0);
    // The record and the grid cell get the same value, as after a real edit. SetValue alone
    // changes the cell.
    cameras[0]->SetRecordValue1(25);
    Grid().SetValue(0, kPre, Variant(25));
    std::vector<std::pair<int, bool>> offered;
    AnswerMenu(CRecorgSetup::ID_PROPAGATE_TO_ALL, &offered);
    page->OnContextMenu(OverColumn(kPre));
    // Both commands are listed, but the PTZ one is disabled for the pre time.
    EXPECT_EQ(offered, (std::vector<std::pair<int, bool>>{{CRecorgSetup::ID_PROPAGATE_TO_ALL, true},
                                                          {CRecorgSetup::ID_PTZ_SCHEDULE, false}}));
    EXPECT_EQ(cameras[2]->GetRecordValue1(), 25);
    EXPECT_EQ(cameras[3]->GetRecordValue1(), 25);
    // The other row must show the new value too, without being selected first.
    EXPECT_EQ(Grid().GetText(2, kPre), QStringLiteral("25"));
    EXPECT_TRUE(page->IsModified());

    // Audio from a camera on channel 3 switches on the target's own bit.
    SelectRow(2);
    cameras[3]->SetChannelMask(1);
    cameras[0]->SetChannelMask(0);
    Grid().SetValue(2, kAudio, Variant(4));
    AnswerMenu(CRecorgSetup::ID_PROPAGATE_TO_ALL);
    page->OnContextMenu(OverColumn(kAudio));
    // The source's mask is 4 and the target is on channel 1, so it gets 1. Copying the 4 would
    // name a channel that is not the target's.
    EXPECT_EQ(cameras[0]->GetChannelMask(), 1);

    // Over the strip: the whole schedule, the audio word on the target's channel.
    RecordScheduleBlock block;
    block.cells[2][5] = kRecorgSetupMotion;
    block.recordValue2 = 99;
    cameras[3]->SetRecordSchedule(block);
    cameras[3]->SetChannelMask(1);
    // The queued answer chooses the same command as before. Over the strip it copies the whole
    // schedule, where over a column it copied that column.
    AnswerMenu(CRecorgSetup::ID_PROPAGATE_TO_ALL);
    page->OnContextMenu(page->Strip()->mapToGlobal(Centre(7, 7)));
    // Slots and post time arrive as they are, while the audio bit is translated from 4 to 1 for a
    // camera on channel 1.
    EXPECT_EQ(cameras[0]->GetRecordSchedule().cells[2][5], kRecorgSetupMotion);
    EXPECT_EQ(cameras[2]->GetRecordValue2(), 99);
    EXPECT_EQ(cameras[2]->GetChannelMask(), 1);
}

TEST_F(RecorgSetupTest, EditsGoIntoTheRecordsWithinTheirLimits)
{
    Open();
    SelectRow(0);
    CCameraInfo& camera = *cameras[0];
    // The getter is a function because the value has to be read after the edit, not when the table
    // is built.
    struct Case {
        int column;
        Variant value;
        std::function<int()> stored;
        int expected;
    };
    // Pre 45 is cut to 30 and the bitrate is held between 100 and 2000, with empty text counting
    // as below the minimum. The I-frame entry of 50 is refused and 30 stays, because without known
    // limits an entry is not stored.
    const Case cases[] = {
        {kPre, Variant(45), [&] { return camera.GetRecordValue1(); }, 30},
        {kPost, Variant(100), [&] { return camera.GetRecordValue2(); }, 100},
        {kBitrate, Variant(QStringLiteral("0")), [&] { return camera.GetBitrate(1, 0); }, 100},
        {kBitrate, Variant(QStringLiteral("9000")), [&] { return camera.GetBitrate(1, 0); }, 2000},
        {kBitrate, Variant(QStringLiteral("")), [&] { return camera.GetBitrate(1, 0); }, 100},
        {kIFrame, Variant(QStringLiteral("50")), [&] { return camera.GetIFrame(1, 0); }, 30},  // no limits known
        {kQuality, Variant(5), [&] { return camera.GetQuality(1, 0); }, 5},
        {kRecord, Variant(1), [&] { return camera.GetRecMode(); }, 1},
    };
    for (const Case& c : cases) {
        // Calls the handler directly with the value the grid would deliver, partly as text and
        // partly as a number, so both forms must be understood.
        page->OnModified(CRecorgSetup::IDC_GRID, c.column, c.value);
        EXPECT_EQ(c.stored(), c.expected) << c.column << " " << c.value.ToText().toStdString();
    }
    // The last bitrate entry was empty text. The cell shows the 100 that was stored, so the
    // limited value is written back to the grid.
    EXPECT_EQ(Grid().GetText(0, kBitrate), QStringLiteral("100"));
    // Audio: the record keeps the bit of the camera's channel.
    SelectRow(2);
    page->OnModified(CRecorgSetup::IDC_GRID, kAudio, Variant(1));
    // The box delivers 1, and on channel 3 the record has to hold 4.
    EXPECT_EQ(cameras[3]->GetChannelMask(), 4);
    EXPECT_TRUE(page->IsModified());
}

TEST_F(RecorgSetupTest, ApplySendsTheCommandOnlyWhenModifiedAndStoresTheCheckBoxes)
{
    Open();
    EXPECT_EQ(page->Page().Apply(), PSNRET_NOERROR);
    // Without changes the view is not bothered, yet Apply still reports success, as the page may
    // close.
    EXPECT_TRUE(view.commands.empty());
    // The controls carry their id as object name, which is how a test reaches one without an
    // accessor.
    auto* box = page->Page().Window()->findChild<QCheckBox*>(QString::number(CRecorgSetup::IDC_GET_SETTINGS));
    ASSERT_NE(box, nullptr);
    box->click();
    EXPECT_TRUE(page->IsModified());
    EXPECT_EQ(site.log.back(), "changed");
    EXPECT_EQ(page->Page().Apply(), PSNRET_NOERROR);
    // Exactly one command, so the earlier Apply without changes left nothing behind.
    EXPECT_EQ(view.commands, std::vector<WPARAM>{CRecorgSetup::ID_APPLY_RECORD_VALUES});
    // The first value went from 0 to 1 by the click. The second was opened as 1 and not touched,
    // so it must be stored unchanged.
    EXPECT_EQ(page->GetRecordValue1(), 1);
    EXPECT_EQ(page->GetRecordValue2(), 1);
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(site.log.back(), "unchanged");

    // The view could not apply: the page stays modified.
    view.answer = E_FAIL;
    SelectRow(0);
    page->OnModified(CRecorgSetup::IDC_GRID, kPre, Variant(3));
    // The failure keeps the property sheet on this page, and the modified flag stays so that the
    // next Apply sends the command again.
    EXPECT_EQ(page->Page().Apply(), PSNRET_INVALID_NOCHANGEPAGE);
    EXPECT_TRUE(page->IsModified());
}

TEST_F(RecorgSetupTest, EditedModesCarryTheScheduleAlong)
{
    RecordScheduleBlock block;
    // One slot for a mode that will change and one for a mode that will be deleted, to cover both
    // outcomes of the remap.
    block.cells[1][1] = kRecorgSetupMotion;
    block.cells[1][2] = kContinuous;
    cameras[0]->SetRecordSchedule(block);
    int runs = 0;
    // Replaces the mode dialog. The function edits the list it is given, and its return value says
    // whether the user accepted.
    page->SetModeEditor([&](QWidget*, const CCameraInfo& camera, const CameraList* list, RecordModeList* modes,
                            RecordEventList*) {
        ++runs;
        EXPECT_EQ(&camera, cameras[0].get());
        EXPECT_EQ(list, &cameras);
        (*modes)[2].SetEventSet(kRecorgSetupMotion | 0x8);  // Motion gains an event
        // The deletion also moves Motion from position 2 to 1, so a remap that goes by list
        // position instead of event set would fail.
        modes->erase(modes->begin() + 1);        // Continuous goes
        return true;
    });
    Open();
    SelectRow(0);
    page->OnEditRecordModes();
    EXPECT_EQ(runs, 1);
    const RecordScheduleBlock& after = cameras[0]->GetRecordSchedule();
    // Motion's slot follows from 0x1000 to 0x1008, and the slot of the deleted mode becomes 0.
    EXPECT_EQ(after.cells[1][1], kRecorgSetupMotion | 0x8);
    EXPECT_EQ(after.cells[1][2], 0u);
    // The new set is also the previous one now, so the next editing starts from 0x1008.
    EXPECT_EQ(cameras[0]->GetRecordModes()[1].PreviousEventSet(), kRecorgSetupMotion | 0x8);
    // The legend and the combo are filled from the same modes and have to shrink together.
    EXPECT_EQ(page->Legend()->count(), 2);
    EXPECT_EQ(page->ModeCombo()->count(), 2);
    EXPECT_TRUE(page->IsModified());
    // The colour is found through the new set. A slot left at the old one would no longer match
    // Motion and would lose its colour.
    EXPECT_EQ(QColor(page->Strip()->grab().toImage().pixel(Centre(1, 1))), LegendBrushColour(3));

    // Cancelled: nothing changes.
    page->SetModeEditor([](QWidget*, const CCameraInfo&, const CameraList*, RecordModeList* modes, RecordEventList*) {
        // The list is emptied and then the edit is cancelled. The camera must still have its two
        // modes, so the page may not take over the editor's list unless the answer is true.
        modes->clear();
        return false;
    });
    page->OnEditRecordModes();
    EXPECT_EQ(cameras[0]->GetRecordModes().size(), 2u);
}

TEST_F(RecorgSetupTest, EditingARowOffersWhatItsCameraCanDo)
{
    cameras[0]->SetDualStream(1);
    // Stream 1 gets values that all differ from those of stream 0, so each cell shows which stream
    // it was read from.
    cameras[0]->SetPreference(1, 1, 1);
    cameras[0]->SetQuality(1, 1, 4);
    cameras[0]->SetBitrate(1, 1, 1200);
    cameras[0]->SetFrameRate(1, 1, 10);
    cameras[0]->SetIFrame(1, 1, 15);
    cameras[0]->SetAlgorithm(1, 1, 0);
    std::vector<ResolutionEntry> list;
    cameras[0]->GetResolutionList(1, 1, &list);
    cameras[0]->SetResolution(1, 1, list.back().code);
    auto rtsp = std::make_unique<CCameraInfo>(u"g", u"rtsp", u"rtsp://10.0.0.9/live", u"554", u"1", 0, u"TCP", u"",
                                              u"");
    rtsp->SetDualStream(2);
    // Behind the empty entry and the three cameras this is list position 4, which is row 3.
    cameras.push_back(std::move(rtsp));
    Open();

    // A dual-stream camera may change its stream; an RTSP camera may not.
    SelectRow(0);
    // Starting an edit sets the column types and lists for the camera of that row. The record cell
    // is used because any cell of the row does it, while the columns checked are others.
    Grid().Grid().BeginEdit(0, kRecord);
    EXPECT_EQ(Grid().GetColumn(kStream).GetType(), CGridCtrl::kTypeDropdownList);
    const gridlogic::ItemList* streams = Grid().GetColumn(kStream).CellList(0);
    ASSERT_NE(streams, nullptr);
    ASSERT_EQ(streams->size(), 2u);
    EXPECT_EQ(gridlogic::TextOf((*streams)[1].text), QStringLiteral("Secondary"));
    // Ends the edit without taking a value, so the record is not changed by looking at it.
    Grid().Grid().EndEdit(false);
    SelectRow(3);
    Grid().Grid().BeginEdit(3, kRecord);
    // The stream column is locked although the camera has a dual-stream value of 2.
    EXPECT_EQ(Grid().GetColumn(kStream).GetType(), CGridCtrl::kTypeNone);
    EXPECT_EQ(Grid().GetColumn(kPreference).GetType(), CGridCtrl::kTypeNone) << "nothing known";
    Grid().Grid().EndEdit(false);

    // VBR to CBR and back.
    SelectRow(0);
    Grid().Grid().BeginEdit(0, kPreference);
    Grid().SetEditorValue(0, kPreference, Variant(1));
    // The grid delivers a list choice as the text of its number, so the handler has to accept a
    // string here.
    page->OnModified(CRecorgSetup::IDC_GRID, kPreference, Variant(QStringLiteral("1")));
    EXPECT_EQ(cameras[0]->GetPreference(1, 0), 1);
    EXPECT_EQ(Grid().GetText(0, kQuality), QStringLiteral("N/A"));
    // The bitrate was in the record all the time and hidden by VBR. Switching only changes which
    // of the two values the row shows.
    EXPECT_EQ(Grid().GetText(0, kBitrate), QStringLiteral("800"));
    Grid().SetEditorValue(0, kPreference, Variant(0));
    page->OnModified(CRecorgSetup::IDC_GRID, kPreference, Variant(QStringLiteral("0")));
    EXPECT_EQ(cameras[0]->GetPreference(1, 0), 0);
    // The quality of 2 returns, so the time under CBR did not overwrite it.
    EXPECT_EQ(Grid().GetText(0, kQuality), QualityNameList().Text(2));
    EXPECT_EQ(Grid().GetText(0, kBitrate), QStringLiteral("N/A"));

    // The stream changes: the row shows the other stream's settings.
    Grid().SetEditorValue(0, kStream, Variant(1));
    page->OnModified(CRecorgSetup::IDC_GRID, kStream, Variant(QStringLiteral("1")));
    EXPECT_EQ(cameras[0]->GetCurrentStream(1), 1);
    // From here on each cell must come from stream 1. As that stream is CBR, the quality shows N/A
    // although 4 is stored.
    EXPECT_EQ(Grid().GetText(0, kBitrate), QStringLiteral("1200"));
    EXPECT_EQ(Grid().GetText(0, kQuality), QStringLiteral("N/A"));
    EXPECT_EQ(Grid().GetText(0, kFrameRate), QStringLiteral("10"));
    EXPECT_EQ(Grid().GetText(0, kIFrame), QStringLiteral("15"));
    // Stream 1 was given the last resolution of its list and stream 0 the first of its own.
    EXPECT_EQ(Grid().GetText(0, kResolution),
              QStringLiteral("%1x%2").arg(list.back().width).arg(list.back().height));
    EXPECT_TRUE(page->IsModified());
}

// ---- Against the recorder simulator ----------------------------------------------------

class RecorgSetupRecorderTest : public RecorgSetupTest {
protected:
    // Adds a recorder simulator and a logged-in network manager to the page tests. The simulator
    // has to listen before the manager connects, and the base class must have made the cameras
    // before their connect states are set.
    void SetUp() override
    {
        RecorgSetupTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        tools::RecorderOptions options;
        options.replyDir = dir.path().toStdString();
        options.logPath = dir.filePath(QStringLiteral("commands.log")).toStdString();
        sim = std::make_unique<tools::RecorderSim>(options);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        NetworkMngrOptions o = NetworkMngrOptions::Client();
        // Short periods, so that the tests do not spend their time waiting for the link.
        o.reconnectPeriodMs = 100;
        o.commandWaitMs = 50;
        // The manager would otherwise ask the system about a service. These answers keep the tests
        // independent of the machine they run on.
        o.serviceControl.query = [](const QString&) { return platform::ServiceState::NotInstalled; };
        o.serviceControl.stop = [](const QString&, std::uint32_t, QString*) { return platform::ServiceStop::Stopped; };
        manager = std::make_unique<CNetworkMngr>(&notify, nullptr, o);
        ASSERT_GT(manager->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"),
                                     QStringLiteral("pw")),
                  0);
        cameras[0]->SetConnectState(1);
        cameras[2]->SetConnectState(1);
        // The first two cameras are expected to answer and the third is not, so only the first two
        // can be reported as missing.
        cameras[3]->SetConnectState(0);
    }
    void TearDown() override
    {
        // Goes from user to used: the page holds the manager and the manager is connected to the
        // simulator. The base class resets the page once more, which does nothing on an empty
        // pointer.
        page.reset();
        manager.reset();
        sim.reset();
        RecorgSetupTest::TearDown();
    }
    // Puts the answer to request 2613 into the simulator's reply folder. Opening for writing
    // empties the file, so a second call replaces the first reply. The file is closed when the
    // function ends, before the request is made.
    void Reply(const char* text)
    {
        QFile file(dir.filePath(QStringLiteral("2613.xml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // The wait window, if the reply has not come when the page looks, runs
    // until the reply closes it.
    void WaitForReply()
    {
        // Has to be queued before the request is started, because the page opens its wait window
        // inside that call.
        prompts->QueueDialog([](QDialog& d) { return d.exec(); });
    }

    QTemporaryDir dir;
    std::unique_ptr<tools::RecorderSim> sim;
    NotifyWindow notify;
    std::unique_ptr<CNetworkMngr> manager;
};

TEST_F(RecorgSetupRecorderTest, GetFromCamerasFillsTheGridAndNamesMissingCameras)
{
    // Only the first camera is described. The second is expected to be connected and must turn up
    // in the message.
    Reply("<server_list><server id=\"1\"><stream id=\"0\"><quality>6</quality><bitrate>1500</bitrate>"
          "<framerate>5</framerate></stream></server></server_list>");
    Open(1, 0, manager.get());
    WaitForReply();
    page->OnGetFromCameras();
    EXPECT_EQ(cameras[0]->GetQuality(1, 0), 6);
    EXPECT_EQ(cameras[0]->GetBitrate(1, 0), 1500);
    // The rows are filled again from the records, without another selection.
    EXPECT_EQ(Grid().GetText(0, kFrameRate), QStringLiteral("5"));
    EXPECT_EQ(Grid().GetText(0, kQuality), QualityNameList().Text(6));
    ASSERT_EQ(prompts->Messages().size(), 1u);
    // Camera three did not answer either but is not named, as its connect state is 0.
    EXPECT_EQ(prompts->Messages()[0].text, QStringLiteral("Couldn't get settings from cameras:\n\ttwo"));
    EXPECT_EQ(prompts->Messages()[0].caption, QStringLiteral("Oriel"));
    EXPECT_TRUE(page->IsModified());
}

TEST_F(RecorgSetupRecorderTest, ARefusedRequestShowsTheFailureAndKeepsTheRecords)
{
    Reply("<server_list><server id=\"1\"><stream id=\"0\"><quality>6</quality></stream></server></server_list>");
    // Makes the simulator answer this request with status 1. The reply file is good, so only the
    // status can be the reason for the failure.
    ASSERT_EQ(sim->Execute("status 2613 1"), "ok status 2613 1");
    Open(1, 0, manager.get());
    WaitForReply();
    page->OnGetFromCameras();
    // 2 is the quality the camera was made with; the 6 of the reply must not get in.
    EXPECT_EQ(cameras[0]->GetQuality(1, 0), 2);
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_EQ(prompts->Messages()[0].text, QStringLiteral("Failed to get camera settings from nvrs."));
    EXPECT_FALSE(page->IsModified());
    // An answer without a document fails the same way.
    sim->Execute("status 2613 0");
    Reply("not xml");
    WaitForReply();
    page->OnGetFromCameras();
    // The list of messages grows over the test, so the second failure makes two.
    ASSERT_EQ(prompts->Messages().size(), 2u);
    EXPECT_EQ(cameras[0]->GetQuality(1, 0), 2);
}

TEST_F(RecorgSetupRecorderTest, WhileTheRecorderIsSilentTheGuiRunsAndCancelReturnsAtOnce)
{
    // the request waits 200 s for its reply
    const testsupport::LongKelmWaits longWaits(std::chrono::milliseconds(0), 10);
    Reply("<server_list><server id=\"1\"><stream id=\"0\"><quality>6</quality></stream></server></server_list>");
    // The request is sent, but no answer comes until the simulator is switched on again.
    ASSERT_EQ(sim->Execute("answer off"), "ok answer off");
    Open(1, 0, manager.get());
    int ticks = 0;
    QElapsedTimer cancelled;
    // Plays the user in front of the wait window. The variables are captured by reference, which
    // is fine because the page's call does not return before this function has ended.
    prompts->QueueDialog([&](QDialog& d) {
        QTimer timer;
        // The ticks only come if the GUI thread handles its events, so they are the proof that it
        // is not blocked by the request.
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);
        // The GUI keeps running while the recorder is silent (a loaded
        // machine may need longer than 300 ms for a few ticks).
        QElapsedTimer clock;
        clock.start();
        // Waits at least 300 ms and until there are four ticks, but gives up after 15 seconds, so
        // a blocked GUI fails the check below instead of hanging.
        while ((clock.elapsed() < 300 || ticks <= 3) && clock.elapsed() < 15000)
            QTest::qWait(20);
        d.findChild<QPushButton*>(QString::number(platform::IDCANCEL))->click();
        // Started after the click, so it measures only how long the page takes to come back.
        cancelled.start();
        return d.result();
    });
    page->OnGetFromCameras();
    // The clock is valid only if the wait window was really shown and cancelled.
    ASSERT_TRUE(cancelled.isValid());
    // Cancel returns without waiting for the request's time-out.
    EXPECT_LT(cancelled.elapsed(), 30000);
    EXPECT_GT(ticks, 3);
    EXPECT_EQ(cameras[0]->GetQuality(1, 0), 2);
    // Cancelling is the user's choice and not a failure, so no message may appear.
    EXPECT_TRUE(prompts->Messages().empty());
    EXPECT_FALSE(page->IsModified());
    // The late reply is dropped; the worker ends with the session.
    manager->Disconnect();
}

TEST_F(RecorgSetupRecorderTest, OpeningWithGetSettingsReadsBeforeTheFirstShowAndStartsUnmodified)
{
    // The id 3 counts list positions from 1 with the empty entry included, so it means cameras[2],
    // which is called two.
    Reply("<server_list><server id=\"1\"><stream id=\"0\"><quality>7</quality></stream></server>"
          "<server id=\"3\"><stream id=\"0\"><quality>1</quality></stream></server></server_list>");
    // Queued before Open, since the request is already made while the page opens.
    WaitForReply();
    Open(1, 1, manager.get());
    EXPECT_EQ(cameras[0]->GetQuality(1, 0), 7);
    EXPECT_EQ(Grid().GetText(0, kQuality), QStringLiteral("Very poor"));
    // Values read while opening are the starting point and not an edit, unlike those fetched later
    // with the button.
    EXPECT_FALSE(page->IsModified());
    // The wait window shows only while the reply has not come: a reply that
    // comes before the page looks (a busy machine holding the GUI thread) needs none.
    EXPECT_LE(prompts->DialogsRun(), 1);
    auto* box = page->Page().Window()->findChild<QCheckBox*>(QString::number(CRecorgSetup::IDC_GET_SETTINGS));
    // The check box shows the same value that caused the reading.
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(cameras[2]->GetQuality(1, 0), 1) << "id 3 is the third entry of the list";
    EXPECT_TRUE(prompts->Messages().empty()) << "every camera to connect was received";
}

}  // namespace
