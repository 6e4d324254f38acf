/*
 * Supplies the grid's calculations that need no window: value conversion, choice-list lookup,
 * display text, typing masks and pixel geometry. A value passes through StoredForm on its way into
 * a row and ReadForm on its way out, while DisplayText turns it into what a cell shows, preferring
 * a list item's text. The masks take an editor's text, selection and one typed character and
 * return the complete new state. The geometry works in content pixels and subtracts the scroll
 * position to get client rectangles. Nothing is remembered between calls, and only AddItem alters
 * an argument of its caller.
 */
#include "widgets/GridLogic.h"

#include <cmath>
#include <limits>

namespace gridlogic {

using platform::Variant;

// ---- values ----------------------------------------------------------------

bool IsEmptyOrNull(const VARIANT& v) { return v.IsEmpty() || v.IsNull(); }

// Conversion follows the default QLocale, the same one AddItem uses, so list values and cell
// values are read by the same rules. An empty optional means the conversion failed.
std::optional<VARIANT> Coerce(const VARIANT& v, VARTYPE vt) { return v.ConvertedTo(vt, QLocale()); }

// Empty and null input both become Null, which clears the cell. Input that cannot be converted
// leaves the cell at `current` instead of clearing it.
VARIANT StoredForm(const VARIANT& v, VARTYPE vt, const VARIANT& current)
{
    if (IsEmptyOrNull(v))
        return Variant::Null();
    if (auto converted = Coerce(v, vt))
        return *converted;
    return current;
}

// Unlike StoredForm, this passes Empty through as Empty, so a caller can still tell it from Null.
// A stored value that does not convert reads as Null.
VARIANT ReadForm(const VARIANT& stored, VARTYPE vt)
{
    if (IsEmptyOrNull(stored))
        return stored;
    if (auto converted = Coerce(stored, vt))
        return *converted;
    return Variant::Null();
}

// Empty is mapped to Null on both sides first, so a change from one kind of "no value" to the
// other does not count as a change.
bool EditorValueChanged(const VARIANT& editor, const VARIANT& last)
{
    const VARIANT a = editor.IsEmpty() ? Variant::Null() : editor;
    const VARIANT b = last.IsEmpty() ? Variant::Null() : last;
    return !(a == b);
}

QString TextOf(const VARIANT& v)
{
    if (v.Type() == VT_BSTR)
        return v.TextValue();
    if (auto text = Coerce(v, VT_BSTR))
        return text->TextValue();
    return QString();
}

// ---- choice lists ----------------------------------------------------------

const ItemList* ExactList(const ItemLists& lists, int listId)
{
    auto it = lists.find(listId);
    return it == lists.end() ? nullptr : &it->second;
}

// The fallback applies only when the id has no list at all; a list that exists but is empty is
// still returned.
const ItemList* ListOrDefault(const ItemLists& lists, int listId)
{
    if (const ItemList* list = ExactList(lists, listId))
        return list;
    return ExactList(lists, kDefaultList);
}

// Values are unique within a list after conversion to the column type: adding 1 and then the text
// "1" to an integer column keeps the first item and returns S_FALSE. A failed conversion returns
// its HRESULT and adds no item.
HRESULT AddItem(ItemLists& lists, int listId, const VARIANT& value, const VARIANT& text, VARTYPE vt)
{
    ItemList& list = lists[listId];
    VARIANT converted;
    HRESULT hr = value.ChangeType(vt, converted, QLocale());
    if (FAILED(hr))
        return hr;
    if (FirstItemWithValue(list, converted))
        return S_FALSE;
    list.push_back(Item{converted, Variant(TextOf(text))});
    return S_OK;
}

// The match is exact and case-sensitive, and the first item wins where texts repeat, since AddItem
// refuses only repeated values. With no list or no match the result is a VT_INT 0, not Null and
// not the column's own type.
VARIANT ValueFromText(const ItemList* list, const VARIANT& text)
{
    if (list) {
        const QString wanted = TextOf(text);
        for (const Item& item : *list) {
            if (item.text.TextValue() == wanted)
                return item.value;
        }
    }
    return Variant::Integer(VT_INT, 0);
}

const Item* LastItemWithValue(const ItemList& list, const VARIANT& value)
{
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->value == value)
            return &*it;
    }
    return nullptr;
}

