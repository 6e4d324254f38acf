// The camera information windows without widgets: the camera's identity, the
// statistics request and reply, the texts of one refresh, and the web set-up
// page addresses (never anything but a checked http address).

#include <gtest/gtest.h>

#include "common/CameraInfo.h"
#include "events/StatsWindowRows.h"

using namespace statswindow;

namespace {

std::unique_ptr<CCameraInfo> StatsWindowRowsCamera(const QString& address, const QString& port, const QString& channel)
{
    return std::make_unique<CCameraInfo>(u"Group", u"Door", address, port, channel, 0, u"UDP", u"admin", u"pw");
}

TEST(StatsCameraDescriptor, IsTakenFromTheRecord)
{
    const auto native = StatsWindowRowsCamera(QStringLiteral("10.0.0.5"), QStringLiteral("2220"), QStringLiteral("3"));
    const CameraDescriptor d = DescribeCamera(native.get(), -7);
    EXPECT_EQ(d.key, -7);
    EXPECT_EQ(d.addressKind, 0);
    EXPECT_EQ(d.serverText, QStringLiteral("10.0.0.5:2220:3"));
    EXPECT_EQ(d.address, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(d.name, QStringLiteral("Door"));
    EXPECT_EQ(d.mediaProtocol, QStringLiteral("UDP"));
    EXPECT_EQ(d.port, 2220);
    EXPECT_EQ(d.channel, 3);

    const auto rtsp =
        StatsWindowRowsCamera(QStringLiteral("rtsp://10.0.0.9:554/live"), QStringLiteral("554"), QStringLiteral("1"));
    const CameraDescriptor r = DescribeCamera(rtsp.get(), 1);
    EXPECT_EQ(r.addressKind, 1);
    EXPECT_EQ(r.serverText, QStringLiteral("rtsp://10.0.0.9:554/live"));

    CameraDescriptor keyOnly;
    keyOnly.key = 42;
    EXPECT_EQ(DescribeCamera(nullptr, 42), keyOnly);
}

TEST(StatsRequest, ListsEveryWindowsCameraEscaped)
{
    EXPECT_EQ(BuildStatisticsRequest({{-5, QStringLiteral("10.0.0.5:2220:1")}, {17, QStringLiteral("a&<b>")}}),
              QStringLiteral("<server_list>\n<server id=\"-5\">10.0.0.5:2220:1</server>"
                             "<server id=\"17\">a&amp;&lt;b&gt;</server></server_list>"));
    EXPECT_EQ(BuildStatisticsRequest({}), QStringLiteral("<server_list>\n</server_list>"));
    EXPECT_EQ(BuildSetupContextRequest(u"10.0.0.7:2220:1\"&"),
              QStringLiteral("<server><context>10.0.0.7:2220:1&quot;&amp;</context></server>"));
}

const QString kReply = QStringLiteral(
    "<server_list>"
    "<server id=\"5\"><connected>1</connected><model>NV-4</model><firmware>2.1</firmware>"
    "<acodec>G711</acodec><asamplerate>8</asamplerate>"
    "<stream id=\"0\"><vcodec>H264</vcodec><resolution>1920x1080</resolution><framerate>25</framerate>"
    "<vbitrate>4096</vbitrate><abitrate>64</abitrate></stream>"
    "<stream id=\"2\"><vcodec>MJPEG</vcodec><framerate>-3</framerate><vbitrate>25.5</vbitrate></stream>"
    "<stream id=\"4\"><vcodec>H265</vcodec></stream>"
    "<stream id=\"-1\"><vcodec>H265</vcodec></stream>"
    "<stream><vcodec>H265</vcodec></stream>"
    "</server>"
    "<server id=\"6\"><connected>0</connected><model>Off</model><stream id=\"0\"><vcodec>H264</vcodec></stream></server>"
    "<server><connected>1</connected></server>"
    "<server id=\"4294967295\"><connected> 1 </connected></server>"
    "<server id=\"x7\"><connected>1</connected></server>"
    "</server_list>");

TEST(StatsReply, ReadsEveryServerByItsKey)
{
    const auto parsed = ParseStatisticsReply(kReply);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 3u);  // 5, 6 and -1; no id and "x7" are skipped

    const CameraStatistics& s = parsed->at(5);
    EXPECT_TRUE(s.connected);
    EXPECT_EQ(s.model, QStringLiteral("NV-4"));
    EXPECT_EQ(s.firmware, QStringLiteral("2.1"));
    EXPECT_EQ(s.audioCodec, QStringLiteral("G711"));
    EXPECT_EQ(s.audioSampleRate, 8);
    StreamStatistics first;
    first.present = true;
    first.videoCodec = QStringLiteral("H264");
    first.resolution = QStringLiteral("1920x1080");
    first.frameRate = 25;
    first.videoBitrate = 4096;
    first.audioBitrate = 64;
    EXPECT_EQ(s.streams[0], first);
    EXPECT_FALSE(s.streams[1].present);
    // Negative and non-integer numbers are not taken; ids outside 0..3 skipped.
    EXPECT_TRUE(s.streams[2].present);
    EXPECT_EQ(s.streams[2].frameRate, 0);
    EXPECT_EQ(s.streams[2].videoBitrate, 0);
    EXPECT_FALSE(s.streams[3].present);

    // Not connected: the streams are not read.
    const CameraStatistics& off = parsed->at(6);
    EXPECT_FALSE(off.connected);
    EXPECT_EQ(off.model, QStringLiteral("Off"));
    EXPECT_FALSE(off.streams[0].present);

    EXPECT_TRUE(parsed->at(-1).connected);  // the unsigned form of the key
}

TEST(StatsReply, RefusesWhatDoesNotLoadAndCutsLongTexts)
{
    for (const QString& bad : {QString(), QStringLiteral("<a>"), QStringLiteral("not xml"),
                               QStringLiteral("<a/><b/>")})
        EXPECT_FALSE(ParseStatisticsReply(bad)) << bad.toStdString();
    ASSERT_TRUE(ParseStatisticsReply(QStringLiteral("<server_list/>")));
    EXPECT_TRUE(ParseStatisticsReply(QStringLiteral("<server_list/>"))->empty());

    const QString longText(400, QChar(u'm'));
    const auto parsed = ParseStatisticsReply(
        QStringLiteral("<l><server id=\"1\"><connected>1</connected><model>%1</model><acodec>%1</acodec>"
                       "<stream id=\"1\"><vcodec>%1</vcodec></stream></server>"
                       "<server id=\"1\"><connected>1</connected><model>second</model></server></l>")
            .arg(longText));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->at(1).model, QStringLiteral("second"));  // a later element of the key wins
    const auto first = ParseStatisticsReply(
        QStringLiteral("<l><server id=\"1\"><connected>1</connected><model>%1</model><acodec>%1</acodec>"
                       "<stream id=\"1\"><vcodec>%1</vcodec></stream></server></l>")
            .arg(longText));
    EXPECT_EQ(first->at(1).model.size(), statswindow::kLongText - 1);
    EXPECT_EQ(first->at(1).audioCodec.size(), kShortText - 1);
    EXPECT_EQ(first->at(1).streams[1].videoCodec.size(), kShortText - 1);
}

