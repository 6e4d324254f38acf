/*
 * Draws the cells of a grid and edits them in place with a widget that a cell object keeps in the
 * grid's viewport. A value is loaded through SetEditorValue, changes go out through Notify to the
 * column, and GetEditorValue reads the result back; Enter and Escape reach the grid through
 * EndEditing. Drop-down cells refill their list when shown, which clears the selection, so they
 * have to be shown before a value is loaded. Once a cell is retired its editor is no longer shown
 * and its reports to the column and the grid stop.
 */
#include "widgets/GridCells.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleOptionButton>

using platform::Variant;
using namespace gridlogic;

namespace {

constexpr int kMaxEditorText = 254;

bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Enter ends the editing and Escape cancels it; true when the key was one of them.
bool EndKey(QKeyEvent* e, CGridCtrl::CCell& cell)
{
    if (!IsEnterKey(e->key()) && e->key() != Qt::Key_Escape)
        return false;
    e->accept();
    cell.EndEditing(e->key() == Qt::Key_Escape);
    return true;
}

// A date number as a date and time, when it lies in the range a picker can show.
std::optional<QDateTime> PickerTime(const VARIANT& value)
{
    if (IsEmptyOrNull(value))
        return std::nullopt;
    auto date = Coerce(value, VT_DATE);
    if (!date)
        return std::nullopt;
    const QDateTime dt = platform::OaDateToDateTime(date->DoubleValue());
    // The bounds match the range set on the picker in CEditDate, so a year of 99 or 10000 counts
    // as no date instead of being forced to the nearest limit.
    if (!dt.isValid() || dt.date().year() < 100 || dt.date().year() > 9999)
        return std::nullopt;
    return dt;
}

std::int64_t IntegerOf(const VARIANT& value)
{
    if (IsEmptyOrNull(value))
        return 0;
    auto number = Coerce(value, VT_I8);
    return number ? number->IntValue() : 0;
}

}  // namespace

QString GridDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // Widens a two-digit year to four: dd.MM.yy becomes dd.MM.yyyy. The look-around matches
    // exactly two y's, and a format that has yyyy already is left alone.
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QRegularExpression(QStringLiteral("(?<!y)yy(?!y)")), QStringLiteral("yyyy"));
    return format;
}

QString GridTimeFormat()
{
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // The long format brings the seconds but can also name the time zone, which is cut off here:
    // h:mm:ss AP t becomes h:mm:ss AP.
    format.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b")));
    return format.trimmed();
}

// ============================================================================
// CCell
// ============================================================================

CGridCtrl::CCell::CCell(int type, CColumn& column) : m_type(type), m_column(&column) {}

// The editor is a child of the viewport, yet the cell deletes it itself, so it goes with the cell
// and does not stay until the viewport is destroyed.
CGridCtrl::CCell::~CCell() { delete m_editor.data(); }

CGridCtrl::CGrid& CGridCtrl::CCell::Grid() const { return m_column->GetOwner(); }

void CGridCtrl::CCell::CreateEditor(const QFont&) {}

QString CGridCtrl::CCell::FormatValue(int row, const VARIANT& value) const
{
    const bool password = m_type == kTypeText && m_column->GetParam() == kParamPassword;
    return DisplayText(value, m_column->CellList(row), m_column->GetValueType(), password);
}

void CGridCtrl::CCell::MoveEditor(const QRect& rect, EditorMove how)
{
    if (m_editor)
        PlaceEditor(m_editor, rect, how, true);
}

void CGridCtrl::CCell::PlaceEditor(QWidget* w, const QRect& rect, EditorMove how, bool touchEnabled)
{
    // Hiding leaves the geometry and the enabled state as they are. The other moves set the
    // geometry, but the widget is shown just for Show, and a retired cell's editor is neither
    // shown nor enabled again.
    if (how == EditorMove::Hide) {
        w->hide();
        return;
    }
    if (touchEnabled && !m_retired)
        w->setEnabled(EnabledInCurrentRow());
    w->setGeometry(rect);
    if (how == EditorMove::Show && !m_retired) {
        w->show();
        w->raise();
    }
}

// The column keeps the loaded value, and GetEditorValue falls back to it when there is no editor
// or its text does not convert. Overrides therefore have to call this as well.
void CGridCtrl::CCell::SetEditorValue(const VARIANT& value) { m_column->SetLastEditorValue(value); }

void CGridCtrl::CCell::FocusEditor() {}

VARIANT CGridCtrl::CCell::GetEditorValue() const { return m_column->GetLastEditorValue(); }

void CGridCtrl::CCell::DrawCell(QPainter& p, const QRect& rect, const VARIANT& value, int row, int) const
{
    DrawGridText(p, rect, FormatValue(row, value), AlignmentOf(m_column->GetParam()));
}

DWORD CGridCtrl::CCell::GetSel() const { return 0; }

