#pragma once
// The grid's rules that need no window: how values are stored and read back in
// a column's type, choice lists, display texts, the typing masks of the number
// and address editors, completion in the editable drop-down, and the geometry of
// rows, columns and scrolling. The widgets only apply what these functions say.

#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QString>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/Variant.h"

namespace gridlogic {

using VARIANT = platform::Variant;

// ---- values ----------------------------------------------------------------

// Empty (VT_EMPTY) or null (VT_NULL).
bool IsEmptyOrNull(const VARIANT& v);

// `v` converted to `vt` with the user's locale; nullopt when it cannot be.
std::optional<VARIANT> Coerce(const VARIANT& v, VARTYPE vt);

// The form in which a value is kept in a cell of a column of type `vt`: empty
// and null become VT_NULL, anything else is converted. When the conversion
// fails the cell keeps `current`, what it held before.
VARIANT StoredForm(const VARIANT& v, VARTYPE vt, const VARIANT& current);

// A stored value as it is read back: converted to `vt` once more unless it is
// empty or null; VT_NULL when that fails.
VARIANT ReadForm(const VARIANT& stored, VARTYPE vt);

// Whether an editor's value differs from the value last put into the editor,
// an empty value counting as VT_NULL on both sides.
bool EditorValueChanged(const VARIANT& editor, const VARIANT& last);

// Text form of a value (VariantChangeType to text in the user's locale); empty
// text for values that have none.
QString TextOf(const VARIANT& v);

// ---- choice lists ----------------------------------------------------------

inline constexpr int kDefaultList = -1;

struct Item {
    VARIANT value;
    VARIANT text;  // always a text (VT_BSTR)
};
using ItemList = std::vector<Item>;
using ItemLists = std::map<int, ItemList>;

// The list with that id, or nullptr.
const ItemList* ExactList(const ItemLists& lists, int listId);
// The list with that id, falling back to the default list; nullptr when neither exists.
const ItemList* ListOrDefault(const ItemLists& lists, int listId);

// Adds {value, text} to list `listId` (created when missing). The value is
// converted to `vt` first; a failed conversion returns its error and changes
// nothing. An item whose value is already in the list is not added again.
HRESULT AddItem(ItemLists& lists, int listId, const VARIANT& value, const VARIANT& text, VARTYPE vt);

// The value of the first item whose text equals `text` exactly; VT_INT 0 when
// there is none or there is no list.
VARIANT ValueFromText(const ItemList* list, const VARIANT& text);

// The item with that value, searched from the last to the first.
const Item* LastItemWithValue(const ItemList& list, const VARIANT& value);
// The first item with that value.
const Item* FirstItemWithValue(const ItemList& list, const VARIANT& value);

// ---- display ---------------------------------------------------------------

inline constexpr int kAlignLeft = 0;
inline constexpr int kAlignCenter = 1;
inline constexpr int kAlignRight = 2;
// Drawing alignment of a column's type parameter: 1 centred, 2 right, else left.
int AlignmentOf(int typeParameter);

// The display text of a cell: empty for empty or null values; the item text when
// the cell's list holds the value; the value's text when the list does not;
// without a list a VT_R8 column shows 2 fraction digits in the locale's number
// format, a password column eight asterisks, anything else the value's text.
QString DisplayText(const VARIANT& value, const ItemList* list, VARTYPE columnType, bool password);

// A number in the locale's number format (grouping, separators, sign) with the
// given fraction digits, rounded half away from zero on its six-digit decimal form.
QString FormatLocaleNumber(double value, int fractionDigits, const QLocale& locale = QLocale());

// A text that fits `width`: the text itself when it fits; otherwise its last
// character is dropped and "..." appended, repeatedly, until the result fits or
// only three characters of the text are left.
QString FitText(const QString& text, int width, const std::function<int(const QString&)>& measure);

// ---- typing masks ----------------------------------------------------------

struct EditState {
    QString text;
    int selStart = 0;  // selection [selStart, selEnd); the caret when equal
    int selEnd = 0;
};

// Number editor ("999999"): a digit overwrites the character at the caret while
// the caret is below 6; anything else is dropped. The selection is collapsed to
// its start first. Not for Backspace, Enter or Escape.
EditState ApplyNumberMask(const EditState& state, QChar c);

inline constexpr QChar kBackspace = QChar(0x08);

// Address editor ("999999999999999"): dots are added after three digits, never
// a fourth one; digits and dots overwrite; Backspace takes the characters on
// both sides of the caret. Not for Enter or Escape.
EditState ApplyIpMask(const EditState& state, QChar c);

// Completion of the editable drop-down: the index of the first entry whose
// text starts with `typed` (case ignored), searched from the second entry on
// and wrapping round to the first; -1 when none or when `typed` is empty.
int FindCompletion(const std::vector<QString>& entries, const QString& typed);

// ---- geometry --------------------------------------------------------------

inline constexpr int kRowHeaderWidth = 32;

struct GridGeometry {
    int rowHeight = 16;  // h
    bool rowHeader = false;
    std::vector<int> widths;

    int Pitch() const { return rowHeight + 3; }
    int HeaderBand() const { return rowHeight + 3; }
    int RowHeaderWidth() const { return rowHeader ? kRowHeaderWidth : 0; }
    int ContentWidth() const;
    int ContentHeight(int rows) const;
    // Content x of a column's left edge.
    int ColumnLeft(int column) const;
    // The column under a content x; -1 left of the first or right of the last.
    int ColumnFromX(int x) const;
    // Row under a y in inner-window coordinates (may be past the last row).
    int RowFromY(int y, int scrollY) const;
    // Cell rectangle in inner-window coordinates.
    QRect CellRect(int row, int column, QPoint scroll) const;
    // The editor's rectangle: the cell shrunk by 2 left and right and 1 at the top, h high.
    QRect EditorRect(int row, int column, QPoint scroll) const;
    // The band of a row under a column: the column's width and the full pitch.
    QRect CellBand(int row, int column, QPoint scroll) const;
};

struct ScrollSteps {
    int lineX = 1;
    int lineY = 1;
    int pageX = 1;
    int pageY = 1;
};
ScrollSteps ComputeScrollSteps(int contentWidth, int contentHeight, int clientWidth, int clientHeight, int pitch);

// Vertical position after making a row wholly visible.
int EnsureRowVisiblePosition(int row, int pitch, int scrollY, int clientHeight);

// The x at which a menu opens: unchanged when (x, y) lies on a monitor; else
// clamped to the work area of the nearest monitor.
struct Monitor {
    QRect area;
    QRect workArea;
};
int ClampToMonitor(QPoint p, const std::vector<Monitor>& monitors);

// Width of a resized column: at least 20 pixels from its left edge.
inline int ResizedWidth(int x, int left) { return std::max(x, left + 20) - left; }

}  // namespace gridlogic
