/*
 * Shows the screen-mode records as grid rows, lets the operator edit them and writes them back on
 * apply. Row r belongs to record r of the page's list, so both must keep the same order. Context
 * and modes are set first, then OnInitDialog builds the grid and fills it. Edits stay in the
 * cells: OnBeforeEdit and OnModified adapt a row to its mode and preference, and the records
 * change only in OnApply, which checks the rows, stores them and then sends the view its command.
 */
#include "setup/AutomaticControlPage.h"

#include <QGroupBox>
#include <QLabel>

#include "common/Language.h"
#include "common/OptionTables.h"
#include "common/ui/DialogUnits.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Prompt.h"
#include "setup/AutomaticControlRows.h"
#include "setup/EncodingRules.h"
#include "setup/NoticeLabels.h"
#include "view/NvrAppView.h"

using namespace automode;
using platform::Variant;

namespace {

constexpr auto kAutomaticControlPageSection = u"AUTOMATIC_CONTROL_NOTEBOOK";

// This text is both written into cells and compared with them in OnBeforeEdit, so both uses must
// go through this function.
QString NotAvailable() { return LangText(u"RECORD_SETUP_NOTEBOOK", u"not_available", QStringLiteral("N/A")); }

// The item's value is its index in the option list, so cells of these columns hold the index while
// showing the text.
void AddList(CGridCtrl& grid, int column, OptionList& list)
{
    for (int i = 0; i < list.Size(); ++i)
        grid.AddDropdownItem(column, Variant(i), Variant(list.Text(i)));
}

}  // namespace

CAutomaticControlPage::CAutomaticControlPage() : PropertyPage(IDD)
{
    SetTitle(LangText(kAutomaticControlPageSection, u"dlg_caption", QStringLiteral("Automatic control")));
}

CAutomaticControlPage::~CAutomaticControlPage()
{
    // The window must go while this class still exists: a virtual call made from the base
    // destructor would no longer reach this class's OnDestroyWindow.
    DestroyWindow();
}

// The rights are applied in OnInitDialog, so they must be set before the window is created; a
// later change does not reach controls already on screen.
void CAutomaticControlPage::SetContext(QWidget* viewWindow, int setupRights)
{
    viewWindow_ = viewWindow;
    enable_ = setupRights;
    ResetModified();
}

// This replaces the records only. The grid is filled from them in OnInitDialog, so the modes
// belong in the page before its window opens.
void CAutomaticControlPage::SetModes(const ModeList& modes)
{
    CopyFromList(modes, 1);
}

void CAutomaticControlPage::AddGridColumn(int width, int type, const char16_t* key, const char* fallback)
{
    const QString title = LangText(kAutomaticControlPageSection, key, QString::fromLatin1(fallback));
    grid_->AddColumn(title, width, type, 1, VT_BSTR, title);
}

