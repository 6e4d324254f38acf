/*
 * Dialogs that edit the parameters of one action, built on a common base. The caller fills the
 * public fields and calls DoModal; InitDialog then creates the shared controls, lets the derived
 * class add its own, and lays everything out either compactly or above a grid of neighbor cameras.
 * On OK, accept reads the derived class's controls and the grid back into the same fields. Grid
 * rows and rowKeys_ share one index, which ties a row to its camera.
 */
#include "events/ActionParamEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "common/Language.h"
#include "common/ui/DlgItems.h"
#include "common/ui/InputCheck.h"
#include "platform/Format.h"
#include "platform/Prompt.h"
#include "widgets/ModalRun.h"

namespace {

// The layout with the grid: the editor's own controls at the top, the grid
// with the value list box beside it below them.
constexpr int kGridLayoutWidth = 480;
constexpr int kEditorMargin = 16;
constexpr int kGridWidth = 300;
constexpr int kGridHeight = 180;
// The box starts at 16 + 300 + 16 = 332 and ends at 466, inside the layout's width of 480.
constexpr int kValueBoxWidth = 134;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

QString Joined(const QString& label, const QString& text)
{
    return platform::FormatText(u"%s: %s", {label, text});
}

}  // namespace

// ---- CActionParamEditor ------------------------------------------------------------

CActionParamEditor::CActionParamEditor(int dialogId, QWidget* parent) : QDialog(parent)
{
    setProperty("dialogId", dialogId);
    setModal(true);
}

// The search goes through all descendants, so an id must be unique in the whole dialog. The result
// is null for an id that was not created.
QWidget* CActionParamEditor::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

void CActionParamEditor::MoveControl(int id, int x, int y)
{
    if (QWidget* w = Control(id))
        w->move(x, y);
}

void CActionParamEditor::SetCompactSize(int width, int height)
{
    // Both buttons must exist already. For a width of 308, OK covers 145 to 220 and Cancel 221 to
    // 296, which leaves 12 pixels on the right.
    ok_->move(width - 163, height - 56);
    cancel_->move(width - 87, height - 56);
    setFixedSize(width, height);
}

int CActionParamEditor::DoModal(QWidget* owner)
{
    // Done here and not in the constructor, because it reads fields that the caller sets after
    // construction and calls methods of the derived class, which a base constructor cannot reach.
    InitDialog();
    // Any result other than IDOK counts as a cancel.
    return RunModalOver(*this, owner) == platform::IDOK ? platform::IDOK : platform::IDCANCEL;
}