const Item* FirstItemWithValue(const ItemList& list, const VARIANT& value)
{
    for (const Item& item : list) {
        if (item.value == value)
            return &item;
    }
    return nullptr;
}

// ---- display ---------------------------------------------------------------

int AlignmentOf(int typeParameter)
{
    if (typeParameter == 1)
        return kAlignCenter;
    if (typeParameter == 2)
        return kAlignRight;
    return kAlignLeft;
}

// The order of the tests decides the result: no value gives blank, even in a password column, then
// a non-empty list is consulted, then the column type. An empty list counts as none.
QString DisplayText(const VARIANT& value, const ItemList* list, VARTYPE columnType, bool password)
{
    if (IsEmptyOrNull(value))
        return QString();
    if (list && !list->empty()) {
        if (const Item* item = LastItemWithValue(*list, value))
            return item->text.TextValue();
        // A value that has no item is shown as its own text, so it stays visible in the cell.
        return TextOf(value);
    }
    if (columnType == VT_R8) {
        if (auto d = Coerce(value, VT_R8))
            return FormatLocaleNumber(d->DoubleValue(), 2);
    }
    // The mask has eight characters whatever the length of the value.
    if (password)
        return QStringLiteral("********");
    return TextOf(value);
}

QString FormatLocaleNumber(double value, int fractionDigits, const QLocale& locale)
{
    // Infinity and NaN must leave here, because the digit handling below relies on a decimal point
    // being present.
    if (!std::isfinite(value))
        return locale.toString(value);
    fractionDigits = std::clamp(fractionDigits, 0, 6);

    // The plain six-digit form first, as "%f" writes it.
    const QString plain = QString::number(value, 'f', 6);
    const bool negative = plain.startsWith(QLatin1Char('-'));
    const QString body = negative ? plain.mid(1) : plain;
    const int dot = body.indexOf(QLatin1Char('.'));
    QString digits = body.left(dot) + body.mid(dot + 1, fractionDigits);
    // Rounding looks at the first dropped decimal digit of the six-digit text, halves going away
    // from zero. 1234.565 with two digits gives "1234.565000", keeps "123456", sees the 5 and ends
    // as 123457, that is 1234.57. With six digits nothing is dropped, so no second rounding
    // happens.
    const bool roundUp = dot + 1 + fractionDigits < body.size() && body.at(dot + 1 + fractionDigits) >= QLatin1Char('5');
    int intLength = dot;
    if (roundUp) {
        int i = digits.size() - 1;
        for (; i >= 0; --i) {
            if (digits[i] == QLatin1Char('9')) {
                digits[i] = QLatin1Char('0');
            } else {
                digits[i] = QChar(digits[i].unicode() + 1);
                break;
            }
        }
        // The carry ran through every digit, so the number gains an integer place: 9.999 with two
        // digits goes from "999" to "000" to "1000", and intLength 2 splits that into 10.00.
        if (i < 0) {
            digits.prepend(QLatin1Char('1'));
            ++intLength;
        }
    }

    const QString intPart = digits.left(intLength);
    const QString fracPart = digits.mid(intLength);
    QString grouped;
    const QString groupSeparator = locale.groupSeparator();
    for (int i = 0; i < intPart.size(); ++i) {
        // Counting from the right puts a separator before each full group of three: in "1234567"
        // at i = 1 and i = 4. The i > 0 test prevents a leading one in "123".
        if (i > 0 && (intPart.size() - i) % 3 == 0)
            grouped += groupSeparator;
        grouped += intPart.at(i);
    }
    QString result = grouped;
    if (fractionDigits > 0)
        result += locale.decimalPoint() + fracPart;

    // The sign is decided after rounding, so -0.001 with two digits appears as 0.00 without a
    // minus.
    bool allZero = true;
    for (QChar c : digits) {
        if (c != QLatin1Char('0')) {
            allZero = false;
            break;
        }
    }
    if (negative && !allZero)
        result.prepend(locale.negativeSign());
    return result;
}

// Shortens one character at a time until the text with "..." fits. At least three original
// characters remain, so the result can still be wider than `width`, and a text of three characters
// or fewer comes back whole.
QString FitText(const QString& text, int width, const std::function<int(const QString&)>& measure)
{
    if (measure(text) <= width)
        return text;
    QString base = text;
    QString result = text;
    while (base.size() > 3) {
        base.chop(1);
        result = base + QStringLiteral("...");
        if (measure(result) <= width)
            break;
    }
    return result;
}