void CGridCtrl::CCell::SetSel(DWORD) {}

void CGridCtrl::CCell::Retire()
{
    if (m_retired)
        return;
    // Set before the focus is moved: the steps below can send the editor a focus-out, and
    // FocusLost must already find the cell retired.
    m_retired = true;
    if (m_editor) {
        QWidget* focus = m_editor->window()->focusWidget();
        // The check covers a child such as the date picker's inner field. Qt passes the focus to
        // another widget in the tab order when the focused one is hidden, so the grid takes it
        // first.
        if (focus && (focus == m_editor || m_editor->isAncestorOf(focus)))
            Grid().setFocus(Qt::OtherFocusReason);
        m_editor->hide();
        m_editor->setEnabled(false);
    }
}

void CGridCtrl::CCell::EndEditing(bool cancel)
{
    if (!m_retired)
        Grid().EndEdit(cancel);
}

void CGridCtrl::CCell::Notify()
{
    if (!m_retired)
        m_column->OnEditorChange();
}

void CGridCtrl::CCell::FocusLost(Qt::FocusReason reason)
{
    // An open menu or list, or another window, takes the keyboard for a while:
    // the editor is not left, it gets the focus back.
    if (m_retired || !NotifiesOnFocusLoss() || reason == Qt::PopupFocusReason ||
        reason == Qt::ActiveWindowFocusReason || QApplication::activePopupWidget())
        return;
    if (Grid().FocusNotifyAllowed() && Grid().IsEditing())
        m_column->OnEditorChange();
}

// The flag of this column in the current row; `none` when no row is current.
std::int32_t CGridCtrl::CCell::CurrentRowFlag(std::vector<std::int32_t> CRow::*flags, std::int32_t none) const
{
    // The member pointer picks one of the row's flag vectors. They are indexed by column without a
    // size check, so a row must hold an entry for this column; a column with a negative index gets
    // `none` as well.
    const CGrid& grid = Grid();
    const int row = grid.GetCurrentRow();
    const int column = m_column->GetIndex();
    if (row < 0 || row >= grid.GetRowCount() || column < 0)
        return none;
    return (grid.GetRow(row).*flags)[static_cast<size_t>(column)];
}

bool CGridCtrl::CCell::EnabledInCurrentRow() const { return CurrentRowFlag(&CRow::m_disabled, 0) == 0; }

bool CGridCtrl::CCell::CurrentRowCellDataSet() const { return CurrentRowFlag(&CRow::m_cellData, 0) != 0; }

const ItemList* CGridCtrl::CCell::CurrentRowList() const { return m_column->CellList(Grid().GetCurrentRow()); }

VARIANT CGridCtrl::CCell::FromEditorText(const QString& text) const
{
    // Text that does not convert to the column's type is not an error: the value loaded last is
    // returned, as if nothing had been typed.
    if (auto value = Coerce(Variant(text.left(kMaxEditorText)), m_column->GetValueType()))
        return *value;
    return m_column->GetLastEditorValue();
}

// ============================================================================
// Colour and check cells
// ============================================================================

void CGridCtrl::CCellColor::DrawCell(QPainter& p, const QRect& rect, const VARIANT& value, int, int) const
{
    // An empty cell, a value that does not convert and a stored 0 look alike here: the cell stays
    // blank.
    const auto color = static_cast<Color>(IntegerOf(value));
    if (color == 0)
        return;
    // In a cell at 100,50 of 40 by 20 the swatch stands at 105,54 and is 30 wide and 12 high.
    const QRect swatch(rect.left() + 5, rect.top() + rect.height() / 2 - 6, rect.width() - 10, 12);
    p.save();
    p.fillRect(swatch, ToQColor(color));
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(swatch.adjusted(0, 0, -1, -1));
    p.restore();
}

void CGridCtrl::CCellCheck::CreateEditor(const QFont& font)
{
    auto* editor = new CEditCheck(*this, Grid().viewport());
    editor->setText(m_column->GetTitle());
    editor->setFont(font);
    editor->hide();
    m_editor = editor;
}

void CGridCtrl::CCellCheck::MoveEditor(const QRect& rect, EditorMove how)
{
    if (!m_editor)
        return;
    QRect square = rect;
    // Centres a 13-pixel square: a cell at 100,50 of 40 by 20 gives 113,53, inside the 16-pixel
    // box that DrawCell paints at 112,52. A rectangle whose bottom is 0 is passed on as it is.
    if (how != EditorMove::Hide && rect.bottom() != 0)
        square = QRect(rect.left() + rect.width() / 2 - 7, rect.top() + rect.height() / 2 - 7, 13, 13);
    PlaceEditor(m_editor, square, how, true);
}

void CGridCtrl::CCellCheck::SetEditorValue(const VARIANT& value)
{
    CCell::SetEditorValue(value);
    // setChecked does not emit clicked, so loading a value reports no change.
    if (auto* box = static_cast<QCheckBox*>(m_editor.data()))
        box->setChecked(IntegerOf(value) != 0);
}

