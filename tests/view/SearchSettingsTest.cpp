// The parts of the search control's settings document that the client writes
// from its settings record.

#include <gtest/gtest.h>

#include "common/XmlHelpers.h"
#include "view/SearchSettings.h"

namespace {

// Replaces the caller's document with a fresh one and hands back its root, so a test can work on
// the node and then serialise the whole document.
XmlNode NewRoot(XmlDocument& doc)
{
    doc = XmlDocument::Create();
    return doc.AsNode().AppendElement(u"nvr_search");
}

// The complete text is compared, so the order of items and attributes counts as well as their
// values. Only the name item carries groupname.
TEST(SearchSettingsTest, DisplayOfAFreshRecord)
{
    XmlDocument doc;
    XmlNode root = NewRoot(doc);
    ASSERT_EQ(searchsettings::AddDisplay(root, CClientSettings()), 0);
    EXPECT_EQ(doc.Xml(),
              QStringLiteral("<nvr_search><display deinterlacing=\"1\"><aspect-ratio keep=\"0\"/>"
                             "<osd font=\"Tahoma\" color=\"ffffff\" size=\"15\">"
                             "<content name=\"name\" enabled=\"true\" valign=\"top\" groupname=\"0\"/>"
                             "<content name=\"time\" enabled=\"false\" valign=\"top\"/>"
                             "<content name=\"stat\" enabled=\"false\" valign=\"bottom\"/>"
                             "<content name=\"motion\" enabled=\"false\" valign=\"top\"/>"
                             "<content name=\"record\" enabled=\"true\" valign=\"top\"/>"
                             "</osd></display></nvr_search>"));
}

// The codes in m_nOsd combine visibility and place: 0 is off at the top, 1 on at the top, 2 on at
// the bottom, 3 off at the bottom. So {2, 3, 1, 0, 2} must give true, false, true, false, true for
// enabled and bottom, bottom, top, top, bottom for valign.
TEST(SearchSettingsTest, DisplayColourAndItemsAndOneDisplayOnly)
{
    CClientSettings s;
    s.m_crOsdColor = RGB(0, 0, 255);
    s.m_nOsd = {2, 3, 1, 0, 2};
    s.m_bOsdGroupName = 1;
    XmlDocument doc;
    XmlNode root = NewRoot(doc);
    ASSERT_EQ(searchsettings::AddDisplay(root, s), 0);
    // The second call must replace the display element of the first; a plain append would leave
    // two and double each list below.
    ASSERT_EQ(searchsettings::AddDisplay(root, s), 0);
    std::vector<XmlNode> displays;
    SelectNodesToVector(doc, u"//display", &displays);
    ASSERT_EQ(displays.size(), 1u);
    XmlNode osd;
    ASSERT_EQ(SelectSingleNode(doc, u"//osd", &osd), S_OK);
    // Blue is the lowest byte of the written number and leading zeros are dropped, so RGB(0, 0,
    // 255) becomes "ff" and not "0000ff".
    EXPECT_EQ(osd.Attribute(u"color"), QStringLiteral("ff"));
    std::vector<QString> enabled, valign, group;
    SelectNodeTextsToVector(doc, u"//content/@enabled", &enabled);
    SelectNodeTextsToVector(doc, u"//content/@valign", &valign);
    SelectNodeTextsToVector(doc, u"//content/@groupname", &group);
    EXPECT_EQ(enabled, (std::vector<QString>{"true", "false", "true", "false", "true"}));
    EXPECT_EQ(valign, (std::vector<QString>{"bottom", "bottom", "top", "top", "bottom"}));
    EXPECT_EQ(group, (std::vector<QString>{"1"}));
}

TEST(SearchSettingsTest, GeneralIsReusedAndItsChildrenReplaced)
{
    CClientSettings s;
    s.m_nTimeFormat = 0;
    s.m_nDateFormat = 2;
    s.m_bDisableLackMsg = 1;
    XmlDocument doc = XmlDocument::Create();
    // The old time_format stands before other, while the expected text has it after. The known
    // child is removed and written anew at the end, and the foreign child stays.
    ASSERT_EQ(doc.LoadXml(u"<nvr_search><general><time_format use24h=\"1\"/><other/></general></nvr_search>"), S_OK);
    XmlNode root = doc.DocumentElement();
    ASSERT_EQ(searchsettings::AddGeneral(root, s), 0);
    ASSERT_EQ(searchsettings::AddGeneral(root, s), 0);
    EXPECT_EQ(doc.Xml(), QStringLiteral("<nvr_search><general><other/><time_format use24h=\"0\"/>"
                                        "<date_format dateformat=\"2\"/><disable_lack_msg disablelackmsg=\"1\"/>"
                                        "</general></nvr_search>"));
    // An empty node is refused with an error code, where the calls above return 0.
    EXPECT_EQ(searchsettings::AddGeneral(XmlNode(), s), E_INVALIDARG);
}

TEST(SearchSettingsTest, PlaybackTakesTheControlsValuesOrIsMadeFromTheRecord)
{
    // An absent attribute gives a fixed value (1, 0, 0, 0 in column order), not the record's. One
    // that is present but no number reads as 0, which is why show_playback_time="x" expects 0
    // where a missing one expects 1.
    const struct {
        const char* name;
        QString document;
        int showTime, keyframes, buffering, unregistered;
    } cases[] = {
        {"none", QStringLiteral("<nvr_search/>"), 1, 0, 0, 0},
        {"all", QStringLiteral("<nvr_search><playback show_playback_time=\"0\" decode_only_keyframes=\"1\" "
                               "buffering_time=\"3\" show_unregistered=\"1\" font_size=\"40\"/></nvr_search>"),
         0, 1, 3, 1},
        {"absent ones", QStringLiteral("<nvr_search><playback/></nvr_search>"), 1, 0, 0, 0},
        {"not numbers", QStringLiteral("<nvr_search><playback show_playback_time=\"x\"/></nvr_search>"), 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CClientSettings s;
        // Values unlike those expected, so a record that is simply left alone fails: for the bare
        // playback element the 9 has to become 0.
        s.m_nBufferingTime = 9;
        s.m_bShowUnregistered = 1;
        // Without a playback element the element is made from the record, so the record itself
        // must hold the zeros that this row expects.
        if (std::string(c.name) == "none") {
            s.m_nBufferingTime = 0;
            s.m_bShowUnregistered = 0;
        }
        XmlDocument doc = XmlDocument::Create();
        ASSERT_EQ(doc.LoadXml(c.document), S_OK);
        ASSERT_EQ(searchsettings::MergePlayback(doc.DocumentElement(), &s), 0);
        EXPECT_EQ(s.m_bShowPlaybackTime, c.showTime);
        EXPECT_EQ(s.m_bDecodeOnlyKeyframes, c.keyframes);
        EXPECT_EQ(s.m_nBufferingTime, c.buffering);
        EXPECT_EQ(s.m_bShowUnregistered, c.unregistered);
        EXPECT_EQ(s.m_nFontSize, 15) << "font_size is only written";
        std::vector<XmlNode> playback;
        SelectNodesToVector(doc, u"//playback", &playback);
        ASSERT_EQ(playback.size(), 1u);
        // The merge also writes back: the 40 in the second document is overwritten by the record's
        // 15.
        EXPECT_EQ(playback[0].Attribute(u"font_size"), QStringLiteral("15"));
        EXPECT_EQ(playback[0].Attribute(u"buffering_time"), QString::number(c.buffering));
    }
}

TEST(SearchSettingsTest, PlaybackValuesTheOperatorChangedAreKept)
{
    CClientSettings before;
    CClientSettings after = before;
    after.m_bShowUnregistered = 1;
    after.m_nBufferingTime = 4;
    // The result is a bit mask with one bit for each playback value that differs between the two
    // records.
    const unsigned changed = searchsettings::PlaybackChanges(before, after);
    EXPECT_EQ(changed, searchsettings::kShowUnregistered | searchsettings::kBufferingTime);
    EXPECT_EQ(searchsettings::PlaybackChanges(after, after), 0u);
    XmlDocument doc = XmlDocument::Create();
    ASSERT_EQ(doc.LoadXml(QStringLiteral("<nvr_search><playback show_playback_time=\"0\" decode_only_keyframes=\"1\" "
                                         "buffering_time=\"2\" show_unregistered=\"0\"/></nvr_search>")),
              S_OK);
    CClientSettings s = after;
    // The last argument names the values to keep from the record. Buffering time changed too but
    // is left out of the mask here, so the document's 2 replaces the record's 4.
    ASSERT_EQ(searchsettings::MergePlayback(doc.DocumentElement(), &s, searchsettings::kShowUnregistered), 0);
    EXPECT_EQ(s.m_bShowUnregistered, 1) << "kept";
    EXPECT_EQ(s.m_nBufferingTime, 2);
    EXPECT_EQ(s.m_bShowPlaybackTime, 0);
    EXPECT_EQ(s.m_bDecodeOnlyKeyframes, 1);
    std::vector<XmlNode> playback;
    SelectNodesToVector(doc, u"//playback", &playback);
    ASSERT_EQ(playback.size(), 1u);
    // The kept value also goes into the document, replacing the 0 that was loaded.
    EXPECT_EQ(playback[0].Attribute(u"show_unregistered"), QStringLiteral("1"));
}

TEST(SearchSettingsTest, KindOfTheWholeDocument)
{
    // The kind starts at 170; a bookmark child adds 1 and a state child adds 64, so both together
    // give 170 + 1 + 64 = 235. Only direct children of the root count, hence the state inside x
    // leaves 170.
    const struct {
        QString document;
        LONG kind;
    } cases[] = {{QStringLiteral("<nvr_search/>"), 170},
                 {QStringLiteral("<nvr_search><bookmark/></nvr_search>"), 171},
                 {QStringLiteral("<nvr_search><state/></nvr_search>"), 234},
                 {QStringLiteral("<nvr_search><state/><bookmark/></nvr_search>"), 235},
                 {QStringLiteral("<nvr_search><x><state/></x></nvr_search>"), 170}};
    for (const auto& c : cases) {
        XmlDocument doc = XmlDocument::Create();
        ASSERT_EQ(doc.LoadXml(c.document), S_OK);
        EXPECT_EQ(searchsettings::WholeDocumentKind(doc.DocumentElement()), c.kind) << c.document.toStdString();
    }
}

}  // namespace
