// The camera page: its rules without widgets, the camera list file, and the
// page itself offscreen with scripted dialogs, a recording site and a
// recording view window.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <sys/stat.h>

#include "common/CameraInfo.h"
#include "common/Language.h"
#include "common/XmlHelpers.h"
#include "platform/Messages.h"
#include "platform/Prompt.h"
#include "registration/AddCameraDlg.h"
#include "registration/AddCameraRules.h"
#include "registration/CameraAddressForms.h"
#include "registration/CameraListFile.h"
#include "registration/CameraRegistration.h"
#include "registration/CameraRegistrationRules.h"
#include "registration/ModifyCamerasDlg.h"
#include "support/ScopedFileSizeLimit.h"
#include "view/ViewMessages.h"

namespace {

using platform::ScriptedPromptService;

std::unique_ptr<CCameraInfo> Camera(const char16_t* name, const char16_t* address, const char16_t* port = u"2222",
                                    const char16_t* channel = u"1", const char16_t* group = u"G")
{
    auto camera = std::make_unique<CCameraInfo>(group, name, address, port, channel, 0, u"TCP", u"admin", u"pw");
    return camera;
}

// Names come back in list order, so comparing the result checks positions as well as contents.
QStringList Names(const CameraList& cameras)
{
    QStringList names;
    for (const auto& camera : cameras)
        names << camera->GetName();
    return names;
}

// ---- Rules -------------------------------------------------------------------------

TEST(CameraRegistrationRules, RowTextsFollowTheLayout)
{
    camreg::RowWords words;
    auto kelm = Camera(u"Gate", u"10.0.0.1");
    kelm->SetAudio(1);
    kelm->SetPtz(0);
    kelm->SetUserInfo2(u"info");
    // This camera differs in kind through its address scheme. The scheme decides how some columns
    // read below, even though its audio flag is set just like that of the first camera.
    auto onvif = Camera(u"Dome", u"onvif://10.0.0.2/onvif/device_service", u"80");
    onvif->SetAudio(1);
    onvif->SetRelayName(u"Relay1");
    const auto k = camreg::RowTexts(*kelm, words);
    // The whole row is compared, which fixes the column numbers that the page tests use later: 0
    // is the name, 6 audio, 7 PTZ, 8 the login, 9 the relay. An empty relay name reads as the none
    // word instead of a blank cell.
    EXPECT_EQ(QStringList(k.begin(), k.end()),
              (QStringList{"Gate", "G", "10.0.0.1", "1", "2222", "TCP", "Y", "N", "admin", "None", "", "info", ""}));
    const auto o = camreg::RowTexts(*onvif, words);
    // Audio was set to 1, yet columns 6 and 7 hold a dash for an onvif address. The Y or N words
    // are for the other kind of camera.
    EXPECT_EQ(o[6], QStringLiteral("-"));
    EXPECT_EQ(o[7], QStringLiteral("-"));
    EXPECT_EQ(o[9], QStringLiteral("Relay1"));
}

// Outside exclusive mode the selected group plays no part and the connect state alone picks the
// box: group "x" with state 0 gives unchecked. In exclusive mode a camera outside the selected
// group has no box at all, whatever its state, and "lobby" does not match "Lobby".
TEST(CameraRegistrationRules, CheckBoxRule)
{
    auto camera = Camera(u"a", u"10.0.0.1", u"2222", u"1", u"Lobby");
    struct Case {
        bool exclusive;
        const char* selected;
        int state;
        int box;
    };
    const Case cases[] = {
        {false, "", 1, camreg::kChecked},      {false, "x", 0, camreg::kUnchecked},
        {true, "Lobby", 1, camreg::kChecked},  {true, "Lobby", 0, camreg::kUnchecked},
        {true, "lobby", 1, camreg::kNoBox},    {true, "", 1, camreg::kNoBox},
    };
    for (const Case& c : cases) {
        // One camera serves all the cases, so its state has to be set again before each check.
        camera->SetConnectState(c.state);
        EXPECT_EQ(camreg::CheckBoxOf(*camera, c.exclusive, QString::fromUtf8(c.selected)), c.box)
            << c.exclusive << c.selected << c.state;
    }
}

TEST(CameraRegistrationRules, InsertPositionAndMoves)
{
    // A new row goes right behind a selected one: row 1 gives position 2. With rows 3 and 1
    // selected it is still 2, so the upper row counts even when it comes last in the vector. With
    // no selection the position is the row count, which means the end.
    EXPECT_EQ(camreg::InsertPosition({1}, 5), 2);
    EXPECT_EQ(camreg::InsertPosition({3, 1}, 5), 2);
    EXPECT_EQ(camreg::InsertPosition({}, 5), 5);

    // Entry i of the order is the old index of the row that ends up at position i. The selected
    // rows are then given by their new positions.
    struct Case {
        bool up;
        std::vector<int> selected;
        std::vector<int> order;
        std::vector<int> after;
    };
    // In the first case rows 3 and 4 move above row 2, so the old indexes read 0, 1, 3, 4, 2, 5
    // and the selection becomes 2 and 3. In the second, row 0 is already at the top and stays,
    // while row 2 still moves above row 1.
    const Case cases[] = {
        {true, {3, 4}, {0, 1, 3, 4, 2, 5}, {2, 3}},
        {true, {0, 2}, {0, 2, 1, 3, 4, 5}, {0, 1}},
        {true, {0, 1}, {0, 1, 2, 3, 4, 5}, {0, 1}},  // a block at the top keeps its order
        {false, {1, 2}, {0, 3, 1, 2, 4, 5}, {2, 3}},
        {false, {4, 5}, {0, 1, 2, 3, 4, 5}, {4, 5}},
    };
    for (const Case& c : cases) {
        const camreg::RowMove move = c.up ? camreg::MoveRowsUp(6, c.selected) : camreg::MoveRowsDown(6, c.selected);
        EXPECT_EQ(move.order, c.order);
        EXPECT_EQ(move.selected, c.after);
        // The moved flag must be false exactly when the order is unchanged. The page depends on
        // this to report no change for a move at the edge.
        EXPECT_EQ(move.moved, c.order != std::vector<int>({0, 1, 2, 3, 4, 5}));
    }
}

// A group or relay survives only if a camera carries the very same name. "lobby" differs in case
// from "Lobby", and "Relay10" merely begins with "Relay1", so both go.
TEST(CameraRegistrationRules, PruningIsExact)
{
    CameraList cameras;
    cameras.push_back(Camera(u"a", u"10.0.0.1", u"2222", u"1", u"Lobby"));
    cameras[0]->SetRelayName(u"Relay1");
    GroupList groups;
    for (const char16_t* name : {u"Lobby", u"lobby", u"Yard"})
        groups.push_back(std::make_unique<CGroupInfo>(name));
    RelayList relays;
    for (const char16_t* name : {u"Relay10", u"Relay1"})
        relays.push_back(std::make_unique<CRelayInfo>(name));
    camreg::PruneGroups(groups, cameras);
    camreg::PruneRelays(relays, cameras);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->GetName(), QStringLiteral("Lobby"));
    ASSERT_EQ(relays.size(), 1u);
    EXPECT_EQ(relays[0]->GetName(), QStringLiteral("Relay1"));
}

