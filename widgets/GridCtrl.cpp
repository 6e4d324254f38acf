/*
 * Implements an editable grid from two widgets: an outer frame that paints the column titles and
 * handles width dragging, and an inner scroll area that paints the rows and carries the editors.
 * Rows hold the values, while each column owns at most one cell object that draws and edits that
 * column for every row. An edit covers the whole current row: BeginEdit loads and shows the
 * editors, and EndEdit commits changed ones through SetValue and hides them. A listener can veto
 * or react at many steps, so row and column state is checked again after such calls.
 */
#include "widgets/GridCtrl.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionHeader>

#include "widgets/GridCells.h"

using platform::Variant;
using namespace gridlogic;

namespace {

// Background of a header item: raised, or pressed (the current row's number).
void DrawHeaderBackground(QPainter& p, const QRect& r, bool pressed, const QWidget* w)
{
    QStyleOptionHeader opt;
    opt.initFrom(w);
    opt.rect = r;
    opt.state |= QStyle::State_Enabled;
    opt.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
    // Middle is used for every section, so neighbouring headers look alike wherever they stand.
    opt.position = QStyleOptionHeader::Middle;
    opt.orientation = Qt::Horizontal;
    w->style()->drawControl(QStyle::CE_HeaderSection, &opt, &p, w);
}

}  // namespace

// Draws one line of text centred vertically in rect. FitText gets the painter's own font metrics,
// so the text is shortened by the same widths it is drawn with.
void DrawGridText(QPainter& p, const QRect& rect, const QString& text, int alignment)
{
    const QFontMetrics fm(p.font());
    const QString shown = FitText(text, rect.width(), [&fm](const QString& s) { return fm.horizontalAdvance(s); });
    const int textWidth = fm.horizontalAdvance(shown);
    const int y = rect.top() + rect.height() / 2 - fm.height() / 2;
    int x = rect.left();
    // Alignment counts only for text that fits; shortened text starts at the left edge. With a
    // width of 100 and a text of 40, centring gives left + 30 and right alignment left + 60.
    if (shown == text) {
        if (alignment == kAlignCenter)
            x = rect.left() + rect.width() / 2 - textWidth / 2;
        else if (alignment == kAlignRight)
            x = rect.left() + rect.width() - textWidth;
    }
    // Drawing at a point places the baseline there, so the ascent is added to the top of the line.
    p.drawText(QPoint(x, y + fm.ascent()), shown);
}

// ============================================================================
// CGridCtrl
// ============================================================================

CGridCtrl::CGridCtrl(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setObjectName(QStringLiteral("0"));
    // Without tracking, move events arrive only while a button is down, and the cursor could not
    // change over a column edge.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    // The grid has to exist before the steps below: it takes the focus for the frame, and
    // LayoutInner sizes the title band from the row height measured here.
    m_grid = new CGrid(*this);
    setFocusProxy(m_grid);
    m_grid->MeasureRowHeight(false);
    LayoutInner();
}

// The listener is dropped first so that editors being torn down cannot report to it. The grid is
// deleted here because the base class would delete its children only after this class's members
// are gone, and the grid holds a reference to this object.
CGridCtrl::~CGridCtrl()
{
    m_listener = nullptr;
    delete m_grid;
    m_grid = nullptr;
}

void CGridCtrl::Create(QWidget* parent, const QRect& rect, int id)
{
    setParent(parent);
    setGeometry(rect);
    m_id = id;
    setObjectName(QString::number(id));
    // Changing the parent hides a widget, so it has to be shown again.
    show();
}

void CGridCtrl::ModifyStyle(DWORD add, DWORD remove)
{
    // Removal is applied before addition, so a bit named in both ends up set: style 2 with add 1
    // and remove 3 gives 1.
    m_style = add | (m_style & ~remove);
    UpdateScrollSize();
    update();
}

// The title band has the height of a row, so a new row height moves the inner grid, changes the
// scroll ranges and shifts any open editors. The height is measured first because all of these
// read it.
void CGridCtrl::SetListViewRowHeight(bool on)
{
    m_listViewRowHeight = on;
    m_grid->MeasureRowHeight(on);
    LayoutInner();
    UpdateScrollSize();
    if (m_grid->IsEditing())
        m_grid->MoveEditors(EditorMove::Keep);
    update();
}

// While this is off, AddRow leaves the scroll ranges alone, SetValue requests no repaint and both
// paint handlers draw nothing. Turning it on therefore recalculates the ranges and repaints both
// widgets, since the viewport is not covered by the frame's own update.
void CGridCtrl::SetRedraw(bool on)
{
    m_autoUpdate = on;
    setUpdatesEnabled(on);
    if (on) {
        UpdateScrollSize();
        update();
        m_grid->viewport()->update();
    }
}

void CGridCtrl::AddColumn(const QString& title, int width, int type, int param, VARTYPE vt, const QString& key)
{
    // These types fix the storage type whatever the caller passes: a date column given VT_BSTR
    // still stores VT_DATE.
    if (type == kTypeDate || type == kTypeTime)
        vt = VT_DATE;
    else if (type == kTypeCheck)
        vt = VT_I4;
    // An empty key falls back to the title, which FindColumn then matches.
    m_grid->m_columns.push_back(
        std::make_unique<CColumn>(*m_grid, key.isEmpty() ? title : key, title, width, type, vt, param));
    const int columns = GetColumnCount();
    // Every row must have one slot per column before anything reads the new column, because values
    // are indexed by column without a further check.
    for (auto& row : m_grid->m_rows)
        row->Resize(columns);
    UpdateScrollSize();
    update();
    // The editor is named after the column's index, which is found by searching m_columns, so the
    // cell is made only after the column has been added.
    m_grid->m_columns.back()->CreateCell();
}

// Swaps the column's cell for one of the new type. The given vt is taken as it is, and values
// already stored are not converted here; they are read through the new vt from now on.
void CGridCtrl::SetColumnType(int column, int type, VARTYPE vt)
{
    m_grid->CheckColumn(column);
    CColumn& col = *m_grid->m_columns[static_cast<size_t>(column)];
    col.m_type = type;
    col.m_vt = vt;
    update();
    m_grid->viewport()->update();
    col.CreateCell();
    // A column changed while its row is edited gets its editor over the row at
    // once, loaded with the row's value, so the commit never takes an empty editor.
    if (m_grid->m_editing && !m_grid->m_ending && col.m_cell) {
        const int row = m_grid->m_currentRow;
        if (row >= 0 && row < GetRowCount()) {
            col.m_cell->MoveEditor(m_grid->Geometry().EditorRect(row, column, m_grid->GetScrollOffset()), EditorMove::Show);
            col.m_cell->SetEditorValue(m_grid->ReadValue(row, column));
        }
    }
}

