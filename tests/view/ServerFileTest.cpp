// The server file's document: what each camera and recorder is written as,
// and the recorder list read back.

#include <gtest/gtest.h>

#include "common/CameraInfo.h"
#include "common/CameraXml.h"
#include "common/RecorderUid.h"
#include "support/TestEnv.h"
#include "view/PresetsFile.h"
#include "view/RecorderKeep.h"
#include "view/ServerFile.h"

namespace {

// Port, protocol and login are the same for each camera made here, so cameras differ only by name,
// address and channel.
std::unique_ptr<CCameraInfo> ServerFileCamera(const QString& name, const QString& address, const QString& channel)
{
    return std::make_unique<CCameraInfo>(u"", name, address, u"80", channel, 0, u"TCP", u"admin", u"x");
}

std::unique_ptr<CCameraInfo> ServerFileRecorder(const QString& name, const QString& address, const QString& password)
{
    auto r = std::make_unique<CCameraInfo>();
    r->SetName(name);
    r->SetAddress(address);
    r->SetPort(u"9000");
    r->SetLogin(u"admin");
    r->SetPassword(password);
    // The largest unsigned 64-bit number. It would not survive a conversion through a signed
    // integer or a double, so it shows that the identifier passes through the file exactly.
    r->SetRecorderUidText(u"18446744073709551615");
    return r;
}

// Keeps document order and drops text and other non-element nodes, so counts and indices in the
// tests refer to elements alone.
std::vector<XmlNode> Elements(const XmlNode& node)
{
    std::vector<XmlNode> elements;
    for (const XmlNode& child : node.ChildNodes())
        if (child.IsElement())
            elements.push_back(child);
    return elements;
}

// Lets the tests address one entry by XPath, whose positions count from 1: server[1] is the
// element found at index 0 by Elements.
QString ServerFileText(const XmlDocument& document, const QString& xpath)
{
    QString text;
    GetNodeTextByXPath(document, xpath, &text);
    return text;
}

// Shared by two tests, the second of which runs it under another locale, so nothing in here may
// depend on the decimal mark. It returns void because the ASSERT macros need that; a failed one
// leaves this function only.
void CheckDocument()
{
    CameraList cameras;
    cameras.push_back(ServerFileCamera(QStringLiteral("Gate"), QStringLiteral("10.0.0.5"), QStringLiteral("1")));
    // The ampersand and angle brackets in the name have to be escaped on writing and come back
    // unchanged when queried.
    cameras.push_back(
        ServerFileCamera(QStringLiteral("Yard & <Hall>"), QStringLiteral("10.0.0.6"), QStringLiteral("2")));
    CCameraInfo& gate = *cameras[0];
    gate.SetFtpFolder(u"/ftp/gate");
    // Makes stream 2 the current one. The entry describes the current stream only, so the three
    // values set for stream 2 below are the ones expected in stream_settings.
    gate.SetCurrentStream(0, 2);
    gate.SetFrameRate(0, 2, 25.0);
    gate.SetBitrate(0, 2, 4096);
    // All 32 bits set: the file must show 4294967295, where a signed conversion would give -1.
    gate.SetCapResolution(0, 2, 0xFFFFFFFFu);
    gate.SetFrameRate(0, 0, 12.5);  // another stream: not written

    CameraList recorders;
    // The password holds four characters that XML treats specially, so both the escaping and the
    // reading back are tried.
    recorders.push_back(
        ServerFileRecorder(QStringLiteral("First"), QStringLiteral("127.0.0.1"), QStringLiteral("p<&\"'w")));
    recorders.push_back(ServerFileRecorder(QStringLiteral("Second"), QStringLiteral("127.0.0.2"), QString()));

    // The empty third argument means that there is no source of PTZ values, which the check for
    // ptz elements below relies on.
    const XmlDocument document = BuildServerFileDocument(cameras, recorders, {});
    std::vector<XmlNode> children = Elements(document.DocumentElement());
    // Two cameras and two recorders as siblings under the root. Cameras come first, so the first
    // recorder is at index 2.
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[0].Name(), QStringLiteral("server"));
    EXPECT_EQ(children[2].Name(), QStringLiteral("nvr_server"));