TEST(CameraRegistrationRules, ExternalEventsFollowTheCamerasIdentity)
{
    CameraList cameras;
    cameras.push_back(Camera(u"Gate", u"10.0.0.1", u"2222", u"1"));
    cameras.push_back(Camera(u"Yard", u"10.0.0.2"));
    cameras.push_back(Camera(u"Rtsp", u"rtsp://10.0.0.3/stream1", u"554"));
    // The reference stays valid because no camera is added after this point. The list already
    // holds 17 entries when the test appends to it, which is why the appended ones are read from
    // index 17 on.
    auto& events = cameras[1]->GetRecordEvents();
    events.emplace_back(1, u"Gate:Motion", u"", u"10.0.0.1:2222:1:4");
    events.emplace_back(1, u"Other:Motion", u"", u"10.0.0.9:2222:1:4");
    // For a camera with a URL address the context holds only the address and the tail, without
    // port and channel.
    events.emplace_back(1, u"Rtsp:Sensor", u"", u"rtsp://10.0.0.3/stream1:8");
    auto& own = cameras[0]->GetRecordEvents();
    own.emplace_back(1, u"Gate:Self", u"", u"10.0.0.1:2222:1:2");

    // Port only: the context's port changes, tail and name stay.
    camreg::UpdateExternalEventReferences(cameras, *cameras[0], QStringLiteral("Gate"), QStringLiteral("10.0.0.1"), QStringLiteral("2300"), QStringLiteral("1"));
    EXPECT_EQ(events[17].Context(), QStringLiteral("10.0.0.1:2300:1:4"));
    EXPECT_EQ(events[17].Name(), QStringLiteral("Gate:Motion"));
    EXPECT_EQ(events[18].Context(), QStringLiteral("10.0.0.9:2222:1:4"));
    EXPECT_EQ(own[17].Context(), QStringLiteral("10.0.0.1:2222:1:2")) << "the camera's own events stay";
    // The update rewrites events but not the camera itself. Without this line the next call would
    // look for port 2222, while the event's context already says 2300, and would find nothing.
    cameras[0]->SetPort(u"2300");

    // A rename with a new address.
    camreg::UpdateExternalEventReferences(cameras, *cameras[0], QStringLiteral("Front"), QStringLiteral("10.0.0.5"), QStringLiteral("2300"), QStringLiteral("2"));
    // Only the part of the event name before the colon is the camera's name, so "Gate:Motion"
    // turns into "Front:Motion".
    EXPECT_EQ(events[17].Name(), QStringLiteral("Front:Motion"));
    EXPECT_EQ(events[17].Context(), QStringLiteral("10.0.0.5:2300:2:4"));

    // A URL camera: the address alone.
    camreg::UpdateExternalEventReferences(cameras, *cameras[2], QStringLiteral("Rtsp2"), QStringLiteral("rtsp://10.0.0.4/s"), QStringLiteral("554"), QStringLiteral("1"));
    // Port and channel were passed here too, but they leave no trace in the context of a URL
    // camera.
    EXPECT_EQ(events[19].Context(), QStringLiteral("rtsp://10.0.0.4/s:8"));
    EXPECT_EQ(events[19].Name(), QStringLiteral("Rtsp2:Sensor"));
}

TEST(CameraRegistrationRules, ModifySeveral)
{
    CameraList cameras;
    cameras.push_back(Camera(u"a", u"10.0.0.1", u"2222", u"1"));
    cameras.push_back(Camera(u"b", u"10.0.0.1", u"2223", u"1"));
    cameras.push_back(Camera(u"c", u"rtsp://10.0.0.2/stream1", u"554"));
    cameras.push_back(Camera(u"d", u"rtsp://10.0.0.2/stream2", u"554"));
    cameras.push_back(Camera(u"e", u"onvif://10.0.0.3/onvif/device_service", u"80"));
    EXPECT_TRUE(camreg::WouldDuplicatePort(cameras, {0, 1}, QStringLiteral("2230"))) << "same address and channel, one port";
    // This time the clash is with a camera outside the selection: the second one already has port
    // 2223 at the same address and channel.
    EXPECT_TRUE(camreg::WouldDuplicatePort(cameras, {0}, QStringLiteral("2223")));
    EXPECT_FALSE(camreg::WouldDuplicatePort(cameras, {0}, QStringLiteral("2230")));
    EXPECT_FALSE(camreg::WouldDuplicatePort(cameras, {2, 3}, QStringLiteral("554"))) << "whole texts: stream1 is not stream2";

    // A shared value is kept where the cameras agree and left empty where they differ. Both logins
    // are admin, while the ports 2222 and 2223 give an empty port.
    const camreg::ModifyCamerasValues shared =
        camreg::SharedValues({cameras[0].get(), cameras[1].get()});
    EXPECT_EQ(shared.login, QStringLiteral("admin"));
    EXPECT_TRUE(shared.port.isEmpty());

    camreg::ModifyCamerasValues values;
    values.applyProtocol = 1;
    values.transport = QStringLiteral("UDP");
    // The camera at index 3 is left out on purpose. It has the same host and scheme as the one at
    // index 2, and serves below to show that nothing else was touched.
    for (int i : {2, 4})
        camreg::ApplyToCamera(cameras, *cameras[static_cast<std::size_t>(i)], values);
    // For URL cameras the transport is part of the address, so choosing UDP rewrites the scheme:
    // rtsp becomes rtsp-udp and onvif becomes onvif-udp. The rest of the URL stays as it was.
    EXPECT_EQ(cameras[2]->GetAddress(), QStringLiteral("rtsp-udp://10.0.0.2/stream1"));
    EXPECT_EQ(cameras[4]->GetAddress(), QStringLiteral("onvif-udp://10.0.0.3/onvif/device_service"));
    EXPECT_EQ(cameras[2]->GetTransportText(), QStringLiteral("UDP"));
    EXPECT_EQ(cameras[2]->GetModified(), 1);
    EXPECT_EQ(cameras[3]->GetModified(), 0);

    // Without the protocol box or with an unknown transport the scheme stays.
    camreg::ModifyCamerasValues login;
    login.applyLogin = 1;
    login.login = QStringLiteral("op");
    // The empty transport is no request to change anything, because the protocol flag is still 0.
    login.transport = QString();
    camreg::ApplyToCamera(cameras, *cameras[3], login);
    EXPECT_EQ(cameras[3]->GetAddress(), QStringLiteral("rtsp://10.0.0.2/stream2"));
    EXPECT_EQ(cameras[3]->GetLogin(), QStringLiteral("op"));

    // A new port resets the configuration id only where it changes.
    cameras[0]->SetConfigId(0x05000000, 7);
    // The id is read back instead of being worked out from the arguments, so the test needs no
    // knowledge of how the two are combined.
    const ULONGLONG id = cameras[0]->GetConfigId();
    camreg::ModifyCamerasValues port;
    port.applyPort = 1;
    // This is the port the camera already has. Applying it must count as no change, or an unneeded
    // reset of the configuration id would follow.
    port.port = QStringLiteral("2222");
    camreg::ApplyToCamera(cameras, *cameras[0], port);
    EXPECT_EQ(cameras[0]->GetConfigId(), id);
    port.port = QStringLiteral("2224");
    camreg::ApplyToCamera(cameras, *cameras[0], port);
    EXPECT_NE(cameras[0]->GetConfigId(), id);
    // Changing a port through this path leaves the identity flag at 0. Modifying a single camera
    // on the page sets it to 1 for the same kind of change, as
    // ModifyOneKeepsTheIdUnlessTheIdentityChanges checks.
    EXPECT_EQ(cameras[0]->GetIdentityChanged(), 0);
}

