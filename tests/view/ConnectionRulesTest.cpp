// What the connection routines read from a recorder's replies and write for it.

#include <gtest/gtest.h>

#include "support/XmlTestSupport.h"
#include "view/ClientSettings.h"
#include "view/ConnectionRules.h"

namespace {

using namespace connection;

// Feeds short recorder replies to the connection routines and compares the values they return, or
// the records and settings they fill, with expected ones. Much of it is table-driven: a local Case
// pairs a reply with its result, and the reply is streamed into the failure message. At, Servers,
// TwoCameras and Root build inputs the tests share. An optional without a value stands for a reply
// that gave nothing usable, which is kept apart from a real zero. Where a routine changes an
// object, the tests preset values first to show what is replaced and what stays.
QDateTime At(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// The number starts at the character with index 17, counted from zero, and runs to the first
// character that is no digit. The 17 characters "0123456789abcdefg" are filler that puts the next
// one there.
TEST(ConnectionRulesTest, ChannelCountIsTheNumberAtIndexSeventeen)
{
    // In the first reply the 8 stands at index 16, one place too early, and a '<' follows at 17,
    // so there is no count. Exactly 100 becomes 9, yet 1000 passes unchanged, so this is a single
    // special value and not an upper limit. A sign or a space at 17 also gives no count.
    struct Case {
        const char* reply;
        std::optional<int> count;
    } cases[] = {
        {"<info><channels>8</channels></info>", std::nullopt},  // '>' at 17
        {"0123456789abcdefg8 rest", 8},
        {"0123456789abcdefg16</x>", 16},
        {"0123456789abcdefg100", 9},  // 100 counts as 9
        {"0123456789abcdefg1000", 1000},
        {"0123456789abcdefg", std::nullopt},  // too short
        {"0123456789abcdefg-4", std::nullopt},
        {"0123456789abcdefg 8", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChannelCountFromVersion(QString::fromLatin1(c.reply)), c.count) << c.reply;
}

TEST(ConnectionRulesTest, RecorderTimeNeedsEveryPartAndACalendarTime)
{
    // The parts sit in nested elements and have no leading zeros, and the extra zone element must
    // not disturb the reading.
    const QString good = QStringLiteral(
        "<time><date><day>5</day><month>3</month><year>2024</year></date>"
        "<time><hour>9</hour><min>7</min><sec>3</sec></time><zone>x</zone></time>");
    EXPECT_EQ(RecorderTimeFromReply(good), At(2024, 3, 5, 9, 7, 3));
    // The parts cannot be judged by their ranges alone: 31 is a day in some months but not in
    // February. The value 99999999999 is all digits but does not fit a 32-bit int, so it must be
    // refused and not wrapped into some other day.
    const char* bad[] = {
        "<day>5</day><month>3</month><year>2024</year><hour>9</hour><min>7</min>",           // no sec
        "<day>31</day><month>2</month><year>2024</year><hour>9</hour><min>7</min><sec>3</sec>",  // 31 February
        "<day>5</day><month>13</month><year>2024</year><hour>9</hour><min>7</min><sec>3</sec>",
        "<day>5</day><month>3</month><year>2024</year><hour>24</hour><min>7</min><sec>3</sec>",
        "<day>x</day><month>3</month><year>2024</year><hour>9</hour><min>7</min><sec>3</sec>",
        "<day>99999999999</day><month>3</month><year>2024</year><hour>9</hour><min>7</min><sec>3</sec>",
        "not xml at all",
    };
    for (const char* reply : bad)
        EXPECT_FALSE(RecorderTimeFromReply(QString::fromLatin1(reply))) << reply;
}

TEST(ConnectionRulesTest, TheNoticeShowsOnlyAboveTenMinutesUntilHidden)
{
    const QDateTime pc = At(2024, 3, 5, 12, 0, 0);
    // The difference counts in both directions, whether the recorder is ahead of the PC or behind
    // it. The last argument is 0 while the notice may show and 1 once it is hidden.
    EXPECT_TRUE(ShouldShowTimeDifference(pc.addSecs(11 * 60), pc, 0));
    EXPECT_TRUE(ShouldShowTimeDifference(pc.addSecs(-11 * 60), pc, 0));
    EXPECT_FALSE(ShouldShowTimeDifference(pc.addSecs(11 * 60), pc, 1));
    EXPECT_FALSE(ShouldShowTimeDifference(pc.addSecs(10 * 60), pc, 0));
    // 10 * 60 + 59 = 659 seconds hold 10 whole minutes, and 10 is not above 10. The notice would
    // first show at 660 seconds.
    EXPECT_FALSE(ShouldShowTimeDifference(pc.addSecs(10 * 60 + 59), pc, 0));  // 10 whole minutes
    // The second time is the earlier one here, and the result is still positive: 659 / 60 gives
    // 10, with the rest dropped.
    EXPECT_EQ(WholeMinutesApart(pc, pc.addSecs(-659)), 10);
}

TEST(ConnectionRulesTest, StartTimeReadsFixedPositions)
{
    // Day, month and year start at 0, 3 and 6, and hour, minute and second at 12, 15 and 18. The
    // characters between them are not checked, which is why slashes and two spaces work in the
    // next line, and text after the seconds is ignored.
    EXPECT_EQ(StartTimeFromText(u"05.03.2024, 09:07:03"), At(2024, 3, 5, 9, 7, 3));
    EXPECT_EQ(StartTimeFromText(u"28/12/2023  23:59:59 extra"), At(2023, 12, 28, 23, 59, 59));
    EXPECT_FALSE(StartTimeFromText(u"05.03.2024, 09:07"));     // short: the PC's time stays
    EXPECT_FALSE(StartTimeFromText(u"32.03.2024, 09:07:03"));  // not a day
    EXPECT_FALSE(StartTimeFromText(u""));

    XmlDocument document;
    ASSERT_EQ(LoadXmlString(u"<servers><start_time>05.03.2024, 09:07:03</start_time></servers>", &document), S_OK);
    EXPECT_EQ(StartTimeFromConfiguration(document), At(2024, 3, 5, 9, 7, 3));
    // The same document is loaded a second time. The load has to replace the old tree, or the
    // earlier start_time would still be found.
    ASSERT_EQ(LoadXmlString(u"<servers><server/></servers>", &document), S_OK);
    EXPECT_FALSE(StartTimeFromConfiguration(document));
}

// ---- Camera records ----------------------------------------------------------------------

using testsupport::ParseXml;

// Builds a servers document with count entries named "cam 1", "cam 2" and so on, each with the
// same extra elements. The body is put in by the last arg call, so percent signs inside it are
// left as they are.
QString Servers(int count, const QString& body = QString())
{
    QString text = QStringLiteral("<servers>");
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("<server><name>cam %1</name>%2</server>").arg(i + 1).arg(body);
    return text + QStringLiteral("</servers>");
}

TEST(ConnectionRulesTest, OneRecordPerServerUpToTheChannelCount)
{
    // The number of records is the smaller of the servers listed and the channel count: 12 servers
    // with 8 channels give 8, and 3 servers with 8 channels give 3. A channel count of 0 gives
    // none.
    EXPECT_EQ(BuildCameras(ParseXml(Servers(12)), 8, {}).cameras.size(), 8u);
    EXPECT_EQ(BuildCameras(ParseXml(Servers(3)), 8, {}).cameras.size(), 3u);
    EXPECT_EQ(BuildCameras(ParseXml(Servers(12)), 9, {}).cameras.size(), 9u);
    EXPECT_EQ(BuildCameras(ParseXml(Servers(2)), 0, {}).cameras.size(), 0u);
    const CameraBuild build = BuildCameras(ParseXml(Servers(2)), 8, {});
    // Records keep the order of the server elements, so index 1 is the second one.
    EXPECT_EQ(build.cameras[1]->GetName(), QStringLiteral("cam 2"));
    EXPECT_FALSE(build.adminAdded);
    // A configuration without a servers element is replaced by the word Unknown, while an empty
    // servers element is enough to keep the text as it came.
    EXPECT_EQ(ConfigurationText(QStringLiteral("<holidays/>")), QStringLiteral("Unknown"));
    EXPECT_EQ(ConfigurationText(QStringLiteral("<servers/>")), QStringLiteral("<servers/>"));
}

TEST(ConnectionRulesTest, ElementsFillTheRecord)
{
    // The first server fills nearly every field. The second holds the contrasts: a relay named
    // None, a ptz value that is no number, no parmid, and the same group again.
    const QString text = QStringLiteral(
        "<servers><start_time>05.03.2024, 09:07:03</start_time>"
        "<server parmid=\"81985529216486895\">"
        "<ss_name>relay A</ss_name><name>Gate</name><group>Outside</group><connection_state>1</connection_state>"
        "<address>kelm://10.0.0.7:2220//video4</address><ptz>1</ptz><login>cam</login><pass>secret</pass>"
        "<user_info1>u1</user_info1><user_info2>u2</user_info2><user_info3>u3</user_info3>"
        "<rec_cfg><x/></rec_cfg><ss_address>10.1.1.1:2323</ss_address><ss_login>rl</ss_login><ss_pass>rp</ss_pass>"
        "<rs_port>3</rs_port><dual>1</dual><picture_type>2</picture_type>"
        "<mpeg_ts_streaming><ts_receiver>4</ts_receiver><ts_stream>1</ts_stream><ts_audio>1</ts_audio></mpeg_ts_streaming>"
        "<alarms_name><alarm>bell</alarm><alarm>light</alarm></alarms_name>"
        "<sensors_name><sensor>door</sensor></sensors_name>"
        "<USERS><user name=\"guard\"/><user name=\"\"/><user/></USERS>"
        "<Virtual_Event_Scheduler><virtual_event id=\"1\">7</virtual_event></Virtual_Event_Scheduler>"
        "<ptz_speed>77</ptz_speed>"
        "</server>"
        "<server><ss_name>None</ss_name><name>Yard</name><group>Outside</group><ss_address>1.2.3.4:5</ss_address>"
        "<users><user name=\"admin\"/></users><ptz>x</ptz></server>"
        "</servers>");
    // The content of rec_cfg is left to the callback, which gets the node together with the camera
    // it belongs to. Only the first server has that element, so one call is expected.
    int recCfgSeen = 0;
    const CameraBuild build = BuildCameras(ParseXml(text), 8, [&](const XmlNode& node, CCameraInfo* camera) {
        EXPECT_EQ(node.Name(), QStringLiteral("rec_cfg"));
        EXPECT_NE(camera, nullptr);
        ++recCfgSeen;
    });
    // Has to stop the test on failure, because both records are reached by index below.
    ASSERT_EQ(build.cameras.size(), 2u);
    EXPECT_EQ(recCfgSeen, 1);
    // A reference into build, which owns the records, so build must stay alive as long as it is
    // used.
    const CCameraInfo& gate = *build.cameras[0];
    EXPECT_EQ(gate.GetName(), QStringLiteral("Gate"));
    EXPECT_EQ(gate.GetGroup(), QStringLiteral("Outside"));
    EXPECT_EQ(gate.GetConnectState(), 1);
    EXPECT_EQ(gate.GetAddress(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(gate.GetPort(), QStringLiteral("2220"));
    EXPECT_EQ(gate.GetChannel(), QStringLiteral("4"));
    EXPECT_EQ(gate.GetPtz(), 1);
    EXPECT_EQ(gate.GetLogin(), QStringLiteral("cam"));
    EXPECT_EQ(gate.GetPassword(), QStringLiteral("secret"));
    EXPECT_EQ(gate.GetUserInfo3(), QStringLiteral("u3"));
    EXPECT_EQ(gate.GetRelayName(), QStringLiteral("relay A"));
    EXPECT_EQ(gate.GetRsPort(), 3);
    EXPECT_EQ(gate.GetDualStream(), 1);
    EXPECT_EQ(gate.GetPictureType(), 2);
    EXPECT_EQ(gate.GetTsReceiver(), 4);
    // Alarm and sensor names are counted from zero, so index 1 is the second alarm element.
    EXPECT_EQ(gate.GetAlarmName(1), QStringLiteral("light"));
    EXPECT_EQ(gate.GetSensorName(0), QStringLiteral("door"));
    // The list is written as USERS here and as users in the second server, and both spellings are
    // read.
    EXPECT_EQ(gate.GetUserAccess(QStringLiteral("guard")), 1);
    // This server does not list admin, so the access seen here was added while the record was
    // built.
    EXPECT_EQ(gate.GetUserAccess(QStringLiteral("admin")), 1);
    // Users with an empty name or no name attribute must not create an entry under the empty
    // string. The map is searched with count because that adds nothing to it.
    EXPECT_EQ(gate.GetUserAccess().count(QString()), 0u);
    EXPECT_EQ(gate.GetVirtualEvent(1), 7);
    EXPECT_EQ(gate.GetPtzSpeed(), 10) << "other elements are not read";
    // parmid 0x0123456789ABCDEF: the low word's low 16 bits give way to the channel.
    EXPECT_EQ(gate.GetConfigId() >> 32, 0x01234567u);
    // The low word of the parmid is 0x89ABCDEF. Just its top byte is compared, and 0x89 stays as
    // it was.
    EXPECT_EQ(gate.GetConfigId() & 0xFF000000u, 0x89000000u);
    // The flag is for the whole build: the second server lists admin itself, and the one addition
    // in the first is enough to set it.
    EXPECT_TRUE(build.adminAdded);

    const CCameraInfo& yard = *build.cameras[1];
    // The relay name None means no relay, so the name is stored empty. The ss_address given beside
    // it must not create a relay entry either, as the count of relays below shows.
    EXPECT_EQ(yard.GetRelayName(), QString());
    EXPECT_EQ(yard.GetPtz(), 0) << "a value that is not a number is skipped";
    // A server without parmid gets the id 0.
    EXPECT_EQ(yard.GetConfigId(), 0u);

    // Both servers name the group Outside, and it is listed once.
    ASSERT_EQ(build.groups, std::vector<QString>{QStringLiteral("Outside")});
    ASSERT_EQ(build.relays.size(), 1u);
    EXPECT_EQ(build.relays[0].name, QStringLiteral("relay A"));
    EXPECT_EQ(build.relays[0].address, QStringLiteral("10.1.1.1"));
    EXPECT_EQ(build.relays[0].port, QStringLiteral("2323"));
    EXPECT_EQ(build.relays[0].login, QStringLiteral("rl"));
    EXPECT_EQ(build.relays[0].password, QStringLiteral("rp"));
}

TEST(ConnectionRulesTest, AdminIsAddedOnlyWhereUsersAreListed)
{
    // What decides is whether a users element exists, not whether it has entries. An empty one
    // gets admin added, while a server without the element keeps no access for admin and the flag
    // stays false.
    struct Case {
        const char* body;
        bool added;
        int adminAccess;
    } cases[] = {
        {"", false, 0},
        {"<users/>", true, 1},
        {"<users><user name=\"guard\"/></users>", true, 1},
        {"<users><user name=\"admin\"/></users>", false, 1},
    };
    for (const Case& c : cases) {
        const CameraBuild build = BuildCameras(ParseXml(Servers(1, QString::fromLatin1(c.body))), 8, {});
        EXPECT_EQ(build.adminAdded, c.added) << c.body;
        EXPECT_EQ(build.cameras[0]->GetUserAccess(QStringLiteral("admin")), c.adminAccess) << c.body;
    }
}

// ---- Relay clients ------------------------------------------------------------------------

TEST(ConnectionRulesTest, RelayClientsCountDistinctRemoteAddresses)
{
    struct Case {
        const char* reply;
        std::optional<int> count;
    } cases[] = {
        {"<relays><relay id=\"1\"><client><addr>10.0.0.2</addr></client><client><addr>10.0.0.2</addr></client>"
         "<client><addr>127.0.0.1</addr></client></relay>"
         "<relay id=\"2\"><client><addr>10.0.0.5</addr></client></relay></relays>",
         1},
        {"<relays><relay id=\"1\"><client><addr>a</addr></client><client><addr>b</addr></client></relay>"
         "<relay><client><addr>c</addr></client><client><addr>d</addr></client><client><addr>e</addr></client>"
         "</relay><relay id=\"x\"><client><addr>f</addr></client><client><addr>g</addr></client>"
         "<client><addr>h</addr></client></relay></relays>",
         2},
        {"<relays/>", 0},
        {"<relays><relay", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelayClientCount(QString::fromLatin1(c.reply)), c.count) << c.reply;
}

// ---- Recorder network settings --------------------------------------------------------------

TEST(ConnectionRulesTest, NetworkReplyTable)
{
    // A port the reply does not name (or names with a value that is no port)
    // keeps what the client holds: null here.
    struct Case {
        // The third reply shows that the root's name does not matter and that 1 and 65535, the
        // ends of the port range, are accepted. 70000, 0, 12a and -5 are no ports and leave null.
        // enable_rtsp is on for exactly "1"; "true" and "01" give 0, and a missing attribute gives
        // no value.
        const char* reply;
        const char* control;
        const char* relay;
        const char* http;
        std::optional<int> rtspOn;
        const char* rtsp;
        bool hasRoot;
    } cases[] = {
        {"<network/>", nullptr, nullptr, nullptr, std::nullopt, nullptr, true},
        {"<network><port control=\"3000\"/></network>", "3000", nullptr, nullptr, std::nullopt, nullptr, true},
        {"<any><port control=\"1\" relay=\"65535\" http=\"8080\" enable_rtsp=\"1\" rtsp=\"8554\"/></any>", "1", "65535",
         "8080", 1, "8554", true},
        {"<network><port enable_rtsp=\"true\"/></network>", nullptr, nullptr, nullptr, 0, nullptr, true},
        {"<network><port enable_rtsp=\"01\"/></network>", nullptr, nullptr, nullptr, 0, nullptr, true},
        {"<network><port control=\"70000\" relay=\"0\" http=\"12a\" rtsp=\"-5\"/></network>", nullptr, nullptr,
         nullptr, std::nullopt, nullptr, true},
        {"<network><port", nullptr, nullptr, nullptr, std::nullopt, nullptr, false},
    };
    // Turns a null pointer in the table into an empty optional, since null must not be read as
    // text.
    auto expected = [](const char* text) {
        return text ? std::optional<QString>(QString::fromLatin1(text)) : std::nullopt;
    };
    for (const Case& c : cases) {
        const RecorderNetwork n = ParseRecorderNetwork(QString::fromLatin1(c.reply));
        EXPECT_EQ(n.portControl, expected(c.control)) << c.reply;
        EXPECT_EQ(n.portRelay, expected(c.relay)) << c.reply;
        EXPECT_EQ(n.portHttp, expected(c.http)) << c.reply;
        EXPECT_EQ(n.enableRtsp, c.rtspOn) << c.reply;
        EXPECT_EQ(n.portRtsp, expected(c.rtsp)) << c.reply;
        // Tells a reply that parsed but named nothing from one that did not parse. All the other
        // fields are empty in both, so they cannot show the difference.
        EXPECT_EQ(n.hasRoot, c.hasRoot) << c.reply;
    }
}

TEST(ConnectionRulesTest, DnsAndAddressValuesOnlyFromAReplyWithARoot)
{
    // One settings object goes through all the steps below, so each expectation also depends on
    // the replies applied before it. Their order matters.
    CClientSettings settings;
    settings.m_bstrPortControl = QStringLiteral("9999");
    settings.m_bstrPortRtsp = QStringLiteral("8554");
    settings.m_bEnableRtsp = 1;
    ApplyRecorderNetwork(ParseRecorderNetwork(u"<network/>"), &settings);
    // The ports it does not name stay: the control port is the one the client connects to.
    EXPECT_EQ(settings.m_bstrPortControl, QStringLiteral("9999"));
    EXPECT_EQ(settings.m_bstrPortRtsp, QStringLiteral("8554"));
    EXPECT_EQ(settings.m_bEnableRtsp, 1);
    // Names the control port and the RTSP switch but not the RTSP port. Switching RTSP off must
    // not clear the port, which stays 8554.
    ApplyRecorderNetwork(ParseRecorderNetwork(u"<network><port control=\"3000\" enable_rtsp=\"0\"/></network>"),
                         &settings);
    EXPECT_EQ(settings.m_bstrPortControl, QStringLiteral("3000"));
    EXPECT_EQ(settings.m_bEnableRtsp, 0);
    EXPECT_EQ(settings.m_bstrPortRtsp, QStringLiteral("8554"));
    // The replies so far had a root but no dns or ip_address element, so the modes are 0 and the
    // addresses empty.
    EXPECT_EQ(settings.m_bDnsAutomatic, 0);
    EXPECT_EQ(settings.m_nIpMode, 0);
    EXPECT_EQ(settings.m_bstrPrimDns, QString());
    EXPECT_EQ(settings.m_bstrLocalIp, QString());

    ApplyRecorderNetwork(ParseRecorderNetwork(
                             u"<network><dns><automatic>1</automatic><prim_dns>8.8.8.8</prim_dns><sec_dns>1.1.1.1"
                             u"</sec_dns></dns><ip_address><ip_mode>1</ip_mode><local_ip>10.0.0.9</local_ip>"
                             u"<local_gat>10.0.0.1</local_gat><local_sub>255.0.0.0</local_sub></ip_address></network>"),
                         &settings);
    EXPECT_EQ(settings.m_bDnsAutomatic, 1);
    EXPECT_EQ(settings.m_bstrSecDns, QStringLiteral("1.1.1.1"));
    EXPECT_EQ(settings.m_nIpMode, 1);
    EXPECT_EQ(settings.m_bstrLocalSub, QStringLiteral("255.0.0.0"));

    // Gives the HTTP port a known value, as no reply so far has named one. The broken reply has no
    // root, so both this port and the addresses from the last good reply must survive it.
    settings.m_bstrPortHttp = QStringLiteral("81");
    ApplyRecorderNetwork(ParseRecorderNetwork(u"broken <"), &settings);
    EXPECT_EQ(settings.m_bstrPortHttp, QStringLiteral("81")) << "a reply that does not parse names no port";
    EXPECT_EQ(settings.m_bstrLocalIp, QStringLiteral("10.0.0.9")) << "the rest keeps its values";
}

TEST(ConnectionRulesTest, NetworkValuesAreCheckedBeforeSending)
{
    // Stands for the document the values are to be put into. It has to parse and to have a network
    // root, as the last two cases in the table show.
    const QString doc = QStringLiteral("<network><port control=\"2220\"/></network>");
    // Gives a fresh set of values that passes the check. Each case spoils it in one respect, so
    // the message that comes back must be about that. Automatic DNS is off so that the DNS
    // addresses are checked.
    auto valid = [] {
        CClientSettings s;
        s.m_bstrPortControl = QStringLiteral("2220");
        s.m_bDnsAutomatic = 0;
        return s;
    };
    EXPECT_EQ(CheckNetworkValues(valid(), doc), QString());
    CClientSettings zeros = valid();
    zeros.m_bstrPortControl = QStringLiteral("02220");
    EXPECT_EQ(CheckNetworkValues(zeros, doc), QString()) << "leading zeros still name a port";
    struct Case {
        std::function<void(CClientSettings&)> change;
        const char* field;  // the start of the message: the field as the page labels it
        QString xml;
    } cases[] = {
        {[](CClientSettings& s) { s.m_bstrPortControl = QStringLiteral("0"); }, "Base Port: \"0\" is not a port", doc},
        {[](CClientSettings& s) { s.m_bstrPortControl = QStringLiteral("65536"); }, "Base Port: \"65536\"", doc},
        {[](CClientSettings& s) { s.m_bstrPortRelay = QStringLiteral("12a"); }, "Relay Port: \"12a\"", doc},
        {[](CClientSettings& s) { s.m_bstrPortHttp = QString(); }, "HTTP Port: \"\"", doc},
        {[](CClientSettings& s) { s.m_bEnableRtsp = 2; }, "Enable RTSP streaming to clients: not a valid choice", doc},
        {[](CClientSettings& s) {
             s.m_bEnableRtsp = 1;
             s.m_bstrPortRtsp = QStringLiteral("x");
         },
         "RTSP port: \"x\"", doc},
        {[](CClientSettings& s) { s.m_bstrPrimDns = QStringLiteral("8.8.8"); }, "Primary DNS server: \"8.8.8\" is not an IPv4 address", doc},
        {[](CClientSettings& s) { s.m_bstrLocalIp = QStringLiteral("10.0.0.256"); }, "IP address: \"10.0.0.256\"", doc},
        {[](CClientSettings& s) { s.m_bstrLocalGat = QStringLiteral("10.0.0.1;reboot"); }, "Gateway: \"10.0.0.1;reboot\"", doc},
        {[](CClientSettings& s) { s.m_bstrLocalSub = QStringLiteral("255.255.255.000"); }, "Subnet mask: ", doc},
        {[](CClientSettings& s) { s.m_nIpMode = 3; }, "IP mode: not a valid choice", doc},
        {[](CClientSettings&) {}, "The network settings could not be put", QStringLiteral("<other/>")},
        {[](CClientSettings&) {}, "The network settings could not be put", QStringLiteral("<network>")},
    };
    for (const Case& c : cases) {
        CClientSettings s = valid();
        c.change(s);
        const QString problem = CheckNetworkValues(s, c.xml);
        // Compares only the start, which names the field. The table gives the full wording for
        // just a few cases.
        EXPECT_TRUE(problem.startsWith(QString::fromLatin1(c.field))) << c.field << " / " << problem.toStdString();
    }
    // Values a mode does not use are not checked.
    CClientSettings dhcp = valid();
    // With IP mode 1 and automatic DNS on, the empty addresses are not used, so they raise no
    // message. The fixed modes, both 0, would refuse them.
    dhcp.m_nIpMode = 1;
    dhcp.m_bstrLocalIp.clear();
    dhcp.m_bDnsAutomatic = 1;
    dhcp.m_bstrPrimDns.clear();
    dhcp.m_bstrPortRtsp = QStringLiteral("bad");  // RTSP off
    EXPECT_EQ(CheckNetworkValues(dhcp, doc), QString());

    // Against what the page was shown: a value as the recorder gave it (none,
    // or its own spelling) is not the operator's and is not checked; one he
    // changed is.
    for (const Case& c : cases) {
        // The cases with another document change no value, so there is nothing in them to compare
        // with what was shown.
        if (c.xml != doc)
            continue;
        CClientSettings s = valid();
        c.change(s);
        // Passing the same object as the shown values means that nothing was changed, so even a
        // bad value passes. Compared with the valid values two lines on, the same bad value is a
        // change and is refused.
        EXPECT_EQ(CheckNetworkValues(s, doc, &s), QString()) << "as the recorder gave it: " << c.field;
        const CClientSettings shown = valid();
        const QString problem = CheckNetworkValues(s, doc, &shown);
        EXPECT_TRUE(problem.startsWith(QString::fromLatin1(c.field))) << c.field << " / " << problem.toStdString();
    }
    // A mode the operator changed checks what it uses, as the recorder gave it.
    CClientSettings noDns = valid();
    // The page showed automatic DNS with an empty primary server, which is fine as long as the
    // mode does not use it.
    noDns.m_bDnsAutomatic = 1;
    noDns.m_bstrPrimDns.clear();
    CClientSettings fixedDns = noDns;
    fixedDns.m_bDnsAutomatic = 0;
    EXPECT_EQ(CheckNetworkValues(fixedDns, doc, &fixedDns), QString()) << "the recorder's own";
    // The empty address is the same as shown; only the mode went from 1 to 0. That alone brings
    // the address into use, so it is checked now. When the recorder itself gave mode 0 with an
    // empty address, as in the line before, nothing is reported.
    EXPECT_TRUE(CheckNetworkValues(fixedDns, doc, &noDns).startsWith(QStringLiteral("Primary DNS server")));
    CClientSettings noAddress = valid();
    noAddress.m_nIpMode = 1;
    noAddress.m_bstrLocalSub.clear();
    CClientSettings fixedIp = noAddress;
    fixedIp.m_nIpMode = 0;
    // The same rule for the IP mode: going from 1 to 0 puts the empty subnet mask into use,
    // although the mask itself was not touched.
    EXPECT_TRUE(CheckNetworkValues(fixedIp, doc, &noAddress).startsWith(QStringLiteral("Subnet mask")));
    CClientSettings rtspOff = valid();
    rtspOff.m_bEnableRtsp = 0;
    // Port 0 is no valid port, but it is harmless while RTSP is off. Switching RTSP on makes it
    // count, even though the port was not edited.
    rtspOff.m_bstrPortRtsp = QStringLiteral("0");
    CClientSettings rtspOn = rtspOff;
    rtspOn.m_bEnableRtsp = 1;
    EXPECT_TRUE(CheckNetworkValues(rtspOn, doc, &rtspOff).startsWith(QStringLiteral("RTSP port")));
}

// ---- Time, MPEG-TS --------------------------------------------------------------------------

TEST(ConnectionRulesTest, TimeDocument)
{
    // Numbers are written without leading zeros, so 09:07:03 becomes 9, 7 and 3. The whole text is
    // compared, which also fixes the order of the elements.
    EXPECT_EQ(TimeSettingsDocument(At(2024, 3, 5, 9, 7, 3)),
              QStringLiteral("<time_settings><date><day>5</day><month>3</month><year>2024</year></date><time><hour>9"
                             "</hour><min>7</min><sec>3</sec></time></time_settings>"));
    EXPECT_EQ(TimeSettingsDocument(At(2023, 12, 31, 23, 59, 59)),
              QStringLiteral("<time_settings><date><day>31</day><month>12</month><year>2023</year></date><time><hour>"
                             "23</hour><min>59</min><sec>59</sec></time></time_settings>"));
}

CameraList TwoCameras()
{
    CameraList cameras;
    for (const char* address : {"10.0.0.8:2220:4", "10.0.0.7:2220:4", "10.0.0.7:2220:4"}) {
        auto camera = std::make_unique<CCameraInfo>();
        const QStringList parts = QString::fromLatin1(address).split(QChar(':'));
        camera->SetAddress(parts[0].toUpper() == QStringLiteral("10.0.0.7") ? QStringLiteral("10.0.0.7") : parts[0]);
        camera->SetPort(parts[1]);
        camera->SetChannel(parts[2]);
        cameras.push_back(std::move(camera));
    }
    return cameras;
}

TEST(ConnectionRulesTest, MpegTsDestinationsTable)
{
    // changed is the number of cameras given a receiver, or -1 when the text does not parse. A
    // dest that is no number stores 0 and counts as a change, while a missing dest leaves the
    // camera alone. Negative numbers are stored as they are, and channel 5 matches no camera.
    struct Case {
        const char* text;
        int changed;
        LONG receiver;  // of the first camera at 10.0.0.7
    } cases[] = {
        {"<list><server addr=\"10.0.0.7:2220:4\" dest=\"3\"/></list>", 1, 3},
        {"<list><server addr=\"10.0.0.7:2220:4\" dest=\"x\"/></list>", 1, 0},
        {"<list><server addr=\"10.0.0.7:2220:4\"/></list>", 0, 9},
        {"<list><server dest=\"3\"/></list>", 0, 9},
        {"<list><server addr=\"10.0.0.7:2220:5\" dest=\"3\"/></list>", 0, 9},
        {"<list><server addr=\"10.0.0.7:2220:4\" dest=\"-2\"/></list>", 1, -2},
        {"<list><server", -1, 9},
    };
    for (const Case& c : cases) {
        // Built anew for each case, because the call writes into the cameras.
        CameraList cameras = TwoCameras();
        // 9 is not a dest value in the table, so finding it afterwards means that the camera was
        // not written to.
        cameras[1]->SetTsReceiver(9);
        cameras[2]->SetTsReceiver(9);
        EXPECT_EQ(ApplyMpegTsDestinations(QString::fromLatin1(c.text), cameras), c.changed) << c.text;
        EXPECT_EQ(cameras[1]->GetTsReceiver(), c.receiver) << c.text;
        EXPECT_EQ(cameras[2]->GetTsReceiver(), 9) << "only the first match: " << c.text;
        EXPECT_EQ(cameras[0]->GetTsReceiver(), 0) << c.text;
    }
}

// ---- Stream settings ------------------------------------------------------------------------

XmlNode Root(const QString& text)
{
    // The document ends with this function and the caller goes on with the node alone, so this
    // relies on the node staying valid without it.
    XmlDocument document = ParseXml(text);
    return document.DocumentElement();
}

TEST(ConnectionRulesTest, StreamSettingsFillOnlyGapsButLimitsAlways)
{
    CameraList cameras = TwoCameras();
    CCameraInfo& first = *cameras[0];
    // The first index picks one of two sets of values and the second the stream. A negative value
    // marks a gap that a reply may fill; here set 0 gets a bitrate for stream 0 and set 1 is left
    // with a gap.
    first.SetBitrate(0, 0, 2048);              // encoder set has a bitrate
    first.SetCapBitrateMax(1, 0, 100);         // a limit that is replaced
    first.SetFrameRate(0, 1, 5.0);
    // Server ids count from 1, so id 1 is cameras[0], and with three cameras 0 and 4 name none.
    // Stream ids count from 0. The stream with id 4 and the one with no id are there to be
    // ignored, as are the unknown element and the resolution "x".
    FillVideoSettings(Root(QStringLiteral(
                          "<reply><server id=\"1\"><stream id=\"0\"><bitrate>4096</bitrate><algorithm>-3</algorithm>"
                          "<capbitratemax>8192</capbitratemax><usertsp>1</usertsp><quality>-1</quality>"
                          "<resolution>x</resolution><unknown>5</unknown></stream>"
                          "<stream id=\"1\"><framerate>12.5</framerate></stream>"
                          "<stream id=\"2\"><framerate>-1</framerate></stream>"
                          "<stream id=\"4\"><bitrate>1</bitrate></stream><stream><bitrate>1</bitrate></stream>"
                          "</server><server id=\"0\"><stream id=\"0\"><bitrate>7</bitrate></stream></server>"
                          "<server id=\"4\"><stream id=\"0\"><bitrate>7</bitrate></stream></server></reply>")),
                      cameras);
    EXPECT_EQ(first.GetBitrate(0, 0), 2048) << "the client's value stays";
    // The one bitrate of 4096 in the reply is offered to both sets: set 0 already holds 2048 and
    // keeps it, and set 1 takes it.
    EXPECT_EQ(first.GetBitrate(1, 0), 4096) << "the gap is filled";
    EXPECT_EQ(first.GetAlgorithm(1, 0), 0) << "a negative algorithm is stored as 0";
    EXPECT_EQ(first.GetAlgorithm(0, 0), 0);
    EXPECT_EQ(first.GetCapBitrateMax(0, 0), 8192u);
    // Set 1 started with a limit of 100. Unlike the bitrate, that value does not protect itself,
    // and 8192 takes its place.
    EXPECT_EQ(first.GetCapBitrateMax(1, 0), 8192u) << "limits always replace";
    EXPECT_EQ(first.GetUseRtsp(0, 0), 1);
    // Negative input is not treated alike for all fields: the algorithm above turned -3 into 0,
    // but a quality of -1 leaves the gap open.
    EXPECT_LT(first.GetQuality(1, 0), 0) << "a negative quality is not stored";
    EXPECT_LT(first.GetResolution(1, 0), 0) << "a value that is not a number is skipped";
    EXPECT_DOUBLE_EQ(first.GetFrameRate(0, 1), 5.0);
    // Stream 1 follows the rule for gaps: set 0 keeps its 5.0 and the empty set 1 takes 12.5.
    EXPECT_DOUBLE_EQ(first.GetFrameRate(1, 1), 12.5);
    EXPECT_LT(first.GetFrameRate(1, 2), 0);
    // The reply has no usable entry for stream 3, and the bitrate of 1 from stream id 4 or from
    // the stream without an id must not end up there.
    EXPECT_LT(first.GetBitrate(1, 3), 0);
    // The list holds plain pointers from get(), because the unique_ptr elements cannot be copied
    // into it.
    for (const auto& camera : {cameras[1].get(), cameras[2].get()})
        EXPECT_LT(camera->GetBitrate(1, 0), 0) << "ids 0 and above the count are ignored";
}

}  // namespace