// Compares keys without regard to case. The search runs from the end, so of several columns with
// the same key the last one is returned; no match gives -1.
int CGridCtrl::FindColumn(const QString& key) const
{
    for (int i = GetColumnCount() - 1; i >= 0; --i) {
        if (m_grid->m_columns[static_cast<size_t>(i)]->m_key.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void CGridCtrl::RemoveAllColumns()
{
    m_grid->RemoveAllColumns();
    UpdateScrollSize();
    update();
}

// Appends a row with one default slot per column. Running out of memory is reported as false,
// whereas a grid without columns throws.
bool CGridCtrl::AddRow()
{
    if (GetColumnCount() == 0)
        throw GridBoundsError("a row needs at least one column");
    try {
        m_grid->m_rows.push_back(std::make_unique<CRow>(*m_grid, GetColumnCount()));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // With redrawing switched off, adding many rows skips this work each time and SetRedraw(true)
    // makes up for it once.
    if (m_autoUpdate) {
        UpdateScrollSize();
        m_grid->viewport()->update();
    }
    return true;
}

// Asks the listener, then clears the current row, which also commits a running edit, and only then
// removes the row. False means that the listener refused one of these steps. After a deletion no
// row is current.
bool CGridCtrl::DeleteRow(int row)
{
    if (m_listener && !m_listener->OnRowDeleting(m_id, row))
        return false;
    // The row goes only once nothing is current and no editor stands over it;
    // a refusal leaves the grid as it was.
    if (!m_grid->SetCurrentRow(-1))
        return false;
    // The index is checked after the listener calls, so a row count they have changed is taken
    // into account before the erase.
    m_grid->CheckRow(row);
    m_grid->m_rows.erase(m_grid->m_rows.begin() + row);
    UpdateScrollSize();
    m_grid->viewport()->update();
    return true;
}

int CGridCtrl::GetRowCount() const { return m_grid->GetRowCount(); }
int CGridCtrl::GetColumnCount() const { return m_grid->GetColumnCount(); }
int CGridCtrl::GetCurrentRow() const { return m_grid->GetCurrentRow(); }

bool CGridCtrl::IsRowModified(int row) const
{
    m_grid->CheckRow(row);
    return m_grid->m_rows[static_cast<size_t>(row)]->m_modified;
}

// A negative row clears the mark on all rows; a row past the end throws.
void CGridCtrl::ClearModified(int row)
{
    if (row >= GetRowCount())
        throw GridBoundsError("row outside the grid");
    if (row < 0) {
        for (int i = GetRowCount() - 1; i >= 0; --i)
            m_grid->m_rows[static_cast<size_t>(i)]->m_modified = false;
    } else {
        m_grid->m_rows[static_cast<size_t>(row)]->m_modified = false;
    }
    m_grid->viewport()->update();
}

// Converts and stores the value but leaves the row's modified mark alone. That mark is set by
// CommitEditors, so values written by the program do not count as user changes.
void CGridCtrl::SetValue(int row, int column, const VARIANT& value)
{
    m_grid->CheckRow(row);
    m_grid->CheckColumn(column);
    m_grid->StoreValue(row, column, value);
    if (m_autoUpdate)
        m_grid->RedrawCell(row, column);
}

VARIANT CGridCtrl::GetValue(int row, int column) const
{
    m_grid->CheckRow(row);
    m_grid->CheckColumn(column);
    return m_grid->ReadValue(row, column);
}

void CGridCtrl::SetRowData(int row, const VARIANT& value)
{
    m_grid->CheckRow(row);
    m_grid->m_rows[static_cast<size_t>(row)]->m_rowData = value;
}

VARIANT CGridCtrl::GetRowData(int row) const
{
    m_grid->CheckRow(row);
    return m_grid->m_rows[static_cast<size_t>(row)]->m_rowData;
}

void CGridCtrl::SetText(int row, int column, const VARIANT& text)
{
    m_grid->CheckColumn(column);
    const CColumn& col = *m_grid->m_columns[static_cast<size_t>(column)];
    // A bad row gives the default list here rather than an error; SetValue then checks the row and
    // throws.
    SetValue(row, column, col.ValueFromText(m_grid->GetCellList(row, column), text));
}

// Formats the stored value through the column's cell, so the text can depend on the row. A column
// whose type has no cell gives an empty string.
QString CGridCtrl::GetText(int row, int column) const
{
    m_grid->CheckRow(row);
    m_grid->CheckColumn(column);
    const CColumn& col = *m_grid->m_columns[static_cast<size_t>(column)];
    if (!col.m_cell)
        return QString();
    return col.m_cell->FormatValue(row, m_grid->m_rows[static_cast<size_t>(row)]->m_values[static_cast<size_t>(column)]);
}

// The row is only checked for range. A column has a single editor shared by all rows, so its
// present value is returned whichever row is passed.
VARIANT CGridCtrl::GetEditorValue(int row, int column) const
{
    m_grid->CheckRow(row);
    m_grid->CheckColumn(column);
    const CColumn& col = *m_grid->m_columns[static_cast<size_t>(column)];
    return col.m_cell ? col.m_cell->GetEditorValue() : VARIANT();
}

void CGridCtrl::SetEditorValue(int row, int column, const VARIANT& value)
{
    m_grid->CheckRow(row);
    m_grid->CheckColumn(column);
    CColumn& col = *m_grid->m_columns[static_cast<size_t>(column)];
    if (col.m_cell)
        col.m_cell->SetEditorValue(value);
}

void CGridCtrl::EnableCell(int row, int column, BOOL enable) { m_grid->EnableCell(row, column, enable); }

void CGridCtrl::SetCellData(int row, int column, std::int32_t data) { m_grid->SetCellData(row, column, data); }

void CGridCtrl::AddDropdownItem(int column, const VARIANT& value, const VARIANT& text, int listId)
{
    m_grid->CheckColumn(column);
    m_grid->m_columns[static_cast<size_t>(column)]->AddItem(listId, value, text);
}

void CGridCtrl::AddCellDropdownItem(int column, int row, const VARIANT& value, const VARIANT& text)
{
    m_grid->CheckColumn(column);
    m_grid->m_columns[static_cast<size_t>(column)]->AddCellItem(row, value, text);
}

void CGridCtrl::RemoveItemList(int column, int listId)
{
    m_grid->CheckColumn(column);
    m_grid->m_columns[static_cast<size_t>(column)]->RemoveItemList(listId);
}

// Does nothing for columns of another type. Each limit is converted to the column's type first and
// then to an integer, so it passes through the same type as the column's values.
void CGridCtrl::SetUpDownRange(int column, const VARIANT& minimum, const VARIANT& maximum)
{
    m_grid->CheckColumn(column);
    CColumn& col = *m_grid->m_columns[static_cast<size_t>(column)];
    if (col.m_type != kTypeUpDown)
        return;
    auto toShort = [&col](const VARIANT& v) {
        VARIANT converted;
        HRESULT hr = v.ChangeType(col.m_vt, converted, QLocale());
        if (FAILED(hr))
            throw GridConversionError("up-down range cannot be converted to the column's type", hr);
        VARIANT number;
        hr = converted.ChangeType(VT_I4, number, QLocale());
        if (FAILED(hr))
            throw GridConversionError("up-down range is not a number", hr);
        return static_cast<std::int16_t>(number.IntValue());
    };
    // Both limits are converted before the cell is touched, so a failing conversion throws and
    // leaves the old range in place.
    const std::int16_t lo = toShort(minimum);
    const std::int16_t hi = toShort(maximum);
    // The cast also yields null when the column has no cell, which needs no separate test.
    if (auto* cell = dynamic_cast<CCellUpDown*>(col.m_cell.get()))
        cell->SetRange(lo, hi);
}

void CGridCtrl::UpdateScrollSize()
{
    // Resize and font events can reach the frame while there is no inner grid.
    if (m_grid)
        m_grid->UpdateScrollSize();
}

void CGridCtrl::EnsureRowVisible(int row) { m_grid->EnsureRowVisible(row); }

QPoint CGridCtrl::GetScrollOffset() const { return m_grid->GetScrollOffset(); }

// Common entry for the row menu and the Insert and Delete keys. The callers check
// kStyleRowCommands, not this method. Editing and deleting need a current row, and unknown ids are
// ignored.
void CGridCtrl::OnCommand(int id)
{
    switch (id) {
    case ID_ADD_ROW:
        AddRowCommand();
        break;
    case ID_EDIT_ROW:
        if (m_grid->m_currentRow >= 0)
            m_grid->BeginEdit(-1, -1);
        break;
    case ID_DELETE_ROW:
        if (m_grid->m_currentRow >= 0)
            DeleteRow(m_grid->m_currentRow);
        break;
    default:
        break;
    }
}

// Appends a row, makes it current and opens it for editing. The listener hears of the row before
// it becomes current.
void CGridCtrl::AddRowCommand()
{
    if (!AddRow())
        return;
    const int row = GetRowCount() - 1;
    if (m_listener)
        m_listener->OnRowAdded(m_id, row);
    m_grid->SetCurrentRow(row);
    // The listener calls above may have removed rows again, so the index is compared with the
    // count once more.
    if (row < GetRowCount())
        EnsureRowVisible(row);
    // The two -1 arguments stand for the current row and the first column.
    m_grid->BeginEdit(-1, -1);
}

CGridCtrl::CColumn& CGridCtrl::GetColumn(int column) { return m_grid->GetColumn(column); }

const CGridCtrl::CColumn& CGridCtrl::GetColumn(int column) const { return m_grid->GetColumn(column); }

// Red sits in the lowest byte: 0xFF8040 gives red 0x40, green 0x80 and blue 0xFF.
QColor CGridCtrl::ToQColor(Color color)
{
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// Leaves a band one row pitch high at the top for the titles and gives the rest to the grid. With
// contents 200 high and a pitch of 21 the grid starts at 21 and is 179 high; a frame lower than
// the band gives height 0.
void CGridCtrl::LayoutInner()
{
    if (!m_grid)
        return;
    const QRect cr = contentsRect();
    const int band = m_grid->GetPitch();
    m_grid->setGeometry(cr.left(), cr.top() + band, cr.width(), std::max(0, cr.height() - band));
}

// Takes the frame border out of the position. The inner grid starts at the same left edge, so the
// resulting x also serves as a viewport x for the resize line.
QPoint CGridCtrl::ClientPos(QPoint widgetPos) const { return widgetPos - contentsRect().topLeft(); }

// Returns the column whose right edge is within one pixel of the pointer, or -1, also for
// positions below the title band. An edge at 100 is hit from 99 to 101. Columns are tried from the
// left, so the leftmost wins when edges nearly coincide.
int CGridCtrl::ColumnEdgeAt(QPoint client) const
{
    if (client.y() >= m_grid->GetPitch())
        return -1;
    const GridGeometry g = m_grid->Geometry();
    // Edges are in content coordinates, so the horizontal scroll position is added to the
    // pointer's x.
    const int x = client.x() + m_grid->GetScrollOffset().x();
    for (int i = 0; i < static_cast<int>(g.widths.size()); ++i) {
        const int edge = g.ColumnLeft(i) + g.widths[static_cast<size_t>(i)];
        if (std::abs(x - edge) < 2)
            return i;
    }
    return -1;
}

void CGridCtrl::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    if (!m_autoUpdate || !m_grid)
        return;
    QPainter p(this);
    const QRect cr = contentsRect();
    // Scrolled titles can start left of the contents area; the clip keeps them off the frame
    // border.
    p.setClipRect(cr);
    p.translate(cr.topLeft());
    p.setFont(font());
    p.setPen(palette().color(QPalette::ButtonText));
    const GridGeometry g = m_grid->Geometry();
    const int h = g.rowHeight;
    const int band = g.HeaderBand();
    p.fillRect(QRect(0, 0, cr.width(), band), palette().color(QPalette::Button));

    // The titles belong to the outer frame and do not scroll by themselves, so they are shifted
    // here by the grid's scroll position.
    int x = -m_grid->GetScrollOffset().x();
    if (g.rowHeader) {
        const QRect cell(x, 0, kRowHeaderWidth, band);
        DrawHeaderBackground(p, cell, false, this);
        DrawGridText(p, cell, m_rowHeaderTitle, kAlignCenter);
        x += kRowHeaderWidth;
    }
    for (const auto& col : m_grid->m_columns) {
        const QRect cell(x, 0, col->m_width, band);
        DrawHeaderBackground(p, cell, false, this);
        // The title is inset by two pixels at each side, and its box is one row height from the
        // second pixel row, while the background fills the whole band.
        DrawGridText(p, QRect(x + 2, 1, col->m_width - 4, h), col->m_title, kAlignCenter);
        x += col->m_width;
    }
}

void CGridCtrl::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    update();
    // The grid must have its new size before the scroll ranges are worked out from its viewport.
    LayoutInner();
    UpdateScrollSize();
}

void CGridCtrl::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint client = ClientPos(e->position().toPoint());
    if (m_resizeColumn >= 0) {
        // During a drag only the line moves; the width is set on release. The line stays at least
        // 20 pixels right of the column's left edge, so with that edge at 60 it stops at 80.
        m_grid->SetResizeLine(std::max(client.x(), m_resizeLeft + 20));
        return;
    }
    setCursor(ColumnEdgeAt(client) >= 0 ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

// Starts a width drag when the left button goes down on a column edge. Other presses go to the
// base class and leave m_resizeColumn negative, which is how the move and release handlers tell
// that no drag is running.
void CGridCtrl::mousePressEvent(QMouseEvent* e)
{
    const QPoint client = ClientPos(e->position().toPoint());
    const int column = e->button() == Qt::LeftButton ? ColumnEdgeAt(client) : -1;
    if (column < 0) {
        QFrame::mousePressEvent(e);
        return;
    }
    setCursor(Qt::SizeHorCursor);
    m_resizeColumn = column;
    // The left edge is kept in client coordinates, with the scroll position taken off, so later
    // pointer positions can be compared with it directly.
    m_resizeLeft = m_grid->Geometry().ColumnLeft(column) - m_grid->GetScrollOffset().x();
    m_grid->SetResizeLine(client.x());
}

// Ends a width drag: the drag state and the line are cleared first, then the new width is stored
// and editors, titles, rows and scroll ranges follow it.
void CGridCtrl::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_resizeColumn < 0 || e->button() != Qt::LeftButton) {
        QFrame::mouseReleaseEvent(e);
        return;
    }
    const QPoint client = ClientPos(e->position().toPoint());
    setCursor(Qt::ArrowCursor);
    const int column = m_resizeColumn;
    m_resizeColumn = -1;
    m_grid->SetResizeLine(-1);
    // The position is read before the ranges change and set again after them, so the view does not
    // jump; the scroll bars limit it if the content has become narrower.
    const QPoint scroll = m_grid->GetScrollOffset();
    // Columns may have been removed during the drag, so the remembered index is checked before it
    // is used.
    if (column < GetColumnCount())
        m_grid->m_columns[static_cast<size_t>(column)]->m_width = ResizedWidth(client.x(), m_resizeLeft);
    m_grid->MoveEditors(EditorMove::Keep);
    update();
    m_grid->viewport()->update();
    UpdateScrollSize();
    m_grid->ScrollTo(scroll.x(), scroll.y());
}

void CGridCtrl::contextMenuEvent(QContextMenuEvent* e)
{
    if (!(m_style & kStyleRowCommands)) {
        // An ignored event goes on to the parent widget, which can then show a menu of its own.
        e->ignore();
        return;
    }
    e->accept();
    // A menu opened from the keyboard has no useful pointer position, so it appears just inside
    // the top left corner.
    const QPoint at = e->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(contentsRect().topLeft() + QPoint(10, 10))
                                                                 : e->globalPos();
    ShowRowMenu(at);
}

// Builds the menu, waits in exec for a choice and runs it through OnCommand. Each action carries
// its command id as data, so the texts can change without affecting the dispatch.
void CGridCtrl::ShowRowMenu(QPoint globalPos)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("rowMenu"));
    const bool hasRow = m_grid->m_currentRow >= 0;
    struct Entry {
        int id;
        const char* text;
        bool enabled;
    } entries[] = {
        {ID_ADD_ROW, "Add Row\tIns", true},
        {ID_DELETE_ROW, "Delete Row\tDel", hasRow},
        {ID_EDIT_ROW, "Edit Row\tEnter", hasRow},
    };
    for (const Entry& entry : entries) {
        QAction* action = menu.addAction(QString::fromLatin1(entry.text));
        action->setObjectName(QString::number(entry.id));
        action->setData(entry.id);
        action->setEnabled(entry.enabled);
    }
    std::vector<Monitor> monitors;
    for (QScreen* screen : QGuiApplication::screens())
        monitors.push_back(Monitor{screen->geometry(), screen->availableGeometry()});
    // Only the horizontal position is fitted to the monitors; the vertical one is passed on
    // unchanged.
    const QPoint at(ClampToMonitor(globalPos, monitors), globalPos.y());
    QAction* chosen = menu.exec(at);
    // A menu closed without a choice returns null.
    if (chosen && chosen->isEnabled())
        OnCommand(chosen->data().toInt());
}

