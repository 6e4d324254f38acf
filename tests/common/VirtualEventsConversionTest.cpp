// The older form of the time events converted to the current one.

#include <gtest/gtest.h>

#include "common/VirtualEventsConversion.h"
#include "support/XmlTestSupport.h"

namespace {

// One schedule, Night, with a single time pair (1, 5), and names that refer to it from two lists.
// Day and Gone match no entry of the map, so both lists mix a name that can be resolved with one
// that cannot. The count of 6 stands beside one real item, so the checks can tell the count text
// from the number of items.
constexpr const char* kOld =
    "<xmldata><virtual_event_schedule>"
    "<m_mapScheduler><count>1</count>"
    "<item><first>Night</first><second><m_vSpecificTime><count>6</count>"
    "<item><first>1</first><second>5</second></item></m_vSpecificTime><mask>7</mask></second></item>"
    "</m_mapScheduler>"
    "<m_vsetCamAssign><item><item><first>cam</first><second>Night</second></item>"
    "<item><first>cam2</first><second>Day</second></item></item></m_vsetCamAssign>"
    "<m_vScheduleOrder><item>Night</item><item>Gone</item></m_vScheduleOrder>"
    "</virtual_event_schedule></xmldata>";

using testsupport::ParseXml;

// The result code is dropped: a path without a match leaves the text null, which differs from the
// values expected below, so the comparison itself reports the miss.
QString Text(const XmlDocument& document, const QByteArray& xpath)
{
    QString text;
    GetNodeTextByXPath(document, QString::fromUtf8(xpath), &text);
    return text;
}

// Also used to show that an element is absent. A selection that fails leaves the vector empty and
// counts as 0 too.
int Count(const XmlDocument& document, const QByteArray& xpath)
{
    std::vector<XmlNode> nodes;
    SelectNodesToVector(document, QString::fromUtf8(xpath), &nodes);
    return static_cast<int>(nodes.size());
}

// Predictable keys in place of the default source. The index starts at 0, and the low bits of
// 1700000000 are zero, so small numbers simply add up: index 0 gives 1700000001 and index 2 gives
// 1700000003.
ScheduleKeySource FixedKeys()
{
    return [](int index) { return 1700000000 ^ (index + 1); };
}

TEST(VirtualEventsConversionTest, OneScheduleUsedByOneAssignment)
{
    XmlDocument document = ParseXml(QString::fromUtf8(kOld));
    // The conversion works on the document passed in, so the checks below read its outcome from
    // the same object.
    ASSERT_EQ(ConvertVirtualEventsToNewFormat(document, nullptr, FixedKeys()), S_OK);
    const QString key = QString::number(1700000000 ^ 1);
    const char* old = "/xmldata/virtual_event_schedule/";
    auto at = [old](const char* rest) { return QByteArray(old).append(rest); };
    EXPECT_EQ(Text(document, at("m_mapScheduler/item/first")), key);
    // The name moves out of first, where the key now stands, into m_szName. Stepping to the last
    // child makes the position part of the check: an m_szName elsewhere in second would give no
    // text.
    EXPECT_EQ(Text(document, at("m_mapScheduler/item/second/*[last()]/self::m_szName")), QStringLiteral("Night"));
    // Count and items both grow by six: 6 becomes 12, and one item becomes seven. A recount of the
    // items would have written 7 here.
    EXPECT_EQ(Text(document, at("m_mapScheduler/item/second/m_vSpecificTime/count")), QStringLiteral("12"));
    EXPECT_EQ(Count(document, at("m_mapScheduler/item/second/m_vSpecificTime/item")), 7);
    // The added pairs go behind the old one, so the last item is (0, 946684800) and no longer (1,
    // 5).
    EXPECT_EQ(Text(document, at("m_mapScheduler/item/second/m_vSpecificTime/item[last()]/second")),
              QStringLiteral("946684800"));
    EXPECT_EQ(Text(document, at("m_mapScheduler/item/second/m_vSpecificTime/item[last()]/first")), QStringLiteral("0"));
    // References by name must follow the key. Otherwise the assignment would still say Night while
    // the map entry is called 1700000001.
    EXPECT_EQ(Text(document, at("m_vsetCamAssign/item/item[1]/second")), key);
    EXPECT_EQ(Text(document, at("m_vsetCamAssign/item/item[2]/second")), QStringLiteral("Day"));  // unknown name kept
    EXPECT_EQ(Text(document, at("m_vScheduleOrder/item[1]")), key);
    EXPECT_EQ(Text(document, at("m_vScheduleOrder/item[2]")), QStringLiteral("Gone"));
    // The new elements, copies of the converted parts.
    EXPECT_EQ(Count(document, "/xmldata/virtual_events[@class_id='0'][@tracking_level='0'][@version='0']"), 1);
    EXPECT_EQ(Text(document, "/xmldata/virtual_events/m_vsetCamAssign/item/item[1]/second"), key);
    // Two children in total, and the next two checks fix their order: the schedules first, then
    // the order list.
    EXPECT_EQ(Count(document, "/xmldata/general_schedule/*"), 2);
    EXPECT_EQ(Count(document, "/xmldata/general_schedule/*[1]/self::m_mapScheduler"), 1);
    EXPECT_EQ(Count(document, "/xmldata/general_schedule/*[2]/self::m_vScheduleOrder"), 1);
    EXPECT_EQ(Text(document, "/xmldata/general_schedule/m_mapScheduler/item/first"), key);
    EXPECT_EQ(Text(document, "/xmldata/general_schedule/m_vScheduleOrder/item[1]"), key);
    // The old element stays; loading again does not convert it twice.
    EXPECT_EQ(Count(document, "/xmldata/virtual_event_schedule"), 1);
    // Taken after the first conversion, so the second call is compared with the finished document,
    // new elements included.
    const QString once = document.Xml();
    EXPECT_EQ(ConvertVirtualEventsToNewFormat(document, nullptr, FixedKeys()), S_FALSE);
    EXPECT_EQ(document.Xml(), once);
}

TEST(VirtualEventsConversionTest, NothingToConvert)
{
    // Four ways of having no work: the current form is already there, the root is empty, the old
    // element has no content, or the root is a different one.
    for (const char* xml : {"<xmldata><general_schedule/></xmldata>", "<xmldata/>",
                            "<xmldata><virtual_event_schedule/></xmldata>", "<other/>"}) {
        XmlDocument document = ParseXml(QString::fromUtf8(xml));
        const QString before = document.Xml();
        EXPECT_EQ(ConvertVirtualEventsToNewFormat(document), S_FALSE) << xml;
        EXPECT_EQ(document.Xml(), before) << xml;
    }
    EXPECT_EQ(ConvertVirtualEventsToNewFormat(XmlDocument()), E_INVALIDARG);
}

TEST(VirtualEventsConversionTest, NamesThatNeedEscapingAndIncompleteItems)
{
    // Once parsed, the first name holds a bare less-than sign, ampersand and quote, and the order
    // list must find it by that parsed text. Broken has an empty second without m_vSpecificTime,
    // so it gets no key and its name stays in the order list.
    XmlDocument document = ParseXml(QStringLiteral(
        "<xmldata><virtual_event_schedule><m_mapScheduler>"
        "<item><first>a&lt;b&amp;\"c</first><second><m_vSpecificTime><count>6</count></m_vSpecificTime></second></item>"
        "<item><first>Broken</first><second/></item>"
        "<item><first>Day</first><second><m_vSpecificTime><count>6</count></m_vSpecificTime></second></item>"
        "</m_mapScheduler><m_vScheduleOrder><item>a&lt;b&amp;\"c</item><item>Broken</item><item>Day</item>"
        "</m_vScheduleOrder></virtual_event_schedule></xmldata>"));
    ASSERT_EQ(ConvertVirtualEventsToNewFormat(document, nullptr, FixedKeys()), S_OK);
    const char* order = "/xmldata/general_schedule/m_vScheduleOrder/item";
    EXPECT_EQ(Text(document, QByteArray(order) + "[1]"), QString::number(1700000000 ^ 1));
    EXPECT_EQ(Text(document, QByteArray(order) + "[2]"), QStringLiteral("Broken"));
    // The skipped item still uses up its index: Day is the third item, so its key is 1700000003
    // and not 1700000002.
    EXPECT_EQ(Text(document, QByteArray(order) + "[3]"), QString::number(1700000000 ^ 3));
    EXPECT_EQ(Text(document, "/xmldata/general_schedule/m_mapScheduler/item[1]/second/m_szName"),
              QStringLiteral("a<b&\"c"));
    EXPECT_EQ(Count(document, "/xmldata/virtual_events"), 0);  // no assignments in the old element
}

TEST(VirtualEventsConversionTest, KeysDifferPerItem)
{
    XmlDocument document = ParseXml(QStringLiteral(
        "<xmldata><virtual_event_schedule><m_mapScheduler>"
        "<item><first>A</first><second><m_vSpecificTime><count>6</count></m_vSpecificTime></second></item>"
        "<item><first>B</first><second><m_vSpecificTime><count>6</count></m_vSpecificTime></second></item>"
        "</m_mapScheduler><m_vScheduleOrder><item>A</item><item>B</item></m_vScheduleOrder>"
        "</virtual_event_schedule></xmldata>"));
    // Runs with the default key source, whose values are not known here, so the keys are compared
    // with each other instead of with constants.
    ASSERT_EQ(ConvertVirtualEventsToNewFormat(document), S_OK);
    const QString a = Text(document, "/xmldata/general_schedule/m_vScheduleOrder/item[1]");
    const QString b = Text(document, "/xmldata/general_schedule/m_vScheduleOrder/item[2]");
    EXPECT_NE(a, b);
    // Without this check a run that left the names alone would pass as well, since A and B already
    // differ.
    EXPECT_NE(a, QStringLiteral("A"));
}

}  // namespace
