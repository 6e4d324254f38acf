#pragma once
// The cells of CGridCtrl: one per column, chosen by the column's type code. A
// cell shows the column's values and owns the column's single in-place editor,
// which stands over the current row while it is edited.

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include "widgets/GridCtrl.h"

class QPainter;

class CGridCtrl::CCell {
public:
    CCell(int type, CColumn& column);
    virtual ~CCell();
    CCell(const CCell&) = delete;
    CCell& operator=(const CCell&) = delete;

    // Creates the editor window (hidden, a child of the inner grid); none here.
    virtual void CreateEditor(const QFont& font);
    // The display text of a value in a row.
    virtual QString FormatValue(int row, const VARIANT& value) const;
    // Places the editor (enabled by the cell's flag in the current row).
    virtual void MoveEditor(const QRect& rect, EditorMove how);
    // Loads the editor; records the value as the column's last editor value.
    virtual void SetEditorValue(const VARIANT& value);
    virtual void FocusEditor();
    // The value the editor holds now.
    virtual VARIANT GetEditorValue() const;
    virtual void DrawCell(QPainter& p, const QRect& rect, const VARIANT& value, int row, int flag) const;
    // Selection of a text editor: start in the low word, end in the high word.
    virtual DWORD GetSel() const;
    virtual void SetSel(DWORD selection);

    int GetType() const { return m_type; }
    CColumn& GetColumn() const { return *m_column; }
    QWidget* GetEditor() const { return m_editor; }

    // Text and number editors report their value when they lose the focus.
    virtual bool NotifiesOnFocusLoss() const { return false; }
    // True when committing must leave the stored value as it is (a drop-down
    // whose row value is in none of its entries and the user chose nothing).
    virtual bool KeepsStoredValue() const { return false; }

    // Detaches the cell from the grid: the editor is hidden and reports nothing more.
    void Retire();
    bool IsRetired() const { return m_retired; }

    // Called by the editors.
    void EndEditing(bool cancel);
    void Notify();
    void FocusLost(Qt::FocusReason reason);
    bool CurrentRowCellDataSet() const;
    const gridlogic::ItemList* CurrentRowList() const;

protected:
    CGrid& Grid() const;
    std::int32_t CurrentRowFlag(std::vector<std::int32_t> CRow::*flags, std::int32_t none) const;
    bool EnabledInCurrentRow() const;
    // Converts an editor text to the column's type; the last editor value when it cannot.
    VARIANT FromEditorText(const QString& text) const;
    void PlaceEditor(QWidget* w, const QRect& rect, EditorMove how, bool touchEnabled);

    int m_type;
    CColumn* m_column;
    QPointer<QWidget> m_editor;
    bool m_retired = false;
};

class CGridCtrl::CCellNone : public CCell {
public:
    explicit CCellNone(CColumn& column) : CCell(kTypeNone, column) {}
};

class CGridCtrl::CCellPass : public CCell {
public:
    explicit CCellPass(CColumn& column) : CCell(kTypePass, column) {}
};

class CGridCtrl::CCellColor : public CCell {
public:
    explicit CCellColor(CColumn& column) : CCell(kTypeColor, column) {}
    void DrawCell(QPainter& p, const QRect& rect, const VARIANT& value, int row, int flag) const override;
};

class CGridCtrl::CCellText : public CCell {
public:
    explicit CCellText(CColumn& column, int type = kTypeText) : CCell(type, column) {}
    void CreateEditor(const QFont& font) override;
    void SetEditorValue(const VARIANT& value) override;
    void FocusEditor() override;
    VARIANT GetEditorValue() const override;
    DWORD GetSel() const override;
    void SetSel(DWORD selection) override;
    bool NotifiesOnFocusLoss() const override { return true; }

protected:
    QLineEdit* Edit() const;
    void SetUpEdit(QLineEdit* edit, const QFont& font);
};

class CGridCtrl::CCellNumber : public CCellText {
public:
    explicit CCellNumber(CColumn& column) : CCellText(column, kTypeNumber) {}
    void CreateEditor(const QFont& font) override;
};

class CGridCtrl::CCellIP : public CCellText {
public:
    explicit CCellIP(CColumn& column) : CCellText(column, kTypeIP) {}
    void CreateEditor(const QFont& font) override;
    bool NotifiesOnFocusLoss() const override { return false; }
};

class CGridCtrl::CCellUpDown : public CCellText {
public:
    explicit CCellUpDown(CColumn& column) : CCellText(column, kTypeUpDown) {}
    void CreateEditor(const QFont& font) override;
    void MoveEditor(const QRect& rect, EditorMove how) override;
    bool NotifiesOnFocusLoss() const override { return false; }
    // The range of the arrows (minimum may be above maximum: the arrows then count down).
    void SetRange(std::int16_t minimum, std::int16_t maximum);
    std::pair<int, int> GetRange() const;

private:
    CEditUpDown* UpDown() const;
};

class CGridCtrl::CCellDropdownlist : public CCell {
public:
    explicit CCellDropdownlist(CColumn& column, int type = kTypeDropdownList) : CCell(type, column) {}
    void CreateEditor(const QFont& font) override;
    void MoveEditor(const QRect& rect, EditorMove how) override;
    void SetEditorValue(const VARIANT& value) override;
    void FocusEditor() override;
    VARIANT GetEditorValue() const override;
    bool KeepsStoredValue() const override;
    // Appends an entry with its value.
    void AddItem(const VARIANT& itemData, const QString& text);

protected:
    CEditDropdownlist* Combo() const;
};