void CGridCtrl::changeEvent(QEvent* e)
{
    QFrame::changeEvent(e);
    // The background of the rows depends on whether the control is enabled.
    if (e->type() == QEvent::EnabledChange && m_grid)
        m_grid->viewport()->update();
    if (e->type() == QEvent::FontChange && m_grid) {
        m_grid->MeasureRowHeight(m_listViewRowHeight);
        LayoutInner();
        UpdateScrollSize();
    }
}

// ============================================================================
// CGridCtrl::CRow
// ============================================================================

CGridCtrl::CRow::CRow(CGrid& owner, int columns) : m_owner(owner) { Resize(columns); }

// Keeps the four per-column vectors at the same length. New slots are enabled, have cell data 0
// and use the default list; shrinking drops slots from the end.
void CGridCtrl::CRow::Resize(int columns)
{
    const auto n = static_cast<size_t>(columns);
    m_values.resize(n);
    m_cellData.resize(n, 0);
    m_disabled.resize(n, 0);
    m_listIds.resize(n, kDefaultList);
}

// ============================================================================
// CGridCtrl::CColumn
// ============================================================================

CGridCtrl::CColumn::CColumn(CGrid& owner, const QString& key, const QString& title, int width, int type, VARTYPE vt,
                            int param)
    : m_key(key), m_title(title), m_width(width), m_type(type), m_owner(owner), m_vt(vt), m_param(param)
{
}