// ---- What a window shows ------------------------------------------------------------------

CameraDescriptor Door(int kind = 0)
{
    CameraDescriptor d;
    d.key = 5;
    d.addressKind = kind;
    d.address = QStringLiteral("10.0.0.5");
    d.name = QStringLiteral("Door");
    d.mediaProtocol = QStringLiteral("TCP");
    d.port = 2220;
    d.channel = 3;
    return d;
}

StreamStatistics Stream(const char* codec, int fps, int kbps, int audioKbps = 0)
{
    StreamStatistics s;
    s.present = true;
    s.videoCodec = QString::fromUtf8(codec);
    s.resolution = QStringLiteral("640x480");
    s.frameRate = fps;
    s.videoBitrate = kbps;
    s.audioBitrate = audioKbps;
    return s;
}

TEST(StatsInfoTexts, ShowTheIdentityAndNotConnected)
{
    const InfoTexts t = BuildInfoTexts(Door(), CameraStatistics{}, WindowWords{});
    EXPECT_EQ(t.caption, QStringLiteral("Camera Information - Door"));
    EXPECT_EQ(t.type, QStringLiteral("Ostra/Ocula"));
    EXPECT_EQ(t.address, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(t.portChannel, QStringLiteral("Port = 2220, Channel = 3"));
    EXPECT_EQ(t.mediaProtocol, QStringLiteral("TCP"));
    EXPECT_EQ(t.model, QStringLiteral(" - "));
    EXPECT_EQ(t.firmware, QStringLiteral(" - "));
    EXPECT_FALSE(t.streams);  // the rows keep what they show
    EXPECT_EQ(t.audioCodec, QStringLiteral(" - "));
    EXPECT_EQ(t.audioBitrate, QStringLiteral(" - "));
    EXPECT_EQ(t.sampleRate, QStringLiteral(" - "));

    // Each kind by its own name.
    EXPECT_EQ(BuildInfoTexts(Door(1), {}, {}).type, QStringLiteral("Generic RTSP"));
    EXPECT_EQ(BuildInfoTexts(Door(2), {}, {}).type, QStringLiteral("Onvif"));
    EXPECT_EQ(BuildInfoTexts(Door(3), {}, {}).type, QStringLiteral("-"));
}

TEST(StatsInfoTexts, ShowEachStreamRowByWhatItReports)
{
    CameraStatistics s;
    s.connected = true;
    s.model = QStringLiteral("NV-4");
    s.streams[0] = Stream("H264", 25, 4096);
    s.streams[1] = Stream("Unknown", 25, 4096);  // unknown codec
    // streams[2] not present: empty cells
    s.streams[3] = Stream("H264", 0, 0);          // nothing flowing
    const InfoTexts t = BuildInfoTexts(Door(), s, WindowWords{});
    EXPECT_EQ(t.model, QStringLiteral("NV-4"));
    EXPECT_EQ(t.firmware, QStringLiteral(" - "));
    ASSERT_TRUE(t.streams);
    const StreamRowTexts dash{QStringLiteral(" - "), QStringLiteral(" - "), QStringLiteral(" - "),
                              QStringLiteral(" - ")};
    EXPECT_EQ((*t.streams)[0], (StreamRowTexts{QStringLiteral("H264"), QStringLiteral("640x480"),
                                               QStringLiteral("25 fps"), QStringLiteral("4096 kbps")}));
    EXPECT_EQ((*t.streams)[1], dash);
    EXPECT_EQ((*t.streams)[2], StreamRowTexts{});
    EXPECT_EQ((*t.streams)[3], dash);
    // A frame rate alone is enough.
    s.streams[3] = Stream("H264", 12, 0);
    EXPECT_EQ((*BuildInfoTexts(Door(), s, WindowWords{}).streams)[3].bitrate, QStringLiteral("0 kbps"));
}

TEST(StatsInfoTexts, ShowAudioFromTheFirstStreamThatCarriesIt)
{
    struct Case {
        int audio0, audio1, rate;
        const char* codec;
        const char* bitrateText;  // null: the three show " - "
    };
    const Case cases[] = {
        {64, 32, 8, "G711", "64 kbps"},
        {0, 32, 16, "AAC", "32 kbps"},
        {0, 0, 8, "G711", nullptr},
        {64, 0, 0, "G711", nullptr},
        {64, 0, 8, "Unknown", nullptr},
    };
    for (const Case& c : cases) {
        CameraStatistics s;
        s.connected = true;
        s.streams[0].audioBitrate = c.audio0;
        s.streams[1].audioBitrate = c.audio1;
        s.audioSampleRate = c.rate;
        s.audioCodec = QString::fromUtf8(c.codec);
        const InfoTexts t = BuildInfoTexts(Door(), s, WindowWords{});
        if (c.bitrateText) {
            EXPECT_EQ(t.audioCodec, QString::fromUtf8(c.codec));
            EXPECT_EQ(t.audioBitrate, QString::fromUtf8(c.bitrateText));
            EXPECT_EQ(t.sampleRate, QString::number(c.rate) + QStringLiteral(" KHz"));
        } else {
            EXPECT_EQ(t.audioCodec, QStringLiteral(" - ")) << c.codec;
            EXPECT_EQ(t.audioBitrate, QStringLiteral(" - "));
            EXPECT_EQ(t.sampleRate, QStringLiteral(" - "));
        }
    }
}

// ---- Web pages ---------------------------------------------------------------------------

QString Text(const std::optional<QUrl>& url) { return url ? url->toString() : QStringLiteral("(none)"); }

TEST(StatsWebPage, AnRtspOrOnvifCameraOpensItsOwnHost)
{
    const std::pair<const char*, const char*> cases[] = {
        {"rtsp://192.168.1.20:554/stream1", "http://192.168.1.20:554/"},
        {"onvif://cam.local/onvif/device_service", "http://cam.local:80/"},
        {"192.168.1.21", "http://192.168.1.21:80/"},
        // The camera's login never goes to the browser.
        {"rtsp://admin:secret@10.0.0.9:8554/x", "http://10.0.0.9:8554/"},
        {"rtsp://[fe80::1]:554/x", "http://[fe80::1]:554/"},
        {"rtsp://host:99999/", "(none)"},
        {"rtsp://host:/", "(none)"},
        {"rtsp://host:abc/", "(none)"},
        {"rtsp://ho st:554/", "(none)"},
        {"rtsp://host\":554/", "(none)"},
        {"rtsp://[zz]:554/", "(none)"},
        {"rtsp://[::1]x/", "(none)"},
        {"", "(none)"},
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ(Text(DirectSetupUrl(QString::fromUtf8(address))), QString::fromUtf8(expected)) << address;
}

TEST(StatsWebPage, ANativeCameraOpensThePageTheRecorderNames)
{
    const QString plain = QStringLiteral("<r><context>10.0.0.7:2220:1</context></r>");
    const QString port8080 = QStringLiteral("<r><context>10.0.0.7:2220:1</context><http_port>8080</http_port></r>");
    const QString port80 = QStringLiteral("<r><context>10.0.0.7:2220:1</context><http_port> 80 </http_port></r>");
    const QString rtsp = QStringLiteral("<r><context>rtsp://10.0.0.8:554/live</context></r>");
    auto type = [](const char* value) { return QStringLiteral("<r><system_type>%1</system_type></r>").arg(value); };
    const std::optional<QString> none;
    struct Case {
        std::optional<QString> context, system;
        const char* expected;
    };
    const Case cases[] = {
        {plain, none, "http://10.0.0.7/setup_index.html"},
        {plain, QStringLiteral("<r/>"), "http://10.0.0.7/setup_index.html"},
        {plain, QStringLiteral("broken"), "http://10.0.0.7/setup_index.html"},
        {port8080, none, "http://10.0.0.7:8080/setup_index.html"},
        {port80, none, "http://10.0.0.7/setup_index.html"},
        {plain, type("5"), "http://10.0.0.7/setup_index.html"},
        {plain, type("6"), "(none)"},
        {plain, type("20"), "(none)"},
        {plain, type("40"), "(none)"},
        {plain, type("41"), "http://10.0.0.7/setup_index.html"},
        {plain, type("255"), "http://10.0.0.7/setup_index.html"},
        {plain, type("300"), "http://10.0.0.7"},
        {rtsp, type("300"), "http://10.0.0.8:554/live"},
        {rtsp, none, "http://10.0.0.8/setup_index.html"},
        {plain, type("many"), "(none)"},
        {none, type("300"), "(none)"},
        {QStringLiteral("<r>"), none, "(none)"},
        {QStringLiteral("<r><context>10.0.0.7</context><http_port>0</http_port></r>"), none, "(none)"},
        {QStringLiteral("<r><context>10.0.0.7</context><http_port>8080x</http_port></r>"), none, "(none)"},
        {QStringLiteral("<r><context>a b;c</context></r>"), none, "(none)"},
        {QStringLiteral("<r/>"), none, "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(CameraSetupUrl(c.context, c.system)), QString::fromUtf8(c.expected))
            << c.context.value_or(QStringLiteral("-")).toStdString() << " "
            << c.system.value_or(QStringLiteral("-")).toStdString();
}

TEST(StatsWebPage, OnlyPlainWebAddressesPass)
{
    const std::pair<const char*, bool> cases[] = {
        {"http://10.0.0.7/", true},
        {"https://cam.local:8443/setup", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"http://user@10.0.0.7/", false},
        {"http:///path", false},
        {"http://10.0.0.7:0/", false},
        {"http://10.0.0.7/ x", false},
        {"smb://10.0.0.7/share", false},
    };
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(CheckedWebUrl(QString::fromUtf8(text)).has_value(), ok) << text;
}

}  // namespace