TEST(CameraRegistrationRules, OnvifServicePort)
{
    struct Case {
        const char* address;
        const char* port;  // null: the dialog's default stays
    };
    // A port is returned only when the address has both a scheme and a path. With both but no
    // number, http gives 80. The colons inside the brackets of an IPv6 address are not taken for a
    // port separator, so [fe80::1] gives 80 and [fe80::1]:81 gives 81.
    const Case cases[] = {
        {"http://10.0.0.3:8080/onvif/device_service", "8080"},
        {"http://10.0.0.3/onvif/device_service", "80"},
        {"http://10.0.0.3:8080", nullptr},
        {"10.0.0.3:8080/onvif", nullptr},
        {"http://[fe80::1]/onvif", "80"},
        {"http://[fe80::1]:81/onvif", "81"},
    };
    for (const Case& c : cases) {
        const auto port = camreg::OnvifServicePort(QString::fromUtf8(c.address));
        // The question mark stands in for a missing port, so a wrong empty result fails the
        // comparison instead of reading an empty optional.
        if (c.port)
            EXPECT_EQ(port.value_or(QStringLiteral("?")), QString::fromUtf8(c.port)) << c.address;
        else
            EXPECT_FALSE(port) << c.address;
    }
}

// ---- The file ------------------------------------------------------------------------

TEST(CameraListFile, ExportFormat)
{
    CameraList cameras;
    // The ampersand checks the escaping of names, and channel 3 can be told apart from the default
    // 1 in the written address.
    cameras.push_back(Camera(u"Gate & Co", u"10.0.0.1", u"2222", u"3"));
    cameras[0]->SetAudio(1);
    cameras[0]->SetConnectState(1);
    cameras[0]->SetPictureType(4);
    const QString xml = camlist::BuildDocument(cameras).Xml();
    // The text is compared as a whole, so element order and the absence of white space are part of
    // the format. Channel and audio have no elements of their own: channel 3 with audio on is
    // written into the address as video3+audio3. Camera ids count from 1.
    EXPECT_EQ(xml, QStringLiteral(
                       "<root><export_info><program>Oriel</program></export_info><camera_list><camera id=\"1\">"
                       "<name>Gate &amp; Co</name><connection_state>1</connection_state><group>G</group>"
                       "<address>kelm://10.0.0.1:2222//video3+audio3</address><use_back_audio>1</use_back_audio>"
                       "<use_ptz>0</use_ptz><login>admin</login><password>pw</password>"
                       "<picture_type>4</picture_type></camera></camera_list></root>"));
    // An empty list still gives a complete document with its camera_list element, not an empty
    // text.
    EXPECT_EQ(camlist::BuildDocument({}).Xml(),
              QStringLiteral("<root><export_info><program>Oriel</program></export_info><camera_list/></root>"));
}

TEST(CameraListFile, ReadingRefusesWhatIsNotACameraList)
{
    // Each camera in this document is well formed, so it is their number, 2000, that gets the file
    // refused.
    QByteArray many = "<root><camera_list>";
    for (int i = 0; i < 2000; ++i)
        many += "<camera><address>10.0.0.1</address></camera>";
    many += "</camera_list></root>";
    // This is valid XML as well. Five megabytes of blanks test the size limit apart from the
    // camera limit.
    QByteArray huge = "<root><camera_list>" + QByteArray(5 * 1024 * 1024, ' ') + "</camera_list></root>";
    const QByteArray refused[] = {"<root><camera_list>", "<other><camera_list/></other>", "<root/>", many, huge,
                                  "\xff\xfe<\x00r"};
    for (const QByteArray& bytes : refused)
        EXPECT_FALSE(camlist::ParseContent(bytes)) << bytes.left(40).toStdString();

    const QString utf16 = QStringLiteral("<root><camera_list><camera><address>10.0.0.7</address>"
                                         "<name>K\u00fcche</name></camera></camera_list></root>");
    // The length is given explicitly: these two bytes are the byte order mark for little-endian
    // UTF-16, and the text follows directly behind it.
    QByteArray bytes("\xff\xfe", 2);
    // The code units are copied as they lie in memory, two bytes each, hence the factor 2. That
    // agrees with the mark above on a little-endian machine.
    bytes += QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2);
    const auto content = camlist::ParseContent(bytes);
    // The later lines read through the optional and index its list, so both have to be checked
    // with ASSERT, which ends the test on failure.
    ASSERT_TRUE(content);
    ASSERT_EQ(content->cameras.size(), 1u);
    EXPECT_EQ(content->cameras[0].name.value_or(QString()), QStringLiteral("K\u00fcche"));
}

TEST(CameraListFile, CameraDefaultsAndChecks)
{
    camlist::FileCamera onlyAddress;
    // Port and channel travel inside the address in this form. The import has to take it apart
    // again, and video2 becomes channel 2.
    onlyAddress.address = QStringLiteral("kelm://10.0.0.1:2222//video2");
    const auto imported = camlist::MakeCamera(onlyAddress, std::nullopt);
    ASSERT_EQ(imported.check, camlist::CameraCheck::Ok);
    // The reference points into the camera owned by the import result, so it is good only as long
    // as that result lives.
    const CCameraInfo& c = *imported.camera;
    // A camera without a name in the file takes its address as the name, so its row never starts
    // out blank.
    EXPECT_EQ(c.GetName(), c.GetAddress());
    EXPECT_EQ(c.GetChannel(), QStringLiteral("2"));
    EXPECT_EQ(c.GetConnectState(), 0);
    // Missing elements do not all mean 0. Back audio and PTZ default to on, while the connection
    // and the picture type default to 0.
    EXPECT_EQ(c.GetBackAudio(), 1);
    EXPECT_EQ(c.GetPtz(), 1);
    // The second argument supplies the group when the file's camera has none. Without either, the
    // group is "Unknown".
    EXPECT_EQ(c.GetGroup(), QStringLiteral("Unknown"));
    EXPECT_TRUE(c.GetLogin().isEmpty());
    EXPECT_EQ(c.GetPictureType(), 0);
    EXPECT_EQ(camlist::MakeCamera(onlyAddress, QStringLiteral("Oriel")).camera->GetGroup(), QStringLiteral("Oriel"));

    camlist::FileCamera audio = onlyAddress;
    // The audio part of the address alone switches audio on. The camera has no separate audio
    // field here.
    audio.address = QStringLiteral("kelm://10.0.0.1:2222//video2+audio2");
    EXPECT_EQ(camlist::MakeCamera(audio, std::nullopt).camera->GetAudio(), 1);

    struct Case {
        const char* picture;
        int expected;
    };
    // 5 is still accepted, while 6 and -1 lie outside the range and "2x" is not a whole number. A
    // bad picture type falls back to 0 and does not make the camera fail.
    for (const Case& p : {Case{"5", 5}, Case{"6", 0}, Case{"-1", 0}, Case{"2x", 0}}) {
        camlist::FileCamera withPicture = onlyAddress;
        withPicture.pictureType = QString::fromUtf8(p.picture);
        EXPECT_EQ(camlist::MakeCamera(withPicture, std::nullopt).camera->GetPictureType(), p.expected) << p.picture;
    }

    camlist::FileCamera empty;
    EXPECT_EQ(camlist::MakeCamera(empty, std::nullopt).check, camlist::CameraCheck::AddressEmpty);
    camlist::FileCamera longAddress;
    // The scheme adds 7 characters to the 260, which makes 267. An address of that length is
    // reported as wrong, which is a different result from an empty one.
    longAddress.address = QStringLiteral("rtsp://") + QString(260, u'a');
    EXPECT_EQ(camlist::MakeCamera(longAddress, std::nullopt).check, camlist::CameraCheck::AddressWrong);
}

// ---- The page ------------------------------------------------------------------------

class RecordingSite : public PropertyPageSite {
public:
    // The two counters tell a test how often an action reported a change, not just that it did.
    // Several tests expect exactly one report, or none.
    void OnPageChanged(PropertyPage&) override { ++changed; }
    void OnPageUnchanged(PropertyPage&) override { ++unchanged; }
    void OnUserAdded(const QString&) override {}
    void OnUserRemoved(const QString&) override {}
    void SetPageBusy(PropertyPage&, bool) override {}
    int changed = 0;
    int unchanged = 0;
};

