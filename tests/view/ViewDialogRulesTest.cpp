// The widget-free rules of the view's dialogs: which pages a setup command
// opens, and where a secondary monitor's window goes.

#include <gtest/gtest.h>

#include "view/MonitorWindowRect.h"
#include "view/SetupPageMask.h"

namespace {

// Checks two rules on tables of plain values: a setup command's mask and key become a page list, a
// page mask and a start page, and a saved rectangle plus a list of screens becomes a window's
// geometry. The tests share no state, so they can run in any order. The rows of a table go through
// one loop and are told apart on failure by the mask, key or name streamed into the message.
TEST(SetupPageMask, CommandBitsMapToPagesAndTheStartPage)
{
    struct Case {
        int mask;
        int key;
        std::vector<int> pages;
        int pageMask;
        int start;
    };
    // A command bit is not a page number. From the lowest bit up, the bits give pages 8, 0, 1, 5,
    // 4, 2, 3, 6 and 9. Mask 23 is 1 + 2 + 4 + 16, so it opens 8, 0, 1, 4, and the page mask is
    // 256 + 1 + 2 + 16 = 0x113.
    const Case cases[] = {
        {23, 1, {8, 0, 1, 4}, (1 << 8) | 1 | 2 | (1 << 4), 8},              // the recorder's remote setup
        {504, 0, {5, 4, 2, 3, 6, 9}, 0x27C, 0},                             // the client's own setup
        {23, 16, {8, 0, 1, 4}, 0x113, 4},                                   // key on the network bit
        {23, 3, {8, 0, 1, 4}, 0x113, 0},                                    // a key of two bits matches none
        {256, 256, {9}, 1 << 9, 9},
        {0, 0, {}, 0, 0},
        {-1, 0, {8, 0, 1, 5, 4, 2, 3, 6, 9}, 0x37F, 0},                      // bits past 256 mean nothing
    };
    for (const Case& c : cases) {
        const setuppages::Choice choice = setuppages::FromCommandMask(c.mask, c.key);
        EXPECT_EQ(choice.pages, c.pages) << c.mask;
        EXPECT_EQ(choice.pageMask, c.pageMask) << c.mask;
        // The key must equal a single command bit to choose a start page. Key 16 gives page 4;
        // keys 0 and 3 fall back to page 0, even for mask 504, whose pages do not include it.
        EXPECT_EQ(choice.startPage, c.start) << c.mask << " key " << c.key;
        EXPECT_FALSE(choice.pageMask & (1 << setuppages::kVideoAnalytics));
    }
}

TEST(SecondaryWindowRect, SavedDegenerateOrOffScreenRectangles)
{
    const ScreenArea left{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)};
    const ScreenArea right{QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1000)};
    const QRect view(100, 50, 800, 600);
    struct Case {
        const char* name;
        EdgeRect saved;
        std::vector<ScreenArea> screens;
        QRect expected;
    };
    // Edges 2000 to 2600 make a width of 600, so on the left screen alone the window moves to x =
    // 1920 - 600 = 1320. With no frame reported, 30 pixels stay free above the window: an
    // available height of 1040 leaves 1010, starting at y = 30.
    const Case cases[] = {
        {"no position: beside the view", {}, {left}, QRect(125, 75, 800, 600)},
        {"no width", {10, 10, 10, 500}, {left}, QRect(125, 75, 800, 600)},
        {"no height", {10, 10, 500, 10}, {left}, QRect(125, 75, 800, 600)},
        {"inverted", {500, 500, 10, 10}, {left}, QRect(125, 75, 800, 600)},
        {"absurd size", {0, 0, 1 << 30, 100}, {left}, QRect(125, 75, 800, 600)},
        {"on the second screen", {2000, 100, 2600, 500}, {left, right}, QRect(2000, 100, 600, 400)},
        {"second screen gone: onto the nearest", {2000, 100, 2600, 500}, {left}, QRect(1320, 100, 600, 400)},
        {"partly on a screen: onto it", {1800, 100, 2400, 500}, {left}, QRect(1320, 100, 600, 400)},
        {"mostly on the second screen: onto it", {1800, 100, 2400, 500}, {left, right},
         QRect(1920, 100, 600, 400)},
        {"larger than a small screen: shrunk onto it", {26, 128, 1626, 1045},
         {{QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 728)}}, QRect(0, 30, 1366, 698)},
        {"title bar above the screen: moved down", {300, 0, 700, 300}, {left}, QRect(300, 30, 400, 300)},
        {"far above: into the available area", {300, -5000, 700, -4700}, {left, right}, QRect(300, 30, 400, 300)},
        {"larger than the screen: shrunk", {-9000, 0, -5000, 3000}, {left}, QRect(0, 30, 1920, 1010)},
        {"no screens known: kept", {2000, 100, 2600, 500}, {}, QRect(2000, 100, 600, 400)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecondaryWindowRect(c.saved, view, c.screens), c.expected) << c.name;
}

// Once the window manager reports the frame, its borders and bottom edge stay
// on the screen too.
TEST(SecondaryWindowRect, AReportedFrameStaysWholeOnTheScreen)
{
    const ScreenArea small{QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 728)};
    const QMargins frame(4, 24, 4, 4);
    const QRect placed = SecondaryWindowRect({26, 128, 1626, 1045}, QRect(), {small}, frame);
    // The frame takes 4 + 4 of the width and 24 + 4 of the height: 1366 - 8 = 1358 and 728 - 28 =
    // 700. The reported top margin of 24 replaces the 30 pixels kept otherwise.
    EXPECT_EQ(placed, QRect(4, 24, 1358, 700));
    EXPECT_TRUE(small.available.contains(placed.marginsAdded(frame)));
    // A window that fits with its frame stays where it is.
    EXPECT_EQ(SecondaryWindowRect({100, 100, 500, 400}, QRect(), {small}, frame), QRect(100, 100, 400, 300));
}

TEST(SecondaryWindowRect, TwoScreensThenOne)
{
    const ScreenArea primary{QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 740)};
    const ScreenArea second{QRect(-1280, 0, 1280, 1024), QRect(-1280, 0, 1280, 1024)};
    const EdgeRect saved{-1000, 200, -400, 600};
    EXPECT_EQ(SecondaryWindowRect(saved, QRect(), {primary, second}), QRect(-1000, 200, 600, 400));
    const QRect moved = SecondaryWindowRect(saved, QRect(), {primary});
    // Only x changes, to the nearest place on the remaining screen; y = 200 already fits the
    // height of 740.
    EXPECT_EQ(moved, QRect(0, 200, 600, 400));
    EXPECT_TRUE(primary.available.contains(moved));
}

}  // namespace