void CGridCtrl::CCellCheck::FocusEditor()
{
    if (m_editor && m_editor->isVisible() && m_editor->isEnabled())
        m_editor->setFocus(Qt::OtherFocusReason);
}

VARIANT CGridCtrl::CCellCheck::GetEditorValue() const
{
    auto* box = static_cast<QCheckBox*>(m_editor.data());
    return Variant(box && box->isChecked() ? 1 : 0);
}

void CGridCtrl::CCellCheck::DrawCell(QPainter& p, const QRect& rect, const VARIANT& value, int, int) const
{
    QStyleOptionButton opt;
    const QWidget* w = Grid().viewport();
    opt.initFrom(w);
    opt.rect = QRect(rect.left() + rect.width() / 2 - 8, rect.top() + rect.height() / 2 - 8, 16, 16);
    opt.state = QStyle::State_Enabled | (IntegerOf(value) != 0 ? QStyle::State_On : QStyle::State_Off);
    w->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, w);
}

// ============================================================================
// Text-like cells
// ============================================================================

QLineEdit* CGridCtrl::CCellText::Edit() const { return static_cast<QLineEdit*>(m_editor.data()); }

void CGridCtrl::CCellText::SetUpEdit(QLineEdit* edit, const QFont& font)
{
    edit->hide();
    edit->setFont(font);
    switch (m_column->GetParam()) {
    case kParamCenter: edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter); break;
    case kParamRight: edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter); break;
    case kParamPassword: edit->setEchoMode(QLineEdit::Password); break;
    default: break;
    }
    m_editor = edit;
}

void CGridCtrl::CCellText::CreateEditor(const QFont& font) { SetUpEdit(new CEditText(*this, Grid().viewport()), font); }

void CGridCtrl::CCellText::SetEditorValue(const VARIANT& value)
{
    CCell::SetEditorValue(value);
    if (QLineEdit* edit = Edit())
        edit->setText(IsEmptyOrNull(value) ? QString() : TextOf(value));
}