class CGridCtrl::CCellDropdown : public CCellDropdownlist {
public:
    explicit CCellDropdown(CColumn& column) : CCellDropdownlist(column, kTypeDropdown) {}
    void CreateEditor(const QFont& font) override;
};

class CGridCtrl::CCellDate : public CCell {
public:
    CCellDate(CColumn& column, int type) : CCell(type, column) {}
    void CreateEditor(const QFont& font) override;
    QString FormatValue(int row, const VARIANT& value) const override;
    void SetEditorValue(const VARIANT& value) override;
    void FocusEditor() override;
    VARIANT GetEditorValue() const override;

private:
    CEditDate* Picker() const;
};

class CGridCtrl::CCellCheck : public CCell {
public:
    explicit CCellCheck(CColumn& column) : CCell(kTypeCheck, column) {}
    void CreateEditor(const QFont& font) override;
    void MoveEditor(const QRect& rect, EditorMove how) override;
    void SetEditorValue(const VARIANT& value) override;
    void FocusEditor() override;
    VARIANT GetEditorValue() const override;
    void DrawCell(QPainter& p, const QRect& rect, const VARIANT& value, int row, int flag) const override;
};

// ---- editors ---------------------------------------------------------------

// Edit box of text columns: Enter ends the editing, Escape cancels it.
class CGridCtrl::CEditText : public QLineEdit {
public:
    CEditText(CCell& cell, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    // Handles one typed character; true when it was consumed.
    virtual bool TypeCharacter(QKeyEvent* e) { return false; }
    // Shortcuts that would put text in unchecked (paste, cut) are refused by masked editors.
    bool IsMaskedEditShortcutRefused(QKeyEvent* e) const;
    void ApplyState(const gridlogic::EditState& state);
    gridlogic::EditState State() const;

    CCell& m_cell;
};

class CGridCtrl::CEditNumber : public CEditText {
public:
    using CEditText::CEditText;

protected:
    bool TypeCharacter(QKeyEvent* e) override;
};

class CGridCtrl::CEditIP : public CEditText {
public:
    using CEditText::CEditText;

protected:
    bool TypeCharacter(QKeyEvent* e) override;
};

// Edit box with up-down arrows beside it; the arrows and the Up and Down keys
// step the number within the range, wrapping round.
class CGridCtrl::CEditUpDown : public CEditText {
public:
    CEditUpDown(CCell& cell, QWidget* parent);
    ~CEditUpDown() override;
    QWidget* Arrows() const { return m_arrows; }
    void SetRange(int minimum, int maximum);
    int Minimum() const { return m_min; }
    int Maximum() const { return m_max; }
    // Steps the number (+1 towards the maximum, -1 towards the minimum).
    void Step(int direction);
    // Places the edit and its arrows inside `rect`.
    void Attach(const QRect& rect);

protected:
    bool TypeCharacter(QKeyEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    class CArrows;
    QPointer<QWidget> m_arrows;
    int m_min = 0;
    int m_max = 255;
    int m_pos = 0;
};

class CGridCtrl::CEditDropdownlist : public QComboBox {
public:
    CEditDropdownlist(CCell& cell, QWidget* parent);
    ~CEditDropdownlist() override;

    void ClearEntries();
    void AddEntry(const VARIANT& value, const QString& text);
    int EntryCount() const { return static_cast<int>(m_values.size()); }
    const VARIANT& EntryValue(int index) const { return m_values[static_cast<size_t>(index)]; }
    // The selected entry, -1 for none.
    virtual int Selected() const { return currentIndex(); }
    virtual void Select(int index);
    bool IsDropped() const;
    // Closes an open list without it counting as closed by the user.
    virtual void CloseList();
    // Set when the row's value was in none of the entries and nothing was chosen since.
    bool m_unmatchedLoad = false;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    virtual void OnActivated(int index);

    CCell& m_cell;
    std::vector<VARIANT> m_values;
};

class CGridCtrl::CEditDropdown : public CEditDropdownlist {
public:
    class CDropDownEdit;

    CEditDropdown(CCell& cell, QWidget* parent);
    int Selected() const override { return m_selected; }
    void Select(int index) override;
    void Complete();

    void showPopup() override;
    void hidePopup() override;
    void CloseList() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void OnActivated(int index) override;

private:
    int m_selected = -1;
    bool m_popupOpen = false;
    bool m_chosen = false;
    bool m_closingQuietly = false;
};

// The edit part of the editable drop-down: Enter and Escape end the editing
// unless the list is open; every released key but the editing ones completes.
class CGridCtrl::CEditDropdown::CDropDownEdit : public QLineEdit {
public:
    CDropDownEdit(CEditDropdown& combo, CCell& cell);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    CEditDropdown& m_combo;
    CCell& m_cell;
};

// Date or time picker with a "none" check box.
class CGridCtrl::CEditDate : public QWidget {
public:
    CEditDate(CCell& cell, QWidget* parent, bool timeOnly);
    void SetNone();
    void SetDateTime(const QDateTime& value);
    bool IsNone() const;
    QDateTime DateTime() const;
    QCheckBox* CheckBox() const { return m_check; }
    QDateTimeEdit* Edit() const { return m_edit; }
    void FocusEdit();

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    CCell& m_cell;
    QCheckBox* m_check;
    QDateTimeEdit* m_edit;
    bool m_loading = false;
};

class CGridCtrl::CEditCheck : public QCheckBox {
public:
    CEditCheck(CCell& cell, QWidget* parent);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool hitButton(const QPoint& pos) const override;

private:
    CCell& m_cell;
};

// The date format of the user's locale, with four-digit years.
QString GridDateFormat();
// The time format of the user's locale with seconds, without a time zone.
QString GridTimeFormat();