void CActionParamEditor::InitDialog()
{
    // A second run keeps the controls as they stand; building them again would give two widgets
    // the same id.
    if (initialised_)
        return;
    initialised_ = true;
    setWindowTitle(title);

    // The label and the check box below share one place. The compact layout hides the check box,
    // the grid layout the label.
    label_ = dlgitem::Make<QLabel>(this, IDC_LABEL, QRect(kEditorMargin, 12, 300, 20));
    label_->setText(actionparam::TextForEdit(label));
    myCamera_ = dlgitem::Make<QCheckBox>(this, IDC_MY_CAMERA,
                                         QRect(kEditorMargin, 12, kGridLayoutWidth - 2 * kEditorMargin, 20));
    myCamera_->setChecked(handle_my_cam != 0);

    // The derived class returns the height at which its controls end, and everything below is
    // placed from that number.
    const int editorBottom = CreateEditorControls();

    neighborsLabel_ =
        dlgitem::Make<QLabel>(this, IDC_NEIGHBORS_LABEL, QRect(kEditorMargin, editorBottom + 8, kGridWidth, 18));
    const int gridTop = editorBottom + 28;
    // Without a value beside the grid (mode 1 and no value label) the grid
    // takes the whole width.
    const bool valueBeside = neighbor_mode == kNeighborsWithValue || !value_label.isEmpty();
    // Without a value beside it the grid is 480 - 2 * 16 = 448 pixels wide instead of 300.
    const QRect place(kEditorMargin, gridTop, valueBeside ? kGridWidth : kGridLayoutWidth - 2 * kEditorMargin,
                      kGridHeight);
    // QRect::right() is the last column inside the rectangle, hence the extra 1.
    const int valueX = place.right() + 1 + kEditorMargin;
    valueLabel_ = dlgitem::Make<QLabel>(this, IDC_VALUE_LABEL, QRect(valueX, gridTop, kValueBoxWidth, 16));
    valueLabel_->setText(value_label);
    neighborValues_ =
        dlgitem::Make<QListWidget>(this, IDC_NEIGHBOR_VALUES, QRect(valueX, gridTop + 18, kValueBoxWidth, kGridHeight - 18));
    // itemClicked comes from the user alone, so the setCurrentRow in OnBeforeEdit does not write a
    // value back into the grid.
    connect(neighborValues_, &QListWidget::itemClicked, this, [this] { OnNeighborValuePicked(); });

    // The buttons get their real place later, when the height of the dialog is known.
    ok_ = dlgitem::Make<QPushButton>(this, platform::IDOK, QRect(0, 0, kButtonWidth, kButtonHeight));
    ok_->setText(LangText(u"COMMON", u"ok", QStringLiteral("OK")));
    ok_->setDefault(true);
    cancel_ = dlgitem::Make<QPushButton>(this, platform::IDCANCEL, QRect(0, 0, kButtonWidth, kButtonHeight));
    cancel_->setText(LangText(u"COMMON", u"cancel", QStringLiteral("Cancel")));
    // accept is virtual, so this runs the override below, which stores the values before the
    // dialog closes.
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    if (neighbor_mode == kNeighborsNone) {
        myCamera_->hide();
        neighborsLabel_->hide();
        valueLabel_->hide();
        neighborValues_->hide();
        // Comes after the buttons were made, since SetCompactSize moves them. No grid is built on
        // this path, so grid_ must be tested before use.
        ApplyCompactLayout();
    } else {
        label_->hide();
        myCamera_->setText(Joined(label, LangText(u"ONOFF_DIALOG", u"my_camera", QStringLiteral("my camera"))));
        neighborsLabel_->setText(
            Joined(label, LangText(u"ONOFF_DIALOG", u"neighbor_camera", QStringLiteral("neighbor cameras"))));
        BuildGrid(place);
        if (neighbor_mode != kNeighborsWithValue)
            neighborValues_->hide();
        // The value label can be shown without the list box: in the check mode CDropdownDlg puts
        // its own controls under it.
        if (!valueBeside)
            valueLabel_->hide();
        // The hook runs once the value label has its place, because a derived class may align its
        // controls to it.
        AfterGridBuilt();
        // For COnOffDlg the controls end at 88, so the grid covers 116 to 296, the height is 352
        // and the buttons start at 312.
        const int height = place.bottom() + 1 + 56;
        ok_->move(kGridLayoutWidth - 163, height - 40);
        cancel_->move(kGridLayoutWidth - 87, height - 40);
        setFixedSize(kGridLayoutWidth, height);
    }
    // Comes last, as it reaches only the children that exist by now.
    SetDefaultGuiFont(this);
}

void CActionParamEditor::BuildGrid(const QRect& place)
{
    grid_ = new CGridCtrl;
    grid_->Create(this, place, IDC_GRID);
    grid_->SetListener(this);
    grid_->SetRedraw(false);
    const int w = grid_->contentsRect().width();
    const bool withValue = neighbor_mode == kNeighborsWithValue;
    const QString select = LangText(u"ONOFF_DIALOG", u"select", QStringLiteral("Select"));
    const QString camera = LangText(u"ONOFF_DIALOG", u"camera", QStringLiteral("Camera"));
    // The shares add up to 50 parts in both modes (13 + 17 + 20 or 14 + 36). With 300 pixels and
    // values the columns get 60, 102 and 120, so 18 pixels stay free.
    grid_->AddColumn(select, w * (withValue ? 13 : 14) / 50 - 18, CGridCtrl::kTypeCheck, 0, VT_I4, select);
    grid_->AddColumn(camera, w * (withValue ? 17 : 36) / 50, CGridCtrl::kTypeNone, 0, VT_BSTR, camera);
    if (withValue)
        grid_->AddColumn(value_label, w * 20 / 50, CGridCtrl::kTypeNone, 0, VT_BSTR, value_label);

    // Stands in for a null camera list, which then counts as a list without cameras.
    static const CameraList kNoCameras;
    const auto others = actionparam::OtherCameras(cameras ? *cameras : kNoCameras, my_camera);
    const auto rows = actionparam::BuildNeighborRows(others, neighbors, neighbor_mode, value_lists);
    for (const actionparam::NeighborRow& row : rows) {
        const int index = grid_->GetRowCount();
        grid_->AddRow();
        grid_->SetValue(index, kSelectColumn, platform::Variant(row.selected ? 1 : 0));
        grid_->SetValue(index, kCameraColumn, platform::Variant(row.name));
        if (withValue)
            grid_->SetValue(index, kValueColumn, platform::Variant(row.value));
        // Pushed once per added row and in the same order, so rowKeys_[r] belongs to grid row r.
        // Sorting or removing rows on one side alone would store choices under the wrong camera.
        rowKeys_.push_back(row.key);
    }
    grid_->ClearModified(-1);
    grid_->SetRedraw(true);
}