void CGridCtrl::CCellText::FocusEditor()
{
    QLineEdit* edit = Edit();
    if (!edit || !edit->isVisible() || !edit->isEnabled())
        return;
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

VARIANT CGridCtrl::CCellText::GetEditorValue() const
{
    QLineEdit* edit = Edit();
    return edit ? FromEditorText(edit->text()) : CCell::GetEditorValue();
}

DWORD CGridCtrl::CCellText::GetSel() const
{
    QLineEdit* edit = Edit();
    if (!edit)
        return 0;
    // Packs start and end as two 16-bit halves: a selection from 2 to 5 gives 0x00050002. Without
    // a selection both halves hold the cursor position, so a cursor at 3 gives 0x00030003.
    const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const int end = edit->hasSelectedText() ? edit->selectionEnd() : start;
    return static_cast<DWORD>(start & 0xFFFF) | (static_cast<DWORD>(end & 0xFFFF) << 16);
}

void CGridCtrl::CCellText::SetSel(DWORD selection)
{
    QLineEdit* edit = Edit();
    if (!edit)
        return;
    // Unpacks what GetSel packed. An end below the start gives a negative length, which QLineEdit
    // selects backwards.
    const int start = LOWORD(selection);
    const int end = HIWORD(selection);
    if (start == end)
        edit->setCursorPosition(start);
    else
        edit->setSelection(start, end - start);
}

void CGridCtrl::CCellNumber::CreateEditor(const QFont& font)
{
    SetUpEdit(new CEditNumber(*this, Grid().viewport()), font);
}

void CGridCtrl::CCellIP::CreateEditor(const QFont& font) { SetUpEdit(new CEditIP(*this, Grid().viewport()), font); }

CGridCtrl::CEditUpDown* CGridCtrl::CCellUpDown::UpDown() const { return static_cast<CEditUpDown*>(m_editor.data()); }

void CGridCtrl::CCellUpDown::CreateEditor(const QFont& font)
{
    SetUpEdit(new CEditUpDown(*this, Grid().viewport()), font);
}

void CGridCtrl::CCellUpDown::MoveEditor(const QRect& rect, EditorMove how)
{
    CEditUpDown* edit = UpDown();
    if (!edit)
        return;
    // PlaceEditor gives the edit the whole cell and shows it; Attach then narrows it to make room
    // for the arrows and copies its visibility to them, so it has to come second. The enabled
    // state is not touched for this type.
    PlaceEditor(edit, rect, how, false);
    if (how != EditorMove::Hide)
        edit->Attach(rect);
}

void CGridCtrl::CCellUpDown::SetRange(std::int16_t minimum, std::int16_t maximum)
{
    // The range lives in the editor: one set before CreateEditor is lost, and GetRange then
    // answers 0 to 0.
    if (CEditUpDown* edit = UpDown())
        edit->SetRange(minimum, maximum);
}

std::pair<int, int> CGridCtrl::CCellUpDown::GetRange() const
{
    CEditUpDown* edit = UpDown();
    return edit ? std::make_pair(edit->Minimum(), edit->Maximum()) : std::make_pair(0, 0);
}

// ============================================================================
// Drop-down cells
// ============================================================================

CGridCtrl::CEditDropdownlist* CGridCtrl::CCellDropdownlist::Combo() const
{
    return static_cast<CEditDropdownlist*>(m_editor.data());
}

void CGridCtrl::CCellDropdownlist::CreateEditor(const QFont& font)
{
    auto* combo = new CEditDropdownlist(*this, Grid().viewport());
    combo->setFont(font);
    combo->hide();
    m_editor = combo;
}

void CGridCtrl::CCellDropdown::CreateEditor(const QFont& font)
{
    auto* combo = new CEditDropdown(*this, Grid().viewport());
    combo->setFont(font);
    combo->hide();
    m_editor = combo;
}

void CGridCtrl::CCellDropdownlist::MoveEditor(const QRect& rect, EditorMove how)
{
    CEditDropdownlist* combo = Combo();
    if (!combo)
        return;
    // The entries are rebuilt from the current row's list at each Show. Clearing also drops the
    // selection, so the cell's value has to be loaded after this. With a missing list the return
    // comes before PlaceEditor, and the combo is not placed or shown.
    if (how == EditorMove::Show) {
        combo->ClearEntries();
        const ItemList* list = CurrentRowList();
        if (!list)
            return;  // a row without a list shows no editor
        for (const Item& item : *list)
            AddItem(item.value, item.text.TextValue());
    }
    if (how == EditorMove::Hide)
        combo->CloseList();
    PlaceEditor(combo, rect, how, true);
}

void CGridCtrl::CCellDropdownlist::AddItem(const VARIANT& itemData, const QString& text)
{
    if (CEditDropdownlist* combo = Combo())
        combo->AddEntry(itemData, text);
}

void CGridCtrl::CCellDropdownlist::SetEditorValue(const VARIANT& value)
{
    CCell::SetEditorValue(value);
    CEditDropdownlist* combo = Combo();
    if (!combo)
        return;
    int found = -1;
    // Searched from the end, so among duplicate values the last entry wins: with 1, 2, 2 the value
    // 2 selects index 2.
    for (int i = combo->EntryCount() - 1; i >= 0; --i) {
        if (combo->EntryValue(i) == value) {
            found = i;
            break;
        }
    }
    combo->Select(found);
    // Remembers that the loaded value is not in the list. Without the flag, the Null from
    // GetEditorValue could not be told from a cell that was empty; KeepsStoredValue reads it.
    combo->m_unmatchedLoad = found < 0 && !IsEmptyOrNull(value);
}

void CGridCtrl::CCellDropdownlist::FocusEditor()
{
    if (!m_editor || !m_editor->isVisible() || !m_editor->isEnabled())
        return;
    m_editor->setFocus(Qt::OtherFocusReason);
    if (QLineEdit* edit = Combo()->lineEdit())
        edit->selectAll();
}

VARIANT CGridCtrl::CCellDropdownlist::GetEditorValue() const
{
    CEditDropdownlist* combo = Combo();
    if (!combo)
        return CCell::GetEditorValue();
    const int selected = combo->Selected();
    // No valid selection reads as Null, not as the value loaded last; KeepsStoredValue tells
    // whether that Null stands for an unlisted value.
    if (selected < 0 || selected >= combo->EntryCount())
        return Variant::Null();
    if (auto value = Coerce(combo->EntryValue(selected), m_column->GetValueType()))
        return *value;
    return m_column->GetLastEditorValue();
}

bool CGridCtrl::CCellDropdownlist::KeepsStoredValue() const
{
    CEditDropdownlist* combo = Combo();
    return combo && combo->m_unmatchedLoad && combo->Selected() < 0;
}

// ============================================================================
// Date and time cell
// ============================================================================

CGridCtrl::CEditDate* CGridCtrl::CCellDate::Picker() const { return static_cast<CEditDate*>(m_editor.data()); }

void CGridCtrl::CCellDate::CreateEditor(const QFont& font)
{
    auto* picker = new CEditDate(*this, Grid().viewport(), m_type == kTypeTime);
    picker->setFont(font);
    picker->hide();
    m_editor = picker;
}

QString CGridCtrl::CCellDate::FormatValue(int row, const VARIANT& value) const
{
    // A value outside the picker's range falls back to the general text, so it still shows. The
    // date is cut to 31 characters and the time to 19.
    if (auto dt = PickerTime(value)) {
        if (m_type == kTypeDate)
            return QLocale().toString(dt->date(), GridDateFormat()).left(31);
        return QLocale().toString(dt->time(), GridTimeFormat()).left(19);
    }
    return CCell::FormatValue(row, value);
}

void CGridCtrl::CCellDate::SetEditorValue(const VARIANT& value)
{
    CCell::SetEditorValue(value);
    CEditDate* picker = Picker();
    if (!picker)
        return;
    if (auto dt = PickerTime(value))
        picker->SetDateTime(*dt);
    else
        picker->SetNone();
}

void CGridCtrl::CCellDate::FocusEditor()
{
    if (m_editor && m_editor->isVisible() && m_editor->isEnabled())
        Picker()->FocusEdit();
}

VARIANT CGridCtrl::CCellDate::GetEditorValue() const
{
    CEditDate* picker = Picker();
    if (!picker)
        return CCell::GetEditorValue();
    if (picker->IsNone())
        return Variant::Null();
    QDateTime dt = picker->DateTime();
    // A date cell gives midnight of the chosen day; a time cell drops the milliseconds, so
    // 14:05:09.750 becomes 14:05:09.
    dt.setTime(m_type == kTypeDate ? QTime(0, 0) : QTime(dt.time().hour(), dt.time().minute(), dt.time().second()));
    return Variant::FromDateTime(dt);
}

// ============================================================================
// Editors
// ============================================================================

CGridCtrl::CEditText::CEditText(CCell& cell, QWidget* parent) : QLineEdit(parent), m_cell(cell) {}

void CGridCtrl::CEditText::keyPressEvent(QKeyEvent* e)
{
    // The order matters: ending keys first, then the editor's own TypeCharacter, and QLineEdit
    // gets what neither took. A true from TypeCharacter means the key is used up, whether it
    // changed the text or was refused.
    if (EndKey(e, m_cell))
        return;
    if (TypeCharacter(e)) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void CGridCtrl::CEditText::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    m_cell.FocusLost(e->reason());
}

bool CGridCtrl::CEditText::IsMaskedEditShortcutRefused(QKeyEvent* e) const
{
    // Paste and cut change several characters at once, while the masks work on one typed character
    // at a time.
    return e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut);
}

