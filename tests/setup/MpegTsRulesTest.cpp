// The MPEG-TS destinations: the store and its document, CameraAddress, and
// the streaming dialog's and editor's rules without widgets.
#include <gtest/gtest.h>

#include "common/CameraAddress.h"
#include "common/CameraInfo.h"
#include "common/Language.h"
#include "setup/MpegTsRules.h"

using namespace mpegts;

namespace {

CMPEGTSStreamReceiver Receiver(LONG id, const char* address, int port, const char* name = "n")
{
    return {id, QString::fromUtf8(name), QString::fromUtf8(address), port};
}

// Port and channel are passed as text because the camera setters take them so, which lets a test
// give a port such as "2220x". The receiver is the id of a destination, with 0 for none. The
// returned pointer owns the camera and can be moved straight into a CameraList.
std::unique_ptr<CCameraInfo> MpegTsRulesCamera(const char* address, const char* port, const char* channel,
                                               LONG receiver)
{
    auto c = std::make_unique<CCameraInfo>();
    c->SetAddress(QString::fromUtf8(address));
    c->SetPort(QString::fromUtf8(port));
    c->SetChannel(QString::fromUtf8(channel));
    c->SetTsReceiver(receiver);
    return c;
}

// Reduces the choices to their ids, the first of each pair, and drops the texts. The order is
// kept, so comparing the result with a vector checks the order of the offers as well as their
// number.
std::vector<LONG> Ids(const Choices& choices)
{
    std::vector<LONG> ids;
    for (const auto& c : choices)
        ids.push_back(c.first);
    return ids;
}

}  // namespace

// Writes a store to its document, reads that text into a second store and compares both lists. The
// two entries carry the awkward values: markup characters and quotes, a negative id, an empty name
// and the highest port.
TEST(MpegTsStore, TheDocumentRoundTripsEveryText)
{
    CMPEGTSStreamReceiverStore store;
    // A result of 1 means the destination was added; replacing one gives 0, as the AddOrUpdate
    // test further down shows.
    ASSERT_EQ(store.AddOrUpdate(Receiver(7, "239.0.0.1", 5000, "Hall & <door>")), 1);
    ASSERT_EQ(store.AddOrUpdate(Receiver(-3, "a<b>&'\"", 65535, "")), 1);
    XmlNode list;
    ASSERT_EQ(store.GetXML(&list), S_OK);
    EXPECT_EQ(list.Name(), QStringLiteral("mpeg_ts_receiver_list"));
    // Fixes the exact text of the first entry, with the id as an attribute and name, address and
    // port as children in this order. How the second entry is written is left open; it just has to
    // read back the same.
    EXPECT_TRUE(list.Xml().startsWith(
        QStringLiteral("<mpeg_ts_receiver_list><ts_receiver id=\"7\"><name>Hall &amp; &lt;door&gt;</name>"
                       "<address>239.0.0.1</address><port>5000</port></ts_receiver>")));

    CMPEGTSStreamReceiverStore back;
    ASSERT_EQ(back.SetXMLText(list.Xml()), S_OK);
    // Vector comparison goes by position, so the order of the destinations must survive the trip
    // too.
    EXPECT_EQ(back.List(), store.List());

    // An empty store gives the empty list element.
    XmlNode empty;
    ASSERT_EQ(CMPEGTSStreamReceiverStore().GetXML(&empty), S_OK);
    EXPECT_EQ(empty.ChildCount(), 0);
    // A null output pointer is answered with an error code and not written through.
    EXPECT_EQ(store.GetXML(nullptr), E_POINTER);
}