void CActionParamEditor::OnBeforeEdit(int, int row)
{
    // Kept before the checks below, as OnNeighborValuePicked falls back to this row when the grid
    // has no current one.
    editRow_ = row;
    if (neighbor_mode != kNeighborsWithValue || row < 0 || row >= static_cast<int>(rowKeys_.size()))
        return;
    // Cleared before the lookup, so a camera without a value list shows an empty box and not the
    // values of the row before.
    neighborValues_->clear();
    const auto it = value_lists.find(rowKeys_[static_cast<std::size_t>(row)]);
    if (it == value_lists.end())
        return;
    const QString current = grid_->GetValue(row, kValueColumn).ToText();
    for (const QString& text : it->second)
        neighborValues_->addItem(actionparam::CutValueText(text));
    // The search runs over the uncut texts, but the box was filled in the same order, so the
    // position fits both. A negative result leaves no row selected.
    const int selected = actionparam::FindValueText(it->second, current);
    if (selected >= 0)
        neighborValues_->setCurrentRow(selected);
}

void CActionParamEditor::OnNeighborValuePicked()
{
    if (!grid_ || neighbor_mode != kNeighborsWithValue)
        return;
    const int row = grid_->GetCurrentRow() >= 0 ? grid_->GetCurrentRow() : editRow_;
    QListWidgetItem* item = neighborValues_->currentItem();
    // The remembered row can still be -1 or lie outside the grid, and the box can be without a
    // current item; nothing is written then.
    if (row < 0 || row >= grid_->GetRowCount() || !item)
        return;
    grid_->SetValue(row, kValueColumn, platform::Variant(item->text()));
}

void CActionParamEditor::accept()
{
    // An open cell edit is ended first, because the loop below reads the cells.
    if (grid_)
        grid_->Grid().EndEdit(false);
    ReadEditorValues();
    // A hidden check box still has the state set in InitDialog, so without a grid the field keeps
    // its meaning, but any non-zero value becomes 1.
    handle_my_cam = myCamera_ && myCamera_->isChecked() ? 1 : 0;
    // Without a grid the stored neighbors stay untouched.
    if (grid_) {
        std::vector<actionparam::NeighborRow> rows;
        for (int r = 0; r < grid_->GetRowCount() && r < static_cast<int>(rowKeys_.size()); ++r) {
            actionparam::NeighborRow row;
            row.key = rowKeys_[static_cast<std::size_t>(r)];
            // A cell that does not convert to a number counts as not selected.
            row.selected = grid_->GetValue(r, kSelectColumn).ToInt32().value_or(0) != 0;
            if (neighbor_mode == kNeighborsWithValue)
                row.value = grid_->GetValue(r, kValueColumn).ToText();
            rows.push_back(std::move(row));
        }
        neighbors = actionparam::NeighborsFromRows(rows, neighbor_mode, value_lists);
    }
    // Ends the modal run, so the fields must be filled before it.
    QDialog::accept();
}

// ---- CDwellEditor ---------------------------------------------------------------------

