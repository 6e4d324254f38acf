#pragma once
// CGridCtrl: the editable, typed grid of the setup pages. One record per row;
// columns are declared with a title, a width, a type code (which cell and which
// in-place editor it gets), a type parameter (alignment or password) and a value
// type to which every value of the column is converted. While a row is edited,
// the editors of all editable columns stand over it at once; the owner learns
// about the user's actions through CGridCtrl::CListener.
//
// The outer window paints the header band and handles column resizing and the
// row menu; the inner window (CGridCtrl::CGrid) scrolls and paints the rows and
// owns the data. Everything runs on the GUI thread.

#include <QAbstractScrollArea>
#include <QFrame>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/Variant.h"
#include "platform/WinTypes.h"
#include "widgets/GridLogic.h"

// A row or column index outside the grid (the caller's error). The grid is not
// changed by the step that failed.
class GridBoundsError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// A value for a choice list or an up-down range that cannot be converted to
// the column's value type.
class GridConversionError : public std::runtime_error {
public:
    GridConversionError(const char* what, HRESULT hr) : std::runtime_error(what), m_hr(hr) {}
    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr;
};

class CGridCtrl : public QFrame {
public:
    class CGrid;
    class CColumn;
    class CRow;
    class CListener;

    class CCell;
    class CCellNone;
    class CCellText;
    class CCellNumber;
    class CCellIP;
    class CCellDropdownlist;
    class CCellDropdown;
    class CCellDate;
    class CCellPass;
    class CCellCheck;
    class CCellUpDown;
    class CCellColor;

    class CEditText;
    class CEditNumber;
    class CEditIP;
    class CEditDropdownlist;
    class CEditDropdown;
    class CEditDate;
    class CEditCheck;
    class CEditUpDown;

    // Style flags.
    static constexpr DWORD kStyleRowHeader = 0x01;    // 32-pixel row-number column at the left
    static constexpr DWORD kStyleRowCommands = 0x02;  // Insert, Delete and the row menu
    static constexpr DWORD kStyleReadOnly = 0x04;     // no editors, nothing committed
    static constexpr DWORD kStyleVertLines = 0x08;
    static constexpr DWORD kStyleHorzLines = 0x10;
    static constexpr DWORD kDefaultStyle = 0x18;

    // Type codes of columns.
    enum CellType : int {
        kTypeNone = 0,          // text, no editor
        kTypeText = 1,          // edit box
        kTypeNumber = 2,        // edit box, at most six digits typed
        kTypeIP = 3,            // edit box for an IPv4 address
        kTypeDropdownList = 4,  // drop-down list
        kTypeDropdown = 5,      // editable drop-down with completion
        kTypeDate = 6,          // date picker (value VT_DATE)
        kTypeTime = 7,          // time picker (value VT_DATE)
        kTypePass = 8,          // text, no editor, takes part in editing
        kTypeCheck = 9,         // check box (value VT_I4 0 or 1)
        kTypeUpDown = 10,       // edit box with up-down arrows
        kTypeColor = 11,        // colour swatch, no editor
    };

    // Type parameter of the text-like columns.
    static constexpr int kParamCenter = 1;
    static constexpr int kParamRight = 2;
    static constexpr int kParamPassword = 3;

    // Row commands (also the object names of the row menu's actions).
    static constexpr int ID_ADD_ROW = 40705;
    static constexpr int ID_EDIT_ROW = 40706;
    static constexpr int ID_DELETE_ROW = 40707;

    // How an editor is moved.
    enum class EditorMove { Show, Hide, Keep };

    // A colour from the listener: 0x00BBGGRR, or -1 for the normal background.
    using Color = std::int32_t;

    explicit CGridCtrl(QWidget* parent = nullptr);
    ~CGridCtrl() override;

    // Makes the grid a child of `parent` at `rect` (parent's client coordinates)
    // with control id `id` (kept as the object name) and shows it.
    void Create(QWidget* parent, const QRect& rect, int id);
    int GetDlgCtrlID() const { return m_id; }

    void SetListener(CListener* listener) { m_listener = listener; }
    CListener* GetListener() const { return m_listener; }

    DWORD GetStyle() const { return m_style; }
    // style = add | (style without remove); recomputes the scroll size.
    void ModifyStyle(DWORD add, DWORD remove);

    // Row height of a list view item plus 2 instead of the drop-down height.
    void SetListViewRowHeight(bool on);

    // The WM_SETREDRAW switch: while off the grid paints nothing, AddRow does
    // not recompute the scroll size and SetValue does not repaint; turning it
    // on recomputes the scroll size once.
    void SetRedraw(bool on);
    bool IsAutoUpdate() const { return m_autoUpdate; }

    // Columns (declared only while the grid has no rows).
    void AddColumn(const QString& title, int width, int type, int param, VARTYPE vt, const QString& key = QString());
    void SetColumnType(int column, int type, VARTYPE vt);
    int FindColumn(const QString& key) const;
    void RemoveAllColumns();

