// The setup dialog's tables and layout rules without widgets: which buttons a
// page mask shows and where it opens, the change mask of each page and the
// apply order, the caption, the toolbar's width sharing and the placement.
#include <gtest/gtest.h>

#include <vector>

#include "setup/SetupDlgLayout.h"

using namespace setupdlg;

namespace {

// Says yes for each group asked about, so the results in the first test depend on the mask alone.
bool AllGroupsHavePages(int) { return true; }

}  // namespace

// Each mask bit stands for the group of the same number, and buttons come back in bit order, not
// toolbar order. 0x113 has bits 0, 1, 4 and 8, hence cameras, record, network and system; 0x27C
// has bits 2 to 6 and 9 and opens group 2, its lowest. Bits 7 and 10 have no button, so alone they
// open nothing and give -1.
TEST(SetupDlgLayout, PageMaskChoosesButtonsAndTheFirstGroup)
{
    struct Case {
        const char* name;
        int mask;
        std::vector<int> buttons;
        int first;
    };
    const Case cases[] = {
        {"remote setup", 0x113, {IDC_BTN_CAMERAS, IDC_BTN_RECORD, IDC_BTN_NETWORK, IDC_BTN_SYSTEM}, 0},
        {"manager setup",
         0x27C,
         {IDC_BTN_DISPLAY, IDC_BTN_AUDIO, IDC_BTN_NETWORK, IDC_BTN_SERIAL, IDC_BTN_GENERAL, IDC_BTN_SEARCH},
         2},
        {"no page", 0, {}, -1},
        {"bit 7 alone", 0x80, {}, -1},
        {"bit 10 alone", 0x400, {}, -1},
        {"bit 7 beside search", 0x280, {IDC_BTN_SEARCH}, 9},
        {"every bit", -1,
         {IDC_BTN_CAMERAS, IDC_BTN_RECORD, IDC_BTN_DISPLAY, IDC_BTN_AUDIO, IDC_BTN_NETWORK, IDC_BTN_SERIAL,
          IDC_BTN_GENERAL, IDC_BTN_SYSTEM, IDC_BTN_SEARCH},
         0},
    };
    for (const Case& c : cases) {
        const GroupChoice choice = ChooseGroups(c.mask, AllGroupsHavePages);
        EXPECT_EQ(choice.visibleButtons, c.buttons) << c.name;
        EXPECT_EQ(choice.firstGroup, c.first) << c.name;
    }
}

// A button needs both its mask bit and a yes from the predicate. Bit 0 is set here, but the
// cameras group has no pages, so the first group moves on to 1.
TEST(SetupDlgLayout, AGroupWithoutPagesHidesItsButtonAndTheNextOneOpens)
{
    // Remote setup where only the record and system groups hold pages.
    const GroupChoice choice = ChooseGroups(0x113, [](int group) { return group == 1 || group == 8; });
    EXPECT_EQ(choice.visibleButtons, (std::vector<int>{IDC_BTN_RECORD, IDC_BTN_SYSTEM}));
    EXPECT_EQ(choice.firstGroup, 1);
    EXPECT_EQ(ChooseGroups(0x27C, [](int) { return false; }).firstGroup, -1);
}

// Bit 0 alone decides: 0x113 and 0x1 have it, 0x27C and 0 do not, so an empty mask gets the
// manager's caption.
TEST(SetupDlgLayout, CaptionFollowsTheCamerasBit)
{
    EXPECT_EQ(CaptionFor(0x113).english, QStringLiteral("NVR remote setup"));
    EXPECT_EQ(CaptionFor(0x1).english, QStringLiteral("NVR remote setup"));
    EXPECT_EQ(CaptionFor(0x27C).english, QStringLiteral("Manager setup"));
    EXPECT_EQ(CaptionFor(0).english, QStringLiteral("Manager setup"));
    EXPECT_EQ(Caption(0x113), QStringLiteral("NVR remote setup"));  // no language loaded
}