CGridCtrl::CColumn::~CColumn() = default;

// The index is searched for each time rather than stored, so it stays right when columns change. A
// column already taken out of the grid gets -1, and the editor callbacks use that to stay silent.
int CGridCtrl::CColumn::GetIndex() const
{
    const auto& columns = m_owner.m_columns;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].get() == this)
            return static_cast<int>(i);
    }
    return -1;
}

// Builds the cell and editor for the current type. An unknown type leaves the column without a
// cell, and painting, loading and committing then skip it.
void CGridCtrl::CColumn::CreateCell()
{
    std::unique_ptr<CCell> cell;
    switch (m_type) {
    case kTypeNone: cell = std::make_unique<CCellNone>(*this); break;
    case kTypeText: cell = std::make_unique<CCellText>(*this); break;
    case kTypeNumber: cell = std::make_unique<CCellNumber>(*this); break;
    case kTypeIP: cell = std::make_unique<CCellIP>(*this); break;
    case kTypeDropdownList: cell = std::make_unique<CCellDropdownlist>(*this); break;
    case kTypeDropdown: cell = std::make_unique<CCellDropdown>(*this); break;
    case kTypeDate:
    case kTypeTime: cell = std::make_unique<CCellDate>(*this, m_type); break;
    case kTypePass: cell = std::make_unique<CCellPass>(*this); break;
    case kTypeCheck: cell = std::make_unique<CCellCheck>(*this); break;
    case kTypeUpDown: cell = std::make_unique<CCellUpDown>(*this); break;
    case kTypeColor: cell = std::make_unique<CCellColor>(*this); break;
    default: break;
    }
    if (cell) {
        cell->CreateEditor(m_owner.font());
        if (QWidget* editor = cell->GetEditor())
            editor->setObjectName(QStringLiteral("editor%1").arg(GetIndex()));
    }
    // Assigning over the old cell would delete it on the spot, possibly while its editor is still
    // handling an event, so it is handed to the grid first.
    if (m_cell)
        m_owner.Retire(std::move(m_cell));
    m_cell = std::move(cell);
}

const ItemList* CGridCtrl::CColumn::CellList(int row) const
{
    return ListOrDefault(m_lists, m_owner.GetCellList(row, GetIndex()));
}

// Switches a cell to another item list and carries its value over by text. If the old list has 2
// for Blue and the new one has 7 for Blue, a stored 2 becomes 7. A text the new list lacks gives
// 0, as does either list not existing; a value not found in the old list is left alone.
void CGridCtrl::CColumn::SetCellList(int row, int listId)
{
    const int index = GetIndex();
    m_owner.CheckRow(row);
    m_owner.CheckColumn(index);
    const int old = m_owner.GetCellList(row, index);
    if (old == listId)
        return;

    CRow& r = *m_owner.m_rows[static_cast<size_t>(row)];
    // The editor only ever holds the current row's values.
    auto put = [&](const VARIANT& v) {
        m_owner.GetOwner().SetValue(row, index, v);
        if (m_cell && row == m_owner.m_currentRow)
            m_cell->SetEditorValue(v);
    };
    const ItemList* newList = ExactList(m_lists, listId);
    const ItemList* oldList = ExactList(m_lists, old);
    if (!newList || !oldList) {
        put(Variant::Integer(VT_INT, 0));
    } else if (const Item* oldItem = FirstItemWithValue(*oldList, r.m_values[static_cast<size_t>(index)])) {
        const VARIANT text = oldItem->text;
        std::optional<VARIANT> found;
        // The loop runs to the end, so when several items have the same text the last one supplies
        // the value.
        for (const Item& item : *newList) {
            if (item.text == text)
                found = item.value;
        }
        put(found ? *found : Variant::Integer(VT_INT, 0));
    }
    // The new id is stored last, so the old one stays in force until the value has been
    // translated.
    r.m_listIds[static_cast<size_t>(index)] = listId;
}

void CGridCtrl::CColumn::RemoveItemList(int listId) { m_lists.erase(listId); }

void CGridCtrl::CColumn::RemoveAllItemLists() { m_lists.clear(); }

void CGridCtrl::CColumn::AddItem(int listId, const VARIANT& value, const VARIANT& text)
{
    const HRESULT hr = gridlogic::AddItem(m_lists, listId, value, text, m_vt);
    if (FAILED(hr))
        throw GridConversionError("list value cannot be converted to the column's type", hr);
}

