/*
 * Holds the fixed tables that tie toolbar buttons, page groups and page slots together, and the
 * arithmetic that sizes and places the setup dialog. A group's index in the page table doubles as
 * its bit in the page mask, so ChooseGroups, GroupOfButton and CaptionFor all depend on that
 * table's order. Change masks are a separate set of bits, looked up per slot and combined by
 * ChangeMask. Apart from constant tables, the functions here store nothing.
 */
#include "setup/SetupDlgLayout.h"

#include "common/Language.h"
#include "view/SetupPages.h"

namespace setupdlg {

bool OpenToEveryUser(std::size_t slot) { return slot == std::size_t(SlotIndex(Slot::Search)); }

int SlotMask(Slot slot)
{
    switch (slot) {
    case Slot::Cameras: return kMaskCameras;
    case Slot::VideoEncoding: return kMaskVideoEncoding;
    case Slot::RecordSetup: return kMaskRecordSetup;
    case Slot::Storage: return kMaskStorage;
    case Slot::AutomaticControl: return kMaskAutomaticControl;
    case Slot::DisplayOptions: return kMaskDisplayOptions;
    case Slot::Audio: return kMaskAudio;
    case Slot::Network: return kMaskNetwork;
    case Slot::Serial: return kMaskSerial;
    case Slot::General: return kMaskGeneral;
    case Slot::System: return kMaskSystem;
    case Slot::Search: return 0;
    }
    // Reached only by values without an enumerator, such as a slot number from 12 to 16 cast to
    // Slot; they carry no change bits.
    return 0;
}

int ChangeMask(const std::function<bool(Slot)>& modified)
{
    int mask = 0;
    // Search, slot 11, is asked too, but its mask is 0, so a change on that page alone still
    // yields 0.
    for (int i = 0; i <= SlotIndex(Slot::Search); ++i) {
        const auto slot = static_cast<Slot>(i);
        if (modified(slot))
            mask |= SlotMask(slot);
    }
    return mask;
}

const std::array<PageGroup, kGroupCount>& PageTable()
{
    // A row's position is its bit number, so rows can't be reordered or dropped: the empty row 7
    // keeps System at bit 8 and Search at bit 9.
    static const std::array<PageGroup, kGroupCount> table = {{
        {IDC_BTN_CAMERAS, {Slot::Cameras}},
        {IDC_BTN_RECORD, {Slot::Storage, Slot::RecordSetup}},
        {IDC_BTN_DISPLAY, {Slot::VideoEncoding, Slot::AutomaticControl, Slot::DisplayOptions}},
        {IDC_BTN_AUDIO, {Slot::Audio}},
        {IDC_BTN_NETWORK, {Slot::Network}},
        {IDC_BTN_SERIAL, {Slot::Serial}},
        {IDC_BTN_GENERAL, {Slot::General}},
        {0, {}},
        {IDC_BTN_SYSTEM, {Slot::System}},
        {IDC_BTN_SEARCH, {Slot::Search}},
    }};
    return table;
}

int GroupOfButton(int buttonId)
{
    // An id of 0 is refused, otherwise it would match the empty row 7 instead of giving -1.
    const auto& table = PageTable();
    for (int i = 0; i < kGroupCount; ++i)
        if (buttonId != 0 && table[static_cast<std::size_t>(i)].buttonId == buttonId)
            return i;
    return -1;
}

std::span<const ToolbarButton> ToolbarButtons()
{
    // Screen order differs from table order: Display stands before Record here but after it in
    // PageTable, so a position in this array is not a group number.
    static constexpr ToolbarButton buttons[] = {
        {IDC_BTN_CAMERAS, 0, u"btn_cameras"}, {IDC_BTN_DISPLAY, 1, u"btn_display"},
        {IDC_BTN_RECORD, 2, u"btn_record"},   {IDC_BTN_SEARCH, 3, u"btn_search"},
        {IDC_BTN_AUDIO, 4, u"btn_audio"},     {IDC_BTN_NETWORK, 5, u"btn_network"},
        {IDC_BTN_SERIAL, 6, u"btn_serial"},   {IDC_BTN_SYSTEM, 9, u"btn_system"},
        {IDC_BTN_GENERAL, 9, u"btn_general"},
    };
    return buttons;
}

QString GetDefaultButtonText(int buttonId)
{
    switch (buttonId) {
    case IDC_BTN_CAMERAS: return QStringLiteral("Cameras");
    case IDC_BTN_RECORD: return QStringLiteral("Record");
    case IDC_BTN_DISPLAY: return QStringLiteral("Display");
    case IDC_BTN_AUDIO: return QStringLiteral("Audio");
    case IDC_BTN_NETWORK: return QStringLiteral("Network");
    case IDC_BTN_SERIAL: return QStringLiteral("Serial");
    case IDC_BTN_GENERAL: return QStringLiteral("General");
    case IDC_BTN_SEARCH: return QStringLiteral("Playback");
    case IDC_BTN_SYSTEM: return QStringLiteral("System");
    default: return QString();
    }
}

GroupChoice ChooseGroups(int pageMask, const std::function<bool(int group)>& hasPages)
{
    GroupChoice choice;
    const auto& table = PageTable();
    // With pageMask 6 and pages in both groups, this collects the Record and Display ids and sets
    // firstGroup to 1. hasPages is asked only about groups whose bit is set.
    for (int i = 0; i < kGroupCount; ++i) {
        if (i == kNoGroup || !(pageMask & (1 << i)) || !hasPages(i))
            continue;
        choice.visibleButtons.push_back(table[static_cast<std::size_t>(i)].buttonId);
        if (choice.firstGroup < 0)
            choice.firstGroup = i;
    }
    return choice;
}

CaptionText CaptionFor(int pageMask)
{
    if (pageMask & 1)
        return {u"setup_nvr_mng_caption", QStringLiteral("NVR remote setup")};
    return {u"setup_mng_mng_caption", QStringLiteral("Manager setup")};
}

QString Caption(int pageMask)
{
    const CaptionText text = CaptionFor(pageMask);
    return LangText(u"SETUP_DIALOG", text.key, text.english);
}

std::vector<int> ShareWidths(const std::vector<int>& widths, int barWidth)
{
    std::vector<int> result = widths;
    int sum = 0;
    for (int w : widths)
        sum += w;
    const int n = static_cast<int>(result.size());
    for (int i = 0; i < n; ++i) {
        // Dividing what is left by the buttons still to come spreads the rounding: widths 10, 20,
        // 30 in a bar of 100 gain 13, 13 and 14.
        int extra = (barWidth - sum) / (n - i);
        if (extra == 0)
            extra = 1;
        result[static_cast<std::size_t>(i)] += extra;
        sum += extra;
    }
    return result;
}

QPoint PlaceBottomRight(QSize size, const QRect& desktop, const QRect& workArea)
{
    const int w = size.width();
    const int h = size.height();
    int x = desktop.x() + desktop.width() - w;
    int y = desktop.y() + desktop.height() - 25 - h;
    const int workRight = workArea.x() + workArea.width();
    const int workBottom = workArea.y() + workArea.height();
    // A 600x400 dialog on a 1920x1080 desktop starts at 1320, 655; if the work area ends at 1040,
    // its bottom of 1055 is too low and y becomes 640.
    if (x < workArea.x())
        x = workArea.x();
    else if (x + w > workRight)
        x = workRight - w;
    if (y < workArea.y())
        y = workArea.y();
    else if (y + h > workBottom)
        y = workBottom - h;
    return {x, y};
}

}  // namespace setupdlg