// ---- typing masks ----------------------------------------------------------

namespace {

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Replaces the character at `pos` (when there is one) by `c`; the caret follows it.
EditState Overwrite(QString text, int pos, QChar c)
{
    if (pos < text.size())
        text.remove(pos, 1);
    text.insert(pos, c);
    return EditState{text, pos + 1, pos + 1};
}

EditState Caret(const QString& text, int pos)
{
    pos = std::clamp(pos, 0, static_cast<int>(text.size()));
    return EditState{text, pos, pos};
}

}  // namespace

// Typing overwrites rather than inserts: "123" with the caret at 1 and a typed 9 becomes "193",
// caret 2. Only the start of a selection counts, and the rest of it is not deleted. Other
// characters, or a caret at 6 or beyond, leave the text as it is.
EditState ApplyNumberMask(const EditState& state, QChar c)
{
    const int caret = std::clamp(std::min(state.selStart, state.selEnd), 0, static_cast<int>(state.text.size()));
    if (caret < 6 && IsDigit(c))
        return Overwrite(state.text, caret, c);
    return Caret(state.text, caret);
}

EditState ApplyIpMask(const EditState& state, QChar c)
{
    constexpr int kPositions = 15;
    const QString& text = state.text;
    const int len = static_cast<int>(text.size());
    const int start = std::clamp(std::min(state.selStart, state.selEnd), 0, len);
    const int end = std::clamp(std::max(state.selStart, state.selEnd), 0, len);

    if (c == kBackspace) {
        QString t = text;
        t.remove(start, std::min(end + 1, len) - start);
        int caret = start;
        if (caret > 0) {
            t.remove(caret - 1, 1);
            --caret;
        }
        return Caret(t, caret);
    }

    const int p = start;
    // The longest dotted address, four groups of three digits and three dots, fills positions 0 to
    // 14, so nothing is typed from 15 on.
    if (p >= kPositions)
        return Caret(text, p);
    const int dots = static_cast<int>(text.count(QLatin1Char('.')));
    const QChar atCaret = p < len ? text.at(p) : QChar();
    const QChar dot = QLatin1Char('.');

    // With three dots present a typed dot only steps over a dot already at the caret; elsewhere
    // the caret stays.
    if (c == dot && dots == 3)
        return Caret(text, atCaret == dot ? p + 1 : p);
    // A dot next to another dot would create an empty group, so only the caret moves.
    if (p > 0 && c == dot && (text.at(p - 1) == dot || atCaret == dot))
        return Caret(text, p + 1);
    // After three characters without a dot the group is full and a dot is written in place of
    // whatever was typed: "192" plus 1 gives "192." with the caret at 4, and the 1 has to be typed
    // again. Once three dots exist, the key is ignored instead.
    if (p >= 3) {
        const QString before = text.mid(p - 3, 3);
        if (!before.contains(dot)) {
            if (dots < 3)
                return Overwrite(text, p, dot);
            return Caret(text, p);
        }
    }
    if (IsDigit(c) || c == dot)
        return Overwrite(text, p, c);
    return Caret(text, p);
}