    // Values never set are written as well: the second camera has -1.0 for the frame rate and -1
    // for the bitrate, while an unset capability such as capbitratemax is 0. Frame rates carry one
    // decimal and a point.
    struct Row {
        const char* xpath;
        const char* text;
    } rows[] = {
        {"/xmldata/server[1]/name", "Gate"},
        {"/xmldata/server[1]/ftp_folder", "/ftp/gate"},
        {"/xmldata/server[1]/stream", "2"},
        {"/xmldata/server[1]/stream_settings/@stream", "2"},
        {"/xmldata/server[1]/stream_settings/framerate", "25.0"},
        {"/xmldata/server[1]/stream_settings/bitrate", "4096"},
        {"/xmldata/server[1]/stream_settings/capresolution", "4294967295"},
        {"/xmldata/server[1]/stream_settings/capbitratemax", "0"},
        {"/xmldata/server[2]/name", "Yard & <Hall>"},
        {"/xmldata/server[2]/stream", "0"},
        {"/xmldata/server[2]/stream_settings/framerate", "-1.0"},
        {"/xmldata/server[2]/stream_settings/bitrate", "-1"},
        {"/xmldata/nvr_server[1]/nvr_name", "First"},
        {"/xmldata/nvr_server[1]/nvr_password", "p<&\"'w"},
        {"/xmldata/nvr_server[1]/nvr_chid", "18446744073709551615"},
        {"/xmldata/nvr_server[2]/nvr_name", "Second"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ServerFileText(document, QString::fromUtf8(row.xpath)), QString::fromUtf8(row.text)) << row.xpath;
    // No live control: no PTZ values; the stream settings in their order.
    std::vector<XmlNode> ptz;
    // The union matches either element at any depth, so one query covers both cameras.
    SelectNodesToVector(document, u"//ptz_speed|//ptz_special", &ptz);
    EXPECT_TRUE(ptz.empty());
    QStringList names;
    for (const XmlNode& child : Elements(children[0].FirstDescendant(u"stream_settings")))
        names << child.Name();
    // Joining the names into one string checks the order, the completeness and the absence of
    // extra elements in a single comparison.
    EXPECT_EQ(names.join(QChar(' ')),
              QStringLiteral("algorithm preference resolution framerate quality bitrate iframe usertsp capresolution "
                             "capframeratemin capframeratemax capqualitymin capqualitymax capbitratemin capbitratemax "
                             "capiframemin capiframemax capresolutionext1 capresolutionext2 capresolutionext3"));

    // Read back through text: the recorders in order, the password exact.
    XmlDocument reread;
    // Goes through the serialised text instead of reusing the tree, so escaping and parsing are
    // part of the check.
    ASSERT_EQ(LoadXmlString(document.Xml(), &reread), S_OK);
    CameraList list;
    EXPECT_EQ(ConfigureNVRByXML(reread, list), 0);
    // The two server entries in the same document add nothing to the recorder list.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->GetPassword(), QStringLiteral("p<&\"'w"));
    EXPECT_EQ(list[0]->GetRecorderUidText(), QStringLiteral("18446744073709551615"));
    EXPECT_EQ(list[1]->GetName(), QStringLiteral("Second"));
    EXPECT_EQ(list[1]->GetPassword(), QString());

    // The camera entry refines the matching camera: stream 2 back, the others unset.
    CameraList held;
    // Gate matches the first entry of the file by address, port and channel. Other has no entry
    // there, and the file's second camera is not in this list.
    held.push_back(ServerFileCamera(QStringLiteral("Gate"), QStringLiteral("10.0.0.5"), QStringLiteral("1")));
    // Set on a stream that the file does not describe, to show below what reading does to such a
    // stream.
    held[0]->SetFrameRate(0, 0, 30.0);
    held.push_back(ServerFileCamera(QStringLiteral("Other"), QStringLiteral("10.0.0.9"), QStringLiteral("1")));
    EXPECT_EQ(ConfigureCamerasByXML(reread, held, nullptr), 0);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0]->GetFrameRate(0, 2), 25.0);
    EXPECT_EQ(held[0]->GetBitrate(0, 2), 4096);
    EXPECT_EQ(held[0]->GetFrameRate(0, 0), -1.0);  // kept as designed: the other streams become unset
    // The document has no ptz_speed element, so the camera must still be at 10.
    EXPECT_EQ(held[0]->GetPtzSpeed(), 10);
    EXPECT_EQ(held[0]->GetFtpFolder(), QStringLiteral("/ftp/gate"));
}