// Covers both sides of reading: a well-formed list in which some entries cannot be used, and texts
// or nodes that are no list at all. The first replaces the contents with what could be read, the
// second must leave destinations and assignments as they were.
TEST(MpegTsStore, ReadingSkipsIncompleteEntriesAndKeepsTheStoreOnBadInput)
{
    CMPEGTSStreamReceiverStore store;
    // The result is S_OK although four of the six children are dropped. Success says that the
    // document could be read, not that all its entries were taken, so a caller has to look at the
    // count.
    ASSERT_EQ(store.SetXMLText(QStringLiteral(
                  "<mpeg_ts_receiver_list>"
                  "<ts_receiver id=\"1\"><name>a</name><address>10.0.0.1</address><port>5000</port></ts_receiver>"
                  "<ts_receiver id=\"2\"><name>b</name><address>10.0.0.2</address></ts_receiver>"
                  "<other id=\"3\"><name>c</name><address>10.0.0.3</address><port>1</port></other>"
                  "<ts_receiver><name>d</name><address>10.0.0.4</address><port>1</port></ts_receiver>"
                  "<ts_receiver id=\"5x\"><name>e</name><name>E</name><address>1.1.1.1</address><address>10.0.0.5"
                  "</address><port>6000abc</port></ts_receiver>"
                  "<ts_receiver id=\"6\"><name>f</name><address>10.0.0.1</address><port>5000</port></ts_receiver>"
                  "</mpeg_ts_receiver_list>")),
              S_OK);
    // 2 lacks its port, 3 is not a destination, 4 has no id, 6 repeats 1's
    // address and port; the last of each child counts, numbers lead.
    ASSERT_EQ(store.GetCount(), 2);
    EXPECT_EQ(store.List()[0], Receiver(1, "10.0.0.1", 5000, "a"));
    EXPECT_EQ(store.List()[1], Receiver(5, "10.0.0.5", 6000, "E"));

    // Puts one row into the assignment table, so that the loop below can tell a table left alone
    // from one that was emptied.
    store.GetAssignments()[1] = CameraAddress(QStringLiteral("x"), 1, 0);
    const std::vector<CMPEGTSStreamReceiver> before = store.List();
    // The same store goes through all the bad texts, so damage done by one of them would also show
    // in the checks of the next.
    for (const char* bad : {"", "<mpeg_ts_receiver_list>", "not xml", "<a><b></a>"}) {
        EXPECT_TRUE(FAILED(store.SetXMLText(QString::fromUtf8(bad)))) << bad;
        EXPECT_EQ(store.List(), before) << bad;
        EXPECT_EQ(store.GetAssignments().size(), 1u) << bad;
    }
    // A default-built node has its own fixed error code, while for bad text any failure code will
    // do.
    EXPECT_EQ(store.SetXML(XmlNode()), E_INVALIDARG);
    // A good list empties the table too.
    EXPECT_EQ(store.SetXMLText(QStringLiteral("<mpeg_ts_receiver_list/>")), S_OK);
    // The count goes from 2 to 0, so reading replaces the list and does not merge into it.
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_TRUE(store.GetAssignments().empty());
}