// The view's side: the exclusive mode and group, and the commands.
class RecordingView : public platform::MessageTarget {
public:
    // The page asks for the mode and the group by passing the address of a variable in lParam, and
    // the answer is written straight through it. The types must match: an int for the mode, a
    // QString for the group.
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Only a query with wParam 0 is answered. With another value the variable of the caller is
        // left untouched.
        if (msg == WM_VIEW_EXCLUSIVE_MODE && wParam == 0) {
            *reinterpret_cast<int*>(lParam) = exclusive;
            return 0;
        }
        if (msg == WM_VIEW_EXCLUSIVE_TEXT) {
            *reinterpret_cast<QString*>(lParam) = group;
            return 0;
        }
        // Commands are kept in order with their number, so a test can see that one was sent once
        // and not repeated.
        if (msg == WM_COMMAND)
            commands.push_back(static_cast<int>(wParam));
        return 0;
    }
    int exclusive = 0;
    QString group;
    std::vector<int> commands;
};

// Stands in for the dialogs the page would open. A test sets a function to play the user: it edits
// the record and returns the button pressed. A function that is not set means the user cancelled.
// The page owns the object, and the fixture keeps only a plain pointer to it.
class ScriptedDialogs : public CameraRegistrationDialogs {
public:
    int RunAddCamera(QWidget*, const GroupList&, const RelayList&, const CameraList&, CameraDialogRecord& record,
                     int modifyIndex) override
    {
        // The run is counted before the script decides anything, so a cancelled dialog still
        // counts and 0 proves that none was opened.
        ++addRuns;
        // The record is copied before the script edits it. Tests can therefore check what the page
        // filled in beforehand, even when the dialog is then cancelled.
        seen = record;
        seenIndex = modifyIndex;
        return add ? add(record) : platform::IDCANCEL;
    }
    // Discovery always finds the same camera and is always accepted, so what follows depends on
    // the add dialog alone.
    int RunDiscovery(QWidget*, bool, QString* address, QString* port) override
    {
        *address = QStringLiteral("10.0.0.50");
        *port = QStringLiteral("2500");
        return platform::IDOK;
    }
    int RunOnvifDiscovery(QWidget*, OnvifChoice& choice) override { return onvif ? onvif(choice) : platform::IDCANCEL; }
    int RunModifyCameras(QWidget*, camreg::ModifyCamerasValues& values, const RelayList&) override
    {
        return modify ? modify(values) : platform::IDCANCEL;
    }
    // Export and import share one path, which lets a test read back the file it has just written.
    QString ChooseExportFile(QWidget*) override { return file; }
    QString ChooseImportFile(QWidget*) override { return file; }

    std::function<int(CameraDialogRecord&)> add;
    std::function<int(OnvifChoice&)> onvif;
    std::function<int(camreg::ModifyCamerasValues&)> modify;
    QString file;
    CameraDialogRecord seen;
    // Starts at a value that no row index can have, so a test would notice if the dialog had not
    // run.
    int seenIndex = -2;
    int addRuns = 0;
};

class FakeUserAssignment : public IUserAssignmentPage {
public:
    // The camera page must get along without this call. Ending the program makes a use of it
    // impossible to miss.
    PropertyPage& Page() override { std::abort(); }
    void SetContext(QWidget*, int) override {}
    void SetCameraList(CameraList*) override {}
    void ApplyChanges() override { ++applied; }
    // Leaves a mark on the camera, access 1 for "op", by which a test can see that the page asked
    // for access for a new camera.
    void AllowAllUsers(CCameraInfo& camera) const override { camera.SetUserAccess(QStringLiteral("op"), 1); }
    int applied = 0;
};

// Builds a page around lists, a site and a view that the test owns. SetUp connects them but does
// not open the page. A test first prepares its cameras, groups, relays or rights and then calls
// Open.
class CameraPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The service is owned by the platform layer from the next line on. This pointer is for
        // queueing answers and reading messages, and it is no longer valid once TearDown puts the
        // previous service back.
        prompts = new ScriptedPromptService;
        previous = platform::SetPromptService(std::unique_ptr<platform::PromptService>(prompts));
        // Row i gets the name "cam" plus i and the address 10.0.0.(i+1), so cam2 is at 10.0.0.3.
        // The temporary strings live until the end of the statement, which covers the call that
        // reads their pointers.
        for (int i = 0; i < 4; ++i)
            cameras.push_back(Camera(reinterpret_cast<const char16_t*>(QStringLiteral("cam%1").arg(i).utf16()),
                                     reinterpret_cast<const char16_t*>(QStringLiteral("10.0.0.%1").arg(i + 1).utf16())));
        auto scripted = std::make_unique<ScriptedDialogs>();
        // The pointer has to be taken before the move, since the unique_ptr is empty afterwards.
        dialogs = scripted.get();
        page.SetDialogs(std::move(scripted));
        page.SetMessageTarget(&view);
        page.SetRegistrationContext(&cameras, &users, &deleted, QStringLiteral("admin"), QStringLiteral("pw"), 1);
        SetRights(1);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        // The page gives up its window while the parent widget still exists. The other way round,
        // the parent would delete its child widgets first.
        page.DestroyWindow();
        parent.reset();
        platform::SetPromptService(std::move(previous));
        // The language is shared by the whole process. Without this, the translated texts of one
        // test would show up in the next.
        DestroyLanguage();
    }
    void SetRights(int rights)
    {
        page.SetContext(nullptr, nullptr, rights);
        // The target is set again after the context, so the view is in place whatever the context
        // call does with the target.
        page.SetMessageTarget(&view);
    }
    void Open()
    {
        parent = std::make_unique<QWidget>();
        page.Create(site, parent.get());
        page.ShowWindow(true);
    }
    QTreeWidget* List() const { return page.List(); }
    void Select(std::initializer_list<int> rows)
    {
        // Clearing first makes the selection exactly the rows given, independent of what an
        // earlier step or the page itself had selected.
        List()->clearSelection();
        for (int row : rows)
            List()->topLevelItem(row)->setSelected(true);
    }
    QStringList RowNames() const
    {
        QStringList names;
        for (int i = 0; i < List()->topLevelItemCount(); ++i)
            names << List()->topLevelItem(i)->text(0);
        return names;
    }
    // Fills in only name, address and group. The other fields of the record, such as the port,
    // keep what the page had put there.
    static int Accept(CameraDialogRecord& record, const QString& name, const QString& address,
                      const QString& group = QStringLiteral("G"))
    {
        record.name = name;
        record.address = address;
        record.group = group;
        return platform::IDOK;
    }

    ScriptedPromptService* prompts = nullptr;
    std::unique_ptr<platform::PromptService> previous;
    CameraList cameras;
    std::set<DWORD> deleted;
    FakeUserAssignment users;
    RecordingSite site;
    RecordingView view;
    ScriptedDialogs* dialogs = nullptr;
    // Declared after the lists, the site and the view it is given pointers or references to, so
    // that it is destroyed before them.
    CCameraRegistration page;
    std::unique_ptr<QWidget> parent;
    QTemporaryDir dir;
};