// The item goes into the list this cell uses, so every other cell with the same list id gets it
// too. An invalid row adds to the default list.
void CGridCtrl::CColumn::AddCellItem(int row, const VARIANT& value, const VARIANT& text)
{
    AddItem(m_owner.GetCellList(row, GetIndex()), value, text);
}

VARIANT CGridCtrl::CColumn::ValueFromText(int listId, const VARIANT& text) const
{
    return gridlogic::ValueFromText(ListOrDefault(m_lists, listId), text);
}

// Passes the editor's value to the listener. It does nothing once the column has left the grid or
// while the grid is being destroyed, when editors can still send signals.
void CGridCtrl::CColumn::OnEditorChange()
{
    const int index = GetIndex();
    CListener* listener = m_owner.m_owner.m_listener;
    if (index < 0 || !m_cell || !listener || m_owner.IsDestroying())
        return;
    VARIANT value = m_cell->GetEditorValue();
    // The column is recorded in the listener before the call, so that it is already set when the
    // handler runs.
    listener->m_column = index;
    // An empty or null value is swapped for a string variant, so the listener does not have to
    // handle those two kinds.
    if (IsEmptyOrNull(value))
        value = Variant(QStringLiteral(""));
    listener->OnModified(m_owner.m_owner.m_id, index, value);
}

void CGridCtrl::CColumn::OnEditTextChanged()
{
    const int index = GetIndex();
    CListener* listener = m_owner.m_owner.m_listener;
    if (index < 0 || !listener || m_owner.IsDestroying())
        return;
    listener->m_column = index;
    listener->OnEditTextChanged(m_owner.m_owner.m_id, index);
}

// ============================================================================
// CGridCtrl::CGrid
// ============================================================================