// Runs adds and updates against one store, then checks lookup by id, access by index and removal
// on what is left. The steps build on each other, so a step moved or dropped changes the expected
// counts after it.
TEST(MpegTsStore, AddOrUpdateRefusesASecondDestinationOfTheSameAddressAndPort)
{
    CMPEGTSStreamReceiverStore store;
    // One call with its expected result and the number of destinations after it. The results are 1
    // for added, 0 for replaced and E_FAIL for refused; a refusal leaves the count unchanged.
    struct Step {
        CMPEGTSStreamReceiver receiver;
        HRESULT result;
        int count;
    } steps[] = {
        {Receiver(1, "239.1.1.1", 5000, "first"), 1, 1},
        {Receiver(2, "239.1.1.1", 5001), 1, 2},         // another port: kept
        {Receiver(3, "239.1.1.1", 5000), E_FAIL, 2},    // same address and port: refused
        {Receiver(4, "239.1.1.1 ", 5000), 1, 3},        // addresses compare exactly
        {Receiver(1, "239.9.9.9", 7000, "moved"), 0, 3},  // same id: replaced in place
    };
    for (const Step& s : steps) {
        EXPECT_EQ(store.AddOrUpdate(s.receiver), s.result) << s.receiver.id;
        EXPECT_EQ(store.GetCount(), s.count) << s.receiver.id;
    }
    CMPEGTSStreamReceiver found;
    // Find answers 0 when the id is listed and 1 when it is not, so its result must not be read as
    // a truth value.
    EXPECT_EQ(store.Find(1, &found), 0);
    EXPECT_EQ(found.name, QStringLiteral("moved"));
    // Id 1 is still at index 0 after its update, so a replacement keeps its place in the list.
    EXPECT_EQ(store.GetAt(0, &found), 0);
    EXPECT_EQ(found.id, 1);
    // Id 3 was refused in the third step and must have left no trace.
    EXPECT_EQ(store.Find(3, &found), 1);
    // The store holds ids 1, 2 and 4 at indexes 0 to 2, so 3 is the first index past the end.
    EXPECT_EQ(store.GetAt(3, &found), E_INVALIDARG);
    EXPECT_EQ(store.GetAt(-1, &found), E_INVALIDARG);
    EXPECT_EQ(store.RemoveAt(3), E_INVALIDARG);
    // The table is keyed by destination id, while RemoveAt takes an index. Id 2 sits at index 1,
    // so removing index 1 has to drop the row under key 2 as well.
    store.GetAssignments()[2] = CameraAddress(QStringLiteral("x"), 1, 0);
    EXPECT_EQ(store.RemoveAt(1), 0);
    EXPECT_TRUE(store.GetAssignments().empty());
    EXPECT_EQ(store.GetCount(), 2);
}