    // Rows.
    bool AddRow();
    // Asks OnRowDeleting and ends the editing (both may refuse: then nothing is
    // deleted and false is returned).
    bool DeleteRow(int row);
    int GetRowCount() const;
    int GetColumnCount() const;
    int GetCurrentRow() const;
    bool IsRowModified(int row) const;
    void ClearModified(int row);  // -1: every row

    // Values.
    void SetValue(int row, int column, const VARIANT& value);
    VARIANT GetValue(int row, int column) const;
    void SetRowData(int row, const VARIANT& value);
    VARIANT GetRowData(int row) const;
    void SetText(int row, int column, const VARIANT& text);
    QString GetText(int row, int column) const;
    VARIANT GetEditorValue(int row, int column) const;
    void SetEditorValue(int row, int column, const VARIANT& value);
    void EnableCell(int row, int column, BOOL enable);
    void SetCellData(int row, int column, std::int32_t data);

    // Choice lists.
    void AddDropdownItem(int column, const VARIANT& value, const VARIANT& text, int listId = gridlogic::kDefaultList);
    void AddCellDropdownItem(int column, int row, const VARIANT& value, const VARIANT& text);
    void RemoveItemList(int column, int listId);
    void SetUpDownRange(int column, const VARIANT& minimum, const VARIANT& maximum);

    // Scrolling.
    void UpdateScrollSize();
    void EnsureRowVisible(int row);
    QPoint GetScrollOffset() const;

    // The row commands 40705 (add), 40706 (edit) and 40707 (delete).
    void OnCommand(int id);

    CGrid& Grid() { return *m_grid; }
    const CGrid& Grid() const { return *m_grid; }
    CColumn& GetColumn(int column);
    const CColumn& GetColumn(int column) const;

    static QColor ToQColor(Color color);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    friend class CGrid;

    void LayoutInner();
    QPoint ClientPos(QPoint widgetPos) const;
    int ColumnEdgeAt(QPoint client) const;
    void ShowRowMenu(QPoint globalPos);
    void AddRowCommand();

    CGrid* m_grid = nullptr;
    CListener* m_listener = nullptr;
    DWORD m_style = kDefaultStyle;
    int m_resizeColumn = -1;
    int m_resizeLeft = 0;
    bool m_autoUpdate = true;
    QString m_rowHeaderTitle = QStringLiteral("No");
    int m_id = 0;
    bool m_listViewRowHeight = false;
};

// The owner's callbacks. The first argument is always the grid's control id.
class CGridCtrl::CListener {
public:
    // First step of every SetCurrentRow; false keeps the current row.
    virtual bool OnCurrentRowChanging(int id, int row) { return true; }
    // Last step of a successful SetCurrentRow (-1 when no row is current).
    virtual void OnCurrentRowChanged(int id, int row) {}
    // Last step of BeginEdit, after the editors were shown and loaded.
    virtual void OnEditStarted(int id, int row) {}
    // First step of DeleteRow; false keeps the row.
    virtual bool OnRowDeleting(int id, int row) { return true; }
    // After the add-row command appended a row, before it is made current.
    virtual void OnRowAdded(int id, int row) {}
    // An editor's content changed (for up-down columns also after a committed
    // change); an editor holding nothing reports an empty text.
    virtual void OnModified(int id, int column, VARIANT value) {}
    // The list of an editable drop-down closed without a choice.
    virtual void OnEditTextChanged(int id, int column) {}
    // First step of BeginEdit (also on a read-only grid); m_column holds the
    // column that will get the focus. Owners fill or switch lists here.
    virtual void OnBeforeEdit(int id, int row) {}
    // Background of a cell of any row but the current one; -1 for the normal one.
    virtual Color GetCellBkColor(int id, int row, const QString& columnKey) { return -1; }
    // First step of EndEdit without cancel; false leaves the editors open.
    virtual bool OnEditEnding(int id) { return true; }

    // The column concerned, written by the grid before OnModified,
    // OnEditTextChanged and OnBeforeEdit.
    int m_column = -1;

protected:
    ~CListener() = default;
};

// One row: a value, an integer, a disabled flag and a list id per column, a
// modified mark and the owner's row data.
class CGridCtrl::CRow {
public:
    CRow(CGrid& owner, int columns);
    virtual ~CRow() = default;

    void Resize(int columns);

    CGrid& m_owner;
    std::vector<VARIANT> m_values;
    std::vector<std::int32_t> m_cellData;
    std::vector<std::int32_t> m_disabled;
    std::vector<std::int32_t> m_listIds;
    bool m_modified = false;
    VARIANT m_rowData = VARIANT(0);
};

// One column with its cell (which owns the column's editor) and its choice lists.
class CGridCtrl::CColumn {
public:
    CColumn(CGrid& owner, const QString& key, const QString& title, int width, int type, VARTYPE vt, int param);
    virtual ~CColumn();

    const QString& GetKey() const { return m_key; }
    const QString& GetTitle() const { return m_title; }
    int GetWidth() const { return m_width; }
    int GetType() const { return m_type; }
    VARTYPE GetValueType() const { return m_vt; }
    int GetParam() const { return m_param; }
    CGrid& GetOwner() const { return m_owner; }
    CCell* GetCell() const { return m_cell.get(); }
    // Position in the grid; -1 once the column was removed.
    int GetIndex() const;

