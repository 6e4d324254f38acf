// The network page's rules: the recorder network document, what the
// controls store into the settings copy, the RTSP port shown, and the
// sender's settings built from the copy.
#include <gtest/gtest.h>

#include "common/XmlHelpers.h"
#include "setup/NetworkSetupRules.h"
#include "view/MailSettings.h"

using namespace networkrules;

namespace {

// The starting point for the document tests. IP mode 0 is the fixed address and automatic DNS is
// off, so the address and server values are ones that count. Tests change single fields of their
// own copy.
CClientSettings Recorder()
{
    CClientSettings s;
    s.m_bstrPortControl = QStringLiteral("2220");
    s.m_bstrPortRelay = QStringLiteral("2323");
    s.m_bstrPortHttp = QStringLiteral("80");
    s.m_bstrPortRtsp = QStringLiteral("554");
    s.m_bEnableRtsp = 1;
    s.m_bDnsAutomatic = 0;
    s.m_bstrPrimDns = QStringLiteral("10.0.0.1");
    s.m_bstrSecDns = QStringLiteral("10.0.0.2");
    s.m_nIpMode = 0;
    s.m_bstrLocalIp = QStringLiteral("10.0.0.9");
    s.m_bstrLocalGat = QStringLiteral("10.0.0.1");
    s.m_bstrLocalSub = QStringLiteral("255.255.255.0");
    return s;
}

}  // namespace

