#include <gtest/gtest.h>

#include "GridTestSupport.h"
#include "widgets/GridLogic.h"

using namespace gridlogic;
using platform::Variant;

namespace {

Variant GridLogicText(const char* s)
{
    return Variant(QString::fromUtf8(s));
}

}  // namespace

TEST(GridValues, StoredFormConvertsOrKeepsWhatTheCellHeld)
{
    struct Case {
        Variant in;
        VARTYPE vt;
        Variant current;
        Variant expected;
    } cases[] = {
        {Variant(), VT_I4, Variant(7), Variant::Null()},
        {Variant::Null(), VT_BSTR, GridLogicText("x"), Variant::Null()},
        {GridLogicText("42"), VT_I4, Variant(), Variant(42)},
        {Variant(42), VT_BSTR, Variant(), GridLogicText("42")},
        {GridLogicText("abc"), VT_I4, Variant(7), Variant(7)},  // no number: the cell keeps its value
        {GridLogicText("abc"), VT_I4, Variant(), Variant()},    // ... which may be nothing
        {Variant::Integer(VT_INT, 0), VT_BSTR, Variant(), GridLogicText("0")},
        {Variant::Integer(VT_INT, 0), VT_I4, Variant(), Variant(0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoredForm(c.in, c.vt, c.current), c.expected) << c.in.ToText().toStdString();
}

TEST(GridValues, ReadFormAndEditorComparison)
{
    EXPECT_EQ(ReadForm(Variant(), VT_I4), Variant());
    EXPECT_EQ(ReadForm(Variant::Null(), VT_I4), Variant::Null());
    EXPECT_EQ(ReadForm(GridLogicText("12"), VT_I4), Variant(12));
    EXPECT_EQ(ReadForm(GridLogicText("x"), VT_I4), Variant::Null());

    EXPECT_FALSE(EditorValueChanged(Variant(), Variant::Null()));
    EXPECT_FALSE(EditorValueChanged(Variant::Null(), Variant()));
    EXPECT_TRUE(EditorValueChanged(GridLogicText(""), Variant::Null()));
    EXPECT_TRUE(EditorValueChanged(Variant(1), Variant(1.0)));
    EXPECT_FALSE(EditorValueChanged(Variant(1), Variant(1)));
}

TEST(GridValues, NumbersFollowTheUserLocale)
{
    UserLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(StoredForm(GridLogicText("2,5"), VT_R8, Variant()), Variant(2.5));
    EXPECT_EQ(TextOf(Variant(2.5)), QStringLiteral("2,5"));
    EXPECT_EQ(FormatLocaleNumber(2500.75, 2), QStringLiteral("2.500,75"));
}

TEST(GridLists, AddingConvertsAndKeepsTheFirstOfEqualValues)
{
    ItemLists lists;
    EXPECT_EQ(AddItem(lists, 3, Variant(1), GridLogicText("one"), VT_BSTR), S_OK);
    EXPECT_EQ(AddItem(lists, 3, GridLogicText("1"), GridLogicText("uno"), VT_BSTR), S_FALSE);
    EXPECT_EQ(AddItem(lists, 3, Variant(2), Variant(2), VT_BSTR), S_OK);
    ASSERT_EQ(lists[3].size(), 2u);
    EXPECT_EQ(lists[3][0].value, GridLogicText("1"));
    EXPECT_EQ(lists[3][0].text, GridLogicText("one"));
    EXPECT_EQ(lists[3][1].text, GridLogicText("2"));

    // A value that cannot be converted is an error; the list exists all the same.
    EXPECT_EQ(AddItem(lists, 5, GridLogicText("x"), GridLogicText("x"), VT_I4), DISP_E_TYPEMISMATCH);
    ASSERT_NE(ExactList(lists, 5), nullptr);
    EXPECT_TRUE(ExactList(lists, 5)->empty());
}

TEST(GridLists, LookupFallsBackToTheDefaultList)
{
    ItemLists lists;
    EXPECT_EQ(ListOrDefault(lists, 4), nullptr);
    AddItem(lists, kDefaultList, Variant(0), GridLogicText("VBR"), VT_I4);
    EXPECT_EQ(ListOrDefault(lists, 4), ExactList(lists, kDefaultList));
    EXPECT_EQ(ExactList(lists, 4), nullptr);
    AddItem(lists, 4, Variant(0), GridLogicText("Off"), VT_I4);
    EXPECT_EQ(ListOrDefault(lists, 4), ExactList(lists, 4));
}

TEST(GridLists, ValueFromTextIsExactAndFirst)
{
    ItemList list{
        {Variant(1), GridLogicText("Fine")}, {Variant(2), GridLogicText("fine")}, {Variant(3), GridLogicText("Fine")}};
    EXPECT_EQ(ValueFromText(&list, GridLogicText("Fine")), Variant(1));
    EXPECT_EQ(ValueFromText(&list, GridLogicText("fine")), Variant(2));
    EXPECT_EQ(ValueFromText(&list, GridLogicText("FINE")), Variant::Integer(VT_INT, 0));
    EXPECT_EQ(ValueFromText(nullptr, GridLogicText("Fine")), Variant::Integer(VT_INT, 0));
}

TEST(GridDisplay, TextsOfCells)
{
    UserLocale english(QLocale::English, QLocale::UnitedStates);
    ItemList quality{{GridLogicText("0"), GridLogicText("Ultra fine")},
                     {GridLogicText("1"), GridLogicText("Very fine")}};
    ItemList empty;
    struct Case {
        Variant value;
        const ItemList* list;
        VARTYPE vt;
        bool password;
        QString expected;
    } cases[] = {
        {Variant::Null(), &quality, VT_BSTR, false, QString()},
        {GridLogicText("1"), &quality, VT_BSTR, false, QStringLiteral("Very fine")},
        {GridLogicText("7"), &quality, VT_BSTR, false, QStringLiteral("7")},  // not in the list: the value itself
        {GridLogicText("secret"), &quality, VT_BSTR, true, QStringLiteral("secret")},
        {GridLogicText("s"), nullptr, VT_BSTR, true, QStringLiteral("********")},
        {GridLogicText("s"), &empty, VT_BSTR, true, QStringLiteral("********")},
        {Variant(2500.75), nullptr, VT_R8, false, QStringLiteral("2,500.75")},
        {Variant(7.0), nullptr, VT_R8, false, QStringLiteral("7.00")},
        {Variant(42), nullptr, VT_I4, false, QStringLiteral("42")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayText(c.value, c.list, c.vt, c.password), c.expected) << c.expected.toStdString();
}

TEST(GridDisplay, LocaleNumberRoundsItsDecimalForm)
{
    const QLocale c = QLocale::c();
    EXPECT_EQ(FormatLocaleNumber(2.005, 2, c), QStringLiteral("2.01"));
    EXPECT_EQ(FormatLocaleNumber(-1234567.5, 0, c), QStringLiteral("-1,234,568"));
    EXPECT_EQ(FormatLocaleNumber(999.999, 2, c), QStringLiteral("1,000.00"));
    EXPECT_EQ(FormatLocaleNumber(-0.001, 2, c), QStringLiteral("0.00"));
    EXPECT_EQ(FormatLocaleNumber(0.5, 0, c), QStringLiteral("1"));
}

TEST(GridDisplay, FitTextCutsWithDotsDownToThreeCharacters)
{
    auto measure = [](const QString& s) { return static_cast<int>(s.size()) * 10; };
    EXPECT_EQ(FitText(QStringLiteral("Hello"), 50, measure), QStringLiteral("Hello"));
    EXPECT_EQ(FitText(QStringLiteral("Hello world"), 80, measure), QStringLiteral("Hello..."));
    EXPECT_EQ(FitText(QStringLiteral("Hello world"), 10, measure), QStringLiteral("Hel..."));
    EXPECT_EQ(FitText(QStringLiteral("abc"), 10, measure), QStringLiteral("abc"));
}

namespace {

EditState TypeNumber(EditState s, const QString& keys)
{
    for (QChar c : keys)
        s = ApplyNumberMask(s, c);
    return s;
}

EditState TypeIp(EditState s, const QString& keys)
{
    for (QChar c : keys)
        s = ApplyIpMask(s, c);
    return s;
}

}  // namespace

TEST(GridMasks, NumberEditorOverwritesSixDigits)
{
    EXPECT_EQ(TypeNumber({}, QStringLiteral("12a3")).text, QStringLiteral("123"));
    EditState full = TypeNumber({}, QStringLiteral("1234567"));
    EXPECT_EQ(full.text, QStringLiteral("123456"));
    EXPECT_EQ(full.selStart, 6);

    EditState atStart{QStringLiteral("123456"), 0, 0};
    EditState typed = ApplyNumberMask(atStart, QLatin1Char('9'));
    EXPECT_EQ(typed.text, QStringLiteral("923456"));
    EXPECT_EQ(typed.selStart, 1);

    // A selection collapses to its start, even for a refused character.
    EditState selected{QStringLiteral("123"), 1, 3};
    EXPECT_EQ(ApplyNumberMask(selected, QLatin1Char('x')).selEnd, 1);
    EXPECT_EQ(ApplyNumberMask(selected, QLatin1Char('7')).text, QStringLiteral("173"));
}

TEST(GridMasks, IpEditorInsertsDotsAndNeverAFourth)
{
    EXPECT_EQ(TypeIp({}, QStringLiteral("1921")).text, QStringLiteral("192."));
    EXPECT_EQ(TypeIp({}, QStringLiteral("1921168")).text, QStringLiteral("192.168"));
    EXPECT_EQ(TypeIp({}, QStringLiteral("192.168.1.10")).text, QStringLiteral("192.168.1.10"));
    EXPECT_EQ(TypeIp({}, QStringLiteral("192.168.100.2003")).text, QStringLiteral("192.168.100.200"));
    EXPECT_EQ(TypeIp({}, QStringLiteral("1..2")).text, QStringLiteral("1.2"));
    EXPECT_EQ(TypeIp({}, QStringLiteral("1.2.3.4.")).text, QStringLiteral("1.2.3.4"));
    EXPECT_EQ(TypeIp({}, QStringLiteral("1x2")).text, QStringLiteral("12"));
    EXPECT_EQ(TypeIp({}, QStringLiteral("1.2.3.4567")).text, QStringLiteral("1.2.3.456"));

    // Backspace takes the characters on both sides of the caret.
    EditState s{QStringLiteral("192.168"), 4, 4};
    EditState after = ApplyIpMask(s, kBackspace);
    EXPECT_EQ(after.text, QStringLiteral("19268"));
    EXPECT_EQ(after.selStart, 3);
    EXPECT_EQ(ApplyIpMask(EditState{QStringLiteral("12"), 0, 0}, kBackspace).text, QStringLiteral("2"));
}

TEST(GridMasks, CompletionSearchesFromTheSecondEntryAndWraps)
{
    std::vector<QString> entries{QStringLiteral("Primary"), QStringLiteral("Secondary 1"), QStringLiteral("primary copy")};
    EXPECT_EQ(FindCompletion(entries, QStringLiteral("pri")), 2);
    EXPECT_EQ(FindCompletion(entries, QStringLiteral("SEC")), 1);
    EXPECT_EQ(FindCompletion(entries, QStringLiteral("Primary")), 2);
    EXPECT_EQ(FindCompletion({QStringLiteral("Primary"), QStringLiteral("Other")}, QStringLiteral("pr")), 0);
    EXPECT_EQ(FindCompletion(entries, QStringLiteral("x")), -1);
    EXPECT_EQ(FindCompletion(entries, QString()), -1);
}

TEST(GridGeometryTest, ColumnsRowsAndCells)
{
    GridGeometry g;
    g.rowHeight = 20;
    g.widths = {50, 100};
    EXPECT_EQ(g.Pitch(), 23);
    EXPECT_EQ(g.ContentWidth(), 150);
    EXPECT_EQ(g.ContentHeight(0), 1);
    EXPECT_EQ(g.ContentHeight(3), 69);
    EXPECT_EQ(g.ColumnFromX(-1), -1);
    EXPECT_EQ(g.ColumnFromX(0), 0);
    EXPECT_EQ(g.ColumnFromX(49), 0);
    EXPECT_EQ(g.ColumnFromX(50), 1);
    EXPECT_EQ(g.ColumnFromX(150), -1);
    EXPECT_EQ(g.CellRect(2, 1, QPoint(10, 5)), QRect(40, 41, 99, 22));
    EXPECT_EQ(g.EditorRect(2, 1, QPoint(10, 5)), QRect(42, 42, 95, 20));
    EXPECT_EQ(g.CellBand(2, 1, QPoint(10, 5)), QRect(40, 41, 100, 23));

    g.rowHeader = true;
    EXPECT_EQ(g.ContentWidth(), 182);
    EXPECT_EQ(g.ColumnFromX(31), -1);
    EXPECT_EQ(g.ColumnFromX(32), 0);
    EXPECT_EQ(g.ColumnLeft(1), 82);
    EXPECT_EQ(g.RowFromY(22, 0), 0);
    EXPECT_EQ(g.RowFromY(0, 23), 1);
}

TEST(GridGeometryTest, ScrollingSteps)
{
    ScrollSteps narrow = ComputeScrollSteps(60, 10, 200, 100, 23);
    EXPECT_EQ(narrow.lineX, 60);
    EXPECT_EQ(narrow.lineY, 10);
    ScrollSteps wide = ComputeScrollSteps(600, 1000, 200, 100, 23);
    EXPECT_EQ(wide.lineX, 100);
    EXPECT_EQ(wide.lineY, 23);
    EXPECT_EQ(wide.pageX, 200);
    EXPECT_EQ(wide.pageY, 92);

    // Visible rows keep the position; below puts the row at the bottom, above at the top.
    EXPECT_EQ(EnsureRowVisiblePosition(2, 20, 0, 100), 0);
    EXPECT_EQ(EnsureRowVisiblePosition(4, 20, 0, 100), 0);
    EXPECT_EQ(EnsureRowVisiblePosition(5, 20, 0, 100), 20);
    EXPECT_EQ(EnsureRowVisiblePosition(1, 20, 60, 100), 20);
    EXPECT_EQ(ResizedWidth(5, 100), 20);
    EXPECT_EQ(ResizedWidth(180, 100), 80);
}

TEST(GridGeometryTest, MenuPointIsClampedToTheNearestWorkArea)
{
    std::vector<Monitor> monitors{{QRect(0, 0, 1000, 800), QRect(0, 0, 1000, 760)},
                                  {QRect(1000, 0, 800, 600), QRect(1040, 0, 760, 600)}};
    EXPECT_EQ(ClampToMonitor(QPoint(500, 100), monitors), 500);
    EXPECT_EQ(ClampToMonitor(QPoint(-50, 100), monitors), 0);
    EXPECT_EQ(ClampToMonitor(QPoint(2500, 100), monitors), 1800);
    EXPECT_EQ(ClampToMonitor(QPoint(1500, 700), monitors), 1500);  // below the second: x already inside
}