CGridCtrl::CGrid::CGrid(CGridCtrl& owner) : QAbstractScrollArea(&owner), m_owner(owner)
{
    setObjectName(QStringLiteral("grid"));
    setFrameShape(QFrame::NoFrame);
    // Clicks do not give the focus by policy; mousePressEvent sets it by hand, and only when no
    // edit is open.
    setFocusPolicy(Qt::TabFocus);
    viewport()->setFocusPolicy(Qt::NoFocus);
    // PaintRows fills the whole area it is given, so Qt need not erase the viewport first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// The flag goes up first to silence column callbacks and scroll updates during the teardown. The
// bin is deleted before m_columns because a retired cell refers to its column, which may still be
// in the grid.
CGridCtrl::CGrid::~CGrid()
{
    m_destroying = true;
    m_editing = false;
    delete m_retired.data();
    m_rows.clear();
    m_columns.clear();
}

void CGridCtrl::CGrid::CheckRow(int row) const
{
    if (row < 0 || row >= GetRowCount())
        throw GridBoundsError("row outside the grid");
}

void CGridCtrl::CGrid::CheckColumn(int column) const
{
    if (column < 0 || column >= GetColumnCount())
        throw GridBoundsError("column outside the grid");
}

CGridCtrl::CColumn& CGridCtrl::CGrid::GetColumn(int column)
{
    CheckColumn(column);
    return *m_columns[static_cast<size_t>(column)];
}

const CGridCtrl::CColumn& CGridCtrl::CGrid::GetColumn(int column) const
{
    CheckColumn(column);
    return *m_columns[static_cast<size_t>(column)];
}

CGridCtrl::CRow& CGridCtrl::CGrid::GetRow(int row)
{
    CheckRow(row);
    return *m_rows[static_cast<size_t>(row)];
}

const CGridCtrl::CRow& CGridCtrl::CGrid::GetRow(int row) const
{
    CheckRow(row);
    return *m_rows[static_cast<size_t>(row)];
}

QPoint CGridCtrl::CGrid::GetScrollOffset() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// Takes a snapshot of row height, header style and column widths. It does not follow later
// changes, so code that alters a width has to ask for a new one.
GridGeometry CGridCtrl::CGrid::Geometry() const
{
    GridGeometry g;
    g.rowHeight = m_rowHeight;
    g.rowHeader = (m_owner.m_style & kStyleRowHeader) != 0;
    g.widths.reserve(m_columns.size());
    for (const auto& col : m_columns)
        g.widths.push_back(col->m_width);
    return g;
}

// Indexes without checking; callers must have validated row and column. The value is returned in
// the form ReadForm gives for the column's type.
VARIANT CGridCtrl::CGrid::ReadValue(int row, int column) const
{
    const CColumn& col = *m_columns[static_cast<size_t>(column)];
    return ReadForm(m_rows[static_cast<size_t>(row)]->m_values[static_cast<size_t>(column)], col.m_vt);
}

void CGridCtrl::CGrid::StoreValue(int row, int column, const VARIANT& value)
{
    const CColumn& col = *m_columns[static_cast<size_t>(column)];
    VARIANT& slot = m_rows[static_cast<size_t>(row)]->m_values[static_cast<size_t>(column)];
    slot = StoredForm(value, col.m_vt, slot);
}

// Measures a temporary widget in the grid's font, so a row is high enough for the editor or list
// look it copies, and never lower than the font. It only sets the height; the caller must lay out
// the grid and update the scroll ranges.
void CGridCtrl::CGrid::MeasureRowHeight(bool listViewRows)
{
    int h = 0;
    if (listViewRows) {
        QListWidget probe;
        probe.setFont(font());
        probe.addItem(QStringLiteral("Xg"));
        h = probe.sizeHintForRow(0) + 2;
    } else {
        QComboBox probe;
        probe.setFont(font());
        h = probe.sizeHint().height();
    }
    m_rowHeight = std::max(h, QFontMetrics(font()).height());
}

// Moves the current row after the listener has agreed and a running edit has been committed. If
// either is refused it returns false and the row stays as it was. OnCurrentRowChanged comes last,
// when the new state is in place.
bool CGridCtrl::CGrid::SetCurrentRow(int row)
{
    CListener* listener = m_owner.m_listener;
    const int id = m_owner.m_id;
    if (listener && !listener->OnCurrentRowChanging(id, row))
        return false;
    if (!EndEdit(false))
        return false;

    // A row past the end means none: with 5 rows, asking for 7 gives -1. A click below the last
    // row clears the selection this way.
    if (row >= GetRowCount()) {
        m_currentRow = -1;
    } else if (m_currentRow < 0 && row >= 0 && GetColumnCount() > 0) {
        // Coming from no current row, the editors are filled at once, even though they are not
        // shown yet. In the other cases they get their values in BeginEdit.
        LoadEditors(row);
        m_currentRow = row;
    } else {
        m_currentRow = row < 0 ? -1 : row;
    }
    if (m_currentRow >= 0)
        EnsureRowVisible(m_currentRow);
    viewport()->update();
    if (listener)
        listener->OnCurrentRowChanged(id, m_currentRow);
    return true;
}

void CGridCtrl::CGrid::LoadEditors(int row)
{
    for (int c = 0; c < GetColumnCount(); ++c) {
        if (CCell* cell = m_columns[static_cast<size_t>(c)]->m_cell.get())
            cell->SetEditorValue(ReadValue(row, c));
    }
}

// Opens the editors over the current row. A negative row means the current one and a negative
// column the first. It returns without effect when an edit is open, the row is not current, or the
// grid is read-only.
void CGridCtrl::CGrid::BeginEdit(int row, int focusColumn)
{
    if (m_editing)
        return;
    if (focusColumn < 0)
        focusColumn = 0;
    if (row < 0)
        row = m_currentRow;
    // The editors stand over the current row and commit into it: another row
    // is never loaded into them.
    if (row < 0 || row != m_currentRow || row >= GetRowCount())
        return;
    CListener* listener = m_owner.m_listener;
    const int id = m_owner.m_id;
    if (listener) {
        listener->m_column = focusColumn;
        listener->OnBeforeEdit(id, row);
        // The listener may have moved the grid on meanwhile.
        if (m_editing || row != m_currentRow || row >= GetRowCount())
            return;
    }
    // This test comes after OnBeforeEdit, so the listener hears of the attempt in a read-only grid
    // as well.
    if (m_owner.m_style & kStyleReadOnly)
        return;

    MoveEditors(EditorMove::Show);
    bool focusPending = true;
    for (int c = 0; c < GetColumnCount(); ++c) {
        CColumn& col = *m_columns[static_cast<size_t>(c)];
        if (col.m_type == kTypeNone || !col.m_cell)
            continue;
        col.m_cell->SetEditorValue(ReadValue(row, c));
        // The focus goes to the first editable column at or after the wanted one: if column 2 has
        // type kTypeNone and column 3 has an editor, column 3 gets it.
        if (focusPending && c >= focusColumn) {
            col.m_cell->FocusEditor();
            focusPending = false;
        }
    }
    // The flag is set only after loading, so an EndEdit called while the editors are being filled
    // finds nothing to end.
    m_editing = true;
    if (listener && m_currentRow >= 0)
        listener->OnEditStarted(id, m_currentRow);
}

// Ends the edit, committing unless cancel is set. It returns false only when the listener refuses;
// with no edit open, or one already ending, it returns true. Cancelling asks nobody and writes
// nothing.
bool CGridCtrl::CGrid::EndEdit(bool cancel)
{
    if (!m_editing || m_ending)
        return true;
    CListener* listener = m_owner.m_listener;
    if (!cancel && listener) {
        if (!listener->OnEditEnding(m_owner.m_id))
            return false;
        // The listener may have ended the edit itself, and then there is nothing left to commit.
        if (!m_editing || m_ending)
            return true;
    }
    // Committing can call the listener, which may try to end the edit again; this flag turns such
    // a nested call into a no-op.
    m_ending = true;
    if (!cancel)
        CommitEditors();

    // The editor that has the focus reports its value once the row is
    // committed; a cancelled edit reports nothing.
    int focusColumn = -1;
    // The focused column has to be found before the focus moves below. An editor can be made of
    // several widgets, so its descendants count as well.
    if (QWidget* focus = window()->focusWidget()) {
        for (int c = 0; c < GetColumnCount(); ++c) {
            QWidget* editor = m_columns[static_cast<size_t>(c)]->m_cell ? m_columns[static_cast<size_t>(c)]->m_cell->GetEditor() : nullptr;
            if (editor && (editor == focus || editor->isAncestorOf(focus))) {
                focusColumn = c;
                break;
            }
        }
    }
    m_blockFocusNotify = true;
    // Hiding a widget that has the focus makes Qt pass the focus on by itself, so the grid takes
    // it before the editors go.
    setFocus(Qt::OtherFocusReason);
    MoveEditors(EditorMove::Hide);
    m_editing = false;
    m_blockFocusNotify = false;
    m_ending = false;
    viewport()->update();

    // The edit flags are already cleared, so the listener is called on a grid that is no longer
    // editing. The column is looked up again by a checked index.
    if (!cancel && focusColumn >= 0 && focusColumn < GetColumnCount()) {
        CColumn& col = *m_columns[static_cast<size_t>(focusColumn)];
        if (col.m_cell && col.m_cell->NotifiesOnFocusLoss())
            col.OnEditorChange();
    }
    return true;
}

// Writes back the editors whose value differs from the column's m_lastEditorValue and marks the
// row modified. Untouched columns are not rewritten, so merely opening and closing a row leaves
// its mark unchanged.
bool CGridCtrl::CGrid::CommitEditors()
{
    if (!m_editing || (m_owner.m_style & kStyleReadOnly))
        return false;
    bool changed = false;
    for (int c = 0; c < GetColumnCount(); ++c) {
        CColumn& col = *m_columns[static_cast<size_t>(c)];
        CCell* cell = col.m_cell.get();
        if (col.m_type == kTypeNone || !cell)
            continue;
        const VARIANT value = cell->GetEditorValue();
        if (!EditorValueChanged(value, col.m_lastEditorValue))
            continue;
        // Checked for every column, because a listener call made for an earlier one may have
        // changed the rows.
        if (m_currentRow < 0 || m_currentRow >= GetRowCount() || cell->KeepsStoredValue())
            continue;
        m_owner.SetValue(m_currentRow, c, value);
        m_rows[static_cast<size_t>(m_currentRow)]->m_modified = true;
        changed = true;
        if (col.m_type == kTypeUpDown)
            col.OnEditorChange();
    }
    return changed;
}

void CGridCtrl::CGrid::DeleteAllRows()
{
    // The edit is cancelled rather than committed, since its row is about to go.
    EndEdit(true);
    while (!m_rows.empty())
        m_rows.pop_back();
    ScrollTo(0, 0);
    // The rows are gone whatever the listener answers.
    if (!SetCurrentRow(-1))
        m_currentRow = -1;
    viewport()->update();
}

// Columns go to the bin from the last to the first, because one of their editors may be handling
// an event right now. The rows remain, but with no slots.
void CGridCtrl::CGrid::RemoveAllColumns()
{
    EndEdit(true);
    while (!m_columns.empty()) {
        Retire(std::move(m_columns.back()));
        m_columns.pop_back();
    }
    for (auto& row : m_rows)
        row->Resize(0);
}

void CGridCtrl::CGrid::EnableCell(int row, int column, BOOL enable)
{
    CheckRow(row);
    CheckColumn(column);
    // The flag is stored inverted, so a new slot's 0 means enabled.
    m_rows[static_cast<size_t>(row)]->m_disabled[static_cast<size_t>(column)] = enable ? 0 : 1;
}

void CGridCtrl::CGrid::SetCellData(int row, int column, std::int32_t data)
{
    CheckRow(row);
    CheckColumn(column);
    m_rows[static_cast<size_t>(row)]->m_cellData[static_cast<size_t>(column)] = data;
}

// Out-of-range positions give the default list instead of throwing, so a column that is no longer
// in the grid can pass its index of -1.
int CGridCtrl::CGrid::GetCellList(int row, int column) const
{
    if (row < 0 || row >= GetRowCount() || column < 0 || column >= GetColumnCount())
        return kDefaultList;
    return m_rows[static_cast<size_t>(row)]->m_listIds[static_cast<size_t>(column)];
}

void CGridCtrl::CGrid::SetCellList(int row, int column, int listId)
{
    CheckRow(row);
    CheckColumn(column);
    m_columns[static_cast<size_t>(column)]->SetCellList(row, listId);
}

int CGridCtrl::CGrid::ColumnFromX(int x) const { return Geometry().ColumnFromX(x); }

// Sets both scroll ranges in pixels from content and viewport size. The guard is needed because a
// range change can resize the viewport, whose resize handler calls this method again.
void CGridCtrl::CGrid::UpdateScrollSize()
{
    if (m_updatingScroll || m_destroying)
        return;
    m_updatingScroll = true;
    const GridGeometry g = Geometry();
    const int contentWidth = g.ContentWidth();
    const int contentHeight = g.ContentHeight(GetRowCount());
    const QPoint saved = GetScrollOffset();
    // Showing or hiding a scroll bar changes the client area: settle it.
    for (int pass = 0; pass < 3; ++pass) {
        // Suppose content of 300 by 400, a viewport of 300 by 200 and bars of 15. The first pass
        // brings up the vertical bar, the second sees a width of 285 and brings up the horizontal
        // one, and the third corrects the vertical range from 200 to 215.
        const QSize client = viewport()->size();
        const ScrollSteps steps =
            ComputeScrollSteps(contentWidth, contentHeight, client.width(), client.height(), g.Pitch());
        horizontalScrollBar()->setRange(0, std::max(0, contentWidth - client.width()));
        horizontalScrollBar()->setSingleStep(std::max(1, steps.lineX));
        horizontalScrollBar()->setPageStep(std::max(1, steps.pageX));
        verticalScrollBar()->setRange(0, std::max(0, contentHeight - client.height()));
        verticalScrollBar()->setSingleStep(std::max(1, steps.lineY));
        verticalScrollBar()->setPageStep(std::max(g.Pitch(), steps.pageY));
        if (viewport()->size() == client)
            break;
    }
    const int clientHeight = viewport()->height();
    int y = saved.y();
    // A position past the end is pulled back so the last row sits at the bottom: content 400,
    // viewport 200 and an old position of 260 give 200.
    if (contentHeight > clientHeight && clientHeight + y >= contentHeight)
        y = contentHeight - clientHeight;
    ScrollTo(saved.x(), y);
    viewport()->update();
    m_owner.update();
    m_updatingScroll = false;
}

// The scroll bars limit both values to their ranges, so the ranges must be up to date before this
// is called.
void CGridCtrl::CGrid::ScrollTo(int x, int y)
{
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

void CGridCtrl::CGrid::EnsureRowVisible(int row)
{
    const int y = EnsureRowVisiblePosition(row, GetPitch(), verticalScrollBar()->value(), viewport()->height());
    verticalScrollBar()->setValue(y);
    viewport()->update();
}

void CGridCtrl::CGrid::MoveEditors(EditorMove how)
{
    const GridGeometry g = Geometry();
    const QPoint scroll = GetScrollOffset();
    for (int c = 0; c < GetColumnCount(); ++c) {
        CCell* cell = m_columns[static_cast<size_t>(c)]->m_cell.get();
        if (!cell)
            continue;
        cell->MoveEditor(how == EditorMove::Hide ? QRect() : g.EditorRect(m_currentRow, c, scroll), how);
    }
}

void CGridCtrl::CGrid::RedrawCell(int row, int column)
{
    viewport()->update(Geometry().CellBand(row, column, GetScrollOffset()));
}

// Moves the drag line; a negative x removes it. The old and new strips, one pixel wide each, are
// repainted, because the line is drawn by inverting pixels and must be wiped before it appears
// elsewhere.
void CGridCtrl::CGrid::SetResizeLine(int x)
{
    const int old = m_resizeLineX;
    m_resizeLineX = x;
    if (old >= 0)
        viewport()->update(QRect(old, 0, 1, viewport()->height()));
    if (x >= 0)
        viewport()->update(QRect(x, 0, 1, viewport()->height()));
}

// Replaced cells and columns wait here; the bin deletes itself (and them) once
// control is back in the event loop that was running when it was made, so no
// nested loop started from a listener call can free an editor that is still
// handling its own event.
class CGridCtrl::CGrid::CRetired : public QObject {
public:
    explicit CRetired(QObject* parent) : QObject(parent) {}
    ~CRetired() override
    {
        // Cells go before columns because a retired cell may refer to a column in the same bin.
        cells.clear();
        columns.clear();
    }
    std::vector<std::unique_ptr<CCell>> cells;
    std::vector<std::unique_ptr<CColumn>> columns;
};

CGridCtrl::CGrid::CRetired& CGridCtrl::CGrid::RetiredBin()
{
    if (!m_retired) {
        auto* bin = new CRetired(this);
        // Deletion is scheduled as soon as the bin is made, so whatever is retired before that
        // runs shares the bin, and a later call makes a new one.
        bin->deleteLater();
        m_retired = bin;
    }
    return static_cast<CRetired&>(*m_retired);
}

void CGridCtrl::CGrid::Retire(std::unique_ptr<CCell> cell)
{
    if (!cell)
        return;
    // The cell is told of its retirement while it is still intact; after that the bin owns it.
    cell->Retire();
    RetiredBin().cells.push_back(std::move(cell));
}

void CGridCtrl::CGrid::Retire(std::unique_ptr<CColumn> column)
{
    if (!column)
        return;
    // The cell stays inside its column, so both are freed together.
    if (column->m_cell)
        column->m_cell->Retire();
    RetiredBin().columns.push_back(std::move(column));
}

void CGridCtrl::CGrid::paintEvent(QPaintEvent* e)
{
    if (!m_owner.m_autoUpdate)
        return;
    QPainter p(viewport());
    PaintRows(p, e->rect());
}

// Paints in layers: base colour, row headers, highlight or cell colours, cell contents, grid lines
// and last the drag line. Later layers cover earlier ones, so the order matters.
void CGridCtrl::CGrid::PaintRows(QPainter& p, const QRect& area)
{
    p.setFont(font());
    const QPalette& pal = palette();
    p.fillRect(area, m_owner.isEnabled() ? pal.color(QPalette::Active, QPalette::Base) : pal.color(QPalette::Button));

    const GridGeometry g = Geometry();
    const QPoint scroll = GetScrollOffset();
    const int pitch = g.Pitch();
    const int rows = GetRowCount();
    const int contentWidth = g.ContentWidth();
    const int header = g.RowHeaderWidth();
    CListener* listener = m_owner.m_listener;
    const QColor windowText = pal.color(QPalette::Active, QPalette::Text);
    const QColor highlight = pal.color(QPalette::Active, QPalette::Highlight);
    const QColor highlightText = pal.color(QPalette::Active, QPalette::HighlightedText);

    // Only rows touching the area are drawn. With a pitch of 21, a scroll position of 50 and an
    // area from 0 to 99, these are rows 2 to 7.
    const int first = std::max(0, (scroll.y() + area.top()) / pitch);
    const int last = std::min(rows - 1, (scroll.y() + area.bottom()) / pitch);
    for (int r = first; r <= last; ++r) {
        const int top = r * pitch - scroll.y();
        const bool current = r == m_currentRow;
        if (g.rowHeader) {
            const QRect cell(-scroll.x(), top, kRowHeaderWidth, pitch);
            DrawHeaderBackground(p, cell, current, this);
            p.setPen(windowText);
            DrawGridText(p, QRect(cell.left() + 4, top + 1, kRowHeaderWidth - 8, g.rowHeight), QString::number(r + 1),
                         kAlignRight);
        }
        if (current)
            p.fillRect(QRect(header - scroll.x(), top, contentWidth - header, pitch), highlight);
        const QColor textColor = current ? highlightText : windowText;
        // Both counts are read on every pass because GetCellBkColor calls the listener, which may
        // change the grid.
        for (int c = 0; c < GetColumnCount() && r < GetRowCount(); ++c) {
            CColumn& col = *m_columns[static_cast<size_t>(c)];
            // The current row keeps its highlight and the listener is not asked about it. For
            // other rows an answer of -1 means no special colour.
            if (listener && !current) {
                const Color color = listener->GetCellBkColor(m_owner.m_id, r, col.m_key);
                if (color != -1)
                    p.fillRect(g.CellBand(r, c, scroll), ToQColor(color));
            }
            // Pen and font are set for each cell, so nothing a previous DrawCell left in the
            // painter carries over.
            p.setPen(textColor);
            p.setFont(font());
            if (col.m_cell)
                col.m_cell->DrawCell(p, g.EditorRect(r, c, scroll),
                                     m_rows[static_cast<size_t>(r)]->m_values[static_cast<size_t>(c)], r, 0);
        }
    }

    p.setPen(pal.color(QPalette::Active, QPalette::Dark));
    const int contentHeight = g.ContentHeight(rows);
    if (m_owner.m_style & kStyleVertLines) {
        // Starting one pixel short puts each line on the last pixel of its column: widths 50 and
        // 30 without a row header give 49 and 79.
        int x = g.rowHeader ? kRowHeaderWidth - 1 : -1;
        for (int w : g.widths) {
            x += w;
            p.drawLine(x - scroll.x(), -scroll.y(), x - scroll.x(), contentHeight - scroll.y());
        }
    } else {
        // Without vertical lines only the right edge of the last column is drawn.
        p.drawLine(contentWidth - 1 - scroll.x(), -scroll.y(), contentWidth - 1 - scroll.x(), contentHeight - scroll.y());
    }
    const int lineLeft = (g.rowHeader ? kRowHeaderWidth - 1 : -1) - scroll.x();
    if (m_owner.m_style & kStyleHorzLines) {
        for (int r = first; r <= last; ++r) {
            // The line lies on the last pixel row of the pitch, so row 0 with a pitch of 21 gets
            // it at 20.
            const int y = (r + 1) * pitch - 1 - scroll.y();
            p.drawLine(lineLeft, y, contentWidth - scroll.x(), y);
        }
    } else if (rows > 0) {
        const int y = rows * pitch - 1 - scroll.y();
        p.drawLine(header - scroll.x(), y, contentWidth - scroll.x(), y);
    }

    if (m_resizeLineX >= 0) {
        // Inverting what is already there keeps the line visible on any background.
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        p.drawLine(m_resizeLineX, 0, m_resizeLineX, viewport()->height());
    }
}

// Either the left or the right button selects the row, so a row menu acts on the row under the
// pointer. Pressing on the current row leaves a running edit open.
void CGridCtrl::CGrid::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    const int row = Geometry().RowFromY(e->position().toPoint().y(), GetScrollOffset().y());
    if (row != m_currentRow)
        SetCurrentRow(row);
    // If the listener refused to end the edit, the focus stays in the editor.
    if (!m_editing)
        setFocus(Qt::MouseFocusReason);
    e->accept();
}

// Editing starts on release, after the press has made the row current.
void CGridCtrl::CGrid::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        ClickEdit(e->position().toPoint());
    e->accept();
}