int FindCompletion(const std::vector<QString>& entries, const QString& typed)
{
    const int n = static_cast<int>(entries.size());
    if (typed.isEmpty() || n == 0)
        return -1;
    // The search starts at index 1 and wraps, testing entry 0 last. For "Red", "Rose", "Blue" and
    // a typed "r" the result is 1, not 0.
    for (int k = 1; k <= n; ++k) {
        const int i = k % n;
        if (entries[i].startsWith(typed, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

// ---- geometry --------------------------------------------------------------

int GridGeometry::ContentWidth() const
{
    long long width = RowHeaderWidth();
    for (int w : widths)
        width += w;
    return static_cast<int>(std::clamp<long long>(width, 1, std::numeric_limits<int>::max() / 2));
}

int GridGeometry::ContentHeight(int rows) const
{
    // The product is formed in 64 bits and clamped before narrowing, so a huge row count cannot
    // overflow int; an empty grid still has height 1.
    long long height = static_cast<long long>(rows) * Pitch();
    return static_cast<int>(std::clamp<long long>(height, 1, std::numeric_limits<int>::max() / 2));
}

int GridGeometry::ColumnLeft(int column) const
{
    int left = RowHeaderWidth();
    for (int i = 0; i < column && i < static_cast<int>(widths.size()); ++i)
        left += widths[i];
    return left;
}

// Takes a content x, scroll position already added. A column owns its left edge but not its right
// one, so a zero-width column is never hit; the row header and the space after the last column
// give -1.
int GridGeometry::ColumnFromX(int x) const
{
    x -= RowHeaderWidth();
    if (x < 0)
        return -1;
    int right = 0;
    for (int i = 0; i < static_cast<int>(widths.size()); ++i) {
        right += widths[i];
        if (x < right)
            return i;
    }
    return -1;
}

int GridGeometry::RowFromY(int y, int scrollY) const
{
    // Negative positions are caught before dividing, since integer division truncates toward zero
    // and would report row 0. There is no upper check: a y below the last row yields an index past
    // the end, which the caller must test.
    const int content = scrollY + y;
    if (content < 0)
        return -1;
    return content / Pitch();
}

QRect GridGeometry::CellRect(int row, int column, QPoint scroll) const
{
    const int top = row * Pitch() - scroll.y();
    const int left = ColumnLeft(column) - scroll.x();
    // A column past the end gets width 0 and therefore an empty rectangle.
    const int width = column < static_cast<int>(widths.size()) ? widths[column] : 0;
    return QRect(left, top, width - 1, rowHeight + 2);
}

QRect GridGeometry::EditorRect(int row, int column, QPoint scroll) const
{
    const QRect cell = CellRect(row, column, scroll);
    // Leaves two pixels free at the left and right of the cell and one above and below.
    return QRect(cell.x() + 2, cell.y() + 1, cell.width() - 4, rowHeight);
}

// Covers the full column width and pitch, including the pixels CellRect leaves out, so
// neighbouring bands meet without gaps.
QRect GridGeometry::CellBand(int row, int column, QPoint scroll) const
{
    const int width = column < static_cast<int>(widths.size()) ? widths[column] : 0;
    return QRect(ColumnLeft(column) - scroll.x(), row * Pitch() - scroll.y(), width, Pitch());
}

ScrollSteps ComputeScrollSteps(int contentWidth, int contentHeight, int clientWidth, int clientHeight, int pitch)
{
    ScrollSteps s;
    s.lineX = std::min(100, contentWidth);
    s.lineY = std::min(pitch, contentHeight);
    s.pageX = clientWidth;
    // A page is a whole number of rows: height 100 with pitch 19 scrolls 95. The pitch test avoids
    // a division by zero.
    s.pageY = pitch > 0 ? (clientHeight / pitch) * pitch : clientHeight;
    return s;
}

// Scrolls as little as needed. With pitch 20, height 100 and scrollY 0, row 7 has its top at 140,
// past the limit of 80, so the result 60 places it at the bottom edge. A row above the view goes
// to the top edge.
int EnsureRowVisiblePosition(int row, int pitch, int scrollY, int clientHeight)
{
    const int top = row * pitch;
    if (top >= scrollY && top <= scrollY + clientHeight - pitch)
        return scrollY;
    if (top > scrollY)
        return top + pitch - clientHeight;
    return top;
}

int ClampToMonitor(QPoint p, const std::vector<Monitor>& monitors)
{
    if (monitors.empty())
        return p.x();
    const Monitor* nearest = nullptr;
    long long best = std::numeric_limits<long long>::max();
    for (const Monitor& m : monitors) {
        // A point on any monitor keeps its x, even outside that monitor's work area; clamping is
        // only for points off every monitor.
        if (m.area.contains(p))
            return p.x();
        const long long dx = p.x() < m.area.left() ? m.area.left() - p.x() : p.x() > m.area.right() ? p.x() - m.area.right() : 0;
        const long long dy = p.y() < m.area.top() ? m.area.top() - p.y() : p.y() > m.area.bottom() ? p.y() - m.area.bottom() : 0;
        // Squared distance is enough for comparing; on a tie the earlier monitor stays.
        const long long d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            nearest = &m;
        }
    }
    const QRect& work = nearest->workArea;
    return std::clamp(p.x(), work.left(), work.left() + work.width());
}

}  // namespace gridlogic