gridlogic::EditState CGridCtrl::CEditText::State() const
{
    EditState state;
    state.text = text();
    state.selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    state.selEnd = hasSelectedText() ? selectionEnd() : state.selStart;
    return state;
}

void CGridCtrl::CEditText::ApplyState(const gridlogic::EditState& state)
{
    // setText moves the cursor to the end and clears the undo history, so it is skipped for an
    // unchanged text, and the cursor is set after it.
    if (state.text != text())
        setText(state.text);
    if (state.selEnd != state.selStart)
        setSelection(state.selStart, state.selEnd - state.selStart);
    else
        setCursorPosition(state.selStart);
}

namespace {

// The single printable character a key typed, if it typed one (no shortcuts).
std::optional<QChar> TypedCharacter(const QKeyEvent* e)
{
    // Shift is let through, as it is part of typing; with one of the others held, the key is a
    // shortcut and no character.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    const QString text = e->text();
    if (text.size() != 1 || !text.at(0).isPrint())
        return std::nullopt;
    return text.at(0);
}

}  // namespace

bool CGridCtrl::CEditNumber::TypeCharacter(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Backspace)
        return false;
    if (IsMaskedEditShortcutRefused(e))
        return true;
    const auto c = TypedCharacter(e);
    if (!c)
        return false;
    // The mask decides what becomes of the character. The key is consumed even when the text stays
    // the same, or QLineEdit would insert it as well.
    ApplyState(ApplyNumberMask(State(), *c));
    return true;
}

bool CGridCtrl::CEditIP::TypeCharacter(QKeyEvent* e)
{
    if (IsMaskedEditShortcutRefused(e))
        return true;
    if (e->key() == Qt::Key_Backspace) {
        // Backspace goes through the mask here, unlike in the number editor, which leaves it to
        // QLineEdit.
        ApplyState(ApplyIpMask(State(), kBackspace));
        return true;
    }
    const auto c = TypedCharacter(e);
    if (!c)
        return false;
    ApplyState(ApplyIpMask(State(), *c));
    return true;
}

// ---- up-down ---------------------------------------------------------------

class CGridCtrl::CEditUpDown::CArrows : public QWidget {
public:
    CArrows(CEditUpDown& edit, QWidget* parent) : QWidget(parent), m_edit(edit)
    {
        // The arrows must not take the focus: a click on them would then send the edit a
        // focus-out, which reaches FocusLost.
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect up(0, 0, width(), height() / 2);
        const QRect down(0, height() / 2, width(), height() - height() / 2);
        for (const auto& [r, arrow] : {std::pair{up, QStyle::PE_IndicatorArrowUp}, std::pair{down, QStyle::PE_IndicatorArrowDown}}) {
            QStyleOptionButton opt;
            opt.initFrom(this);
            opt.rect = r;
            style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, this);
            QStyleOption arrowOpt;
            arrowOpt.initFrom(this);
            arrowOpt.rect = r.adjusted(2, 1, -2, -1);
            style()->drawPrimitive(arrow, &arrowOpt, &p, this);
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            m_edit.Step(e->position().y() < height() / 2 ? 1 : -1);
        e->accept();
    }

private:
    CEditUpDown& m_edit;
};