// Compares the whole document as text, which also fixes the order of elements and attributes, and
// then checks parts of it for empty texts and odd flag values.
TEST(NetworkSetupRules, TheNetworkDocumentIsTheRecordersOwnForm)
{
    EXPECT_EQ(BuildNetworkXML(Recorder()),
              QStringLiteral("<network><port control=\"2220\" relay=\"2323\" http=\"80\" rtsp=\"554\" enable_rtsp=\"1\"/>"
                             "<dns><automatic>0</automatic><prim_dns>10.0.0.1</prim_dns><sec_dns>10.0.0.2</sec_dns>"
                             "</dns><ip_address><ip_mode>0</ip_mode><local_ip>10.0.0.9</local_ip><local_gat>10.0.0.1"
                             "</local_gat><local_sub>255.255.255.0</local_sub></ip_address></network>"));
    // Empty texts give empty values; the flags are 0 or 1 whatever their number.
    CClientSettings empty = Recorder();
    empty.m_bstrPortControl.clear();
    empty.m_bstrSecDns.clear();
    // Any number other than 0 must be written as 1, so a flag of 7 does not reach the document as
    // 7.
    empty.m_bEnableRtsp = 7;
    empty.m_nIpMode = 1;
    empty.m_bDnsAutomatic = 1;
    const QString xml = BuildNetworkXML(empty);
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<network><port control=\"\" relay=\"2323\"")));
    EXPECT_TRUE(xml.contains(QStringLiteral("enable_rtsp=\"1\"")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<automatic>1</automatic>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<sec_dns></sec_dns>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<ip_mode>1</ip_mode>")));
}

// Puts quotes, tags and closing tags into text fields, builds the document and parses it again.
// The typed text must come back unchanged as a value, and the structure around it must stay the
// same.
TEST(NetworkSetupRules, TypedMarkupCannotChangeTheDocument)
{
    // One attempt: the setter that puts the text into one field, the path where it has to turn up,
    // and the text expected there, which equals the one typed.
    struct Case {
        const char* what;
        void (*set)(CClientSettings&);
        const char16_t* xpath;
        const char* read;
    } cases[] = {
        {"attribute", [](CClientSettings& s) { s.m_bstrPortRelay = QStringLiteral("1\" enable_rtsp=\"0"); },
         u"/network/port/@relay", "1\" enable_rtsp=\"0"},
        {"element", [](CClientSettings& s) { s.m_bstrPrimDns = QStringLiteral("1</prim_dns><x>&"); },
         u"/network/dns/prim_dns", "1</prim_dns><x>&"},
        {"closing", [](CClientSettings& s) { s.m_bstrLocalSub = QStringLiteral("</local_sub></ip_address></network>"); },
         u"/network/ip_address/local_sub", "</local_sub></ip_address></network>"},
    };
    for (const Case& c : cases) {
        // Every row starts from a new copy, so one typed text cannot hide or cause the failure of
        // another.
        CClientSettings s = Recorder();
        c.set(s);
        XmlDocument document;
        // An assertion, because the checks below have nothing to read when the text does not
        // parse.
        ASSERT_EQ(LoadXmlString(BuildNetworkXML(s), &document), S_OK) << c.what;
        QString text;
        EXPECT_EQ(GetNodeTextByXPath(document, c.xpath, &text), S_OK) << c.what;
        EXPECT_EQ(text, QString::fromUtf8(c.read)) << c.what;
        std::vector<XmlNode> ports;
        SelectNodesToVector(document, u"/network/port", &ports);
        EXPECT_EQ(ports.size(), 1u) << c.what;
        QString enable;
        GetNodeTextByXPath(document, u"/network/port/@enable_rtsp", &enable);
        // The relay row tries to bring in its own enable_rtsp of 0; the value from the settings,
        // 1, must still be the one read.
        EXPECT_EQ(enable, QStringLiteral("1")) << c.what;
        // The three children are port, dns and ip_address. A tag that got through from a text
        // would change this number or break the parse.
        EXPECT_EQ(document.DocumentElement().ChildCount(), 3) << c.what;
    }
}

// The stored text is judged by its leading number. "", "abc" and "00" all come to 0 and are shown
// as 554, while "  70x" comes to 70 and is shown exactly as stored, blanks and letter included.
TEST(NetworkSetupRules, TheRtspPortShowsItsDefaultForZero)
{
    const std::pair<const char*, const char*> cases[] = {
        {"0", "554"}, {"", "554"}, {"abc", "554"}, {"00", "554"}, {"8554", "8554"}, {"  70x", "  70x"},
    };
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(ShownRtspPort(QString::fromUtf8(stored)), QString::fromUtf8(shown)) << stored;
}

// Stores the mail fields twice into the same settings, first with authentication off and then on,
// and checks what the sender is given at the end.
TEST(NetworkSetupRules, MailFieldsAreCutAndTheLoginKeptWithoutAuthentication)
{
    CClientSettings s;
    s.m_bstrMailAccount = QStringLiteral("old-account");
    s.m_bstrMailPassword = QStringLiteral("old-secret");
    MailFields f;
    // Longer than the limit, so that the cut shows; the password further down uses 130 characters
    // for the same reason.
    f.server = QString(200, u's');
    f.sendAddress = QStringLiteral("a@b");
    f.destAddress = QStringLiteral("c@d");
    f.title = QStringLiteral("t");
    f.content = QStringLiteral("line 1\nline 2");
    f.account = QStringLiteral("new-account");
    f.password = QStringLiteral("new-secret");
    f.authenticate = false;
    StoreMailFields(f, &s);
    EXPECT_EQ(s.m_bstrMailServer, QString(kMailTextLength, u's'));
    EXPECT_EQ(s.m_bstrMailContent, QStringLiteral("line 1\nline 2"));
    EXPECT_EQ(s.m_bMailAuth, 0);
    // With authentication off the typed login is ignored and the stored one is neither overwritten
    // nor cleared, so switching authentication on later finds it again.
    EXPECT_EQ(s.m_bstrMailAccount, QStringLiteral("old-account"));
    EXPECT_EQ(s.m_bstrMailPassword, QStringLiteral("old-secret"));

    f.authenticate = true;
    f.password = QString(130, u'p');
    // The second call works on the settings left by the first; with the switch on, the login
    // fields now replace the old ones, cut to the same limit.
    StoreMailFields(f, &s);
    EXPECT_EQ(s.m_bMailAuth, 1);
    EXPECT_EQ(s.m_bstrMailAccount, QStringLiteral("new-account"));
    EXPECT_EQ(s.m_bstrMailPassword, QString(kMailTextLength, u'p'));

    // The sender gets what was stored, the kept login included.
    const EmailSettings mail = MailSettingsOf(s);
    // Compared with the stored text, not the typed one, so the sender is seen to get the cut
    // version.
    EXPECT_EQ(mail.mail_server, s.m_bstrMailServer);
    EXPECT_EQ(mail.mail_sendaddr, QStringLiteral("a@b"));
    EXPECT_EQ(mail.mail_destaddr, QStringLiteral("c@d"));
    EXPECT_EQ(mail.mail_title, QStringLiteral("t"));
    EXPECT_EQ(mail.mail_content, s.m_bstrMailContent);
    EXPECT_EQ(mail.mail_account, QStringLiteral("new-account"));
    EXPECT_EQ(mail.mail_password, s.m_bstrMailPassword);
    EXPECT_EQ(mail.mail_auth, 1);
}

// Storing cuts long texts and turns switches into numbers, but does not judge the contents: an
// empty port and "x1" both go in as they are.
TEST(NetworkSetupRules, NetworkFieldsAreStoredAsTyped)
{
    CClientSettings s;
    NetworkFields f;
    f.portControl = QStringLiteral("");  // empty: stored empty
    f.portRelay = QStringLiteral("x1");  // not checked here: the view checks before sending
    f.portHttp = QString(160, u'8');
    f.portRtsp = QStringLiteral("0");
    f.enableRtsp = true;
    f.dhcp = true;
    f.dnsAutomatic = false;
    f.localIp = QStringLiteral("1.2.3.4");
    f.primDns = QStringLiteral("8.8.8.8");
    StoreNetworkFields(f, &s);
    EXPECT_TRUE(s.m_bstrPortControl.isEmpty());
    EXPECT_EQ(s.m_bstrPortRelay, QStringLiteral("x1"));
    EXPECT_EQ(s.m_bstrPortHttp.size(), kNetworkTextLength);
    // The 0 stays 0 in the settings. The 554 in its place is a matter of display, done by
    // ShownRtspPort.
    EXPECT_EQ(s.m_bstrPortRtsp, QStringLiteral("0"));
    EXPECT_EQ(s.m_bEnableRtsp, 1);
    // DHCP on is stored as mode 1, a fixed address as 0.
    EXPECT_EQ(s.m_nIpMode, 1);
    EXPECT_EQ(s.m_bDnsAutomatic, 0);
    EXPECT_EQ(s.m_bstrLocalIp, QStringLiteral("1.2.3.4"));
    EXPECT_EQ(s.m_bstrPrimDns, QStringLiteral("8.8.8.8"));
}

// Decides what an apply may do while the recorder's values are unknown. Nothing entered keeps the
// copy, a full set is sent whole, and anything between is incomplete, so that unknown values do
// not go out next to entered ones.
TEST(NetworkSetupRules, UnreadValuesGoOutOnlyWhenEveryOneTheDocumentCarriesWasEntered)
{
    // Needed in every case: both modes, three ports and the RTSP switch itself. The RTSP port is
    // left out because it counts just when RTSP is on.
    constexpr unsigned kModesAndPorts = kEnteredIpMode | kEnteredDnsMode | kEnteredPortControl | kEnteredPortRelay |
                                        kEnteredPortHttp | kEnteredRtsp;
    // Asked for when the address is fixed; with DHCP these three may stay empty.
    constexpr unsigned kAddresses = kEnteredLocalIp | kEnteredLocalGat | kEnteredLocalSub;
    // Asked for when DNS is not automatic.
    constexpr unsigned kServers = kEnteredPrimDns | kEnteredSecDns;
    struct Case {
        const char* name;
        bool dhcp, dnsAutomatic, rtsp;
        unsigned entered;
        UnreadApply apply;
    };
    // The rows come in pairs around one condition, for example fixed DNS without and with its two
    // servers. The last row clears one bit from an otherwise full set, so a switch nobody touched
    // is not taken as off.
    const Case cases[] = {
        {"nothing entered", false, false, false, 0, UnreadApply::KeepCopy},
        {"one port", true, true, false, kEnteredPortControl, UnreadApply::Incomplete},
        {"DHCP, automatic DNS", true, true, false, kModesAndPorts, UnreadApply::Whole},
        {"fixed IP without addresses", false, true, false, kModesAndPorts, UnreadApply::Incomplete},
        {"fixed IP with addresses", false, true, false, kModesAndPorts | kAddresses, UnreadApply::Whole},
        {"fixed DNS without servers", true, false, false, kModesAndPorts, UnreadApply::Incomplete},
        {"fixed DNS with servers", true, false, false, kModesAndPorts | kServers, UnreadApply::Whole},
        {"RTSP on without its port", true, true, true, kModesAndPorts, UnreadApply::Incomplete},
        {"RTSP on with its port", true, true, true, kModesAndPorts | kEnteredPortRtsp, UnreadApply::Whole},
        {"the RTSP switch untouched", true, true, false, kModesAndPorts & ~kEnteredRtsp, UnreadApply::Incomplete},
    };
    for (const Case& c : cases) {
        // The texts stay empty even in the rows that expect Whole: the decision rests on the three
        // switches and the entered bits, not on what the fields contain.
        NetworkFields f;
        f.dhcp = c.dhcp;
        f.dnsAutomatic = c.dnsAutomatic;
        f.enableRtsp = c.rtsp;
        EXPECT_EQ(ApplyOfUnread(f, c.entered), c.apply) << c.name;
    }
    // The settings' fields read back as they were stored.
    CClientSettings s;
    NetworkFields f;
    f.portControl = QStringLiteral("3000");
    f.dhcp = true;
    f.localIp = QStringLiteral("10.0.0.9");
    StoreNetworkFields(f, &s);
    // The way back from the settings: the stored mode 1 has to become dhcp true again.
    const NetworkFields back = NetworkFieldsOf(s);
    EXPECT_EQ(back.portControl, f.portControl);
    EXPECT_EQ(back.dhcp, f.dhcp);
    EXPECT_EQ(back.localIp, f.localIp);
}
