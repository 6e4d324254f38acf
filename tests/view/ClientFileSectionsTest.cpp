// The client's sections of a settings file besides `settings` and
// `record_view`: screen-mode layouts, the sections the live control keeps,
// and the clean-up before they are added again.

#include <gtest/gtest.h>

#include "common/Records.h"
#include "support/XmlTestSupport.h"
#include "view/ClientFileSections.h"

namespace {

using testsupport::ParseXml;

int Count(const XmlDocument& document, const char* xpath)
{
    std::vector<XmlNode> nodes;
    SelectNodesToVector(document, QString::fromUtf8(xpath), &nodes);
    return static_cast<int>(nodes.size());
}

TEST(ClientFileSectionsTest, StripRemovesOnlyWhatTheClientAdds)
{
    XmlDocument document = ParseXml(
        "<xmldata><own a='1'/><settings><time_format>1</time_format><TIME_FORMAT>2</TIME_FORMAT>"
        "<video_loss>v</video_loss></settings>"
        "<layout mode='0'><cam/><automatic enabled='1'/><automatic/></layout><layout><automatic/></layout>"
        "<exclusive-mode selected-group='g'/><exclusive-mode selected-group='g'/>"
        "<audio_setup/><serial_setup/><event_handler server_id='-1' name='a'><event_handler/></event_handler>"
        "<handler_sheduler name='s'/><record_view/><general_schedule/><general_schedule/>"
        "<deep><event_handler/></deep></xmldata>");
    StripClientSections(document);
    EXPECT_EQ(Count(document, "//automatic"), 0);
    EXPECT_EQ(Count(document, "//layout"), 2);
    EXPECT_EQ(Count(document, "//layout/cam"), 1);
    EXPECT_EQ(Count(document, "/xmldata/exclusive-mode"), 1);
    EXPECT_EQ(Count(document, "//event_handler|//handler_sheduler"), 0);
    EXPECT_EQ(Count(document, "/xmldata/audio_setup|/xmldata/serial_setup|/xmldata/record_view"), 0);
    EXPECT_EQ(Count(document, "/xmldata/general_schedule"), 0);
    EXPECT_EQ(Count(document, "/xmldata/own|/xmldata/deep"), 2);
    // `settings` children are the settings writer's to remove; foreign ones stay in any case.
    EXPECT_EQ(Count(document, "/xmldata/settings/video_loss"), 1);
}

TEST(ClientFileSectionsTest, LayoutModes)
{
    struct Case {
        const char* layout;
        int position;
        int mode;  // -1: skipped
    } cases[] = {
        {"<layout/>", 0, 0},           {"<layout/>", 10, 10},         {"<layout/>", 11, -1},
        {"<layout mode='7'/>", 0, 7},  {"<layout mode=' 3 '/>", 9, 3}, {"<layout mode='10'/>", 0, 10},
        {"<layout mode='11'/>", 0, -1}, {"<layout mode='-1'/>", 0, -1}, {"<layout mode='x'/>", 0, -1},
        {"<layout mode=''/>", 0, -1},
    };
    for (const Case& c : cases) {
        XmlDocument document = ParseXml(c.layout);
        const std::optional<int> mode = LayoutMode(document.DocumentElement(), c.position);
        EXPECT_EQ(mode.value_or(-1), c.mode) << c.layout << " at " << c.position;
    }
}

TEST(ClientFileSectionsTest, ModeSettingsRoundTripAndRanges)
{
    ModeList modes = DefaultModeList();
    ModeList written = DefaultModeList();
    CModeInfo& three = *written[3];
    three.enabled = 0;
    three.stream = 2;
    three.preference = 1;
    three.resolution = 30;
    three.frameRate = 7.5;
    three.quality = 7;
    three.bitrate = 65535;
    three.iframe = 255;
    XmlDocument document = XmlDocument::Create();
    XmlNode xmldata = document.AsNode().AppendElement(u"xmldata");
    for (int m = 10; m >= 0; --m) {  // listed backwards: each keeps its mode
        XmlNode layout = xmldata.AppendElement(u"layout");
        layout.SetAttribute(u"mode", QString::number(m));
        ASSERT_EQ(AppendModeSettings(layout, *written[m]), S_OK);
    }
    EXPECT_EQ(ReadModeSettings(document, modes), 11);
    for (int m = 0; m < 11; ++m)
        EXPECT_EQ(*modes[m], *written[m]) << "mode " << m;

    struct Case {
        const char* automatic;
        int CModeInfo::*field;
        int expected;  // -2: unchanged
    } cases[] = {
        {"<automatic><stream>4</stream></automatic>", &CModeInfo::stream, -2},
        {"<automatic><stream>3</stream></automatic>", &CModeInfo::stream, 3},
        {"<automatic><resolution>31</resolution></automatic>", &CModeInfo::resolution, -2},
        {"<automatic><RESOLUTION>30</RESOLUTION></automatic>", &CModeInfo::resolution, 30},
        {"<automatic><quality>7</quality></automatic>", &CModeInfo::quality, 7},
        {"<automatic><quality>8</quality></automatic>", &CModeInfo::quality, -2},
        {"<automatic><preference>2</preference></automatic>", &CModeInfo::preference, -2},
        {"<automatic><bitrate>70000</bitrate></automatic>", &CModeInfo::bitrate, -2},
        {"<automatic><bitrate>-1</bitrate></automatic>", &CModeInfo::bitrate, -2},
        {"<automatic><iframe>300</iframe></automatic>", &CModeInfo::iframe, -2},
        {"<automatic><iframe>255</iframe></automatic>", &CModeInfo::iframe, 255},
        {"<automatic/>", &CModeInfo::enabled, 1},
        {"<automatic enabled='0'/>", &CModeInfo::enabled, 0},
    };
    for (const Case& c : cases) {
        ModeList list = DefaultModeList();
        const CModeInfo before = *list[5];
        XmlDocument one =
            ParseXml((std::string("<xmldata><layout mode='5'>") + c.automatic + "</layout></xmldata>").c_str());
        ReadModeSettings(one, list);
        EXPECT_EQ((*list[5]).*c.field, c.expected == -2 ? before.*c.field : c.expected) << c.automatic;
    }
    struct RateCase {
        const char* text;
        bool taken;
    } rates[] = {{"75.0", false}, {"60.0", true}, {"0", true}, {"-0.5", false}, {"abc", false}, {"12,5", false}};
    for (const RateCase& c : rates) {
        ModeList list = DefaultModeList();
        list[0]->frameRate = 99.0;
        XmlDocument one = ParseXml((std::string("<xmldata><layout><automatic><framerate>") + c.text +
                                    "</framerate></automatic></layout></xmldata>")
                                       .c_str());
        ReadModeSettings(one, list);
        EXPECT_EQ(list[0]->frameRate != 99.0, c.taken) << c.text;
    }
    // A layout without automatic, or with a mode outside the list, changes nothing.
    ModeList list = DefaultModeList();
    EXPECT_EQ(ReadModeSettings(
                  ParseXml("<xmldata><layout mode='12'><automatic enabled='0'/></layout><layout/></xmldata>"), list),
              0);
}

TEST(ClientFileSectionsTest, LiveSections)
{
    EXPECT_EQ(TakeLiveSection(QStringLiteral("<audio_setup><play_mode>1</play_mode></audio_setup>"), u"audio_setup")
                  .value_or(QString()),
              QStringLiteral("<audio_setup><play_mode>1</play_mode></audio_setup>"));
    EXPECT_EQ(TakeLiveSection(QStringLiteral("<serial_setup><rs_port_num>3</rs_port_num><send_mode>1</send_mode>"
                                             "</serial_setup>"),
                              u"serial_setup")
                  .value_or(QString()),
              QStringLiteral("<serial_setup><send_mode>1</send_mode></serial_setup>"));
    EXPECT_EQ(TakeLiveSection(QStringLiteral("<x><general_schedule a='1'/></x>"), u"general_schedule").value_or(QString()),
              QStringLiteral("<general_schedule a=\"1\"/>"));
    EXPECT_FALSE(TakeLiveSection(QStringLiteral("<audio_setup>"), u"audio_setup"));
    EXPECT_FALSE(TakeLiveSection(QStringLiteral("<answer/>"), u"audio_setup"));
    EXPECT_FALSE(TakeLiveSection(QString(), u"audio_setup"));
}

TEST(ClientFileSectionsTest, SerialCounters)
{
    struct Case {
        const char* xml;
        bool shown;
    } cases[] = {
        {"<serial_setup><send_mode>0</send_mode><receive_mode>0</receive_mode></serial_setup>", false},
        {"<serial_setup><send_mode>1</send_mode><receive_mode>0</receive_mode></serial_setup>", true},
        {"<serial_setup><send_mode>0</send_mode><receive_mode>1</receive_mode></serial_setup>", true},
        {"<serial_setup><send_mode>-1</send_mode><receive_mode>0</receive_mode></serial_setup>", false},
        {"<serial_setup/>", false},
        {"<serial_setup><send_mode>x</send_mode></serial_setup>", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadSerialModes(ParseXml(c.xml).DocumentElement()).CountersShown(), c.shown) << c.xml;
}

}  // namespace
