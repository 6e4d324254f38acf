// The recorder documents without widgets: recording settings, servers
// configuration, storage, holidays, the search control's recorder list, the
// monitor list and the built-in schedules.

#include <gtest/gtest.h>

#include "XmlTestHelpers.h"
#include "common/CameraList.h"
#include "common/Language.h"
#include "common/Records.h"
#include "support/XmlTestSupport.h"
#include "view/RecordSettingsXml.h"
#include "view/RecorderLists.h"
#include "view/ServersConfigXml.h"
#include "view/StorageXml.h"

namespace {

using viewtest::Count;
using viewtest::Text;

// Every text goes in through the record's setters, and the address kind keeps its default here. A
// test that wants an RTSP or ONVIF camera sets the kind afterwards and then gives the address
// again. The caller owns the record and usually moves it into a camera list.
std::unique_ptr<CCameraInfo> KelmCamera(const QString& group, const QString& name, const QString& address,
                                        const QString& port, const QString& channel)
{
    auto camera = std::make_unique<CCameraInfo>();
    camera->SetGroup(group);
    camera->SetName(name);
    camera->SetAddress(address);
    camera->SetPort(port);
    camera->SetChannel(channel);
    return camera;
}

using testsupport::ParseXml;

// A `rec_cfg` element of its own, as the recorder would send it.
XmlNode RecCfg(const QString& inner)
{
    XmlNode node;
    // An EXPECT and not an ASSERT, since a fatal assertion cannot be used in a function that
    // returns a value. If the text does not parse, the test fails but still runs on with whatever
    // node it has.
    EXPECT_EQ(CreateNodeFromXmlText(QStringLiteral("<rec_cfg>%1</rec_cfg>").arg(inner), &node), S_OK);
    return node;
}

// Holds a language text for the length of one test. The language object is reached through a
// global getter, so what is loaded here is seen by the code under test without being passed to it,
// and would be seen by later tests too if it were not dropped again.
class LanguageScope {
public:
    explicit LanguageScope(const QString& xml)
    {
        // The global object may not exist yet when this test runs first or alone, so it is created
        // on demand before the text is loaded into it.
        if (!GetLanguage())
            CreateLanguage();
        EXPECT_TRUE(GetLanguage()->InitXML(xml));
    }
    ~LanguageScope()
    {
        // Destroying the object drops the loaded names, and creating it again at once leaves the
        // following tests a language object to work with.
        DestroyLanguage();
        CreateLanguage();
    }
};

// ---- Recording settings --------------------------------------------------------------

XmlNode BuildRecCfg(const CCameraInfo& camera)
{
    // The settings are written under a scratch server element and the rec_cfg node is handed out.
    // The document goes out of scope on return, so callers rely on the node keeping its tree
    // alive.
    XmlDocument doc = XmlDocument::Create();
    XmlNode server = doc.AsNode().AppendElement(u"server");
    EXPECT_EQ(recordsettings::AppendRecordSettings(server, camera), S_OK);
    XmlNode cfg;
    // The result is not checked here: without a rec_cfg element the node stays null, which the
    // first test below asserts against before it reads anything.
    SelectSingleNode(server, u"rec_cfg", &cfg);
    return cfg;
}

// Pins what an untouched camera record writes: the built-in legends and events, the markers for
// values that were not set, and the exact order of the child elements.
TEST(RecordSettingsXml, DefaultCameraGivesItsLegendsEventsAndUnsetValues)
{
    CCameraInfo camera;
    const XmlNode cfg = BuildRecCfg(camera);
    ASSERT_FALSE(cfg.IsNull());
    EXPECT_EQ(Count(cfg, "legend_list/legend"), 4);
    // Pairs of legend id and event mask. 0x78 joins the four bits 0x8, 0x10, 0x20 and 0x40 in one
    // legend, while 0x4 and 0x1000 are single bits.
    const std::vector<std::pair<QString, QString>> legends{
        {"0", "0x0"}, {"1", "0x4"}, {"2", "0x78"}, {"3", "0x1000"}};
    for (std::size_t i = 0; i < legends.size(); ++i) {
        // XPath positions start at 1 but legend ids at 0, so the entry with index 3 is read from
        // legend[4] and must carry id 3.
        const QString at = QStringLiteral("legend_list/legend[%1]").arg(i + 1);
        EXPECT_EQ(Text(cfg, at + "/@id"), legends[i].first);
        EXPECT_EQ(Text(cfg, at + "/events_mask"), legends[i].second);
    }
    // Compared with the record's own list and not with a fixed number, so adding a built-in event
    // does not break this line.
    EXPECT_EQ(Count(cfg, "event_list/event"), static_cast<int>(camera.GetRecordEvents().size()));
    EXPECT_EQ(Text(cfg, "event_list/event[1]/id"),
              QStringLiteral("0x") + QString::number(camera.GetRecordEvents()[0].Mask(), 16));
    EXPECT_EQ(Count(cfg, "event_list/event[id='0x8']"), 1) << "lower-case hexadecimal";
    EXPECT_EQ(Count(cfg, "event_list/event[id='0x1000']"), 1);
    EXPECT_EQ(Text(cfg, "stream"), QStringLiteral("0"));
    // An unset value is written as -1, not left out. The frame rate keeps one decimal even then,
    // so it reads -1.0 where the bit rate reads -1.
    EXPECT_EQ(Text(cfg, "framerate"), QStringLiteral("-1.0"));
    EXPECT_EQ(Text(cfg, "bitrate"), QStringLiteral("-1"));
    EXPECT_EQ(Text(cfg, "capresolutionext3"), QStringLiteral("0"));
    // Unlike the unset rates, the algorithm has no placeholder value: the element is missing
    // altogether.
    EXPECT_EQ(Count(cfg, "algorithm"), 0);
    // The children in the recorder's order.
    QStringList names;
    for (const XmlNode& child : cfg.ChildNodes())
        names << child.Name();
    // Names and order are compared as one string, so a new, missing or moved child shows up here.
    // The spellings, shedul among them, are part of the format and must stay as they are.
    EXPECT_EQ(names.join(' '), QStringLiteral(
        "event_list legend_list rec_mode stream preference resolution framerate quality bitrate iframe usertsp "
        "capresolution capframeratemin capframeratemax capqualitymin capqualitymax capbitratemin capbitratemax "
        "capiframemin capiframemax capresolutionext1 capresolutionext2 capresolutionext3 shedul"));
}

// Each schedule byte becomes two hexadecimal digits that share one 16-bit unit, the high digit in
// the low half. The text therefore has as many units as the block has bytes.
TEST(RecordSettingsXml, ScheduleTextPacksTwoDigitsPerUnitAndReadsBack)
{
    CCameraInfo camera;  // every cell 4 (Continuous), values 10 and 20
    const QByteArray bytes = camera.GetRecordSchedule().ToBytes();
    const QString text = recordsettings::EncodeSchedule(bytes);
    ASSERT_EQ(text.size(), 1552);
    // The first cell is 4, stored low byte first as 04 00 00 00. Byte 04 gives the digits '0'
    // (0x30) and '4' (0x34), packed as 0x3430; the three zero bytes that follow give 0x3030 each.
    EXPECT_EQ(text[0].unicode(), 0x3430);
    EXPECT_EQ(text[1].unicode(), 0x3030);
    EXPECT_EQ(text[2].unicode(), 0x3030);
    EXPECT_EQ(text[3].unicode(), 0x3030);
    EXPECT_EQ(recordsettings::DecodeSchedule(text, 1552), bytes);

    // Through a document and back into another record.
    const XmlNode cfg = BuildRecCfg(camera);
    CCameraInfo other;
    RecordScheduleBlock block;
    // The second record starts with a different cell and a different value, so the equality below
    // can hold only if the read replaced both.
    block.cells[2][5] = 0x78;
    block.recordValue1 = 99;
    other.SetRecordSchedule(block);
    ASSERT_EQ(recordsettings::ReadRecordSettings(cfg, other), S_OK);
    EXPECT_EQ(other.GetRecordSchedule(), camera.GetRecordSchedule());
}

TEST(RecordSettingsXml, ScheduleTextsOfAnyOtherFormAreNotRead)
{
    CCameraInfo camera;
    RecordScheduleBlock block;
    block.cells[0][0] = 0x1000;
    camera.SetRecordSchedule(block);
    // Every byte is 0x4A, whose two digits differ and include a letter. That makes a swapped or
    // misread digit visible in the last part of the test.
    const QByteArray all(1552, '\x4A');
    const QString good = recordsettings::EncodeSchedule(all);
    // The lengths lie one byte to either side of the right one. The third text has 3104 units,
    // twice 1552, which is what one digit per unit would need.
    struct Case {
        const char* what;
        QString text;
    } cases[] = {
        {"1551 bytes", recordsettings::EncodeSchedule(all.left(1551))},
        {"1553 bytes", recordsettings::EncodeSchedule(all + '\x01')},
        {"plain 16-bit digits", QString(3104, QChar('4'))},
        {"empty", QString()},
    };
    for (const Case& c : cases) {
        CCameraInfo copy;
        // The copy begins with a cell of 0x1000, which a default record does not have. A refused
        // text must leave this block alone, neither filling it in part nor resetting it to the
        // default.
        copy.SetRecordSchedule(block);
        XmlDocument doc = XmlDocument::Create();
        XmlNode cfg = doc.AsNode().AppendElement(u"rec_cfg");
        cfg.AppendElement(u"shedul").SetText(c.text);
        recordsettings::ReadRecordSettings(cfg, copy);
        EXPECT_EQ(copy.GetRecordSchedule(), block) << c.what;
    }
    // Lower-case digits of a text of the right length read as 0.
    QString lower = good;
    // The low half holds '4' and the high half 'a', so the byte that was 0x4A now decodes as 0x40.
    // The neighbouring byte still reads 0x4A: a bad digit spoils its own half byte and does not
    // fail the whole text.
    lower[0] = QChar(static_cast<char16_t>('4' | ('a' << 8)));
    const auto decoded = recordsettings::DecodeSchedule(lower, 1552);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(static_cast<unsigned char>((*decoded)[0]), 0x40);
    EXPECT_EQ(static_cast<unsigned char>((*decoded)[1]), 0x4A);
}

// Incoming events and legends are merged into the camera's built-in lists. An event is found by
// its mask and a legend by its set of events; what matches is updated, what does not is appended.
TEST(RecordSettingsXml, EventsAndLegendsAreMatchedByMaskAndSet)
{
    // Declared before the camera and so destroyed after it, which keeps the loaded name in place
    // while the record is built, filled and checked.
    LanguageScope language(QStringLiteral("<lang><RECORD_LEGEND><motion>Bewegung</motion></RECORD_LEGEND></lang>"));
    CCameraInfo camera;
    // Both sizes are taken before the read, because the read appends to these lists.
    const std::size_t events = camera.GetRecordEvents().size();
    const std::size_t modes = camera.GetRecordModes().size();
    ASSERT_EQ(recordsettings::ReadRecordSettings(
                  RecCfg("<event_list>"
                         "<event><id>0x8</id><name>Door</name><context>ctx</context><description>d</description></event>"
                         "<event><id>0x4000000000</id><name>Far</name></event>"
                         "<event><id>zz</id><name>Broken</name></event>"
                         "</event_list><legend_list>"
                         "<legend id=\"0\"><events_mask>0x1000</events_mask><name>Motion</name><color>7</color></legend>"
                         "<legend id=\"1\"><events_mask>0x8</events_mask><name>Custom</name><color>3</color></legend>"
                         "</legend_list>"),
                  camera),
              S_OK);
    const auto& list = camera.GetRecordEvents();
    // Three events are sent: 0x8 is already known and is updated in place, 0x4000000000 is new and
    // is appended, and the id zz is no number and is skipped. The list grows by one.
    ASSERT_EQ(list.size(), events + 1) << "the unknown mask appended, the unreadable id dropped";
    const auto sensor1 = std::find_if(list.begin(), list.end(), [](const auto& e) { return e.Mask() == 0x8u; });
    ASSERT_NE(sensor1, list.end());
    EXPECT_EQ(sensor1->Name(), QStringLiteral("Door"));
    EXPECT_EQ(sensor1->Context(), QStringLiteral("ctx"));
    EXPECT_EQ(sensor1->Description(), QStringLiteral("d"));
    // The mask is bit 38, so it comes through only if masks are parsed and kept in 64 bits.
    EXPECT_EQ(list.back().Mask(), 0x4000000000ull);
    const auto& legends = camera.GetRecordModes();
    // The legend with set 0x1000 matches a built-in one, though it arrives with id 0 and the
    // built-in one has id 3. Set 0x8 is new even though the built-in 0x78 contains that bit,
    // because whole sets are compared.
    ASSERT_EQ(legends.size(), modes + 1);
    // The reply calls this legend Motion, but a built-in legend takes its name from the language.
    // The colour, 7, does come from the reply. The appended legend below has no built-in name and
    // keeps the one it was sent with.
    EXPECT_EQ(legends[3].Name(), QStringLiteral("Bewegung")) << "the language's name of Motion";
    EXPECT_EQ(legends[3].Colour(), 7);
    EXPECT_EQ(legends.back().Name(), QStringLiteral("Custom"));
    EXPECT_EQ(legends.back().EventSet(), 0x8u);
    EXPECT_EQ(legends.back().PreviousEventSet(), 0u);
}

// The stream element decides where the values beside it go. A number that names no stream makes
// the read drop these values instead of putting them on another stream.
TEST(RecordSettingsXml, StreamValuesGoToTheNamedStreamOnly)
{
    struct Case {
        const char* what;
        const char* stream;  // null: no element
        int expectStream;
        int expectBitrateAt;  // stream that gets 512, -1: none
    } cases[] = {
        {"no stream element", nullptr, 0, 0},
        {"stream 2", "<stream>2</stream>", 2, 2},
        {"stream 9 refused", "<stream>9</stream>", 1, -1},
        {"stream -1 refused", "<stream>-1</stream>", 1, -1},
        {"stream not a number", "<stream>x</stream>", 1, -1},
    };
    for (const Case& c : cases) {
        CCameraInfo camera;
        // The first argument picks the set of streams, 1 for recording and 0 for the encoder.
        // Starting on stream 1 lets the checks tell a current stream left as it was from one reset
        // to 0.
        camera.SetCurrentStream(1, 1);
        recordsettings::ReadRecordSettings(
            RecCfg(QStringLiteral("%1<bitrate>512</bitrate><framerate>12.5</framerate><capbitratemax>4096</capbitratemax>")
                       .arg(c.stream ? QString::fromLatin1(c.stream) : QString())),
            camera);
        // Without a stream element the values land on stream 0, yet the current stream stays 1.
        // The expectStream of that row is therefore not used.
        const int expectedCurrent = c.stream ? c.expectStream : 1;
        EXPECT_EQ(camera.GetCurrentStream(1), expectedCurrent) << c.what;
        for (int s = 0; s < 4; ++s) {
            // All four streams are looked at, so a value written to a second stream as well would
            // be caught; -1 means the stream was not given one.
            EXPECT_EQ(camera.GetBitrate(1, s), s == c.expectBitrateAt ? 512 : -1) << c.what << " stream " << s;
            EXPECT_EQ(camera.GetFrameRate(1, s), s == c.expectBitrateAt ? 12.5 : -1.0) << c.what << " stream " << s;
        }
        EXPECT_EQ(camera.GetBitrate(0, 0), -1) << "the encoder set is not touched";
    }
}

// German writes a decimal comma. Reading or writing through the default locale would lose the
// fraction or send 7,5, so both directions must use the point.
TEST(RecordSettingsXml, FrameRateIsReadAndWrittenWithoutTheLocale)
{
    // A default-constructed QLocale copies the present default, which is global to the process. It
    // is put back at the end, and since the checks between are EXPECTs, a failure does not skip
    // that step.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German));
    CCameraInfo camera;
    recordsettings::ReadRecordSettings(RecCfg("<stream>0</stream><framerate>7.5</framerate>"), camera);
    EXPECT_EQ(camera.GetFrameRate(1, 0), 7.5);
    EXPECT_EQ(Text(BuildRecCfg(camera), "framerate"), QStringLiteral("7.5"));
    QLocale::setDefault(saved);
}

TEST(RecordSettingsXml, SendOnlyModifiedDocumentIsExact)
{
    // Compared as plain text, not parsed first, so added white space or an XML declaration would
    // also fail.
    EXPECT_EQ(recordsettings::SendOnlyModifiedXml(true),
              QStringLiteral("<send_only_modified><record_value>1</record_value></send_only_modified>"));
    EXPECT_EQ(recordsettings::SendOnlyModifiedXml(false),
              QStringLiteral("<send_only_modified><record_value>0</record_value></send_only_modified>"));
}

TEST(RecordSettingsXml, TheRecordersSendOnlyModifiedSettingIsItsFirstChild)
{
    // The first child decides, whatever its name, and only the exact text 1 gives 1: both "true"
    // and a 1 after a blank give 0. No child at all, or a text that does not parse, gives no
    // value, which differs from a setting of 0. In <s>1</s> the text itself is the first child.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"<send_only_modified><record_value>1</record_value></send_only_modified>", 1},
        {"<send_only_modified><record_value>0</record_value></send_only_modified>", 0},
        {"<s>\n  <v>1</v></s>", 1},
        {"<s><v>true</v></s>", 0},
        {"<s><v> 1</v></s>", 0},
        {"<s/>", std::nullopt},
        {"<s>1</s>", 1},
        {"", std::nullopt},
        {"<s><v>1</v>", std::nullopt},
    };
    for (const auto& [reply, expected] : cases)
        EXPECT_EQ(recordsettings::SendOnlyModifiedFromReply(QString::fromUtf8(reply)), expected) << reply;
}