void CDwellEditor::CreateOnOffAndDwell(int radioX, int radioY, int radioDx, int radioDy, int dwellX, int dwellY)
{
    // Off is placed relative to On: the offset 0, 24 puts it below, 50, 0 beside it.
    on_ = dlgitem::Make<QRadioButton>(this, IDC_ON, QRect(radioX, radioY, 50, 20));
    on_->setText(LangText(u"COMMON", u"on", QStringLiteral("On")));
    off_ = dlgitem::Make<QRadioButton>(this, IDC_OFF, QRect(radioX + radioDx, radioY + radioDy, 50, 20));
    off_->setText(LangText(u"COMMON", u"off", QStringLiteral("Off")));
    (on ? on_ : off_)->setChecked(true);
    // Radio buttons with the same parent exclude each other, and their state has changed before
    // clicked is emitted, so both slots can simply ask on_. The field changes at once, not on OK;
    // the caller has to go by the result of DoModal.
    connect(on_, &QRadioButton::clicked, this, [this] { on = on_->isChecked() ? 1 : 0; });
    connect(off_, &QRadioButton::clicked, this, [this] { on = on_->isChecked() ? 1 : 0; });

    auto* dwellLabel = dlgitem::Make<QLabel>(this, IDC_DWELL_LABEL, QRect(dwellX, dwellY, 120, 20));
    dwellLabel->setText(LangText(u"ONOFF_DIALOG", u"txt_dwell_time", QStringLiteral("Dwell time")));
    dwell_ = dlgitem::Make<QComboBox>(this, IDC_DWELL, QRect(dwellX, dwellY + 24, 100, 22));
    for (const QString& text : actionparam::DwellListTexts(GetHandlerTexts().continuous))
        dwell_->addItem(text);
    // The list texts, FindDwellIndex and DwellAt must agree on one order, since the position alone
    // links the shown text to the timeout.
    dwell_->setCurrentIndex(FindDwellIndex(timeout));
    dwellLabel->setVisible(has_duration != 0);
    dwell_->setVisible(has_duration != 0);
}

void CDwellEditor::ShowOnOff(bool show)
{
    on_->setVisible(show);
    off_->setVisible(show);
}

void CDwellEditor::ReadOnOffAndDwell()
{
    // Takes the dwell time alone. The derived classes read the radios themselves, because hidden
    // ones count in one class and not in the other.
    timeout = actionparam::DwellAt(dwell_->currentIndex());
}

// ---- COnOffDlg --------------------------------------------------------------------------

COnOffDlg::COnOffDlg(QWidget* parent) : CDwellEditor(IDD, parent) {}

int COnOffDlg::CreateEditorControls()
{
    CreateOnOffAndDwell(36, 40, 0, 24, 220, 38);
    ShowOnOff(!hide_on_off);
    // Off ends at 40 + 24 + 20 = 84, as does the dwell list (38 + 24 + 22), so 4 pixels are left.
    return 88;
}

void COnOffDlg::ApplyCompactLayout()
{
    label_->setGeometry(16, 22, 140, 30);
    MoveControl(IDC_ON, 30, 50);
    MoveControl(IDC_OFF, 30, 75);
    MoveControl(IDC_DWELL_LABEL, 160, 22);
    MoveControl(IDC_DWELL, 160, 50);
    // A label of two lines (the event state's) pushes the choices down.
    if (label.contains(QLatin1Char('\n'))) {
        label_->resize(label_->width(), 32);
        MoveControl(IDC_ON, 30, 60);
        MoveControl(IDC_OFF, 30, 85);
        // The height grows by the same 10 pixels as the radios move down, and the buttons follow,
        // being placed from the lower edge.
        SetCompactSize(308, 195);
        return;
    }
    SetCompactSize(308, 185);
}

void COnOffDlg::ReadEditorValues()
{
    ReadOnOffAndDwell();
    // Read even when the radios are hidden; they then still hold the state set at the start.
    on = on_->isChecked() ? 1 : 0;
}

// ---- CDropdownDlg ------------------------------------------------------------------------

CDropdownDlg::CDropdownDlg(QWidget* parent) : CDwellEditor(IDD, parent) {}