CGridCtrl::CEditUpDown::CEditUpDown(CCell& cell, QWidget* parent) : CEditText(cell, parent)
{
    // The arrows are a sibling of the edit in the viewport, not its child, so they have to be
    // placed, shown, hidden and deleted along with it by hand.
    m_arrows = new CArrows(*this, parent);
    // textEdited fires for typing but not for setText, so a load stays silent and Step has to
    // notify by itself.
    connect(this, &QLineEdit::textEdited, this, [this] { m_cell.Notify(); });
}

CGridCtrl::CEditUpDown::~CEditUpDown() { delete m_arrows.data(); }

void CGridCtrl::CEditUpDown::SetRange(int minimum, int maximum)
{
    m_min = minimum;
    m_max = maximum;
}

void CGridCtrl::CEditUpDown::Step(int direction)
{
    const int lo = std::min(m_min, m_max);
    const int hi = std::max(m_min, m_max);
    bool ok = false;
    const int typed = text().trimmed().toInt(&ok);
    // Text that is no number falls back to the last stepped position. In a range of 1 to 5 a typed
    // 9 is clamped to 5, and stepping up gives 6, which wraps to 1. In a range of 10 to 0 the
    // direction turns round, so up takes 3 to 2.
    int pos = std::clamp(ok ? typed : m_pos, lo, hi);
    pos += m_max >= m_min ? direction : -direction;
    if (pos > hi)
        pos = lo;
    else if (pos < lo)
        pos = hi;
    m_pos = pos;
    setText(QString::number(pos));
    m_cell.Notify();
}

void CGridCtrl::CEditUpDown::Attach(const QRect& rect)
{
    // The arrows take 16 pixels, but at most half the cell: a width of 60 leaves 44 for the edit,
    // and 20 splits into 10 and 10.
    const int arrowWidth = std::min(16, std::max(0, rect.width() / 2));
    setGeometry(rect.adjusted(0, 0, -arrowWidth, 0));
    if (m_arrows) {
        m_arrows->setGeometry(rect.left() + rect.width() - arrowWidth, rect.top(), arrowWidth, rect.height());
        m_arrows->setVisible(isVisible());
        m_arrows->raise();
    }
}

bool CGridCtrl::CEditUpDown::TypeCharacter(QKeyEvent* e)
{
    const auto c = TypedCharacter(e);
    // True swallows the character. Digits return false and are inserted by QLineEdit, and so does
    // a key that types nothing printable. A minus sign is swallowed.
    return c && !(*c >= QLatin1Char('0') && *c <= QLatin1Char('9'));
}

void CGridCtrl::CEditUpDown::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
        e->accept();
        Step(e->key() == Qt::Key_Up ? 1 : -1);
        return;
    }
    CEditText::keyPressEvent(e);
}

void CGridCtrl::CEditUpDown::hideEvent(QHideEvent* e)
{
    CEditText::hideEvent(e);
    if (m_arrows)
        m_arrows->hide();
}

void CGridCtrl::CEditUpDown::showEvent(QShowEvent* e)
{
    CEditText::showEvent(e);
    if (m_arrows)
        m_arrows->show();
}

// ---- drop-down list --------------------------------------------------------

CGridCtrl::CEditDropdownlist::CEditDropdownlist(CCell& cell, QWidget* parent) : QComboBox(parent), m_cell(cell)
{
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // activated comes from a choice by the user and not from setCurrentIndex, so loading a value
    // does not notify.
    connect(this, &QComboBox::activated, this, [this](int index) { OnActivated(index); });
}

CGridCtrl::CEditDropdownlist::~CEditDropdownlist() = default;

void CGridCtrl::CEditDropdownlist::ClearEntries()
{
    CloseList();
    clear();
    m_values.clear();
    Select(-1);
}

void CGridCtrl::CEditDropdownlist::AddEntry(const VARIANT& value, const QString& text)
{
    // QComboBox makes the first item added to an empty list current, so the selection is noted
    // before and put back after.
    const int selected = Selected();
    // m_values runs parallel to the combo's items: value i belongs to item i, so the two must grow
    // and be cleared together.
    m_values.push_back(value);
    addItem(text);
    // Adding an entry selects nothing by itself.
    if (Selected() != selected || currentIndex() != selected)
        Select(selected);
}

void CGridCtrl::CEditDropdownlist::Select(int index) { setCurrentIndex(index); }

bool CGridCtrl::CEditDropdownlist::IsDropped() const { return view() && view()->isVisible(); }

