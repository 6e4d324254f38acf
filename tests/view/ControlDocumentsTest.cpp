// The documents the view gives its hosted controls: the live control's camera
// list, the record control's server list, the monitor control's recorder list
// and the record-state document from the recorder's reply.

#include <gtest/gtest.h>

#include "common/CameraKey.h"
#include "common/XmlHelpers.h"
#include "support/TestEnv.h"
#include "support/XmlTestSupport.h"
#include "view/ControlDocuments.h"

namespace {

// Builds XML for the hosted controls from small camera lists and checks it by parsing it back, so
// that escaping, element order and optional parts are tested on what a control would read. Texts
// fetches values by XPath and ChildNames gives the order of elements; the raw text is looked at
// where parsing would hide a difference. The record-state tests also run the other way: a
// recorder's reply goes in, and both the annotated document and the cameras' own fields are
// compared. Cameras made by the helper share one address and port, so the channel tells them
// apart.
std::unique_ptr<CCameraInfo> ControlDocumentsCamera(const QString& name, const QString& channel)
{
    return std::make_unique<CCameraInfo>(u"lobby", name, u"10.1.1.5", u"2220", channel, 0, u"TCP", u"cam",
                                         u"secret");
}

// The tests check where the elements stand in the document, not these values, so they can change
// without touching an expectation.
controldocs::LiveServerValues Values()
{
    return {QStringLiteral("2220"), QStringLiteral("2323"), QStringLiteral("80"), QStringLiteral("relay"),
            QStringLiteral("op"), QStringLiteral("pw")};
}

using testsupport::ParseXml;

// No match gives an empty list, while an element that is present but empty gives a list with one
// empty string. The tests rely on that difference to tell a missing unique_id from a blank one.
QStringList Texts(const XmlNode& node, const QString& xpath)
{
    std::vector<QString> texts;
    SelectNodeTextsToVector(node, xpath, &texts);
    return QStringList(texts.begin(), texts.end());
}

// Text and comment nodes are skipped, so line breaks between elements do not matter. Document
// order is kept, which lets a comparison fix the order of the elements as well as their names.
QStringList ChildNames(const XmlNode& node)
{
    QStringList out;
    for (XmlNode c = node.FirstChild(); c; c = c.NextSibling())
        if (c.IsElement())
            out << c.Name();
    return out;
}

TEST(ControlDocumentsTest, LiveServersByKind)
{
    CameraList cameras;
    cameras.push_back(ControlDocumentsCamera(QStringLiteral("A & B"), QStringLiteral("1")));
    // The frame rate is stored under the same pair (0, 1) as the current stream. That is how
    // stream 1 and 25.0 come out together below.
    cameras[0]->SetCurrentStream(0, 1);
    cameras[0]->SetFrameRate(0, 1, 25.0);
    cameras[0]->SetConnectState(1);

    // Kinds 1, 3 and 4 carry the stream elements and kinds 2 and 3 the connection state. Kind 4
    // shows that the stream part does not hang on the lowest bit alone.
    const struct {
        long kind;
        bool streams;
        bool connectState;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {4, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        QString text;
        ASSERT_EQ(controldocs::BuildLiveServers(cameras, c.kind, nullptr, Values(), &text), S_OK);
        // This has to look at the raw text: after parsing, the name reads A & B again and the
        // escaping can no longer be seen.
        EXPECT_TRUE(text.contains(u"<name>A &amp; B</name>")) << text.toStdString();
        XmlDocument doc = ParseXml(text);
        const XmlNode server = doc.DocumentElement().FirstDescendant(u"server");
        const QStringList names = ChildNames(server);
        // The first fifteen elements keep the same order whatever the kind. The optional ones come
        // after them, and picture_type closes the server element.
        EXPECT_EQ(names.mid(0, 15), (QStringList{"unique_id", "nvrs_id", "name", "group", "ip", "port", "channel",
                                                 "login", "password", "port_control", "port_relay", "port_http",
                                                 "ip_ss", "login_ss", "password_ss"}));
        EXPECT_EQ(names.contains(QStringLiteral("framerate")), c.streams);
        EXPECT_EQ(names.contains(QStringLiteral("connect_state")), c.connectState);
        EXPECT_EQ(names.last(), QStringLiteral("picture_type"));
        // The key is cast to LONG before printing, so the document holds it as a signed number. A
        // comparison with the unsigned key could differ for large keys.
        EXPECT_EQ(Texts(server, QStringLiteral("unique_id")),
                  QStringList{QString::number(static_cast<LONG>(cameras[0]->GetCameraKey()))});
        EXPECT_EQ(Texts(server, QStringLiteral("nvrs_id")), QStringList{"10"});
        if (c.streams) {
            EXPECT_EQ(Texts(server, QStringLiteral("stream")), QStringList{"1"});
            EXPECT_EQ(Texts(server, QStringLiteral("framerate")), QStringList{"25.0"});
        }
    }
}

TEST(ControlDocumentsTest, LiveFrameRateIgnoresTheLocale)
{
    // German writes 7.5 as 7,5, so formatting that followed the locale would fail the check below.
    // The object stays in scope until the end of the test, so the build runs under that locale.
    testsupport::ScopedLocale german("de_DE.UTF-8");
    if (!german.Available())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    CameraList cameras;
    cameras.push_back(ControlDocumentsCamera(QStringLiteral("a"), QStringLiteral("1")));
    cameras[0]->SetCurrentStream(0, 0);
    cameras[0]->SetFrameRate(0, 0, 7.5);
    QString text;
    ASSERT_EQ(controldocs::BuildLiveServers(cameras, 1, nullptr, Values(), &text), S_OK);
    EXPECT_TRUE(text.contains(u"<framerate>7.5</framerate>")) << text.toStdString();
}

TEST(ControlDocumentsTest, LiveSelectionAndAlarmNames)
{
    CameraList cameras;
    for (int i = 1; i <= 3; ++i)
        cameras.push_back(ControlDocumentsCamera(QStringLiteral("c%1").arg(i), QString::number(i)));
    // The count is set higher than the number of names given, to see what becomes of outputs 8 and
    // 9, which have none.
    cameras[0]->SetAlarmCount(10);
    for (int i = 0; i < 8; ++i)
        cameras[0]->SetAlarmName(i, QStringLiteral("out%1").arg(i));

    // One flag per camera: 0, 1, 1 leaves out c1 and takes c2 and c3. The second list has two
    // flags for three cameras, so it cannot be matched up and the whole list is sent.
    const std::vector<int> picked{0, 1, 1};
    const std::vector<int> short1{0, 1};
    QString text;
    ASSERT_EQ(controldocs::BuildLiveServers(cameras, 0, &picked, Values(), &text), S_OK);
    EXPECT_EQ(Texts(ParseXml(text), QStringLiteral("//server/name")), (QStringList{"c2", "c3"}));
    text.clear();
    ASSERT_EQ(controldocs::BuildLiveServers(cameras, 0, &short1, Values(), &text), S_OK);
    EXPECT_EQ(Texts(ParseXml(text), QStringLiteral("//server/name")), (QStringList{"c1", "c2", "c3"}))
        << "a selection of another length is ignored";

    const XmlDocument doc = ParseXml(text);
    const QStringList alarms = Texts(doc, QStringLiteral("//server[1]/alarms/alarm"));
    // The count decides how many alarm elements are written, not the names. Names out0 to out7
    // fill the first eight and the last two stay empty.
    ASSERT_EQ(alarms.size(), 10);
    EXPECT_EQ(alarms[7], QStringLiteral("out7"));
    EXPECT_EQ(alarms[8], QString());
    EXPECT_EQ(alarms[9], QString());
    XmlNode empty;
    ASSERT_EQ(SelectSingleNode(doc, u"//server[2]/alarms", &empty), S_OK);
    // A camera with no alarms still gets its alarms element, with a count of 0 and no children.
    EXPECT_EQ(empty.Attribute(u"num"), QStringLiteral("0"));
    EXPECT_EQ(empty.ChildCount(), 0);
}

// The first camera's name contains markup that would close the name element and add a privileges
// element of its own. Put in unescaped, it would give three privileges values for two servers, and
// the comparisons below would fail.
TEST(ControlDocumentsTest, RecordServerListStaysWellFormedAndCarriesPrivileges)
{
    CameraList cameras;
    cameras.push_back(
        ControlDocumentsCamera(QStringLiteral("x</name><privileges>1</privileges><name>"), QStringLiteral("1")));
    cameras.push_back(ControlDocumentsCamera(QStringLiteral("b"), QStringLiteral("2")));
    // The guard is given access to the first camera and to no other, hence the expected 1, 0. The
    // admin login gets 1 on both cameras without an entry, and an unknown login gets 0 on both.
    cameras[0]->SetUserAccess(QStringLiteral("guard"), 1);

    const struct {
        QString login;
        QStringList privileges;
    } cases[] = {{QStringLiteral("admin"), {"1", "1"}}, {QStringLiteral("guard"), {"1", "0"}},
                 {QStringLiteral("nobody"), {"0", "0"}}};
    for (const auto& c : cases) {
        QString text;
        ASSERT_EQ(controldocs::BuildRecordServerList(cameras, c.login, &text), S_OK);
        const XmlDocument doc = ParseXml(text);
        EXPECT_EQ(Texts(doc, QStringLiteral("//server/privileges")), c.privileges) << c.login.toStdString();
        EXPECT_EQ(Texts(doc, QStringLiteral("//server[1]/name")), QStringList{cameras[0]->GetName()});
        XmlNode first;
        ASSERT_EQ(SelectSingleNode(doc, u"//server[2]", &first), S_OK);
        // Despite its name, the variable holds the second server. The id is the camera's place
        // counted from 1, so index 1 has id 2.
        EXPECT_EQ(first.Attribute(u"id"), QStringLiteral("2"));
        EXPECT_EQ(first.Attribute(u"unique_id"), QString::number(static_cast<LONG>(cameras[1]->GetCameraKey())));
        EXPECT_EQ(ChildNames(first), (QStringList{"name", "group", "address", "port", "chnl", "login", "password",
                                                  "alarms", "sensors", "buzzer", "picture_type", "privileges"}));
    }
}

TEST(ControlDocumentsTest, MonitorRecorderList)
{
    CameraList recorders;
    recorders.push_back(std::make_unique<CCameraInfo>(u"", u"Main <1>", u"10.0.0.2", u"2220", u"", 0, u"", u"admin",
                                                      u"p&w"));
    // 12345678901 is larger than the 4294967295 that fits in 32 bits, so the value shows whether
    // the identifier travels as text without being cut.
    recorders[0]->SetRecorderUidText(u"12345678901");
    QString text;
    ASSERT_EQ(controldocs::BuildMonitorRecorders(recorders, &text), S_OK);
    const XmlDocument doc = ParseXml(text);
    EXPECT_EQ(ChildNames(doc.DocumentElement().FirstDescendant(u"nvr")),
              (QStringList{"name", "ip", "port", "login", "password", "nvr_chid"}));
    EXPECT_EQ(Texts(doc, QStringLiteral("//nvr/name")), QStringList{"Main <1>"});
    EXPECT_EQ(Texts(doc, QStringLiteral("//nvr/password")), QStringList{"p&w"});
    EXPECT_EQ(Texts(doc, QStringLiteral("//nvr/nvr_chid")), QStringList{"12345678901"});
}

// The recorder's record state for three cameras.
QString Reply(const QString& servers)
{
    return QStringLiteral("<server_list>%1</server_list>").arg(servers);
}

QString Server(int id, const QString& channel, const QString& children)
{
    // The channel and the children go in with one arg call. Qt then replaces both in a single
    // pass, so a percent mark inside the channel text could not be taken for a place marker.
    return QStringLiteral("<server id=\"%1\" address=\"10.1.1.5\" port=\"2220\" channel=\"%2\">%3</server>")
        .arg(id)
        .arg(channel, children);
}

TEST(ControlDocumentsTest, RecordInfoMatchesCamerasAndTakesTheirValues)
{
    CameraList cameras;
    for (int i = 1; i <= 3; ++i) {
        cameras.push_back(ControlDocumentsCamera(QStringLiteral("c%1").arg(i), QString::number(i)));
        // Cleared first, so that a mode the camera may start with cannot match a reply below.
        cameras.back()->GetRecordModes().clear();
        // The reply's rec_mode is looked up by the second number, not the first: 4 finds
        // Continuous, whose first number is 1.
        cameras.back()->GetRecordModes().emplace_back(1, 4, 0, u"Continuous");
        cameras.back()->GetRecordModes().emplace_back(2, 1, 0, u"Motion");
    }
    cameras[0]->SetBias(60);
    // The id picks the camera by its place counted from 1, and address, port and channel must then
    // agree with it. The second entry has id 2 but channel 9, so it is not taken for camera 2; the
    // last entry, with id 2 and channel 2, is. The entries need not come in id order.
    const QString reply = Reply(
        Server(1, QStringLiteral("1"),
               QStringLiteral("<rec_manual>1</rec_manual><rec_mode>4</rec_mode><status>2</status><bias>120</bias>"
                              "<alarmchnls>4</alarmchnls><relaychnls>2</relaychnls><streams_num>2048</streams_num>"
                              "<buzzer>1</buzzer>")) +
        Server(2, QStringLiteral("9"), QStringLiteral("<rec_mode>1</rec_mode><status>2</status>")) +  // wrong key
        Server(3, QStringLiteral("3"), QStringLiteral("<rec_mode>1</rec_mode><status>1</status>")) +
        Server(4, QStringLiteral("4"), QStringLiteral("<rec_mode>0</rec_mode>")) +  // past the end
        Server(2, QStringLiteral("2"), QStringLiteral("<rec_mode>0</rec_mode>")));

    controldocs::RecordInfo info;
    ASSERT_EQ(controldocs::ApplyRecordInfo(reply, cameras, &info), S_OK);
    const XmlDocument doc = ParseXml(info.xml);
    std::vector<XmlNode> servers;
    SelectNodesToVector(doc, u"//server", &servers);
    // Entries that match no camera stay in the document; they just get none of the added values.
    ASSERT_EQ(servers.size(), 5u);

    EXPECT_EQ(Texts(servers[0], QStringLiteral("rec_mode")), QStringList{"Continuous"});
    EXPECT_EQ(Texts(servers[0], QStringLiteral("event_record_on")), QStringList{"0"}) << "mode 4: continuous";
    EXPECT_EQ(Texts(servers[0], QStringLiteral("unique_id")),
              QStringList{QString::number(static_cast<LONG>(cameras[0]->GetCameraKey()))});
    EXPECT_EQ(Texts(servers[1], QStringLiteral("unique_id")), QStringList{}) << "another camera's triple";
    // Without a matching camera there is no mode list to take a name from, so the number stays.
    EXPECT_EQ(Texts(servers[1], QStringLiteral("rec_mode")), QStringList{"1"});
    EXPECT_EQ(Texts(servers[2], QStringLiteral("event_record_on")), QStringList{"1"}) << "mode 1: on events";
    EXPECT_EQ(Texts(servers[3], QStringLiteral("unique_id")), QStringList{}) << "id past the end";
    EXPECT_EQ(Texts(servers[4], QStringLiteral("event_record_on")), QStringList{"0"}) << "mode 0";
    EXPECT_EQ(Texts(servers[4], QStringLiteral("rec_mode")), QStringList{"0"}) << "no mode with that id";

    EXPECT_EQ(cameras[0]->GetRecManual(), 1);
    // A status above 1 counts as recording: 2 gives 1 here, while the third camera's status of 1
    // gives 0.
    EXPECT_EQ(cameras[0]->GetRecordingStatus(), 1);
    EXPECT_EQ(cameras[0]->GetBias(), 120);
    // The names cross over: alarmchnls fills the sensor count and relaychnls the alarm count.
    EXPECT_EQ(cameras[0]->GetSensorCount(), 4);
    EXPECT_EQ(cameras[0]->GetAlarmCount(), 2);
    EXPECT_EQ(cameras[0]->GetDualStream(), 2);
    EXPECT_EQ(cameras[0]->GetBuzzer(), 1);
    EXPECT_EQ(cameras[2]->GetRecordingStatus(), 0);
    EXPECT_TRUE(info.changed);
    EXPECT_TRUE(info.biasChanged);
    // The list names cameras as address:port:channel. The entry with channel 9 also has status 2,
    // but it matched no camera and so is not listed.
    EXPECT_EQ(info.missing, QStringLiteral("<server_list>\n<server>10.1.1.5:2220:1</server>\n</server_list>"))
        << "only a camera with status above 1 is checked";
}

TEST(ControlDocumentsTest, RecordInfoWithoutChangesOrDocument)
{
    CameraList cameras;
    cameras.push_back(ControlDocumentsCamera(QStringLiteral("c1"), QStringLiteral("1")));
    controldocs::RecordInfo info;
    // Status 0 agrees with what a new camera already holds, so neither change flag is set and
    // nothing is listed as missing.
    ASSERT_EQ(controldocs::ApplyRecordInfo(Reply(Server(1, QStringLiteral("1"), QStringLiteral("<status>0</status>"))),
                                           cameras, &info),
              S_OK);
    EXPECT_FALSE(info.changed);
    EXPECT_FALSE(info.biasChanged);
    EXPECT_TRUE(info.missing.isEmpty());
    // Text that cannot be parsed is a failure, while a null result pointer is refused even with a
    // well-formed document.
    EXPECT_EQ(controldocs::ApplyRecordInfo(QStringLiteral("not <xml"), cameras, &info), E_FAIL);
    EXPECT_EQ(controldocs::ApplyRecordInfo(QStringLiteral("<server_list/>"), cameras, nullptr), E_POINTER);
}

}  // namespace