TEST(SetupDlgLayout, EachPageAloneGivesItsBits)
{
    struct Case {
        Slot slot;
        int mask;
    };
    // These bits are numbered differently from the page mask: Network is 0x100 here, while its
    // group is bit 4 there. VideoEncoding carries the 0x1 of Cameras besides its own 0x8, and
    // Search has no bit.
    const Case cases[] = {
        {Slot::Cameras, 0x1},          {Slot::VideoEncoding, 0x9}, {Slot::RecordSetup, 0x2},
        {Slot::Storage, 0x10},         {Slot::AutomaticControl, 0x20}, {Slot::DisplayOptions, 0x40},
        {Slot::Audio, 0x80},           {Slot::Network, 0x100},     {Slot::Serial, 0x4},
        {Slot::General, 0x200},        {Slot::System, 0x400},      {Slot::Search, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChangeMask([&](Slot s) { return s == c.slot; }), c.mask) << SlotIndex(c.slot);
    EXPECT_EQ(ChangeMask([](Slot) { return false; }), 0);
    EXPECT_EQ(ChangeMask([](Slot s) { return s == Slot::DisplayOptions || s == Slot::General; }), 0x240);
    EXPECT_EQ(ChangeMask([](Slot) { return true; }), 0x7FF);
}

TEST(SetupDlgLayout, SlotsApplyInTheirFixedOrder)
{
    // RecordSetup comes before Storage here, although the page table lists the Storage tab first:
    // tab order and apply order are separate.
    const std::vector<Slot> order = {Slot::Cameras,  Slot::VideoEncoding, Slot::RecordSetup, Slot::Storage,
                                     Slot::AutomaticControl, Slot::DisplayOptions, Slot::Audio, Slot::Network,
                                     Slot::Serial,   Slot::General,       Slot::System,      Slot::Search};
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(SlotIndex(order[i]), static_cast<int>(i));
    EXPECT_LT(SlotIndex(Slot::DisplayOptions), SlotIndex(Slot::General));
    EXPECT_LT(SlotIndex(Slot::Search), kSlotCount);
}

TEST(SetupDlgLayout, PageTableAndToolbar)
{
    const auto& table = PageTable();
    EXPECT_EQ(table[0].tabs, (std::vector<Slot>{Slot::Cameras}));
    EXPECT_EQ(table[1].tabs, (std::vector<Slot>{Slot::Storage, Slot::RecordSetup}));
    EXPECT_EQ(table[2].tabs, (std::vector<Slot>{Slot::VideoEncoding, Slot::AutomaticControl, Slot::DisplayOptions}));
    EXPECT_TRUE(table[kNoGroup].tabs.empty());
    EXPECT_EQ(table[kNoGroup].buttonId, 0);
    EXPECT_EQ(GroupOfButton(IDC_BTN_SYSTEM), 8);
    EXPECT_EQ(GroupOfButton(IDC_BTN_SEARCH), 9);
    EXPECT_EQ(GroupOfButton(IDC_BTN_NONE), -1);
    // The kNoGroup row holds button id 0, yet looking up 0 must give -1 and not that row.
    EXPECT_EQ(GroupOfButton(0), -1);

    std::vector<int> ids;
    for (const ToolbarButton& b : ToolbarButtons())
        ids.push_back(b.id);
    EXPECT_EQ(ids, (std::vector<int>{IDC_BTN_CAMERAS, IDC_BTN_DISPLAY, IDC_BTN_RECORD, IDC_BTN_SEARCH, IDC_BTN_AUDIO,
                                     IDC_BTN_NETWORK, IDC_BTN_SERIAL, IDC_BTN_SYSTEM, IDC_BTN_GENERAL}));
    const char* texts[] = {"Cameras", "Display", "Record", "Playback", "Audio", "Network", "Serial", "System", "General"};
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(GetDefaultButtonText(ids[i]), QString::fromUtf8(texts[i]));
    EXPECT_TRUE(GetDefaultButtonText(IDC_BTN_NONE).isEmpty());
}

TEST(SetupDlgLayout, ButtonsShareTheBarsWidth)
{
    struct Case {
        const char* name;
        std::vector<int> widths;
        int bar;
        std::vector<int> expected;
    };
    // Spare width is split evenly and the last button takes what is left, so the results add up to
    // the bar. Three labels of 10 on a bar of 40 leave 10, which is 3 each and a last button of
    // 14. With no spare the share is still 1, so 100 and 100 become 101 and 99. Labels wider than
    // the bar get equal parts.
    const Case cases[] = {
        {"even", {50, 50, 50, 50}, 400, {100, 100, 100, 100}},
        {"one wide label", {50, 150, 50}, 400, {100, 200, 100}},
        {"remainder goes right", {10, 10, 10}, 40, {13, 13, 14}},
        {"exactly full: a zero share becomes one pixel", {100, 100}, 200, {101, 99}},
        {"labels wider than the bar", {200, 200, 200}, 450, {150, 150, 150}},
        {"no button", {}, 300, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShareWidths(c.widths, c.bar), c.expected) << c.name;
}

TEST(SetupDlgLayout, OpensAtTheDesktopsBottomRightInsideTheWorkArea)
{
    struct Case {
        const char* name;
        QSize size;
        QRect desktop;
        QRect work;
        QPoint expected;
    };
    // The dialog's bottom is put 25 pixels above the desktop's, then moved into the work area:
    // 1080 - 600 - 25 is 455, but a work area ending at 1040 allows 440 at most. A dialog too
    // large for the work area starts at its top left corner, so its title stays reachable.
    const Case cases[] = {
        {"whole desktop free", {800, 600}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {1120, 455}},
        {"taskbar at the bottom", {800, 600}, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, {1120, 440}},
        {"taskbar on the right", {800, 600}, {0, 0, 1920, 1080}, {0, 0, 1800, 1080}, {1000, 455}},
        {"second screen left of the first", {800, 600}, {-1280, 0, 1280, 1024}, {-1280, 0, 1280, 1024}, {-800, 399}},
        {"dialog larger than the work area", {2000, 1200}, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceBottomRight(c.size, c.desktop, c.work), c.expected) << c.name;
}