void CAutomaticControlPage::OnInitDialog(QWidget& window)
{
    window.resize(DluToPixels(QSize(530, 340)));
    grid_ = new CGridCtrl;
    grid_->Create(&window, DluToPixels(QRect(7, 7, 516, 270)), IDC_GRID);
    grid_->SetListener(this);
    const int w = grid_->contentsRect().width();
    // Cells are addressed by the column constants, so the columns must be added in the order those
    // constants number them.
    AddGridColumn(w / 8, CGridCtrl::kTypeNone, u"grid_mode", "Screen");
    AddGridColumn(w / 9, CGridCtrl::kTypeDropdownList, u"grid_onoff", "Mode");
    AddGridColumn(w / 9, CGridCtrl::kTypeDropdownList, u"grid_stream", "Stream");
    AddGridColumn(w / 9, CGridCtrl::kTypeDropdownList, u"grid_preference", "Preference");
    AddGridColumn(w / 8, CGridCtrl::kTypeDropdownList, u"grid_resolution", "Resolution");
    AddGridColumn(w / 10, CGridCtrl::kTypeDropdownList, u"grid_framerate", "Framerate");
    AddGridColumn(w / 7, CGridCtrl::kTypeDropdownList, u"grid_quality", "Quality");
    AddGridColumn(w / 11, CGridCtrl::kTypeNumber, u"grid_birtare", "Bitrate");
    AddGridColumn(w / 12, CGridCtrl::kTypeNumber, u"grid_iframe", "I-Frame");
    grid_->SetColumnType(kIFrame, CGridCtrl::kTypeNumber, VT_I4);

    const std::pair<const char16_t*, const char*> onOff[] = {
        {u"grid_onoff_off", "Off"}, {u"grid_onoff_on", "On"}, {u"grid_onoff_iframe", "I-frame"},
        {u"grid_onoff_restricted", "Restricted"}};
    for (int i = 0; i < 4; ++i)
        grid_->AddDropdownItem(
            kOnOff, Variant(i),
            Variant(LangText(kAutomaticControlPageSection, onOff[i].first, QString::fromLatin1(onOff[i].second))));
    AddList(*grid_, kStream, StreamNameList());
    AddList(*grid_, kPreference, BitrateModeList());
    // The item's value is the position in the display order, not the resolution code. The record
    // holds the code, so the page fills and reads this column through its text.
    const std::vector<int>& order = ResolutionOrder();
    for (size_t i = 0; i < order.size(); ++i)
        grid_->AddDropdownItem(kResolution, Variant(static_cast<int>(i)), Variant(ResolutionText(order[i])));
    // The ordinary list uses the frame rate code as the item's value, while the restricted list
    // below uses the plain index. The same number can therefore mean different rates, depending on
    // which list a cell has.
    for (int i = 0; i < kFrameRateCount; ++i)
        grid_->AddDropdownItem(kFrameRate, Variant(static_cast<int>(FrameRateCodeTable[static_cast<size_t>(i)])),
                               Variant(FrameRateTextList().Text(i)));
    for (int i = 0; i < AutoFrameRateList().Size(); ++i)
        grid_->AddDropdownItem(kFrameRate, Variant(i), Variant(AutoFrameRateList().Text(i)), kRestrictedRates);
    AddList(*grid_, kQuality, QualityNameList());

    auto* group = CreateDlgItem<QGroupBox>(&window, IDC_NOTICE_GROUP, QRect(7, 284, 516, 50));
    group->setTitle(QStringLiteral("Notice:"));
    auto* notice = CreateDlgItem<QLabel>(&window, IDC_NOTICE, QRect(14, 296, 500, 10));
    notice->setText(QStringLiteral(
        "When automatic control is turned ON in a specific screen mode, it changes video encoding parameters of all "
        "cameras.\r\nOther clients or recording can be affected by enabling automatic control."));
    SetDefaultGuiFont(&window);
    SetDlgItemLangText(&window, IDC_NOTICE_GROUP, u"COMMON", u"group_notice", QString());
    SetDlgItemLangText(&window, IDC_NOTICE, kAutomaticControlPageSection, u"notice", QString());
    // The split depends on the label's text, so it follows the language lookup that may replace
    // the default.
    SplitStaticText(notice, &window, group);
    FillGrid();
    EnableChildWindows(&window, enable_ != 0);
}

void CAutomaticControlPage::OnDestroyWindow()
{
    // The grid is detached from the page first, so that it does not call back during the teardown.
    // The pointer is dropped here without a delete, and methods that can run without a window test
    // it for null.
    if (grid_)
        grid_->SetListener(nullptr);
    grid_ = nullptr;
}