void CGridCtrl::CEditDropdownlist::CloseList()
{
    if (IsDropped())
        hidePopup();
}

void CGridCtrl::CEditDropdownlist::keyPressEvent(QKeyEvent* e)
{
    // While the list is open, Enter and Escape belong to it and do not end the editing.
    if (!IsDropped() && EndKey(e, m_cell))
        return;
    QComboBox::keyPressEvent(e);
}

void CGridCtrl::CEditDropdownlist::OnActivated(int)
{
    m_unmatchedLoad = false;
    m_cell.Notify();
}

// ---- editable drop-down ----------------------------------------------------

CGridCtrl::CEditDropdown::CEditDropdown(CCell& cell, QWidget* parent) : CEditDropdownlist(cell, parent)
{
    setEditable(true);
    // With another policy QComboBox could add typed text to its items on Enter, and m_values would
    // fall out of step with them.
    setInsertPolicy(QComboBox::NoInsert);
    setLineEdit(new CDropDownEdit(*this, cell));
    // QComboBox gives an editable box a completer of its own, also when the line edit is replaced,
    // so it is removed after setLineEdit; Complete does that work instead.
    setCompleter(nullptr);
    // Typed text stands for itself until Complete matches it, so an earlier choice no longer
    // counts as selected.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { m_selected = -1; });
    view()->installEventFilter(this);
    view()->viewport()->installEventFilter(this);
}

void CGridCtrl::CEditDropdown::Select(int index)
{
    m_selected = index;
    if (index >= 0) {
        setCurrentIndex(index);
        setEditText(itemText(index));
    } else {
        setCurrentIndex(-1);
        setEditText(QString());
    }
}

void CGridCtrl::CEditDropdown::Complete()
{
    const QString typed = lineEdit()->text().left(kMaxEditorText);
    std::vector<QString> entries;
    entries.reserve(static_cast<size_t>(count()));
    for (int i = 0; i < count(); ++i)
        entries.push_back(itemText(i));
    const int match = FindCompletion(entries, typed);
    if (match < 0)
        return;
    m_selected = match;
    setCurrentIndex(match);
    const QString full = itemText(match);
    setEditText(full);
    // When FindCompletion picks Monday for a typed Mo, the text becomes Monday with four
    // characters selected from position 2, so the next key typed replaces the added part.
    lineEdit()->setSelection(static_cast<int>(typed.size()), static_cast<int>(full.size() - typed.size()));
}

void CGridCtrl::CEditDropdown::showPopup()
{
    m_popupOpen = true;
    m_chosen = false;
    QComboBox::showPopup();
}

void CGridCtrl::CEditDropdown::hidePopup()
{
    const bool wasOpen = m_popupOpen;
    // A close is reported if the list was open, no entry was chosen and CloseList did not cause
    // it. This is settled before m_popupOpen is cleared, so a repeated hidePopup reports nothing.
    const bool report = wasOpen && !m_chosen && !m_closingQuietly;
    m_popupOpen = false;
    QComboBox::hidePopup();
    if (report && !m_cell.IsRetired())
        m_cell.GetColumn().OnEditTextChanged();
}

void CGridCtrl::CEditDropdown::CloseList()
{
    // Marks the close as the program's own, so hidePopup does not report it as the user leaving
    // the list.
    m_closingQuietly = true;
    CEditDropdownlist::CloseList();
    m_closingQuietly = false;
}

bool CGridCtrl::CEditDropdown::eventFilter(QObject* watched, QEvent* e)
{
    // A choice in the open list (Enter or a click on an entry) is told apart
    // from closing it without one.
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) && watched == view()) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Set before the event goes on to the list, because hidePopup reads the flag when the
        // choice closes it. Enter without a valid current entry is not a choice.
        if ((IsEnterKey(key) || key == Qt::Key_Select) && view()->currentIndex().isValid())
            m_chosen = true;
    } else if (e->type() == QEvent::MouseButtonRelease && watched == view()->viewport()) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton && view()->indexAt(me->position().toPoint()).isValid())
            m_chosen = true;
    }
    return CEditDropdownlist::eventFilter(watched, e);
}

void CGridCtrl::CEditDropdown::OnActivated(int index)
{
    m_selected = index;
    CEditDropdownlist::OnActivated(index);
}

CGridCtrl::CEditDropdown::CDropDownEdit::CDropDownEdit(CEditDropdown& combo, CCell& cell)
    : QLineEdit(&combo), m_combo(combo), m_cell(cell)
{
}

void CGridCtrl::CEditDropdown::CDropDownEdit::keyPressEvent(QKeyEvent* e)
{
    if (!m_combo.IsDropped() && EndKey(e, m_cell))
        return;
    QLineEdit::keyPressEvent(e);
}