TEST(ServerFileTest, DocumentAndReadBack) { CheckDocument(); }

// Repeats the whole check with a comma as the decimal mark. Formatting or parsing through the C
// locale setting would turn 25.0 into "25,0" or stop reading at the point.
TEST(ServerFileTest, DocumentAndReadBackUnderDecimalComma)
{
    testsupport::ScopedLocale german("de_DE.UTF-8");
    // The locale has to be installed on the machine; without it the check would only repeat the
    // previous test, so it is skipped.
    if (!german.Available())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    CheckDocument();
}

// The function passed as third argument supplies the values for a camera. It returns a negative
// speed to show that the sign is kept.
TEST(ServerFileTest, PtzValuesOnlyWithLiveControl)
{
    CameraList cameras;
    cameras.push_back(ServerFileCamera(QStringLiteral("Gate"), QStringLiteral("10.0.0.5"), QStringLiteral("1")));
    const XmlDocument document = BuildServerFileDocument(cameras, {}, [](const CCameraInfo&) {
        return PtzValues{-7, 3};
    });
    EXPECT_EQ(ServerFileText(document, QStringLiteral("/xmldata/server/ptz_speed")), QStringLiteral("-7"));
    EXPECT_EQ(ServerFileText(document, QStringLiteral("/xmldata/server/ptz_special")), QStringLiteral("3"));
    const std::vector<XmlNode> servers = Elements(document.DocumentElement());
    ASSERT_EQ(servers.size(), 1u);
    const std::vector<XmlNode> children = Elements(servers[0]);
    // Index 6 is used below, so at least seven children must exist before it is touched.
    ASSERT_GT(children.size(), 6u);
    // The PTZ elements have fixed places in the entry, directly after its first five elements.
    EXPECT_EQ(children[5].Name(), QStringLiteral("ptz_speed"));
    EXPECT_EQ(children[6].Name(), QStringLiteral("ptz_special"));
}

// Even with nothing to list the document has its root element, so it stays well-formed.
TEST(ServerFileTest, EmptyListsGiveEmptyRoot)
{
    const XmlDocument document = BuildServerFileDocument({}, {}, {});
    EXPECT_EQ(document.DocumentElement().Name(), QStringLiteral("xmldata"));
    EXPECT_EQ(Elements(document.DocumentElement()).size(), 0u);
}

TEST(ServerFileTest, RecorderEntriesRead)
{
    // An entry without content still makes a record. The name nvr_server must match exactly, but
    // the names of its children match in either case; a repeated child takes the last value, so h
    // then i gives "i"; unknown children are passed over; entries are found at any depth.
    struct Case {
        const char* xml;
        int records;
        const char* firstName;
        const char* firstAddress;
    } cases[] = {
        {"<xmldata><nvr_server/></xmldata>", 1, "", ""},
        {"<xmldata><NVR_SERVER><nvr_name>A</nvr_name></NVR_SERVER></xmldata>", 0, "", ""},  // element name exact
        {"<xmldata><nvr_server><NVR_NAME>A</NVR_NAME><nvr_ip>h</nvr_ip><nvr_ip>i</nvr_ip><x>y</x></nvr_server>"
         "</xmldata>",
         1, "A", "i"},
        {"<a><b><nvr_server><nvr_name>Deep</nvr_name></nvr_server></b></a>", 1, "Deep", ""},
        {"<xmldata><nvr_server><nvr_name/></nvr_server><nvr_server><nvr_name>B</nvr_name></nvr_server></xmldata>", 2,
         "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        XmlDocument document;
        ASSERT_EQ(LoadXmlString(QString::fromUtf8(c.xml), &document), S_OK);
        CameraList list;
        // A record that is already in the list, to show that reading adds behind it and does not
        // clear or replace. The first record read is therefore at index 1.
        list.push_back(ServerFileRecorder(QStringLiteral("Kept"), QStringLiteral("1.1.1.1"), QString()));
        EXPECT_EQ(ConfigureNVRByXML(document, list), 0);
        ASSERT_EQ(list.size(), static_cast<size_t>(1 + c.records));
        EXPECT_EQ(list[0]->GetName(), QStringLiteral("Kept"));  // appends only
        if (c.records > 0) {
            // An empty firstName in the table means that the entry gives no name, either without
            // an nvr_name or with an empty one. Such a record must have the name of a
            // default-constructed one.
            const QString expected = *c.firstName ? QString::fromUtf8(c.firstName) : CCameraInfo().GetName();
            EXPECT_EQ(list[1]->GetName(), expected);
            EXPECT_EQ(list[1]->GetAddress(), QString::fromUtf8(c.firstAddress));
        }
    }
    CameraList list;
    // An empty node is reported with 1, while a document without recorder entries, as in the
    // second case above, still returns 0.
    EXPECT_EQ(ConfigureNVRByXML(XmlNode(), list), 1);
}

}  // namespace