void CAutomaticControlPage::FillGrid()
{
    if (!grid_)
        return;
    const QString na = NotAvailable();
    // Redrawing is off while the rows are replaced, and the modified marks are cleared at the end
    // so that the filling does not count as the operator's edits.
    grid_->SetRedraw(false);
    grid_->Grid().DeleteAllRows();
    int row = 0;
    for (const auto& mode : GetList()) {
        grid_->AddRow();
        grid_->SetValue(row, kLayout, Variant(ScreenLayoutList().Text(mode->modeId)));
        grid_->SetValue(row, kOnOff, Variant(mode->enabled));
        const int listId = FrameRateListOf(mode->enabled);
        // The cell's list is chosen before its value is set, because the value is looked up for
        // that list.
        grid_->Grid().SetCellList(row, kFrameRate, listId);
        grid_->SetValue(row, kStream, Variant(mode->stream));
        grid_->SetValue(row, kPreference, Variant(mode->preference));
        grid_->SetText(row, kResolution, Variant(ResolutionText(mode->resolution)));
        // A rate that has no entry in the list is shown as its bare number instead of an empty
        // cell.
        if (const std::optional<int> rate = FrameRateValue(listId, mode->frameRate))
            grid_->SetValue(row, kFrameRate, Variant(*rate));
        else
            grid_->SetValue(row, kFrameRate, Variant(QString::number(mode->frameRate)));
        // Preference 0 works with a quality and any other with a bitrate; the cell that does not
        // apply shows the not-available text in place of its stored value.
        if (mode->preference == 0) {
            grid_->SetValue(row, kBitrate, Variant(na));
            grid_->SetValue(row, kQuality, Variant(mode->quality));
        } else {
            grid_->SetValue(row, kQuality, Variant(na));
            grid_->SetValue(row, kBitrate, Variant(mode->bitrate));
        }
        grid_->SetValue(row, kIFrame, Variant(mode->iframe));
        ++row;
    }
    grid_->ClearModified(-1);
    grid_->SetRedraw(true);
}

int CAutomaticControlPage::CellInt(int row, int column) const
{
    // Text that is not a number gives -1. For the preference, OnBeforeEdit then takes the bitrate
    // branch, as for any value other than 0.
    return ReadTypedInteger(grid_->GetValue(row, column).ToText()).value_or(-1);
}

void CAutomaticControlPage::SetRowState(int row, int onOff)
{
    const std::array<bool, kColumnCount> editable = EditableCells(onOff);
    // The loop starts at the stream column, so the on/off cell is never locked here and a row can
    // always be switched back.
    for (int c = kStream; c < kColumnCount; ++c)
        grid_->EnableCell(row, c, editable[static_cast<size_t>(c)] ? TRUE : FALSE);
    grid_->Grid().SetCellList(row, kFrameRate, FrameRateListOf(onOff));
}

// Prepares the row for editing from what its cells show now, not from the record, since earlier
// edits may not be applied yet. The row is checked against the list because the record behind it
// is needed for restored values.
void CAutomaticControlPage::OnBeforeEdit(int, int row)
{
    if (!grid_ || row < 0 || static_cast<size_t>(row) >= GetList().size())
        return;
    const CModeInfo& mode = *GetList()[static_cast<size_t>(row)];
    const QString na = NotAvailable();
    const auto showsNa = [&](int column) { return grid_->GetValue(row, column).ToText() == na; };
    // A value typed in this row and not applied yet stays; a cell that showed
    // the not-available text shows the record's value.
    if (CellInt(row, kPreference) != 0) {
        // A column type holds for the whole grid while the preference differs from row to row, so
        // both types are set anew whenever an edit starts.
        grid_->SetColumnType(kQuality, CGridCtrl::kTypeNone, VT_BSTR);
        grid_->SetColumnType(kBitrate, CGridCtrl::kTypeNumber, VT_BSTR);
        // Only a cell showing the not-available text takes the record's value. If the record has
        // bitrate 2000 and the operator typed 3000, the 3000 stays.
        if (showsNa(kBitrate))
            grid_->SetValue(row, kBitrate, Variant(mode.bitrate));
        grid_->SetValue(row, kQuality, Variant(na));
    } else {
        grid_->SetColumnType(kQuality, CGridCtrl::kTypeDropdownList, VT_BSTR);
        grid_->SetColumnType(kBitrate, CGridCtrl::kTypeNone, VT_BSTR);
        if (showsNa(kQuality))
            grid_->SetValue(row, kQuality, Variant(mode.quality));
        grid_->SetValue(row, kBitrate, Variant(na));
    }
    SetRowState(row, CellInt(row, kOnOff));
}