// ---- Servers configuration -------------------------------------------------------------

struct ServersFixture {
    // The parts that go into a servers configuration, owned together so that the relay pointer in
    // the inputs stays valid for as long as the fixture lives.
    CameraList cameras;
    std::vector<std::unique_ptr<CRelayInfo>> relays;
    serversconfig::Inputs inputs;

    XmlDocument Build(int mask)
    {
        // Mask and relay pointer are set anew on each call, so a test may change the inputs and
        // build again. Building can also change the camera records, for instance by entering the
        // admin user, and a second build starts from those changed records.
        inputs.applyMask = mask;
        inputs.relays = &relays;
        QString text;
        EXPECT_TRUE(serversconfig::BuildServersConfig(cameras, inputs, &text));
        return ParseXml(text);
    }
};

TEST(ServersConfigXml, BlocksFollowTheApplyMask)
{
    ServersFixture f;
    f.cameras.push_back(KelmCamera("G", "Cam", "10.0.0.5", "2220", "3"));
    f.inputs.mpegTsReceivers = [] {
        XmlNode node;
        CreateNodeFromXmlText(u"<mpeg_ts_receiver_list><receiver>239.0.0.1</receiver></mpeg_ts_receiver_list>", &node);
        return std::optional<XmlNode>(node);
    };
    // In these rows 0x100 brings both the receiver list and the server list, while 1, 2 and 8
    // bring the server list alone; 9 is 8 plus 1. With 0x10 or 0x200 nothing but the mask itself
    // is written.
    struct Case {
        int mask;
        const char* children;
    } cases[] = {
        {0x10, "apply_mask"},
        {0x200, "apply_mask"},
        {0x100, "apply_mask mpeg_ts_receiver_list server_list"},
        {9, "apply_mask server_list"},
        {0x2, "apply_mask server_list"},
        {0x104, "apply_mask mpeg_ts_receiver_list server_list"},
    };
    for (const Case& c : cases) {
        const XmlDocument doc = f.Build(c.mask);
        QStringList names;
        for (const XmlNode& child : doc.DocumentElement().ChildNodes())
            names << child.Name();
        EXPECT_EQ(names.join(' '), QString::fromLatin1(c.children)) << c.mask;
        // The mask is written in decimal, so 0x100 must appear as 256.
        EXPECT_EQ(Text(doc, "/srv_config/apply_mask"), QString::number(c.mask));
    }
    // The page cannot give its list: the element is left out.
    f.inputs.mpegTsReceivers = [] { return std::optional<XmlNode>(); };
    EXPECT_EQ(Count(f.Build(0x100), "//mpeg_ts_receiver_list"), 0);
}