// The presets file by recorder: the control gets one recorder's cameras;
// those of files that name none become the recorder's that has their camera
// and none of its own; what the control gives back is that recorder's, the
// others stay.
TEST(PresetsFileTest, EachRecordersPresetsGoToItsCamerasOnly)
{
    // As text, empty elements written alike.
    const auto text = [](QString xml) { return xml.replace(QStringLiteral(" />"), QStringLiteral("/>")).toStdString(); };
    // Camera key 7 appears three times: for recorder 11, for recorder 22 and without a recorder.
    // Keys -8 and 9 appear only without one. The tours attribute and the speed element belong to
    // no camera.
    const QString file = QStringLiteral(
        "<ptz_presets tours=\"1\"><speed>3</speed>"
        "<camera key=\"7\" nvr_chid=\"11\"><preset index=\"1\" name=\"A7\"/></camera>"
        "<camera key=\"7\" nvr_chid=\"22\"><preset index=\"1\" name=\"B7\"/></camera>"
        "<camera key=\"7\"><preset index=\"1\" name=\"Old7\"/></camera>"
        "<camera key=\"-8\"><preset index=\"1\" name=\"Old8\"/></camera>"
        "<camera key=\"9\"><preset index=\"1\" name=\"Old9\"/></camera></ptz_presets>");
    // Recorder 11 has its own entry for key 7, so Old7 is not claimed, but it has none for -8 and
    // takes Old8. Recorder 33 has nothing for 7 and takes Old7. Recorder 44 has no cameras and
    // gets only the shared parts. Keys are unsigned 32-bit while the file writes them signed, so
    // 4294967288 has to match "-8".
    const struct {
        const char* recorder;
        std::set<std::uint32_t> keys;
        const char* control;
    } cases[] = {
        {"11", {7, static_cast<std::uint32_t>(-8)},
         "<ptz_presets tours=\"1\"><speed>3</speed><camera key=\"7\"><preset index=\"1\" name=\"A7\"/></camera>"
         "<camera key=\"-8\"><preset index=\"1\" name=\"Old8\"/></camera></ptz_presets>"},
        {"33", {7}, "<ptz_presets tours=\"1\"><speed>3</speed><camera key=\"7\"><preset index=\"1\" name=\"Old7\"/>"
                    "</camera></ptz_presets>"},
        {"44", {}, "<ptz_presets tours=\"1\"><speed>3</speed></ptz_presets>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recorder);
        const QString recorder = QString::fromLatin1(c.recorder);
        // The order matters: Claim first writes the recorder's tag on the untagged entries it may
        // take, then ForControl picks the entries with that tag and removes the tag.
        EXPECT_EQ(text(presetsfile::ForControl(presetsfile::Claim(file, recorder, c.keys), recorder)), c.control);
    }
    // Empty and unparsable files both give the control an empty but well-formed document.
    EXPECT_EQ(text(presetsfile::ForControl(QString(), QStringLiteral("11"))), "<ptz_presets/>");
    EXPECT_EQ(text(presetsfile::ForControl(QStringLiteral("<torn"), QStringLiteral("11"))), "<ptz_presets/>");
    // Claiming leaves text that cannot be parsed exactly as it is, so a damaged file is not
    // replaced by an empty one at this step.
    EXPECT_EQ(presetsfile::Claim(QStringLiteral("<torn"), QStringLiteral("11"), {7}), QStringLiteral("<torn"));

    // Recorder 11 claimed camera -8; its control renamed a preset, dropped
    // camera -8 and added camera 10.
    const std::optional<QString> back = presetsfile::FromControl(
        presetsfile::Claim(file, QStringLiteral("11"), {7, static_cast<std::uint32_t>(-8)}), QStringLiteral("11"),
        QStringLiteral("<ptz_presets tours=\"1\"><speed>4</speed><camera key=\"7\"><preset index=\"1\" name=\"A7b\"/>"
                       "</camera><camera key=\"10\" nvr_chid=\"22\"/></ptz_presets>"));
    ASSERT_TRUE(back);
    // Speed 4 comes from the control's document. Entries of other recorders and untagged ones keep
    // their order, and those of recorder 11 follow at the end. Each gets tag 11, even camera 10,
    // which arrived with tag 22. Old8 had been claimed and was then dropped by the control, so it
    // is gone, while Old7 was never claimed and remains.
    EXPECT_EQ(text(*back), std::string(
                               "<ptz_presets tours=\"1\"><speed>4</speed>"
                               "<camera key=\"7\" nvr_chid=\"22\"><preset index=\"1\" name=\"B7\"/></camera>"
                               "<camera key=\"7\"><preset index=\"1\" name=\"Old7\"/></camera>"
                               "<camera key=\"9\"><preset index=\"1\" name=\"Old9\"/></camera>"
                               "<camera key=\"7\" nvr_chid=\"11\"><preset index=\"1\" name=\"A7b\"/></camera>"
                               "<camera key=\"10\" nvr_chid=\"11\"/></ptz_presets>"));
    // Unparsable text from the control gives no value at all, which a caller can tell from an
    // empty preset list.
    EXPECT_FALSE(presetsfile::FromControl(file, QStringLiteral("11"), QStringLiteral("<torn")));
    // No recorder: the control's cameras replace those naming none.
    const std::optional<QString> unnamed =
        presetsfile::FromControl(file, QString(), QStringLiteral("<ptz_presets><camera key=\"8\"/></ptz_presets>"));
    ASSERT_TRUE(unnamed);
    // Old7, Old8 and Old9 name no recorder and give way to camera 8, which stays untagged. The
    // tagged entries remain. The tours attribute and the speed are gone because the control's
    // document has neither.
    EXPECT_EQ(text(*unnamed), std::string("<ptz_presets>"
                                          "<camera key=\"7\" nvr_chid=\"11\"><preset index=\"1\" name=\"A7\"/></camera>"
                                          "<camera key=\"7\" nvr_chid=\"22\"><preset index=\"1\" name=\"B7\"/></camera>"
                                          "<camera key=\"8\"/></ptz_presets>"));
}

namespace {

// Records made here differ by address alone, so a change of address is enough to give a recorder
// another tag.
std::unique_ptr<CCameraInfo> TaggedRecorder(const QString& address)
{
    auto r = std::make_unique<CCameraInfo>();
    r->SetAddress(address);
    r->SetPort(u"2220");
    return r;
}

// Recorders A (10.9.0.1) and B (10.9.0.2) registered, and their tags.
struct TwoRegistered {
    // Must be filled before the tags, which are computed from these records.
    CameraList recorders;
    QString a;
    QString b;
    TwoRegistered()
    {
        recorders.push_back(TaggedRecorder(QStringLiteral("10.9.0.1")));
        recorders.push_back(TaggedRecorder(QStringLiteral("10.9.0.2")));
        a = NvrUidText(ComputeRecorderUid(*recorders[0]));
        b = NvrUidText(ComputeRecorderUid(*recorders[1]));
    }
};

// Uses EXPECT because an ASSERT cannot be used in a function that returns a value; a parse failure
// is recorded and the test goes on.
XmlDocument ServerEntries(const QString& entries)
{
    XmlDocument document;
    EXPECT_EQ(LoadXmlString(QStringLiteral("<xmldata>") + entries + QStringLiteral("</xmldata>"), &document), S_OK);
    return document;
}

// A null tag leaves out the nvr_chid element altogether. Port 80 and channel 1 equal those of the
// cameras in the tests, so the address alone decides whether an entry and a camera match.
QString ServerEntry(const QString& ip, const QString& tag)
{
    const QString owner = tag.isNull() ? QString() : QStringLiteral("<nvr_chid>%1</nvr_chid>").arg(tag);
    return QStringLiteral("<server><ip>%1</ip><port>80</port><channel>1</channel>%2</server>").arg(ip, owner);
}

}  // namespace

// The entries a save writes back beside the list of recorder A (registered
// with B), by their tag and camera: A's go with the list, B's stay, and one
// whose tag names no registered recorder is treated as one naming none.
TEST(ServerFileTest, TheEntriesKeptBesideAListGoByTheirTag)
{
    const TwoRegistered registered;
    const QString& a = registered.a;
    const QString& b = registered.b;
    CameraList cameras;
    cameras.push_back(ServerFileCamera(QStringLiteral("listed"), QStringLiteral("10.0.0.1"), QStringLiteral("1")));
    // An earlier list of A in this run had the camera that is gone now.
    CameraList earlier;
    earlier.push_back(ServerFileCamera(QStringLiteral("listed"), QStringLiteral("10.0.0.1"), QStringLiteral("1")));
    earlier.push_back(ServerFileCamera(QStringLiteral("gone"), QStringLiteral("10.0.0.3"), QStringLiteral("1")));
    RecorderKeep keep;
    // Makes the two recorders known, so that a tag such as 999 can be recognised as belonging to
    // neither.
    keep.Registered(registered.recorders);
    for (CameraList* list : {&earlier, &cameras}) {
        // Each list must be accepted as proving recorder A's cameras before it is placed,
        // otherwise the rows about gone cameras would have no ground.
        ASSERT_TRUE(keep.Judge(a, *list).proves);
        keep.ListPlaced(*list, a);
    }
    const struct {
        const char* what;
        QString tag;
        const char* ip;
        bool kept;
    } cases[] = {
        {"A's, listed", a, "10.0.0.1", false},
        {"A's, not listed", a, "10.0.0.2", false},
        {"B's, listed", b, "10.0.0.1", true},
        {"B's, gone from A", b, "10.0.0.3", true},
        {"no tag, listed", QString(), "10.0.0.1", false},
        {"no tag, not listed", QString(), "10.0.0.2", true},
        {"no tag, gone from A in this run", QString(), "10.0.0.3", false},
        {"unregistered, listed", QStringLiteral("999"), "10.0.0.1", false},
        {"unregistered, not listed", QStringLiteral("999"), "10.0.0.2", true},
        {"unregistered, gone from A in this run", QStringLiteral("999"), "10.0.0.3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const XmlDocument document = ServerEntries(ServerEntry(QString::fromLatin1(c.ip), c.tag));
        EXPECT_EQ(keep.ServerEntriesToKeep(document, cameras, a).size(), c.kept ? 1u : 0u);
    }
    // Without the registration every tag stands as written.
    RecorderKeep unregistered;
    EXPECT_EQ(unregistered
                  .ServerEntriesToKeep(ServerEntries(ServerEntry(QStringLiteral("10.0.0.2"), QStringLiteral("999"))),
                                       cameras, a)
                  .size(),
              1u);
}

// The server file's entries as read, before a save writes them: those of a
// recorder the registration moved take its new tag (two swapped take each
// other's), those of one it deleted go, until the file is written.
TEST(ServerFileTest, TheEntriesOfAMovedRecorderTakeItsNewTag)
{
    const TwoRegistered registered;
    const QString& a = registered.a;
    const QString& b = registered.b;
    RecorderKeep keep;
    keep.Registered(registered.recorders);
    // The addresses are changed in a copy because the old list is still needed to compare against.
    CameraList swapped = CopyRecorderRecords(registered.recorders);
    swapped[0]->SetAddress(u"10.9.0.2");
    swapped[1]->SetAddress(u"10.9.0.1");
    // The new list comes first, the old one second. Each recorder now sits at the other's address,
    // so the two tags change places.
    EXPECT_EQ(keep.TakeRegistration(swapped, registered.recorders).moves, (RecorderMoves{{a, b}, {b, a}}));
    XmlDocument document = ServerEntries(ServerEntry(QStringLiteral("10.0.0.1"), a) +
                                         ServerEntry(QStringLiteral("10.0.0.2"), b) +
                                         ServerEntry(QStringLiteral("10.0.0.3"), QString()) +
                                         QStringLiteral("<server><NVR_CHID> %1 </NVR_CHID></server>").arg(a));
    // Three tags change; the entry without one is not counted. The last entry shows that the tag
    // is found under a name in capitals and with blanks around its text.
    EXPECT_EQ(keep.ChangeServerFile(document), 3);
    std::vector<QString> tags;
    // XPath names are case-sensitive, so translate lowers the letters that occur in the name and
    // both spellings are selected.
    SelectNodeTextsToVector(document, u"//server/*[translate(name(), 'NVRCHID', 'nvrchid') = 'nvr_chid']", &tags);
    // Each tag is replaced once, from its old value. Applying a to b and then b to a in turn would
    // leave a everywhere.
    EXPECT_EQ(tags, (std::vector<QString>{b, a, b}));
    EXPECT_EQ(keep.ChangeServerFile(XmlNode()), 0);
    // Written with the change: nothing more to change.
    keep.ServerFileWritten();
    // Until the file counts as written the moves stay pending. Applying them again to this
    // document would swap the tags back.
    EXPECT_EQ(keep.ChangeServerFile(document), 0);
}

// Presets naming a recorder that is no longer registered are claimed as
// those naming none are; those of a moved recorder take its new tag.
TEST(PresetsFileTest, UnregisteredPresetsAreClaimedAndMovedOnesFollowTheirRecorder)
{
    const TwoRegistered registered;
    const RecorderTags tags(registered.recorders);
    const QString& a = registered.a;
    const QString& b = registered.b;
    const QString file = QStringLiteral("<ptz_presets><camera key=\"7\" nvr_chid=\"999\"/><camera key=\"8\" "
                                        "nvr_chid=\"%1\"/><camera key=\"9\" nvr_chid=\"999\"/></ptz_presets>")
                             .arg(b);
    // Camera 7 names the unregistered 999 and is among the given keys, so it goes to recorder A.
    // Camera 8 is also among them but belongs to the registered B and stays. Camera 9 is
    // unregistered too, but its key is not given.
    const QString claimed = presetsfile::Claim(file, a, {7, 8}, tags);
    EXPECT_EQ(claimed.toStdString(), QStringLiteral("<ptz_presets><camera key=\"7\" nvr_chid=\"%1\"/><camera key=\"8\" "
                                      "nvr_chid=\"%2\"/><camera key=\"9\" nvr_chid=\"999\"/></ptz_presets>")
                           .arg(a, b)
                           .toStdString());
    EXPECT_EQ(presetsfile::Claim(file, a, {7, 8}), file) << "without the registration every tag stands";

    // The first member of RecorderChange holds the deleted recorders and the second the moves;
    // this helper leaves the first empty.
    const auto moves = [](RecorderMoves m) { return RecorderChange{{}, std::move(m)}; };
    // An exchange again: camera 7 goes from A to 999 and camera 9 from 999 to A, each changed
    // once. Camera 8 has B's tag, which no move names.
    const QString moved = RecorderKeep::ChangedPresets(claimed, moves({{a, QStringLiteral("999")}, {QStringLiteral("999"), a}}));
    EXPECT_EQ(moved.toStdString(), QStringLiteral("<ptz_presets><camera key=\"7\" nvr_chid=\"999\"/><camera key=\"8\" "
                                    "nvr_chid=\"%1\"/><camera key=\"9\" nvr_chid=\"%2\"/></ptz_presets>")
                         .arg(b, a)
                         .toStdString());
    // When no entry is affected the text comes back character for character, and so does text that
    // cannot be parsed.
    EXPECT_EQ(RecorderKeep::ChangedPresets(file, moves({{QStringLiteral("1"), QStringLiteral("2")}})), file);
    EXPECT_EQ(RecorderKeep::ChangedPresets(QStringLiteral("<torn"), moves({{QStringLiteral("999"), a}})),
              QStringLiteral("<torn"));
    // A deleted recorder's go; one moved onto its tag keeps its own.
    const QString deletedAndMoved =
        RecorderKeep::ChangedPresets(claimed, RecorderChange{{a}, {{b, a}}});
    // Deletion goes by the tag an entry had before the change. Camera 7 had A's tag and is
    // removed; camera 8 had B's, receives A's through the move and must not be removed with it.
    EXPECT_EQ(deletedAndMoved.toStdString(),
              QStringLiteral("<ptz_presets><camera key=\"8\" nvr_chid=\"%1\"/><camera key=\"9\" nvr_chid=\"999\"/>"
                             "</ptz_presets>")
                  .arg(a)
                  .toStdString());
}