void CAutomaticControlPage::OnModified(int, int column, VARIANT value)
{
    if (!grid_)
        return;
    // The callback names the column but not the row, so the grid's current row is used.
    const int row = grid_->GetCurrentRow();
    if (row < 0)
        return;
    if (column == kPreference) {
        // After a switch to a bitrate preference the quality no longer applies, and its cell says
        // so at once.
        if (ReadTypedInteger(value.ToText()).value_or(0) != 0)
            grid_->SetValue(row, kQuality, Variant(NotAvailable()));
        // The open edit is closed and begun again on the same cell, because the new value changes
        // which other cells apply and how they are edited; OnBeforeEdit holds that set-up.
        grid_->Grid().EndEdit(false);
        grid_->Grid().BeginEdit(row, kPreference);
    } else if (column == kOnOff) {
        grid_->Grid().EndEdit(false);
        grid_->Grid().BeginEdit(row, kOnOff);
    }
    SetModified(true);
}

// A target set by SetViewTarget goes first. Both pointers are QPointers and turn null when their
// object is destroyed, so the result can be null.
platform::MessageTarget* CAutomaticControlPage::ViewTarget() const
{
    if (target_)
        return target_;
    if (auto* view = qobject_cast<CNvrAppView*>(viewWindow_.data()))
        return view->MessageWindow();
    return nullptr;
}

bool CAutomaticControlPage::OnApply()
{
    if (!IsModified()) {
        SetModified(false);
        return true;
    }
    std::vector<RowInput> rows;
    if (grid_) {
        // An open edit is ended before the cells are read, so that the rows are collected from a
        // grid at rest.
        grid_->Grid().EndEdit(false);
        // Both limits are needed: each row read here is later stored into the record with the same
        // index.
        for (int r = 0; r < grid_->GetRowCount() && static_cast<size_t>(r) < GetList().size(); ++r) {
            RowInput in{grid_->GetValue(r, kOnOff).ToText(),      grid_->GetValue(r, kStream).ToText(),
                        grid_->GetValue(r, kPreference).ToText(), grid_->GetText(r, kResolution),
                        grid_->GetText(r, kFrameRate),            grid_->GetValue(r, kQuality).ToText(),
                        grid_->GetValue(r, kBitrate).ToText(),    grid_->GetValue(r, kIFrame).ToText()};
            // A typed value the record cannot keep is named, and nothing is applied.
            if (const std::optional<int> bad = RowInputError(in)) {
                // The bitrate has its own upper limit of 65535; for any other column reported here
                // the message gives 255.
                const bool bitrate = *bad == kBitrate;
                const QString text = QStringLiteral("%1: %2 must be a number from 0 to %3.")
                                         .arg(grid_->GetValue(r, kLayout).ToText(),
                                              grid_->GetColumn(*bad).GetTitle(),
                                              QString::number(bitrate ? 65535 : 255));
                platform::ShowMessage(Window(), text, QStringLiteral("Wardwell"),
                                      platform::MB_OK | platform::MB_ICONWARNING);
                return false;
            }
            rows.push_back(in);
        }
    }
    // Storing waits until each row has passed the check. Storing inside the first loop would leave
    // rows 0 and 1 changed when row 2 is refused.
    for (size_t i = 0; i < rows.size(); ++i)
        StoreRow(*GetList()[i], rows[i]);
    // The records already hold the new values when the view is asked. If no answer comes or it is
    // not 0, they keep them, but the page stays modified, so the next apply stores the rows and
    // sends the command again.
    const std::optional<LRESULT> answer = platform::SendMessage(ViewTarget(), WM_COMMAND, ID_APPLY_SCREEN_MODES, 0);
    if (!answer || *answer != 0)
        return false;
    SetModified(false);
    return true;
}