TEST(ServersConfigXml, AddressTable)
{
    // For kind 0 the text is put together from the parts: the transport picks the scheme, the
    // channel follows video, stream 1 adds s1, and audio adds +audio with the channel again. Kinds
    // 1 and 2 pass the address on whole, but the scheme must be in lower case, or the result is
    // empty.
    struct Case {
        const char* what;
        int kind;
        const char* address;
        int transport;
        int stream;
        int audio;
        const char* expected;
    } cases[] = {
        {"kelm tcp with audio", 0, "10.0.0.5", 0, 0, 1, "kelm://10.0.0.5:2220//video3+audio3"},
        {"kelm udp stream 1", 0, "10.0.0.5", 1, 1, 0, "kelm-udp://10.0.0.5:2220//video3s1"},
        {"kelm multicast", 0, "10.0.0.5", 2, 0, 0, "kelm-multicast://10.0.0.5:2220//video3"},
        {"rtsp kept", 1, "rtsp://10.0.0.7/live", 0, 0, 0, "rtsp://10.0.0.7/live"},
        {"onvif kept", 2, "onvif://10.0.0.8", 0, 0, 0, "onvif://10.0.0.8"},
        {"RTSP in capitals", 1, "RTSP://10.0.0.7/live", 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        auto camera = KelmCamera("G", "Cam", QString::fromLatin1(c.address), "2220", "3");
        camera->SetAddressKind(c.kind);
        // The helper set the address before the kind was known, so it is given once more now that
        // the kind is in place.
        camera->SetAddress(QString::fromLatin1(c.address));
        camera->SetTransportCode(c.transport);
        camera->SetCurrentStream(0, c.stream);
        camera->SetAudio(c.audio);
        EXPECT_EQ(serversconfig::ServerAddressText(*camera), QString::fromLatin1(c.expected)) << c.what;
    }
}

TEST(ServersConfigXml, ServerElementCarriesRelayAlarmsUsersToursAndEscapedTexts)
{
    ServersFixture f;
    // Quotes, markup characters and a %s are put into the texts on purpose: they must come back
    // unchanged after escaping, and must not be taken for a format.
    auto first = KelmCamera("G \"1\" & <x>", "Cam %s \"q\"", "10.0.0.5", "2220", "3");
    first->SetRelayName(u"relay-a");
    first->SetPassword(u"p<&>\"");
    // Ten alarms but eight names, so the last two elements must be written with empty text. A
    // sensor count of 0 instead leaves the whole sensor list out.
    first->SetAlarmCount(10);
    for (int i = 0; i < 8; ++i)
        first->SetAlarmName(i, QStringLiteral("A%1").arg(i));
    first->SetSensorCount(0);
    first->SetUserAccess("bob", 1);
    first->SetUserAccess("carl", 0);
    auto second = KelmCamera("G", "Two", "10.0.0.6", "2220", "1");
    second->SetRelayName(u"Relay-A");  // another case: no relay
    f.cameras.push_back(std::move(first));
    f.cameras.push_back(std::move(second));
    auto relay = std::make_unique<CRelayInfo>(QStringLiteral("relay-a"));
    relay->SetAddress(u"10.0.0.9");
    relay->SetPort(u"554");
    relay->SetLogin(u"rl");
    relay->SetPassword(u"rp");
    f.relays.push_back(std::move(relay));
    QList<DWORD> asked;
    // The answer depends on the order of calls: the first camera gets a valid tour list, the
    // second a text that is not XML. The keys are recorded to show that each camera is asked once.
    f.inputs.tours = [&](DWORD key) -> std::optional<QString> {
        asked << key;
        if (asked.size() == 1)
            return QStringLiteral("<ptz><tour_list><tour name=\"t1\"/></tour_list></ptz>");
        return QStringLiteral("not xml");
    };
    // The flag works the other way round from the attribute: 0 is written as enabled 1, and 1 as
    // enabled 0.
    f.inputs.tourFlag = 0;
    const XmlDocument doc = f.Build(1);

    EXPECT_EQ(Count(doc, "//server"), 2);
    const QString s1 = "//server[@id='1']";
    EXPECT_EQ(Text(doc, s1 + "/name"), QStringLiteral("Cam %s \"q\""));
    EXPECT_EQ(Text(doc, s1 + "/group"), QStringLiteral("G \"1\" & <x>"));
    EXPECT_EQ(Text(doc, s1 + "/pass"), QStringLiteral("p<&>\""));
    EXPECT_EQ(Text(doc, s1 + "/ss_name"), QStringLiteral("relay-a"));
    EXPECT_EQ(Text(doc, s1 + "/ss_address"), QStringLiteral("10.0.0.9:554"));
    EXPECT_EQ(Text(doc, s1 + "/ss_login"), QStringLiteral("rl"));
    EXPECT_EQ(Text(doc, s1 + "/ss_pass"), QStringLiteral("rp"));
    EXPECT_EQ(Count(doc, s1 + "/alarms_name/alarm"), 10);
    EXPECT_EQ(Text(doc, s1 + "/alarms_name/alarm[8]"), QStringLiteral("A7"));
    EXPECT_EQ(Text(doc, s1 + "/alarms_name/alarm[9]"), QString());
    EXPECT_EQ(Count(doc, s1 + "/sensors_name"), 0);
    // No one gave this user to the record; the build puts admin in and lists it before bob.
    EXPECT_EQ(Text(doc, s1 + "/users/user[1]/@name"), QStringLiteral("admin"));
    EXPECT_EQ(Text(doc, s1 + "/users/user[2]/@name"), QStringLiteral("bob"));
    EXPECT_EQ(Count(doc, s1 + "/users/user"), 2) << "an access value of 0 is not listed";
    EXPECT_EQ(Text(doc, s1 + "/tour_list/@enabled"), QStringLiteral("1"));
    EXPECT_EQ(Count(doc, s1 + "/tour_list/tour"), 1);
    EXPECT_EQ(Count(doc, s1 + "/rec_cfg"), 1);
    EXPECT_EQ(Count(doc, s1 + "/virtual_event_scheduler"), 1);

    const QString s2 = "//server[@id='2']";
    EXPECT_EQ(Count(doc, s2 + "/ss_name"), 0) << "relay names compare exactly";
    EXPECT_EQ(Count(doc, s2 + "/tour_list"), 0) << "a tour text that does not parse gives no tours";
    EXPECT_EQ(Text(doc, s2 + "/users/user/@name"), QStringLiteral("admin"));
    EXPECT_EQ(f.cameras[1]->GetUserAccess(QStringLiteral("admin")), 1) << "admin entered in the record itself";
    EXPECT_EQ(asked.size(), 2);

    f.inputs.tourFlag = 1;
    // Emptying the list makes the next call count as the first one again. Without it the first
    // camera would get the text that does not parse, and there would be no tour list to look at.
    asked.clear();
    EXPECT_EQ(Text(f.Build(1), s1 + "/tour_list/@enabled"), QStringLiteral("0"));
}

TEST(ServersConfigXml, VirtualEventsReadFromTheRecorderSurviveTheSetupDialogsCopy)
{
    // The recorder's servers configuration: a camera with virtual events and
    // its recording settings.
    const XmlDocument reply = ParseXml(QStringLiteral(
        "<srv_config><server_list><server id=\"1\"><name>Cam</name>"
        "<rec_cfg><stream>0</stream><bitrate>800</bitrate></rec_cfg>"
        "<virtual_event_scheduler><virtual_event id=\"0\">5</virtual_event><virtual_event id=\"3\">9</virtual_event>"
        "</virtual_event_scheduler></server></server_list></srv_config>"));
    CameraList cameras;
    cameras.push_back(KelmCamera("G", "Cam", "10.0.0.5", "2220", "3"));
    XmlNode node;
    ASSERT_EQ(SelectSingleNode(reply, u"//server/virtual_event_scheduler", &node), S_OK);
    ASSERT_EQ(cameras[0]->SetVirtualEventsXML(node), S_OK);
    ASSERT_EQ(SelectSingleNode(reply, u"//server/rec_cfg", &node), S_OK);
    ASSERT_EQ(recordsettings::ReadRecordSettings(node, *cameras[0]), S_OK);

    // The setup dialog takes a copy and gives it back.
    CCameraListHolder<CCameraInfo> holder;
    holder.SetCameraList(cameras, 1);
    // The list filled from the reply is replaced by what the holder gives back, so anything the
    // copy lost would be missing from the document built below.
    holder.GetCameraList(cameras);

    ServersFixture f;
    f.cameras = std::move(cameras);
    const XmlDocument doc = f.Build(1);
    EXPECT_EQ(Text(doc, "//server/virtual_event_scheduler/virtual_event[@id='0']"), QStringLiteral("5"));
    EXPECT_EQ(Text(doc, "//server/virtual_event_scheduler/virtual_event[@id='3']"), QStringLiteral("9"));
    EXPECT_EQ(Text(doc, "//server/rec_cfg/bitrate"), QStringLiteral("800"));
}

// An entry names a camera as address:port:channel, or by its whole address for RTSP. The cameras
// are chosen to differ in one part: A and B in the channel, B and C in the address.
TEST(ServersConfigXml, ConnectionStatesFollowTheNamedCameras)
{
    CameraList cameras;
    cameras.push_back(KelmCamera("G", "A", "10.0.0.5", "2220", "1"));
    cameras.push_back(KelmCamera("G", "B", "10.0.0.5", "2220", "3"));
    cameras.push_back(KelmCamera("G", "C", "10.0.0.6", "2220", "3"));
    auto rtsp = KelmCamera("G", "D", "rtsp://10.0.0.7/live", "554", "1");
    rtsp->SetAddressKind(1);
    rtsp->SetAddress(u"rtsp://10.0.0.7/live");
    cameras.push_back(std::move(rtsp));

    EXPECT_EQ(serversconfig::ApplyConnectStates(QStringLiteral("<servers><server>10.0.0.5:2220:3</server></servers>"),
                                                cameras, 1),
              1);
    EXPECT_EQ(cameras[0]->GetConnectState(), 0);
    EXPECT_EQ(cameras[1]->GetConnectState(), 1);
    EXPECT_EQ(cameras[2]->GetConnectState(), 0);

    // The RTSP address matches although its case differs, and the entry that fits no camera is not
    // counted, so the result is 1. The name of the root element plays no part.
    EXPECT_EQ(serversconfig::ApplyConnectStates(
                  QStringLiteral("<x><server>RTSP://10.0.0.7/LIVE</server><server>1.2.3.4:1:1</server></x>"), cameras,
                  1),
              1);
    EXPECT_EQ(cameras[3]->GetConnectState(), 1);
    // State 0 is passed so that a change would show on the second camera, which stands at 1. The
    // result -1 sets a text that does not parse apart from one that matches no camera, and the
    // second camera also kept its state through the call before, which did not name it.
    EXPECT_EQ(serversconfig::ApplyConnectStates(QStringLiteral("<x><server>"), cameras, 0), -1);
    EXPECT_EQ(cameras[1]->GetConnectState(), 1) << "a document that does not parse changes nothing";
}

// ---- Storage ------------------------------------------------------------------------------

TEST(StorageXml, ReservedSizeTable)
{
    // Sizes are in megabytes. The least reserve is one hundredth of the total in whole gigabytes,
    // and a smaller value is raised to it, cut to a whole number. For 102'400 the total is 100 GB
    // and the least 1 GB, so 2048 stays as it is.
    struct Case {
        int total;
        int reserved;
        int expected;
    } cases[] = {
        {2'000'000, 0, 19998},      // 1953 GB: 19.53 GB = 19998.72 MB
        {2'000'000, 20'000, 20'000},  // 19.53125 GB is not below 19.53
        {2'000'000, 19'000, 19998},
        {1023, 0, 0},               // below one gigabyte: kept
        {0, 5, 5},
        {102'400, 2048, 2048},
    };
    for (const Case& c : cases)
        EXPECT_EQ(storagexml::AdjustedReservedSize(c.total, c.reserved), c.expected) << c.total << " " << c.reserved;
}

TEST(StorageXml, ConfigurationCarriesDisksWithDefaults)
{
    // The first disk leaves file size and interval at 0, which must be replaced by 10240 and 3600.
    // The second is a copy with values of its own, which must be kept. Both carry an error code
    // that must not be sent.
    StorageDiskInfo a;
    a.name = "C";
    a.enable = 1;
    a.totalSize = 100;
    a.fileSize = 0;
    a.generationInterval = 0;
    a.duration = "x & y";
    a.lastError = 5;
    StorageDiskInfo b = a;
    b.name = "D";
    b.fileSize = 512;
    b.generationInterval = 60;
    // The third argument turns deleting on or off and the last gives the days. Switched off, the
    // 30 days are written as 0; the last check of the test switches it on and gets 30.
    const XmlDocument doc = ParseXml(storagexml::BuildStorageConfig({a, b}, 1, 0, 30));
    EXPECT_EQ(Text(doc, "/storage_tab/force_create"), QStringLiteral("1"));
    EXPECT_EQ(Text(doc, "/storage_tab/delete_old_files/@days"), QStringLiteral("0")) << "deleting is off";
    EXPECT_EQ(Text(doc, "//disk[1]/@id"), QStringLiteral("1"));
    EXPECT_EQ(Text(doc, "//disk[2]/@id"), QStringLiteral("2"));
    EXPECT_EQ(Text(doc, "//disk[1]/hash_size"), QStringLiteral("10240"));
    EXPECT_EQ(Text(doc, "//disk[1]/force_change"), QStringLiteral("3600"));
    EXPECT_EQ(Text(doc, "//disk[2]/hash_size"), QStringLiteral("512"));
    EXPECT_EQ(Text(doc, "//disk[2]/force_change"), QStringLiteral("60"));
    EXPECT_EQ(Text(doc, "//disk[1]/duration"), QStringLiteral("x & y"));
    EXPECT_EQ(Count(doc, "//last_error"), 0);
    EXPECT_EQ(Text(ParseXml(storagexml::BuildStorageConfig({}, 0, 1, 30)), "//delete_old_files/@days"),
              QStringLiteral("30"));
}

// A disk keeps the text shown to the user apart from the one the recorder gave. The recorder's
// text is sent if there is one, otherwise the shown text, unless that is just the translated
// wording for no data.
TEST(StorageXml, OnlyWhatTheRecorderGaveIsSentBack)
{
    StorageDiskInfo given;
    given.name = QStringLiteral("Storage-Disk-01");
    given.noData = true;
    given.duration = QStringLiteral("Keine Daten");
    given.givenDuration = QStringLiteral("no data");
    StorageDiskInfo shownNoData = given;
    // With the recorder's text gone, all that is left is the translated wording. It must not be
    // sent as a duration, so there is nothing to send and the disk counts as unsendable.
    shownNoData.givenDuration.reset();
    StorageDiskInfo made;  // a record of the client's own
    made.name = QStringLiteral("D");
    made.duration = QStringLiteral("2 days");
    StorageDiskInfo control = made;
    // XML 1.0 does not allow this control character even when escaped, and the same goes for half
    // a surrogate pair. A complete pair is a normal character and passes.
    control.name = QStringLiteral("D\x02");
    StorageDiskInfo loneSurrogate = made;
    loneSurrogate.givenDuration = QString(QChar(0xD800));
    StorageDiskInfo pair = made;
    pair.name = QString::fromUtf8("Disk \xF0\x9F\x92\xBE");
    struct Case {
        const char* name;
        StorageDiskInfo disk;
        std::optional<QString> duration;
        bool sendable;
    };
    const Case cases[] = {
        {"recorder's text", given, QStringLiteral("no data"), true},
        {"shown no data only", shownNoData, std::nullopt, false},
        {"client's own", made, QStringLiteral("2 days"), true},
        {"control character", control, QStringLiteral("2 days"), false},
        {"lone surrogate", loneSurrogate, QString(QChar(0xD800)), false},
        {"surrogate pair", pair, QStringLiteral("2 days"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(storagexml::SentDuration(c.disk), c.duration) << c.name;
        // A good disk stands in front, so a bad one must be reported as index 1. An answer of 0
        // would mean the good disk was refused.
        const std::optional<std::size_t> bad = storagexml::FirstUnsendableDisk({made, c.disk});
        EXPECT_EQ(bad, c.sendable ? std::nullopt : std::optional<std::size_t>(1)) << c.name;
    }
    const XmlDocument doc = ParseXml(storagexml::BuildStorageConfig({given, made}, 0, 0, 0));
    EXPECT_EQ(Text(doc, "//disk[1]/name"), QStringLiteral("Storage-Disk-01"));
    EXPECT_EQ(Text(doc, "//disk[1]/duration"), QStringLiteral("no data"));
    EXPECT_EQ(Text(doc, "//disk[2]/duration"), QStringLiteral("2 days"));
}

TEST(StorageXml, StatusIsReadStrictlyAndCut)
{
    // The first disk tries the special cases of the fields: a name of 12 characters, no data in
    // capitals, a size that is no number and a negative error code. The second has a duration of
    // 300 characters.
    const QString reply = QStringLiteral(
        "<storage_status><log_duration>12 days</log_duration><delete_old_files days=\"7\"/><disks>"
        "<disk><name>0123456789AB</name><enable>1</enable><total_size>2000000</total_size><reserved>0</reserved>"
        "<duration>NO DATA</duration><used_size>x</used_size><last_error>-2147467259</last_error></disk>"
        "<disk><name>E</name><duration>%1</duration></disk></disks></storage_status>")
                              .arg(QString(300, QChar('d')));
    const auto status = storagexml::ParseStorageStatus(reply, QStringLiteral("Keine Daten"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->logDuration, QStringLiteral("12 days"));
    EXPECT_EQ(status->deleteOldDays, 7);
    ASSERT_EQ(status->disks.size(), 2u);
    EXPECT_EQ(status->disks[0].name, QStringLiteral("0123456789AB")) << "kept whole";
    EXPECT_TRUE(status->disks[0].nameCut) << "too long for a disk command";
    EXPECT_FALSE(status->disks[1].nameCut);
    // The reply says 0, but reading applies the same minimum as the table above: 2'000'000 MB in
    // total raises the reserve to 19998.
    EXPECT_EQ(status->disks[0].reservedSize, 19998);
    EXPECT_EQ(status->disks[0].duration, QStringLiteral("Keine Daten"));
    EXPECT_TRUE(status->disks[0].noData);
    EXPECT_EQ(status->disks[0].givenDuration, QStringLiteral("NO DATA"));
    EXPECT_EQ(status->disks[0].usedSize, 0) << "not a number";
    EXPECT_EQ(status->disks[0].lastError, -2147467259);
    // Only the shown duration is cut, from 300 characters to 254.
    EXPECT_EQ(status->disks[1].duration.size(), 254);
    EXPECT_EQ(status->disks[1].givenDuration, QString(300, QChar('d'))) << "sent back whole";
    EXPECT_FALSE(status->disks[1].noData);

    // A reply that parses but lacks the elements gives a status with empty fields, so a missing
    // day count can be told from 0. The two texts that do not parse give no status at all.
    const auto bare = storagexml::ParseStorageStatus(QStringLiteral("<s/>"), QString());
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->logDuration);
    EXPECT_FALSE(bare->deleteOldDays);
    EXPECT_TRUE(bare->disks.empty());
    EXPECT_FALSE(storagexml::ParseStorageStatus(QStringLiteral("<s>"), QString()));
    EXPECT_FALSE(storagexml::ParseStorageStatus(QString(), QString()));
}

// ---- Holidays, recorder list, monitors, schedules -----------------------------------------

TEST(RecorderLists, HolidayDates)
{
    // Dates come as year.month.day, while an entry lists day, month, year. A star is accepted for
    // the year and stored as -1, which makes *.12.25 the entry 25, 12, -1; a star for the month is
    // refused.
    struct Case {
        const char* date;
        std::optional<HolidayEntry> expected;
    } cases[] = {
        {"*.12.25", HolidayEntry{25, 12, -1}},
        {"2015.05.01", HolidayEntry{1, 5, 2015}},
        {"2015-05-01", std::nullopt},
        {"", std::nullopt},
        {"2015.05", std::nullopt},
        {"2015.x.01", std::nullopt},
        {"2015.05.01x", std::nullopt},
        {"*.*.01", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto holidays = recorderlists::ParseHolidays(
            QStringLiteral("<holidays><day><date>%1</date><description>d</description></day></holidays>")
                .arg(QString::fromLatin1(c.date)));
        // A date that cannot be read drops its own entry, but the list itself is still returned. A
        // missing list is kept for texts that are not XML.
        ASSERT_TRUE(holidays) << c.date;
        if (c.expected) {
            ASSERT_EQ(holidays->size(), 1u) << c.date;
            EXPECT_EQ(holidays->front(), *c.expected) << c.date;
        } else {
            EXPECT_TRUE(holidays->empty()) << c.date;
        }
    }
    EXPECT_FALSE(recorderlists::ParseHolidays(QString()));
    EXPECT_FALSE(recorderlists::ParseHolidays(QStringLiteral("no root")));
    // Days are found at any depth, and one day may hold several dates, each giving an entry.
    // Single digits are accepted, but element names are matched by case, so DATE gives nothing.
    const auto nested = recorderlists::ParseHolidays(QStringLiteral(
        "<h><list><day><date>2020.1.2</date><date>2021.3.4</date></day></list><day><DATE>2022.1.1</DATE></day></h>"));
    ASSERT_TRUE(nested);
    EXPECT_EQ(*nested, (std::vector<HolidayEntry>{{2, 1, 2020}, {4, 3, 2021}}));
}

TEST(RecorderLists, SearchControlRecorderList)
{
    CameraList recorders;
    recorders.push_back(KelmCamera("", "First \"NVR\"", "10.0.0.1", "2220", "1"));
    recorders.push_back(KelmCamera("", "Second", "10.0.0.2", "3000", "1"));
    recorders[0]->SetLogin(u"l1");
    recorders[0]->SetPassword(u"p&1");
    CameraList cameras;
    cameras.push_back(KelmCamera("B", "b1 %s", "10.0.1.1", "2220", "1"));
    cameras.push_back(KelmCamera("A", "a1", "10.0.1.2", "2220", "1"));
    cameras.push_back(KelmCamera("B", "b2", "10.0.1.3", "2220", "1"));
    cameras[0]->SetFtpFolder(u"/ftp/b<1>");
    recorderlists::ServersListInputs inputs;
    inputs.recorders = &recorders;
    inputs.cameras = &cameras;
    inputs.storageFileName = "Play storage file";
    inputs.login = "op";
    inputs.password = "secret";
    // Given out of order: the document must list the keys in ascending order, 3 before 7.
    inputs.removedCameraKeys = {7, 3};

    // Recorder ids start at 100, so the second one is 101. Groups hang under the recorder whose
    // address is connected; when no address fits, they go under the first, 100, and no recorder is
    // marked as selected.
    struct Case {
        const char* connected;
        const char* parent;
        int selectedIndex;  // -1 none
    } cases[] = {{"10.0.0.2", "101", 1}, {"10.0.0.9", "100", -1}, {"10.0.0.1", "100", 0}};
    for (const Case& c : cases) {
        inputs.connectedAddress = QString::fromLatin1(c.connected);
        XmlDocument doc = XmlDocument::Create();
        XmlNode root = doc.AsNode().AppendElement(u"nvr_search");
        ASSERT_EQ(recorderlists::BuildServersList(root, inputs), S_OK);
        // Reparse the text: what the search control reads.
        const XmlDocument read = ParseXml(doc.Xml());
        EXPECT_EQ(Count(read, "//selected"), c.selectedIndex < 0 ? 0 : 1) << c.connected;
        if (c.selectedIndex >= 0) {
            EXPECT_EQ(Text(read, QStringLiteral("/nvr_search/servers/nvrs[%1]/connection/selected")
                                     .arg(c.selectedIndex + 1)),
                      QStringLiteral("true"));
        }
        for (const char* group : {"B", "A"}) {
            EXPECT_EQ(Text(read, QStringLiteral("//group[@name='%1']/@parent").arg(QLatin1String(group))),
                      QString::fromLatin1(c.parent))
                << c.connected;
        }
        // What follows is looked at once, for the row with the second recorder connected.
        if (c.selectedIndex != 1)
            continue;
        EXPECT_EQ(Text(read, "//nvrs[1]/@id"), QStringLiteral("100"));
        EXPECT_EQ(Text(read, "//nvrs[1]/@name"), QStringLiteral("First \"NVR\""));
        EXPECT_EQ(Text(read, "//nvrs[1]/connection/password"), QStringLiteral("p&1"));
        // The port written here is one above the recorder's own, 2220 + 1; the recorder's own port
        // goes into the other attribute.
        EXPECT_EQ(Text(read, "//nvrs[1]/connection/@port"), QStringLiteral("2221"));
        EXPECT_EQ(Text(read, "//nvrs[1]/connection/@port_kelmc"), QStringLiteral("2220"));
        EXPECT_EQ(Text(read, "//nvrs[2]/@id"), QStringLiteral("101"));
        // After the two recorders comes an entry for playing storage files. It has a fixed id and
        // a fixed word in place of an address, and takes its login from the inputs.
        EXPECT_EQ(Text(read, "//nvrs[3]/@id"), QStringLiteral("11"));
        EXPECT_EQ(Text(read, "//nvrs[3]/connection/@address"), QStringLiteral("storage_file_address"));
        EXPECT_EQ(Text(read, "//nvrs[3]/connection/login"), QStringLiteral("op"));
        // Groups are numbered from 20 in the order in which the cameras first name them, not by
        // alphabet, so B comes before A.
        EXPECT_EQ(Text(read, "//group[1]/@name"), QStringLiteral("B"));
        EXPECT_EQ(Text(read, "//group[1]/@id"), QStringLiteral("20"));
        EXPECT_EQ(Text(read, "//group[2]/@name"), QStringLiteral("A"));
        EXPECT_EQ(Text(read, "//group[2]/@id"), QStringLiteral("21"));
        QStringList order;
        std::vector<XmlNode> nodes;
        SelectNodesToVector(read, u"//camera", &nodes);
        for (const XmlNode& n : nodes)
            order << *n.Attribute(u"name") + "/" + *n.Attribute(u"parent");
        // The cameras were added as b1, a1, b2 but are written group by group, so b2 moves ahead
        // of a1. The number after the slash is the id of the group.
        EXPECT_EQ(order.join(','), QStringLiteral("b1 %s/20,b2/20,a1/21"));
        EXPECT_EQ(Text(read, "//camera[1]/@ftp_folder"), QStringLiteral("/ftp/b<1>"));
        EXPECT_EQ(Text(read, "//camera[1]/@id"), cameras[0]->GetKeyText());
        EXPECT_EQ(Text(read, "//camera-delete[1]/@id"), QStringLiteral("3"));
        EXPECT_EQ(Text(read, "//camera-delete[2]/@id"), QStringLiteral("7"));
        QStringList children;
        for (const XmlNode& child : read.DocumentElement().FirstChild().ChildNodes())
            children << child.Name();
        EXPECT_EQ(children.join(' '), QStringLiteral("nvrs nvrs nvrs group group camera camera camera "
                                                     "camera-delete camera-delete"));
    }
}

// The monitor that starts at 0,0 goes to the front however late it is added; the others keep the
// order in which they came.
TEST(RecorderLists, PrimaryMonitorFirstAndBuiltInSchedules)
{
    std::vector<EdgeRect> monitors;
    recorderlists::AddMonitorRect(monitors, EdgeRect{1920, 0, 3840, 1080});
    recorderlists::AddMonitorRect(monitors, EdgeRect{0, 0, 1920, 1080});
    recorderlists::AddMonitorRect(monitors, EdgeRect{-1280, 0, 0, 1024});
    ASSERT_EQ(monitors.size(), 3u);
    EXPECT_EQ(monitors[0].left, 0);
    EXPECT_EQ(monitors[1].left, 1920);
    EXPECT_EQ(monitors[2].left, -1280);

    // A schedule of the user's own is already there and must stay in front, because the built-in
    // ones are appended behind it.
    HandlerScheduleList schedules{HandlerSchedule(QStringLiteral("mine"), 0x0F)};
    recorderlists::AppendBuiltInSchedules(schedules, QStringLiteral("Full-on"), QStringLiteral("Full-off"));
    ASSERT_EQ(schedules.size(), 3u);
    EXPECT_EQ(schedules[1].name, QStringLiteral("Full-on"));
    EXPECT_EQ(schedules[2].name, QStringLiteral("Full-off"));
    for (int row = 0; row < HandlerSchedule::kRows; ++row) {
        // Full-on sets the low 24 bits of every row, Full-off none.
        EXPECT_EQ(schedules[1].bits[row], 0xFFFFFFu);
        EXPECT_EQ(schedules[2].bits[row], 0u);
    }
}

}  // namespace