// Two addresses with one of the three lower-case prefixes are equal when their address texts are,
// whatever port and channel say. Otherwise the address counts as native, and address, port and
// channel must all agree.
TEST(CameraAddressTest, RtspOnvifAndMpegTsAddressesNameTheirSourceAlone)
{
    struct Case {
        CameraAddress left, right;
        bool equal;
    } cases[] = {
        {{QStringLiteral("rtsp://h/1"), 1, 0}, {QStringLiteral("rtsp://h/1"), 2, 5}, true},
        {{QStringLiteral("onvif://h"), 1, 0}, {QStringLiteral("onvif://h"), 9, 9}, true},
        {{QStringLiteral("mpegts://h"), 1, 0}, {QStringLiteral("mpegts://h"), 9, 9}, true},
        {{QStringLiteral("10.0.0.1"), 2220, 0}, {QStringLiteral("10.0.0.1"), 2220, 0}, true},
        {{QStringLiteral("10.0.0.1"), 2220, 0}, {QStringLiteral("10.0.0.1"), 2220, 1}, false},
        {{QStringLiteral("10.0.0.1"), 2220, 0}, {QStringLiteral("10.0.0.1"), 2221, 0}, false},
        {{QStringLiteral("RTSP://h"), 1, 0}, {QStringLiteral("RTSP://h"), 2, 0}, false},  // case-sensitive: native
        {{QStringLiteral("rtsp://h/1"), 1, 0}, {QStringLiteral("rtsp://h/2"), 1, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.left == c.right, c.equal) << c.left.address.toStdString();
    // The native flag is derived from the address text when the object is built: 0 for a prefixed
    // address, 1 for a plain one.
    EXPECT_EQ(CameraAddress(QStringLiteral("rtsp://x"), 0, 0).native, 0);
    EXPECT_EQ(CameraAddress(QStringLiteral("192.168.0.5"), 0, 0).native, 1);

    const auto camera = MpegTsRulesCamera("10.0.0.1", "2220x", "3", 0);
    // FromCamera turns the camera's texts into numbers. The port "2220x" gives 2220 from its
    // leading digits, and the channel "3" becomes 2 because CameraAddress counts channels from 0.
    const CameraAddress a = CameraAddress::FromCamera(*camera);
    EXPECT_EQ(a.address, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(a.port, 2220);
    EXPECT_EQ(a.channel, 2);
}

// AssignCameras fills the store's table from the cameras' own destination ids and must not alter
// those ids, even when several cameras share one or the store does not list it.
TEST(MpegTsRules, EveryCameraKeepsItsDestinationListedOrNot)
{
    CMPEGTSStreamReceiverStore store;
    store.AddOrUpdate(Receiver(5, "239.0.0.5", 5000));
    CameraList cameras;
    // Destination 7 is not in the store, which lists 5 alone. Two cameras name each of them and
    // the last names none, so sharing, an unlisted id and 0 are covered together.
    cameras.push_back(MpegTsRulesCamera("10.0.0.1", "2220", "1", 7));
    cameras.push_back(MpegTsRulesCamera("10.0.0.1", "2220", "2", 7));
    cameras.push_back(MpegTsRulesCamera("10.0.0.1", "2220", "3", 5));
    cameras.push_back(MpegTsRulesCamera("10.0.0.1", "2220", "4", 5));
    cameras.push_back(MpegTsRulesCamera("10.0.0.1", "2220", "5", 0));
    AssignCameras(cameras, store);
    EXPECT_EQ(cameras[0]->GetTsReceiver(), 7);
    EXPECT_EQ(cameras[1]->GetTsReceiver(), 7) << "the recorder's value is no edit of the operator's";
    EXPECT_EQ(cameras[2]->GetTsReceiver(), 5);
    EXPECT_EQ(cameras[3]->GetTsReceiver(), 5);
    EXPECT_EQ(cameras[4]->GetTsReceiver(), 0);
    // Two rows for five cameras: one row per destination id, and none for the camera with 0.
    ASSERT_EQ(store.GetAssignments().size(), 2u);
    // For the listed id 5 the table ends up with the last camera that names it, for the unlisted
    // id 7 with the first. The at() call fails the test when a row is absent, where operator[]
    // would quietly add one.
    EXPECT_TRUE(store.GetAssignments().at(5) == CameraAddress::FromCamera(*cameras[3]));
    EXPECT_TRUE(store.GetAssignments().at(7) == CameraAddress::FromCamera(*cameras[0]));

    // Opened again with the table that came back: nothing changes.
    AssignCameras(cameras, store);
    EXPECT_EQ(cameras[0]->GetTsReceiver(), 7);
    EXPECT_EQ(cameras[1]->GetTsReceiver(), 7);
    EXPECT_EQ(cameras[2]->GetTsReceiver(), 5);
    EXPECT_TRUE(store.GetAssignments().at(7) == CameraAddress::FromCamera(*cameras[0]));
}

// Follows the choices offered to two cameras while one of them takes, changes and gives up a
// destination. A destination held by another camera is not offered, but a camera's own current one
// is.
TEST(MpegTsRules, AChosenDestinationLeavesTheOtherCamerasChoices)
{
    CMPEGTSStreamReceiverStore store;
    store.AddOrUpdate(Receiver(1, "239.0.0.1", 5000, "one"));
    store.AddOrUpdate(Receiver(2, "239.0.0.2", 5000, "two"));
    CameraList cameras;
    cameras.push_back(MpegTsRulesCamera("10.0.0.1", "2220", "1", 0));
    cameras.push_back(MpegTsRulesCamera("10.0.0.1", "2220", "2", 0));
    AssignCameras(cameras, store);
    const QString none = QStringLiteral("None");
    // The entry with id 0 comes first and carries the text passed in; the destinations follow in
    // store order.
    EXPECT_EQ(Ids(DestinationChoices(store, 0, none)), (std::vector<LONG>{0, 1, 2}));
    EXPECT_EQ(DestinationChoices(store, 0, none)[0].second, none);

    ChooseDestination(*cameras[0], 1, store);
    EXPECT_EQ(cameras[0]->GetTsReceiver(), 1);
    // The second camera still has 0, so destination 1, now held by the first, is gone from its
    // choices.
    EXPECT_EQ(Ids(DestinationChoices(store, cameras[1]->GetTsReceiver(), none)), (std::vector<LONG>{0, 2}));
    // For the first camera the current id is 1, so that destination stays in its list; without
    // this its own setting could not be shown.
    EXPECT_EQ(Ids(DestinationChoices(store, cameras[0]->GetTsReceiver(), none)), (std::vector<LONG>{0, 1, 2}));

    ChooseDestination(*cameras[0], 2, store);  // moving frees the old one
    EXPECT_EQ(Ids(DestinationChoices(store, cameras[1]->GetTsReceiver(), none)), (std::vector<LONG>{0, 1}));
    ChooseDestination(*cameras[0], 0, store);  // "None" puts it back
    EXPECT_EQ(Ids(DestinationChoices(store, cameras[1]->GetTsReceiver(), none)), (std::vector<LONG>{0, 1, 2}));
    // Choosing 0 removes the camera's row and does not store one under key 0.
    EXPECT_TRUE(store.GetAssignments().empty());
}

// The table keeps one camera per destination, but several cameras may name it. Deleting must
// therefore go through the cameras' own ids; clearing just the camera in the table would leave
// cameras[0] pointing at a destination that is gone.
TEST(MpegTsRules, DeletingADestinationClearsEveryCameraThatNamesIt)
{
    CMPEGTSStreamReceiverStore store;
    store.AddOrUpdate(Receiver(1, "239.0.0.1", 5000));
    store.AddOrUpdate(Receiver(2, "239.0.0.2", 5000));
    CameraList cameras;
    cameras.push_back(MpegTsRulesCamera("10.0.0.1", "2220", "1", 1));
    cameras.push_back(MpegTsRulesCamera("10.0.0.1", "2220", "2", 1));  // shares it: the table knows only this one
    cameras.push_back(MpegTsRulesCamera("10.0.0.1", "2220", "3", 2));
    AssignCameras(cameras, store);
    // The first argument is an index into the store, not an id: index 0 is the destination with id
    // 1.
    EXPECT_TRUE(DeleteDestination(0, cameras, store));
    EXPECT_EQ(cameras[0]->GetTsReceiver(), 0);
    EXPECT_EQ(cameras[1]->GetTsReceiver(), 0);
    EXPECT_EQ(cameras[2]->GetTsReceiver(), 2);
    EXPECT_EQ(store.GetCount(), 1);
    EXPECT_EQ(store.GetAssignments().count(1), 0u);
    // One destination is left, so index 5 is out of range and is answered with false.
    EXPECT_FALSE(DeleteDestination(5, cameras, store));
}

// The number of choices is one more than the larger of the secondary stream count and the current
// stream, and is limited by the names given. Dual 0 with current 2 gives three texts, so that the
// camera's present choice can be shown; 9 and 9 stop at the four names. A single secondary stream
// is called "Secondary" without a number.
TEST(MpegTsRules, StreamChoicesFollowTheSecondaryStreams)
{
    const std::vector<QString> names{QStringLiteral("Primary"), QStringLiteral("Secondary 1"),
                                     QStringLiteral("Secondary 2"), QStringLiteral("Secondary 3")};
    struct Case {
        int dual, current;
        std::vector<QString> texts;
    } cases[] = {
        {0, 0, {QStringLiteral("Primary")}},
        {1, 0, {QStringLiteral("Primary"), QStringLiteral("Secondary")}},
        {2, 0, {QStringLiteral("Primary"), QStringLiteral("Secondary 1"), QStringLiteral("Secondary 2")}},
        {0, 2, {QStringLiteral("Primary"), QStringLiteral("Secondary 1"), QStringLiteral("Secondary 2")}},
        {9, 9, names},
    };
    for (const Case& c : cases) {
        CCameraInfo camera;
        camera.SetDualStream(c.dual);
        camera.SetTsStream(c.current);
        std::vector<QString> texts;
        for (const auto& choice : StreamChoices(camera, names))
            texts.push_back(choice.second);
        EXPECT_EQ(texts, c.texts) << c.dual << " " << c.current;
    }
}

// Runs the editor's three texts through the check, then looks at the error message and at the rule
// for automatic names. An empty or two-letter name is no error while address and port are good,
// because address:port takes its place; "05000" gives the port 5000 in the name too. The name is
// reported just in the row where address and port are wrong as well.
TEST(MpegTsRules, TheEditorChecksAddressPortAndName)
{
    struct Case {
        const char *name, *address, *port;
        int errors;
        const char* taken;  // the name taken when there is no error
        int portTaken;
    } cases[] = {
        {"", "239.0.0.1", "5000", 0, "239.0.0.1:5000", 5000},
        {"ab", "239.0.0.1", "05000", 0, "239.0.0.1:5000", 5000},
        {"Hall", "239.0.0.1", "0", kErrorPort, nullptr, 0},
        {"Hall", "999.1.1.1", "5000", kErrorAddress, nullptr, 0},
        {"Hall", "1.2.3.400", "5000", kErrorAddress, nullptr, 0},
        {"Hall", "dest..lan", "5000", kErrorAddress, nullptr, 0},
        {"Hall", "dest.lan", "5000", 0, "Hall", 5000},
        {"Hall", "239.0.0.1", "65535", 0, "Hall", 65535},
        {"Hall", "239.0.0.1", "65536", kErrorPort, nullptr, 0},
        {"Hall", "239.0.0.1", "", kErrorPort, nullptr, 0},
        {"Hall", "239.0.0.1", "99999999999", kErrorPort, nullptr, 0},
        {"Hall", "239.0.0.1", "-1", kErrorPort, nullptr, 0},
        {"Hall", "ab", "5000", kErrorAddress, nullptr, 0},
        {"", "ab", "", kErrorAddress | kErrorPort | kErrorName, nullptr, 0},
    };
    for (const Case& c : cases) {
        const EditorFields read = ReadEditorFields(QString::fromUtf8(c.name), QString::fromUtf8(c.address),
                                                   QString::fromUtf8(c.port));
        // The errors are bits in one number, so this comparison also fails when an extra field is
        // reported.
        EXPECT_EQ(read.errors, c.errors) << c.name << "|" << c.address << "|" << c.port;
        // Rows with an error have a null name here, and what the receiver holds after an error is
        // not checked.
        if (c.taken) {
            EXPECT_EQ(read.receiver.name, QString::fromUtf8(c.taken));
            EXPECT_EQ(read.receiver.port, c.portTaken);
        }
    }
    // A single field ends with a full stop; with several, all but the last end with a semicolon
    // and a line break.
    EXPECT_EQ(EditorErrorMessage(kErrorPort),
              QStringLiteral("Following fields are empty or filled incorrectly:  -Port.\nPlease enter the correct data."));
    EXPECT_EQ(EditorErrorMessage(kErrorAddress | kErrorPort | kErrorName),
              QStringLiteral("Following fields are empty or filled incorrectly:  -Address;\n -Port;\n -Name.\n"
                             "Please enter the correct data."));
    EXPECT_EQ(EditorErrorCaption(), QStringLiteral("Edit MPEG TS Destination"));

    // A name counts as automatic when it is empty or equals address:port. "a:2" with port 1 does
    // not match, so it is treated as typed by the operator.
    EXPECT_TRUE(IsAutomaticName(Receiver(1, "a", 1, "")));
    EXPECT_TRUE(IsAutomaticName(Receiver(1, "a", 1, "a:1")));
    EXPECT_FALSE(IsAutomaticName(Receiver(1, "a", 1, "a:2")));
}

// The id is made from two numbers and must avoid 0, which stands for no destination, and the ids
// already in the store. 0x1000 and 0x0234 give 0x1234; 0x1000 and 0x0235 would give the listed
// 0x1235, so the next one is taken.
TEST(MpegTsRules, NewIdsAreNeverZeroNorListed)
{
    CMPEGTSStreamReceiverStore store;
    store.AddOrUpdate(Receiver(0x1235, "a", 1));
    EXPECT_EQ(NewReceiverId(store, 0x1000, 0x0234), 0x1234);
    EXPECT_EQ(NewReceiverId(store, 0x1000, 0x0235), 0x1236);  // 0x1235 is listed
    // Equal inputs are the case where an exclusive or would come out as 0.
    EXPECT_NE(NewReceiverId(store, 0x77, 0x77), 0);
}