TEST_F(CameraPage, AddingGoesAfterTheSelectionAndRegistersGroupRelayAndAccess)
{
    Open();
    ASSERT_EQ(List()->topLevelItemCount(), 4);
    // With row 1 selected the new camera belongs at position 2, between cam1 and cam2.
    Select({1});
    dialogs->add = [](CameraDialogRecord& r) { return Accept(r, QStringLiteral("new"), QStringLiteral("10.0.0.9"), QStringLiteral("Lobby")); };
    page.OnBnClickedButtonAdd();
    EXPECT_EQ(Names(cameras), (QStringList{"cam0", "cam1", "new", "cam2", "cam3"}));
    // The camera list and the visible rows are changed separately, so they are compared with each
    // other here and after each later reordering.
    EXPECT_EQ(RowNames(), Names(cameras));
    // The selection moves on to the new row. Adding again without another click would thus go
    // behind this camera.
    EXPECT_TRUE(List()->topLevelItem(2)->isSelected());
    EXPECT_FALSE(List()->topLevelItem(1)->isSelected());
    EXPECT_EQ(page.Groups().size(), 1u);
    EXPECT_TRUE(page.Relays().empty()) << "entry 0: no relay";
    EXPECT_EQ(List()->topLevelItem(2)->text(9), QStringLiteral("None"));
    EXPECT_EQ(cameras[2]->GetUserAccess(QStringLiteral("op")), 1);
    EXPECT_EQ(cameras[2]->GetConnectState(), 1);
    EXPECT_EQ(cameras[2]->GetModified(), 1) << "the view sends it to the live controls as a change";
    EXPECT_EQ(cameras[1]->GetModified(), 0);
    EXPECT_EQ(site.changed, 1);

    // A second camera of the group adds no group; without a selection it goes last.
    List()->clearSelection();
    dialogs->add = [](CameraDialogRecord& r) { return Accept(r, QStringLiteral("last"), QStringLiteral("10.0.0.10"), QStringLiteral("Lobby")); };
    page.OnBnClickedButtonAdd();
    EXPECT_EQ(cameras.back()->GetName(), QStringLiteral("last"));
    EXPECT_EQ(page.Groups().size(), 1u);

    // Cancel changes nothing.
    dialogs->add = nullptr;
    // With the script removed, the dialog answers with cancel.
    page.OnBnClickedButtonAdd();
    EXPECT_EQ(cameras.size(), 6u);
    EXPECT_EQ(site.changed, 2);
}

TEST_F(CameraPage, ExclusiveModeAndTranslatedNoneText)
{
    // The language is created before the page opens, so the rows are filled with its words from
    // the start.
    CreateLanguage()->InitXML(u"<l><common><none>Keiner</none></common></l>");
    view.exclusive = 1;
    view.group = QStringLiteral("Lobby");
    Open();
    // No data for the check role means there is no box. An unticked box would give a value here,
    // so the two cases can be told apart.
    EXPECT_TRUE(List()->topLevelItem(0)->data(0, Qt::CheckStateRole).isNull()) << "another group: no box";
    // The group differs from the exclusive one only in case. That is enough to count as another
    // group: the camera is added unconnected and without a box.
    dialogs->add = [](CameraDialogRecord& r) { return Accept(r, QStringLiteral("other"), QStringLiteral("10.0.0.9"), QStringLiteral("lobby")); };
    page.OnBnClickedButtonAdd();
    // The list holds pointers, so this reference stays good when more cameras are appended.
    CCameraInfo& added = *cameras.back();
    EXPECT_EQ(added.GetConnectState(), 0);
    EXPECT_TRUE(List()->topLevelItem(4)->data(0, Qt::CheckStateRole).isNull());
    EXPECT_EQ(List()->topLevelItem(4)->text(9), QStringLiteral("Keiner"));
    // The translated word is only what the cell displays. The camera itself stores an empty relay
    // name, because storing "Keiner" would make it look like a relay of that name.
    EXPECT_TRUE(added.GetRelayName().isEmpty());
    EXPECT_TRUE(page.Relays().empty()) << "a translated none text creates no relay";
    dialogs->add = [](CameraDialogRecord& r) { return Accept(r, QStringLiteral("mine"), QStringLiteral("10.0.0.10"), QStringLiteral("Lobby")); };
    page.OnBnClickedButtonAdd();
    EXPECT_EQ(cameras.back()->GetConnectState(), 1);
    EXPECT_EQ(List()->topLevelItem(5)->checkState(0), Qt::Checked);
}

TEST_F(CameraPage, TheBoundStopsAddingBeforeAnyDialog)
{
    Open();
    EXPECT_EQ(page.MaxCameraCount(), 9) << "no recorder channel count known yet";
    // The page already has four cameras, so this bound leaves no room for another.
    page.SetMaxCameraCount(4);
    page.OnBnClickedButtonAdd();
    page.OnBnClickedButtonDiscovery();
    EXPECT_EQ(dialogs->addRuns, 0);
    // One message for each of the two attempts, the plain add and the discovery.
    ASSERT_EQ(prompts->Messages().size(), 2u);
    EXPECT_EQ(prompts->Messages()[0].text, QStringLiteral("No more registration of cameras is allowed in this version."));
    EXPECT_EQ(site.changed, 0);
}

TEST_F(CameraPage, DiscoveryPresetsTheAddDialog)
{
    Open();
    // The script fills in the name only. Address and port must therefore already be in the record
    // from the discovery.
    dialogs->add = [](CameraDialogRecord& r) {
        r.name = QStringLiteral("found");
        return platform::IDOK;
    };
    page.OnBnClickedButtonDiscovery();
    EXPECT_EQ(dialogs->seen.address, QStringLiteral("10.0.0.50"));
    EXPECT_EQ(dialogs->seen.port, QStringLiteral("2500"));
    EXPECT_EQ(cameras.back()->GetName(), QStringLiteral("found"));

    struct Case {
        const char* service;
        const char* port;
    };
    for (const Case& c : {Case{"http://10.0.0.7:8080/onvif/device_service", "8080"},
                          Case{"http://10.0.0.7/onvif/device_service", "80"}, Case{"http://10.0.0.7:8080", nullptr}}) {
        // The loop's case is captured by reference, which is sound because the script runs within
        // the same pass.
        dialogs->onvif = [&](CameraRegistrationDialogs::OnvifChoice& choice) {
            choice.address = QString::fromUtf8(c.service);
            // With this flag at 0 the login typed in the discovery dialog must not be used. The
            // new camera gets the ordinary default, as checked below.
            choice.useLogin = 0;
            choice.login = QStringLiteral("typed");
            return platform::IDOK;
        };
        // The add dialog is cancelled in every pass, so the camera list does not grow while the
        // preset record can still be inspected.
        dialogs->add = nullptr;
        page.OnBnClickedButtonOnvifDiscovery();
        // The last service address has no path and so gives no port. The record then keeps the
        // port of a fresh one.
        EXPECT_EQ(dialogs->seen.port, c.port ? QString::fromUtf8(c.port) : NewCameraRecord().port) << c.service;
        EXPECT_EQ(dialogs->seen.type, 2);
        EXPECT_EQ(dialogs->seen.useBackAudio, 0);
        EXPECT_EQ(dialogs->seen.login, QStringLiteral("admin"));
        EXPECT_EQ(dialogs->seen.password, DefaultCameraPassword());
    }
    QString login;
    // A null pointer is passed for each value the caller does not want.
    page.GetOnvifDefaults(&login, nullptr, nullptr);
    EXPECT_EQ(login, QStringLiteral("admin")) << "cancelled add dialog: the ONVIF values stay";

    dialogs->onvif = [](CameraRegistrationDialogs::OnvifChoice& choice) {
        // Nine characters of URL and 300 more make 309, too long for a camera address.
        choice.address = QStringLiteral("http://x/") + QString(300, u'a');
        return platform::IDOK;
    };
    const int runs = dialogs->addRuns;
    page.OnBnClickedButtonOnvifDiscovery();
    EXPECT_EQ(dialogs->addRuns, runs) << "a service address too long is refused";
}