int CDropdownDlg::CreateEditorControls()
{
    values_ = dlgitem::Make<QComboBox>(this, IDC_VALUES, QRect(36, 40, 160, 22));
    for (const QString& text : values)
        values_->addItem(actionparam::CutValueText(text));
    // A stored position outside the list shows no choice; OK then keeps the
    // stored value and text.
    if (index >= 0 && index < static_cast<int>(values.size())) {
        // Set before the signal is connected, so OnValueChosen does not run for it and chosen_text
        // has to be filled here.
        values_->setCurrentIndex(index);
        chosen_text = actionparam::CutValueText(values[static_cast<std::size_t>(index)]);
    } else {
        // Needed because a combo box selects its first item by itself when items are added.
        values_->setCurrentIndex(-1);
    }
    connect(values_, &QComboBox::currentIndexChanged, this, &CDropdownDlg::OnValueChosen);
    CreateOnOffAndDwell(36, 70, 50, 0, 220, 38);
    ShowOnOff(show_on_off != 0);
    return 96;
}

void CDropdownDlg::OnValueChosen(int position)
{
    // Clearing the choice reports position -1, which leaves the stored index and text alone.
    if (position < 0 || position >= static_cast<int>(values.size()))
        return;
    index = position;
    // Index and text are stored together at the moment of choosing; ReadEditorValues does not read
    // them again.
    chosen_text = actionparam::CutValueText(values[static_cast<std::size_t>(position)]);
}

void CDropdownDlg::AfterGridBuilt()
{
    if (neighbor_mode != kNeighborsCheck || value_label.isEmpty())
        return;
    const bool twoLines = value_label.contains(QLatin1Char('\n'));
    if (twoLines)
        valueLabel_->resize(valueLabel_->width(), valueLabel_->height() + 14);
    // The value list and the radios move together under the value label.
    const QPoint target = valueLabel_->pos() + QPoint(0, twoLines ? 30 : 16);
    // With a one-line label at (332, 124) the target is (332, 140). The list comes from (36, 40),
    // so all three move by (296, 100) and the radios land at y 170, still side by side.
    const QPoint shift = target - values_->pos();
    for (QWidget* w : {static_cast<QWidget*>(values_), static_cast<QWidget*>(on_), static_cast<QWidget*>(off_)})
        w->move(w->pos() + shift);
    // At its first width of 160 the list would end at 492, outside the 480 pixels of the dialog;
    // 134 ends at 466.
    values_->resize(valueLabel_->width(), values_->height());
}

void CDropdownDlg::ApplyCompactLayout()
{
    label_->setGeometry(16, 22, 170, 20);
    MoveControl(IDC_VALUES, 16, 50);
    MoveControl(IDC_ON, 16, 81);
    MoveControl(IDC_OFF, 66, 81);
    MoveControl(IDC_DWELL_LABEL, 197, 22);
    MoveControl(IDC_DWELL, 197, 50);
    SetCompactSize(333, 175);
}

void CDropdownDlg::ReadEditorValues()
{
    ReadOnOffAndDwell();
    // Radios that are not shown leave the stored state as it was, unlike in COnOffDlg.
    if (show_on_off)
        on = on_->isChecked() ? 1 : 0;
}

// ---- CTextDlg -------------------------------------------------------------------------------

CTextDlg::CTextDlg(QWidget* parent) : CActionParamEditor(IDD, parent) {}

int CTextDlg::CreateEditorControls()
{
    // This local name hides the dialog's own label field within the method.
    auto* label = dlgitem::Make<QLabel>(this, IDC_TEXT_LABEL, QRect(36, 40, 254, 20));
    label->setText(LangText(u"ONOFF_DIALOG", u"txt_email", QStringLiteral("Content text of E-mail")));
    edit_ = dlgitem::Make<QPlainTextEdit>(this, IDC_TEXT, QRect(36, 62, 408, 90));
    edit_->setPlainText(actionparam::TextForEdit(text));
    return 156;
}

void CTextDlg::ApplyCompactLayout()
{
    // The text label takes the place of the general one.
    label_->hide();
    MoveControl(IDC_TEXT_LABEL, 16, 22);
    // A rectangle made from two corner points includes both, so this one is 255 by 91 pixels.
    edit_->setGeometry(QRect(QPoint(16, 50), QPoint(270, 140)));
    SetCompactSize(308, 205);
}