void CGridCtrl::CEditDropdown::CDropDownEdit::keyReleaseEvent(QKeyEvent* e)
{
    QLineEdit::keyReleaseEvent(e);
    switch (e->key()) {
    // These keys delete, move or modify without adding a character. Completing after Backspace
    // would put back the text just removed.
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        return;
    default:
        break;
    }
    if (!e->isAutoRepeat() || !e->text().isEmpty())
        m_combo.Complete();
}

// ---- date and time ---------------------------------------------------------

CGridCtrl::CEditDate::CEditDate(CCell& cell, QWidget* parent, bool timeOnly)
    : QWidget(parent), m_cell(cell), m_check(new QCheckBox(this)), m_edit(new QDateTimeEdit(this))
{
    m_check->setObjectName(QStringLiteral("none"));
    m_edit->setObjectName(QStringLiteral("picker"));
    m_edit->setTimeSpec(Qt::UTC);
    m_edit->setDateTimeRange(QDateTime(QDate(100, 1, 1), QTime(0, 0), Qt::UTC),
                             QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC));
    m_edit->setDisplayFormat(timeOnly ? GridTimeFormat() : GridDateFormat());
    m_edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_edit->installEventFilter(this);
    m_check->installEventFilter(this);
    setFocusProxy(m_edit);
    // dateTimeChanged also fires for setDateTime, so m_loading tells a load from an edit by the
    // user.
    connect(m_edit, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!m_loading)
            m_cell.Notify();
    });
    connect(m_check, &QCheckBox::clicked, this, [this](bool on) {
        m_edit->setEnabled(on);
        if (on)
            m_edit->setFocus(Qt::OtherFocusReason);
        m_cell.Notify();
    });
}

void CGridCtrl::CEditDate::SetNone()
{
    m_loading = true;
    m_check->setChecked(false);
    m_edit->setEnabled(false);
    m_loading = false;
}

void CGridCtrl::CEditDate::SetDateTime(const QDateTime& value)
{
    m_loading = true;
    m_check->setChecked(true);
    m_edit->setEnabled(true);
    // Takes the date and clock time as they read and labels them UTC, without converting from the
    // value's own zone.
    m_edit->setDateTime(QDateTime(value.date(), value.time(), Qt::UTC));
    m_loading = false;
}

bool CGridCtrl::CEditDate::IsNone() const { return !m_check->isChecked(); }

QDateTime CGridCtrl::CEditDate::DateTime() const { return m_edit->dateTime(); }

void CGridCtrl::CEditDate::FocusEdit()
{
    if (m_edit->isEnabled())
        m_edit->setFocus(Qt::OtherFocusReason);
    else
        m_check->setFocus(Qt::OtherFocusReason);
}

void CGridCtrl::CEditDate::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // With an indicator width of 13 and a size of 100 by 20, the box is 15 square at 0,2 and the
    // edit starts at 16 with a width of 84.
    const int box = std::min(height(), style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_check) + 2);
    m_check->setGeometry(0, (height() - box) / 2, box, box);
    m_edit->setGeometry(box + 1, 0, std::max(0, width() - box - 1), height());
}

bool CGridCtrl::CEditDate::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (EndKey(static_cast<QKeyEvent*>(e), m_cell))
            return true;
        // Tab leaves the picker for the next editor instead of its next field.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            focusNextPrevChild(key == Qt::Key_Tab && !(static_cast<QKeyEvent*>(e)->modifiers() & Qt::ShiftModifier));
            return true;
        }
        // Space switches the date between none and a value, as the picker's box does.
        if (key == Qt::Key_Space && watched == m_edit) {
            // The click runs the clicked handler, which enables or disables the edit and notifies.
            // With the box itself focused, Space passes to QCheckBox, which does the toggling.
            m_check->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// ---- check box -------------------------------------------------------------

CGridCtrl::CEditCheck::CEditCheck(CCell& cell, QWidget* parent) : QCheckBox(parent), m_cell(cell)
{
    connect(this, &QCheckBox::clicked, this, [this] { m_cell.Notify(); });
}

void CGridCtrl::CEditCheck::keyPressEvent(QKeyEvent* e)
{
    if (!EndKey(e, m_cell))
        QCheckBox::keyPressEvent(e);
}

bool CGridCtrl::CEditCheck::event(QEvent* e)
{
    // A cell whose integer is set cannot be toggled by the mouse.
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (m_cell.CurrentRowCellDataSet()) {
            // Accepted and answered with true, the event goes neither to QCheckBox nor on to the
            // viewport beneath.
            e->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QCheckBox::event(e);
}

void CGridCtrl::CEditCheck::paintEvent(QPaintEvent*)
{
    // Only the box: the editor is a square over the cell.
    QPainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.rect = rect();
    opt.text.clear();
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, this);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

// The whole square counts as the box; the default area follows the style's indicator and label,
// which paintEvent does not lay out.
bool CGridCtrl::CEditCheck::hitButton(const QPoint& pos) const { return rect().contains(pos); }