// Qt delivers the second press of a double click here instead of to mousePressEvent.
void CGridCtrl::CGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        ClickEdit(e->position().toPoint());
    e->accept();
}

// Opens the row for editing with the focus in the clicked column. A release over another row than
// the current one does nothing, because BeginEdit accepts only the current row.
void CGridCtrl::CGrid::ClickEdit(QPoint pos)
{
    if (m_currentRow < 0)
        return;
    const GridGeometry g = Geometry();
    const QPoint scroll = GetScrollOffset();
    int row = g.RowFromY(pos.y(), scroll.y());
    if (row >= GetRowCount())
        row = -1;
    // ColumnFromX expects a content position, so the scroll offset is added here, while RowFromY
    // takes it as an argument.
    BeginEdit(row, g.ColumnFromX(pos.x() + scroll.x()));
}

void CGridCtrl::CGrid::keyPressEvent(QKeyEvent* e)
{
    // Keys an editor does not handle travel up to the grid. They are passed on, so arrows or
    // Delete typed in an editor do not move or remove rows.
    if (window()->focusWidget() != this) {
        e->ignore();
        return;
    }
    const int rows = GetRowCount();
    const int pitch = GetPitch();
    QScrollBar* vbar = verticalScrollBar();
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        BeginEdit(-1, -1);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        vbar->triggerAction(e->key() == Qt::Key_PageUp ? QAbstractSlider::SliderPageStepSub
                                                       : QAbstractSlider::SliderPageStepAdd);
        // After paging, the row at the top of the view becomes current: a position of 130 with a
        // pitch of 21 gives row 6.
        const int row = vbar->value() / pitch;
        if (row < rows)
            SetCurrentRow(row);
        break;
    }
    case Qt::Key_Home:
        vbar->setValue(vbar->minimum());
        if (rows > 0)
            SetCurrentRow(0);
        break;
    case Qt::Key_End:
        vbar->setValue(vbar->maximum());
        if (rows > 0)
            SetCurrentRow(rows - 1);
        break;
    // With no current row, Up starts at the last row and Down at the first; at either end the key
    // does nothing.
    case Qt::Key_Up:
        if (m_currentRow > 0)
            SetCurrentRow(m_currentRow - 1);
        else if (m_currentRow < 0 && rows > 0)
            SetCurrentRow(rows - 1);
        break;
    case Qt::Key_Down:
        if (m_currentRow < 0) {
            if (rows > 0)
                SetCurrentRow(0);
        } else if (m_currentRow < rows - 1) {
            SetCurrentRow(m_currentRow + 1);
        }
        break;
    case Qt::Key_Insert:
        if (m_owner.m_style & kStyleRowCommands)
            m_owner.OnCommand(ID_ADD_ROW);
        break;
    case Qt::Key_Delete:
        if (m_owner.m_style & kStyleRowCommands)
            m_owner.OnCommand(ID_DELETE_ROW);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    e->accept();
}

