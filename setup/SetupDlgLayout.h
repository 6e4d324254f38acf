#pragma once
// The setup dialog's tables and layout rules, without widgets: its page
// groups and their toolbar buttons, the page slots in apply order, the change
// mask of each slot, which buttons a page mask shows and which group opens
// first, the caption, how the toolbar's width is shared among its buttons,
// and where the dialog opens.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <functional>
#include <span>
#include <vector>

namespace setupdlg {

// Toolbar buttons (objectName = id).
inline constexpr int IDC_BTN_CAMERAS = 1648;
inline constexpr int IDC_BTN_RECORD = 1649;
inline constexpr int IDC_BTN_DISPLAY = 1650;
inline constexpr int IDC_BTN_AUDIO = 1651;
inline constexpr int IDC_BTN_NETWORK = 1652;
inline constexpr int IDC_BTN_SERIAL = 1654;
inline constexpr int IDC_BTN_GENERAL = 1655;
inline constexpr int IDC_BTN_NONE = 1657;  // entry 7: no button is ever made
inline constexpr int IDC_BTN_SYSTEM = 1866;
inline constexpr int IDC_BTN_SEARCH = 1750;

// The page slots. Their order is the order in which the pages are applied;
// the slots after Search stay empty.
enum class Slot : int {
    Cameras = 0,
    VideoEncoding,
    RecordSetup,
    Storage,
    AutomaticControl,
    DisplayOptions,
    Audio,
    Network,
    Serial,
    General,
    System,
    Search,
};
inline constexpr int kSlotCount = 17;
inline constexpr int SlotIndex(Slot slot) { return static_cast<int>(slot); }

// The pages that every user may change, with or without the setup right:
// the search and playback options.
bool OpenToEveryUser(std::size_t slot);

// The change-mask bits of a page's slot (the search page has none).
int SlotMask(Slot slot);
// The change mask of the slots for which `modified` holds.
int ChangeMask(const std::function<bool(Slot)>& modified);

// One entry of the page table: bit i of the page mask shows group i.
struct PageGroup {
    int buttonId = 0;       // 0 for entry 7
    std::vector<Slot> tabs;  // left to right
};
inline constexpr int kGroupCount = 10;
inline constexpr int kNoGroup = 7;
const std::array<PageGroup, kGroupCount>& PageTable();
// The group of a toolbar button, -1 for none.
int GroupOfButton(int buttonId);

// The toolbar's buttons, left to right.
struct ToolbarButton {
    int id;
    int image;
    const char16_t* key;  // SETUP_DIALOG/key
};
std::span<const ToolbarButton> ToolbarButtons();
// The label a button has when the language gives none ("" for another id).
QString GetDefaultButtonText(int buttonId);

// Which buttons a run shows and which group it opens on: a group is shown
// when its bit is set and it holds a page (`hasPages`); the first such group
// in table order opens (-1: none).
struct GroupChoice {
    std::vector<int> visibleButtons;  // ids, in table order
    int firstGroup = -1;
};
GroupChoice ChooseGroups(int pageMask, const std::function<bool(int group)>& hasPages);

// The caption by the cameras bit: SETUP_DIALOG/key and its built-in text.
struct CaptionText {
    const char16_t* key;
    QString english;
};
CaptionText CaptionFor(int pageMask);
// The caption as the language gives it.
QString Caption(int pageMask);

// Button widths after the bar's width is shared: button i of n gets
// (bar - running sum) / (n - i) more (1 when that quotient is 0), added to
// the running sum. Labels wider than the bar give negative shares.
std::vector<int> ShareWidths(const std::vector<int>& widths, int barWidth);

// Where the dialog opens: the bottom right corner of the desktop (25 pixels
// above its bottom), kept inside the work area.
QPoint PlaceBottomRight(QSize size, const QRect& desktop, const QRect& workArea);

}  // namespace setupdlg