    // The value most recently put into the editor.
    const VARIANT& GetLastEditorValue() const { return m_lastEditorValue; }
    void SetLastEditorValue(const VARIANT& value) { m_lastEditorValue = value; }

    // (Re)creates the cell and its editor for the type code (none above 11).
    void CreateCell();

    const gridlogic::ItemLists& GetItemLists() const { return m_lists; }
    // The list a cell uses (its row's list id, else the default list); nullptr when none.
    const gridlogic::ItemList* CellList(int row) const;
    // Moves a cell to another list, translating its value by the item text,
    // and stores the list id in the row.
    void SetCellList(int row, int listId);
    void RemoveItemList(int listId);
    void RemoveAllItemLists();
    void AddItem(int listId, const VARIANT& value, const VARIANT& text);
    void AddCellItem(int row, const VARIANT& value, const VARIANT& text);
    VARIANT ValueFromText(int listId, const VARIANT& text) const;

    // Reports the editor's value to the listener (OnModified).
    void OnEditorChange();
    // Reports that the list of an editable drop-down closed without a choice.
    void OnEditTextChanged();

private:
    friend class CGridCtrl;
    friend class CGrid;

    QString m_key;
    QString m_title;
    int m_width;
    int m_type;
    CGrid& m_owner;
    std::unique_ptr<CCell> m_cell;
    VARTYPE m_vt;
    int m_param;
    VARIANT m_lastEditorValue;
    gridlogic::ItemLists m_lists;
};

// The inner window: the columns, the rows, the current row and the editing
// state; paints the rows and handles their mouse and keyboard.
class CGridCtrl::CGrid : public QAbstractScrollArea {
public:
    explicit CGrid(CGridCtrl& owner);
    ~CGrid() override;

    // Makes `row` current (-1 none; past the end: none). False when the listener
    // or an editing veto refused.
    bool SetCurrentRow(int row);
    // Shows the editors over the current row (row -1: the current row; a row
    // that is not current is not edited), focus in `focusColumn` or the first
    // editable column after it.
    void BeginEdit(int row = -1, int focusColumn = -1);
    // Ends editing; without cancel the editors' values are committed once
    // OnEditEnding agrees. False when the listener refused.
    bool EndEdit(bool cancel);
    void DeleteAllRows();
    void RemoveAllColumns();
    void EnableCell(int row, int column, BOOL enable);
    void SetCellData(int row, int column, std::int32_t data);
    int GetCellList(int row, int column) const;
    void SetCellList(int row, int column, int listId);
    // The column under a content x (client x plus the horizontal scroll position).
    int ColumnFromX(int x) const;

    int GetCurrentRow() const { return m_currentRow; }
    bool IsEditing() const { return m_editing; }
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    QPoint GetScrollOffset() const;
    int GetRowHeight() const { return m_rowHeight; }
    int GetPitch() const { return m_rowHeight + 3; }
    CGridCtrl& GetOwner() const { return m_owner; }
    CColumn& GetColumn(int column);
    const CColumn& GetColumn(int column) const;
    CRow& GetRow(int row);
    const CRow& GetRow(int row) const;
    gridlogic::GridGeometry Geometry() const;

    // Used by the outer window and the cells.
    void UpdateScrollSize();
    void EnsureRowVisible(int row);
    void MoveEditors(EditorMove how);
    bool CommitEditors();
    void RedrawCell(int row, int column);
    void MeasureRowHeight(bool listViewRows);
    void SetResizeLine(int x);
    VARIANT ReadValue(int row, int column) const;
    void StoreValue(int row, int column, const VARIANT& value);
    void CheckRow(int row) const;
    void CheckColumn(int column) const;
    // Whether an editor's focus loss reports to the listener now.
    bool FocusNotifyAllowed() const { return !m_blockFocusNotify && !m_destroying; }
    bool IsDestroying() const { return m_destroying; }
    // Cells and columns replaced while one of their editors may still be on the
    // call stack are kept until control returns to the event loop at this level.
    void Retire(std::unique_ptr<CCell> cell);
    void Retire(std::unique_ptr<CColumn> column);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class CGridCtrl;
    friend class CColumn;

    void PaintRows(QPainter& p, const QRect& area);
    void LoadEditors(int row);
    void ClickEdit(QPoint pos);
    class CRetired;
    CRetired& RetiredBin();
    void ScrollTo(int x, int y);

    CGridCtrl& m_owner;
    std::vector<std::unique_ptr<CColumn>> m_columns;
    std::vector<std::unique_ptr<CRow>> m_rows;
    int m_currentRow = -1;
    bool m_editing = false;
    int m_rowHeight = 16;
    int m_resizeLineX = -1;

    bool m_ending = false;
    bool m_blockFocusNotify = false;
    bool m_destroying = false;
    bool m_updatingScroll = false;
    QPointer<QObject> m_retired;
};

// Draws a text into a rectangle as the grid does (vertically centred, cut with
// "..." when too wide), with alignment 0 left, 1 centre, 2 right.
void DrawGridText(QPainter& p, const QRect& rect, const QString& text, int alignment);