TEST_F(CameraPage, ModifyOneKeepsTheIdUnlessTheIdentityChanges)
{
    Open();
    // The id is set to a known value first, so that a reset is visible as a difference.
    cameras[1]->SetConfigId(0x09000000, 3);
    const ULONGLONG id = cameras[1]->GetConfigId();
    // The key has to be saved now, because it belongs to the identity that the second change below
    // replaces.
    const DWORD key = cameras[1]->GetCameraKey();
    Select({1});
    dialogs->add = [](CameraDialogRecord& r) {
        r.name = QStringLiteral("renamed");
        return platform::IDOK;
    };
    page.OnBnClickedButtonModify();
    EXPECT_EQ(dialogs->seenIndex, 1);
    EXPECT_EQ(cameras[1]->GetName(), QStringLiteral("renamed"));
    // The name is not part of the identity, so after a rename the configuration id stays and no
    // key is reported as deleted.
    EXPECT_EQ(cameras[1]->GetConfigId(), id);
    EXPECT_EQ(cameras[1]->GetIdentityChanged(), 0);
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(List()->topLevelItem(1)->text(0), QStringLiteral("renamed"));

    // The port is part of the identity. Changing it resets the id, sets the flag and puts the
    // former key among the deleted ones, as if the old camera had gone.
    dialogs->add = [](CameraDialogRecord& r) {
        r.port = QStringLiteral("2300");
        return platform::IDOK;
    };
    // Row 1 is not selected again, so this also needs the selection to survive the first change.
    page.OnBnClickedButtonModify();
    EXPECT_EQ(cameras[1]->GetIdentityChanged(), 1);
    EXPECT_NE(cameras[1]->GetConfigId(), id);
    EXPECT_EQ(deleted, std::set<DWORD>{key});
    // Apply takes listed keys out again; the former key stays.
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    EXPECT_EQ(deleted, std::set<DWORD>{key});
}

TEST_F(CameraPage, ModifyOneUpdatesOrAddsTheRelay)
{
    RelayList relays;
    auto relay = std::make_unique<CRelayInfo>(u"Relay1");
    relay->SetAddress(u"10.0.9.1");
    relay->SetLogin(u"keep");
    relays.push_back(std::move(relay));
    page.SetRelays(relays);
    Open();
    Select({0});
    dialogs->add = [](CameraDialogRecord& r) {
        r.relayName = QStringLiteral("Relay1");
        r.relayAddress = QStringLiteral("10.0.9.2");
        // The login is cleared on purpose, to see whether an empty field overwrites the one the
        // relay already has.
        r.relayLogin.clear();
        return platform::IDOK;
    };
    page.OnBnClickedButtonModify();
    ASSERT_EQ(page.Relays().size(), 1u);
    EXPECT_EQ(page.Relays()[0]->GetAddress(), QStringLiteral("10.0.9.2"));
    EXPECT_EQ(page.Relays()[0]->GetLogin(), QStringLiteral("keep")) << "an empty text keeps the value";
    EXPECT_EQ(List()->topLevelItem(0)->text(9), QStringLiteral("Relay1"));

    // "Relay10" is not known yet, so it is added behind the existing relay instead of updating the
    // one whose name it begins with.
    dialogs->add = [](CameraDialogRecord& r) {
        r.relayName = QStringLiteral("Relay10");
        r.relayAddress = QStringLiteral("10.0.9.10");
        return platform::IDOK;
    };
    page.OnBnClickedButtonModify();
    ASSERT_EQ(page.Relays().size(), 2u);
    EXPECT_EQ(page.Relays()[1]->GetAddress(), QStringLiteral("10.0.9.10"));
    EXPECT_EQ(page.Relays()[0]->GetAddress(), QStringLiteral("10.0.9.2")) << "exact names: Relay1 untouched";
}

TEST_F(CameraPage, ModifySeveralRefusesDuplicatesAndWritesTheLayout)
{
    // Cameras 0 and 2 now share address and channel and differ only in port, 2222 against 2300.
    // One port for both would make them the same camera.
    cameras[2]->SetAddress(u"10.0.0.1");
    cameras[2]->SetPort(u"2300");
    Open();
    Select({0, 2});
    dialogs->modify = [](camreg::ModifyCamerasValues& v) {
        // The values arrive filled with what the selected cameras share. Clearing them leaves only
        // the fields the test means to apply.
        v = {};
        v.applyPort = 1;
        v.port = QStringLiteral("2400");
        return platform::IDOK;
    };
    page.OnBnClickedButtonModify();
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_EQ(prompts->Messages()[0].text, QStringLiteral("Adding duplicate cameras prohibited"));
    // The refusal comes before the first camera is changed, so no selected camera is left half way
    // with the new port.
    EXPECT_EQ(cameras[0]->GetPort(), QStringLiteral("2222"));
    EXPECT_EQ(site.changed, 0);

    Select({0, 1});
    dialogs->modify = [](camreg::ModifyCamerasValues& v) {
        EXPECT_EQ(v.login, QStringLiteral("admin"));
        v = {};
        v.applyAudio = 1;
        v.useAudio = 1;
        return platform::IDOK;
    };
    page.OnBnClickedButtonModify();
    EXPECT_EQ(cameras[1]->GetAudio(), 1);
    EXPECT_EQ(List()->topLevelItem(1)->text(6), QStringLiteral("Y"));
    EXPECT_EQ(site.changed, 1);
}

TEST_F(CameraPage, DeleteAsksAndTellsTheAudioGroupsWhatRemains)
{
    Open();
    std::set<DWORD> remaining;
    int told = 0;
    // The callback receives the keys that remain, not those that were removed.
    page.SetRemoveCamerasFromGroups([&](const std::set<DWORD>& keys) {
        remaining = keys;
        ++told;
    });
    List()->clearSelection();
    page.OnBnClickedButtonDelete();
    EXPECT_EQ(prompts->Messages().size(), 1u) << "asked also with nothing selected";
    EXPECT_EQ(told, 0);

    Select({1, 3});
    // This answer serves one question only. The delete further down has no queued answer, goes
    // through and removes the cameras.
    prompts->QueueAnswer(platform::IDNO);
    page.OnBnClickedButtonDelete();
    EXPECT_EQ(cameras.size(), 4u);

    // The keys are read before the delete, since the camera objects do not outlive it.
    const DWORD gone1 = cameras[1]->GetCameraKey();
    const DWORD gone3 = cameras[3]->GetCameraKey();
    const DWORD kept = cameras[0]->GetCameraKey();
    page.OnBnClickedButtonDelete();
    EXPECT_EQ(Names(cameras), (QStringList{"cam0", "cam2"}));
    EXPECT_EQ(RowNames(), Names(cameras));
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(remaining.count(kept));
    EXPECT_FALSE(remaining.count(gone1));
    EXPECT_EQ(deleted, (std::set<DWORD>{gone1, gone3}));
}

TEST_F(CameraPage, UpAndDownMoveRowsAndCameras)
{
    cameras.push_back(Camera(u"cam4", u"10.0.0.5"));
    cameras.push_back(Camera(u"cam5", u"onvif://10.0.0.6/onvif", u"80"));
    Open();
    // Rows 3 and 4 move up as a block, so cam2 ends up below them.
    Select({3, 4});
    page.OnBnClickedButtonUp();
    EXPECT_EQ(Names(cameras), (QStringList{"cam0", "cam1", "cam3", "cam4", "cam2", "cam5"}));
    EXPECT_EQ(RowNames(), Names(cameras));
    EXPECT_TRUE(List()->topLevelItem(2)->isSelected() && List()->topLevelItem(3)->isSelected());
    // Rows 1 and 2 are cam1 and cam3 by now. Moving them down puts cam4 above both.
    Select({1, 2});
    page.OnBnClickedButtonDown();
    EXPECT_EQ(Names(cameras), (QStringList{"cam0", "cam4", "cam1", "cam3", "cam2", "cam5"}));
    // Only the difference counts from here, as the two moves above have already reported changes.
    const int changes = site.changed;
    Select({0});
    page.OnBnClickedButtonUp();
    EXPECT_EQ(site.changed, changes) << "nothing moved: no change";
    EXPECT_EQ(List()->topLevelItem(5)->text(6), QStringLiteral("-")) << "the row layout is kept";
}