void CGridCtrl::CGrid::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollSize();
}

void CGridCtrl::CGrid::scrollContentsBy(int dx, int dy)
{
    // Scrolling the viewport moves its child widgets along with the pixels. The titles are painted
    // by the outer frame, which therefore needs a repaint when the horizontal position changes.
    viewport()->scroll(dx, dy);
    if (dx != 0)
        m_owner.update();
}

// Keeps Tab and Shift+Tab within the editors of the edited row. When no editor has the focus, Qt's
// usual order applies.
bool CGridCtrl::CGrid::focusNextPrevChild(bool next)
{
    QWidget* focus = window()->focusWidget();
    const int n = GetColumnCount();
    int from = -1;
    if (m_editing && focus) {
        for (int c = 0; c < n; ++c) {
            QWidget* editor = m_columns[static_cast<size_t>(c)]->m_cell ? m_columns[static_cast<size_t>(c)]->m_cell->GetEditor() : nullptr;
            if (editor && (editor == focus || editor->isAncestorOf(focus))) {
                from = c;
                break;
            }
        }
    }
    if (from < 0)
        return QAbstractScrollArea::focusNextPrevChild(next);
    // Tab moves between the editors of the row in column order, round and round.
    for (int k = 1; k < n; ++k) {
        // The remainder of a negative number is negative in C++, so n is added before the second
        // one: stepping back from column 0 of 4 gives -1 and then 3.
        const int c = ((next ? from + k : from - k) % n + n) % n;
        CCell* cell = m_columns[static_cast<size_t>(c)]->m_cell.get();
        QWidget* editor = cell ? cell->GetEditor() : nullptr;
        if (editor && editor->isVisible() && editor->isEnabled()) {
            cell->FocusEditor();
            return true;
        }
    }
    // With no other usable editor the key still counts as handled, so the focus stays where it is.
    return true;
}