// The counterpart of TextForEdit, which filled the box; a change to one has to be matched in the
// other.
void CTextDlg::ReadEditorValues() { text = actionparam::TextForStore(edit_->toPlainText()); }

// ---- CSoundEffectDlg ------------------------------------------------------------------------

CSoundEffectDlg::CSoundEffectDlg(QWidget* parent) : CActionParamEditor(IDD, parent) {}

int CSoundEffectDlg::CreateEditorControls()
{
    auto* fileLabel = dlgitem::Make<QLabel>(this, IDC_FILE_LABEL, QRect(36, 44, 60, 20));
    fileLabel->setText(LangText(u"ONOFF_DIALOG", u"file", QStringLiteral("File")));
    file_ = dlgitem::Make<QLineEdit>(this, IDC_FILE, QRect(96, 42, 300, 22));
    // Set before the text, so a longer stored path is cut to this length as well.
    file_->setMaxLength(actionparam::kMaxEditTextLength);
    file_->setText(file);
    // textEdited reports typing, not setText, so neither the stripping itself nor a path from
    // OnBrowse starts this slot.
    connect(file_, &QLineEdit::textEdited, this,
            [this] { StripRestrictedChars(file_, 0, kFileNameRestrictedChars); });
    auto* browse = dlgitem::Make<QPushButton>(this, IDC_BROWSE, QRect(398, 42, 30, 22));
    browse->setText(QStringLiteral("..."));
    connect(browse, &QPushButton::clicked, this, &CSoundEffectDlg::OnBrowse);

    auto* repeatLabel = dlgitem::Make<QLabel>(this, IDC_REPEAT_LABEL, QRect(36, 76, 60, 20));
    repeatLabel->setText(LangText(u"ONOFF_DIALOG", u"repeat", QStringLiteral("Repeat")));
    repeat_ = dlgitem::Make<QSpinBox>(this, IDC_REPEAT, QRect(96, 74, 56, 22));
    // The range comes before the value, as a spin box forces values into the range it has at that
    // moment.
    repeat_->setRange(actionparam::kMinRepeat, actionparam::kMaxRepeat);
    repeat_->setValue(actionparam::ClampRepeat(repeat));
    auto* times = dlgitem::Make<QLabel>(this, IDC_TIMES, QRect(158, 76, 60, 20));
    times->setText(LangText(u"EVENT_HANDLER_DIALOG", u"times", QStringLiteral("times")));
    for (QWidget* w : {static_cast<QWidget*>(repeatLabel), static_cast<QWidget*>(repeat_), static_cast<QWidget*>(times)})
        w->setVisible(has_duration != 0);
    return 100;
}

void CSoundEffectDlg::ApplyCompactLayout()
{
    label_->setGeometry(16, 22, 360, 20);
    MoveControl(IDC_FILE_LABEL, 16, 50);
    // Both corners are included, so the field covers 86 to 331 and the browse button follows
    // directly at 332.
    file_->setGeometry(QRect(QPoint(86, 50), QPoint(331, 72)));
    // Used without a null check, which relies on CreateEditorControls having made the button.
    Control(IDC_BROWSE)->setGeometry(332, 50, 30, 23);
    MoveControl(IDC_REPEAT_LABEL, 16, 85);
    repeat_->move(86, 83);
    MoveControl(IDC_TIMES, 150, 85);
    SetCompactSize(400, 185);
}

void CSoundEffectDlg::OnBrowse()
{
    QFileDialog chooser(this);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setNameFilter(QStringLiteral("wave files (*.wav)"));
    chooser.setDefaultSuffix(QStringLiteral("wav"));
    if (platform::Prompt().RunModal(chooser) != platform::IDOK)
        return;
    const QStringList chosen = chooser.selectedFiles();
    // Paths longer than a path may be are refused rather than cut.
    if (chosen.isEmpty() || chosen.first().size() > 259)
        return;
    file_->setText(chosen.first());
}

void CSoundEffectDlg::ReadEditorValues()
{
    file = actionparam::CutEditText(file_->text());
    // Without a duration the repeat count is not shown and stays as it was.
    if (has_duration)
        repeat = repeat_->value();
}