TEST_F(CameraPage, ApplySendsTheCommandOnlyAfterAChange)
{
    GroupList groups;
    groups.push_back(std::make_unique<CGroupInfo>(u"G"));
    groups.push_back(std::make_unique<CGroupInfo>(u"unused"));
    page.SetGroups(groups);
    Open();
    // An apply without changes sends no command to the view, but it still does its other work:
    // unused groups are dropped, the user page is applied and the site is told the page is
    // unchanged.
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    EXPECT_TRUE(view.commands.empty());
    EXPECT_EQ(site.unchanged, 1);
    EXPECT_EQ(users.applied, 1);
    EXPECT_EQ(page.Groups().size(), 1u) << "an unused group goes";

    // Ticking the box in the list acts directly on the camera. There is no separate step that
    // copies the states over.
    List()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(cameras[0]->GetConnectState(), 1);
    EXPECT_EQ(site.changed, 1);
    List()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(site.changed, 1) << "the same state: no change";
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    // Two applies but one command, because the first had nothing to send.
    EXPECT_EQ(view.commands, std::vector<int>{32902});
    EXPECT_FALSE(page.IsModified());
}

TEST_F(CameraPage, WithoutTheRightNothingChanges)
{
    // The right is taken away before the page opens, so it applies from the very start.
    SetRights(0);
    Open();
    dialogs->add = [](CameraDialogRecord& r) { return Accept(r, QStringLiteral("new"), QStringLiteral("10.0.0.9")); };
    page.OnBnClickedButtonAdd();
    Select({0});
    page.OnBnClickedButtonDelete();
    page.OnBnClickedButtonDown();
    // The widget itself accepts the tick. The page has to put the box back, or the row would
    // disagree with the camera, whose state stays 0.
    List()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(Names(cameras), (QStringList{"cam0", "cam1", "cam2", "cam3"}));
    EXPECT_EQ(cameras[1]->GetConnectState(), 0);
    EXPECT_EQ(List()->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(dialogs->addRuns, 0);
    // Even the question before deleting is not asked when the right is missing.
    EXPECT_TRUE(prompts->Messages().empty());
    EXPECT_EQ(site.changed, 0);
}

TEST_F(CameraPage, ExportThenImportIntoTheSamePage)
{
    Open();
    dialogs->file = dir.filePath(QStringLiteral("cameras.xml"));
    page.OnBnClickedButtonExport();
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_EQ(prompts->Messages()[0].caption, QStringLiteral("Oriel"));
    // The exported file holds logins and passwords as readable text, so neither the group nor
    // other users may read it.
    EXPECT_EQ(QFileInfo(dialogs->file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    prompts->Clear();
    std::vector<std::pair<int, DWORD>> rekeyed;
    // An imported camera is announced with the same key twice, as the new one and as the old one.
    page.SetRekeyWindow([&](int kind, DWORD key, DWORD old) {
        EXPECT_EQ(key, old);
        rekeyed.emplace_back(kind, key);
    });
    page.OnBnClickedButtonImport();
    // Each of the four cameras in the file meets itself in the list, so there is one message per
    // camera and the import runs on after each.
    ASSERT_EQ(prompts->Messages().size(), 4u);
    for (const auto& shown : prompts->Messages())
        EXPECT_TRUE(shown.text.startsWith(QStringLiteral("Can't import a camera. Camera with the same address")));
    EXPECT_EQ(cameras.size(), 4u);
    EXPECT_TRUE(rekeyed.empty());
    EXPECT_EQ(site.changed, 0) << "nothing added: no change";

    // Into a page with room for one more: one added, then the bound.
    cameras.erase(cameras.begin() + 2);
    cameras.push_back(Camera(u"x", u"10.0.0.20"));
    // With cam2 gone and "x" added there are four cameras, and these four make eight. The bound of
    // 9 leaves room for one.
    for (int i = 0; i < 4; ++i)
        cameras.push_back(Camera(u"y", reinterpret_cast<const char16_t*>(QStringLiteral("10.0.1.%1").arg(i).utf16())));
    // The list was changed without the page knowing, so its rows have to be built anew before the
    // import works on them.
    page.FillCameraList();
    ASSERT_EQ(cameras.size(), 8u);
    prompts->Clear();
    page.OnBnClickedButtonImport();
    // cam0 and cam1 are still in the list, and cam2 is added as the ninth. At cam3 the list is
    // full, so the bound is the last message even though that address is present already.
    EXPECT_EQ(cameras.size(), 9u);
    EXPECT_EQ(rekeyed.size(), 1u);
    ASSERT_FALSE(prompts->Messages().empty());
    EXPECT_EQ(prompts->Messages().back().text, QStringLiteral("No more registration of cameras is allowed in this version."));
    EXPECT_EQ(prompts->Messages().back().caption, QStringLiteral("Wardwell"));
    EXPECT_EQ(site.changed, 1);
}

TEST_F(CameraPage, BadFilesLeaveTheListAsItWas)
{
    Open();
    // One file breaks off, one has the wrong root element and one is five megabytes of plain text.
    // All three give the same message and leave the cameras alone.
    const QByteArray bodies[] = {"<root><camera_list>", "<list/>", QByteArray(5 * 1024 * 1024, 'x')};
    for (const QByteArray& body : bodies) {
        dialogs->file = dir.filePath(QStringLiteral("bad.xml"));
        QFile file(dialogs->file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(body);
        // Closing writes out what is still buffered, so the import sees the complete body.
        file.close();
        prompts->Clear();
        page.OnBnClickedButtonImport();
        ASSERT_EQ(prompts->Messages().size(), 1u);
        EXPECT_EQ(prompts->Messages()[0].text, QStringLiteral("Can't open a import file."));
        EXPECT_EQ(cameras.size(), 4u);
    }
}

TEST_F(CameraPage, LanguageTextsAreNoFormat)
{
    CreateLanguage()->InitXML(u"<l><CAMERA_REGISTRATION><msg_export_succeeded>%s%s%n</msg_export_succeeded>"
                              u"</CAMERA_REGISTRATION></l>");
    Open();
    dialogs->file = dir.filePath(QStringLiteral("out.xml"));
    page.OnBnClickedButtonExport();
    ASSERT_EQ(prompts->Messages().size(), 1u);
    // Only the first placeholder is replaced, by the path. The remaining "%s%n" must appear as
    // plain text; a printf-like function would look for further arguments for it.
    EXPECT_EQ(prompts->Messages()[0].text, dialogs->file + QStringLiteral("%s%n"));
}

TEST_F(CameraPage, AFailedExportKeepsTheOldFile)
{
    Open();
    dialogs->file = dir.filePath(QStringLiteral("keep.xml"));
    {
        QFile file(dialogs->file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    {
        // The limit holds only within this block. Sixteen bytes are far less than the document
        // needs, so writing it must fail part way.
        testsupport::ScopedFileSizeLimit limit(16);
        ASSERT_TRUE(limit.Active());
        page.OnBnClickedButtonExport();
    }
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_TRUE(prompts->Messages()[0].text.startsWith(QStringLiteral("Failed to export a camera list.(error code=0x80004005)")));
    QFile file(dialogs->file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The old text can only survive if a failed export never empties or overwrites the target
    // itself.
    EXPECT_EQ(file.readAll(), QByteArray("old"));
}

// The real dialogs behind the page: the add dialog and the modify-several
// dialog through the prompt service.
TEST_F(CameraPage, TheRealDialogsRunThroughThePromptService)
{
    // Without scripted dialogs the page opens its own. The fixture's pointer to the scripted ones
    // must not be used from here on.
    page.SetDialogs(nullptr);
    Open();
    List()->clearSelection();
    // The function has to be queued before the button is pressed. It then receives the dialog in
    // place of a user and returns its result.
    prompts->QueueDialog([](QDialog& dialog) {
        auto& add = dynamic_cast<CAddCamera&>(dialog);
        // The widgets carry their control number as object name, which is how they are found here.
        add.findChild<QLineEdit*>(QString::number(AddCameraId::Name))->setText(QStringLiteral("Porch"));
        add.findChild<QLineEdit*>(QString::number(AddCameraId::Address))->setText(QStringLiteral("10.0.0.77"));
        add.findChild<QComboBox*>(QString::number(AddCameraId::Group))->setEditText(QStringLiteral("Outside"));
        // Pressing the button, rather than accepting directly, takes the input through the
        // dialog's own handling.
        add.findChild<QPushButton*>(QString::number(AddCameraId::Ok))->click();
        return add.result();
    });
    page.OnBnClickedButtonAdd();
    ASSERT_EQ(cameras.size(), 5u);
    EXPECT_EQ(cameras.back()->GetName(), QStringLiteral("Porch"));
    EXPECT_EQ(cameras.back()->GetAddress(), QStringLiteral("10.0.0.77"));
    EXPECT_NE(page.FindGroup(u"Outside"), nullptr);

    Select({0, 1});
    prompts->QueueDialog([](QDialog& dialog) {
        auto& several = dynamic_cast<CModifyCameras&>(dialog);
        // The login field counts only while its box, 1044, is ticked.
        several.findChild<QCheckBox*>(QStringLiteral("1044"))->setChecked(true);
        several.findChild<QLineEdit*>(QStringLiteral("1038"))->setText(QStringLiteral("operator"));
        several.findChild<QPushButton*>(QStringLiteral("1"))->click();
        return several.result();
    });
    page.OnBnClickedButtonModify();
    EXPECT_EQ(cameras[0]->GetLogin(), QStringLiteral("operator"));
    EXPECT_EQ(cameras[1]->GetLogin(), QStringLiteral("operator"));
    // The third camera was not selected and keeps its login.
    EXPECT_EQ(cameras[2]->GetLogin(), QStringLiteral("admin"));
    EXPECT_EQ(List()->topLevelItem(1)->text(8), QStringLiteral("operator"));
}

// ---- The modify-several dialog ---------------------------------------------------------

TEST(ModifyCamerasDialog, OnlyCheckedValuesComeBack)
{
    RelayList relays;
    // The longer name comes first, so a search by beginning would stop at the wrong entry.
    relays.push_back(std::make_unique<CRelayInfo>(u"Relay10"));
    relays.push_back(std::make_unique<CRelayInfo>(u"Relay1"));
    camreg::ModifyCamerasValues shown;
    shown.login = QStringLiteral("admin");
    shown.relayName = QStringLiteral("Relay1");
    // A transport the list does not offer must leave the box with no entry chosen, index -1,
    // instead of falling back to the first.
    shown.transport = QStringLiteral("Bogus");
    shown.port = QStringLiteral("2222");
    CModifyCameras dialog(shown, relays);
    auto* relay = dialog.findChild<QComboBox*>(QStringLiteral("1034"));
    auto* protocol = dialog.findChild<QComboBox*>(QStringLiteral("1024"));
    ASSERT_TRUE(relay && protocol);
    EXPECT_EQ(relay->currentText(), QStringLiteral("Relay1")) << "exact: not Relay10";
    EXPECT_EQ(protocol->currentIndex(), -1);
    EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("1038"))->isEnabled());
    dialog.findChild<QCheckBox*>(QStringLiteral("1044"))->setChecked(true);
    EXPECT_TRUE(dialog.findChild<QWidget*>(QStringLiteral("1038"))->isEnabled());
    dialog.findChild<QCheckBox*>(QStringLiteral("1047"))->setChecked(true);
    dialog.findChild<QCheckBox*>(QStringLiteral("1046"))->setChecked(true);
    // The first entry means no relay. It has to come back as an empty name, not as the text it
    // displays.
    relay->setCurrentIndex(0);
    dialog.accept();
    const camreg::ModifyCamerasValues& v = dialog.Values();
    EXPECT_EQ(v.applyLogin, 1);
    EXPECT_EQ(v.login, QStringLiteral("admin"));
    EXPECT_EQ(v.applyProtocol, 1);
    // The protocol box is ticked with nothing chosen, so the flag is 1 while the transport is
    // empty. ApplyToCamera keeps the scheme for a transport it does not know.
    EXPECT_TRUE(v.transport.isEmpty());
    EXPECT_EQ(v.applyRelay, 1);
    EXPECT_TRUE(v.relayName.isEmpty()) << "entry 0: no relay";
    EXPECT_EQ(v.applyPort, 0);
    // The dialog was shown port 2222, but an unticked box yields neither the flag nor the text.
    EXPECT_TRUE(v.port.isEmpty());
}

TEST(ModifyCamerasDialog, ACheckedPortMustBeAPort)
{
    // This test does without the fixture, so it installs the scripted service itself and has to
    // put the old one back at the end.
    auto* prompts = new ScriptedPromptService;
    auto previous = platform::SetPromptService(std::unique_ptr<platform::PromptService>(prompts));
    RelayList relays;
    CModifyCameras dialog({}, relays);
    dialog.findChild<QCheckBox*>(QStringLiteral("1042"))->setChecked(true);
    dialog.findChild<QLineEdit*>(QStringLiteral("1023"))->setText(QStringLiteral("0"));
    dialog.accept();
    EXPECT_EQ(prompts->Messages().size(), 1u);
    // The result is still 0 because the refused accept did not finish the dialog. The same dialog
    // can then be corrected and accepted.
    EXPECT_EQ(dialog.result(), 0);
    dialog.findChild<QLineEdit*>(QStringLiteral("1023"))->setText(QStringLiteral("8080"));
    dialog.accept();
    EXPECT_EQ(dialog.Values().port, QStringLiteral("8080"));
    // This destroys the scripted service, so it must come after the last use of its messages.
    platform::SetPromptService(std::move(previous));
}

TEST_F(CameraPage, ChangesNoViewTookStayToBeApplied)
{
    Open();
    // Without a target there is nobody to take the command, so the next apply cannot deliver the
    // change.
    page.SetMessageTarget(nullptr);
    List()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    ASSERT_TRUE(page.IsModified());
    const int unchanged = site.unchanged;
    // The apply is refused as a whole. The modified flag stays, and neither the site nor the user
    // page hears of it.
    EXPECT_EQ(page.Apply(), PSNRET_INVALID_NOCHANGEPAGE);
    EXPECT_TRUE(page.IsModified());
    EXPECT_EQ(site.unchanged, unchanged);
    EXPECT_EQ(users.applied, 0) << "nothing handed on";
    page.SetMessageTarget(&view);
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    // The change kept from before goes out with the second apply, once, without the user touching
    // the list again.
    EXPECT_EQ(view.commands, std::vector<int>{32902});
    EXPECT_FALSE(page.IsModified());
}

}  // namespace
