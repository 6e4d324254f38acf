// The add/modify camera dialog's rules and the preview's channel rules,
// without widgets.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>

#include "platform/Registry.h"
#include "platform/controls/LumoLiveControl.h"
#include "registration/AddCameraRules.h"
#include "registration/CameraAddressForms.h"
#include "registration/CameraPictures.h"
#include "registration/PreviewChannelRules.h"

namespace {

// Stands in for the dialog's placeholder text. CanAccept receives it as an argument, and an ONVIF
// profile field that still holds this text counts as no profile chosen.
const QString kSelect = QStringLiteral("<Please select>");

// A native camera whose fields are all filled.
CameraDialogFields Filled(int type = kCameraTypeNative)
{
    // The relay fields, the profile fields and getFromCamera stay at their defaults, so the result
    // describes a camera with no relay and no chosen profile. Tests that need more set it on their
    // own copy.
    CameraDialogFields f;
    f.name = QStringLiteral("Gate");
    f.group = QStringLiteral("Outside");
    f.type = type;
    f.protocol = kProtocolTcp;
    f.protocolText = QStringLiteral("TCP");
    f.address = QStringLiteral("10.0.0.3");
    f.login = QStringLiteral("admin");
    f.password = QStringLiteral("s3cret");
    f.channel = QStringLiteral("2");
    f.port = QStringLiteral("2222");
    f.usePtz = true;
    f.useAudio = true;
    return f;
}

bool Contains(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

TEST(AddCameraRules, NewRecordDefaults)
{
    // The password check holds only while no DefaultCameraPassword value is stored, so the
    // defaults are compared before the registry is written below.
    const CameraDialogRecord r = NewCameraRecord();
    EXPECT_EQ(r.type, kCameraTypeNative);
    EXPECT_EQ(r.transport, QStringLiteral("TCP"));
    EXPECT_EQ(r.port, QStringLiteral("2222"));
    EXPECT_EQ(r.channel, QStringLiteral("1"));
    EXPECT_EQ(r.login, QStringLiteral("admin"));
    EXPECT_EQ(r.password, QStringLiteral("6083"));
    EXPECT_EQ(r.useAudio, 1);
    EXPECT_EQ(r.useBackAudio, 1);
    EXPECT_EQ(r.usePtz, 1);
    EXPECT_EQ(r.pictureType, 0);
    EXPECT_TRUE(r.relayName.isEmpty());

    // The built-in password is a setting with the same default.
    ASSERT_TRUE(platform::WriteRegistryValue(QStringLiteral("Software\\Halden\\Ravel"),
                                             QStringLiteral("DefaultCameraPassword"), QStringLiteral("9999")));
    // The second call sees the value just written, so NewCameraRecord has to look the setting up
    // on each call and not keep the first answer. EXPECT is used here so that the delete below
    // still runs when the comparison fails.
    EXPECT_EQ(NewCameraRecord().password, QStringLiteral("9999"));
    // Without this delete the stored password would outlive the test and change the record that
    // later tests, and a later run of this one, get from NewCameraRecord.
    platform::DeleteRegistryValue(QStringLiteral("Software\\Halden\\Ravel"), QStringLiteral("DefaultCameraPassword"));
}

TEST(AddCameraRules, CanAcceptByTypeProfileAndName)
{
    // type x primary profile field x accepted-without-profile x get-from-camera.
    struct Case {
        int type;
        const char* primary;
        bool acceptedWithout;
        bool getFromCamera;
        const char* name;
        bool expected;
    };
    // Native and RTSP cameras pass with an empty profile, while ONVIF needs a real profile name or
    // acceptedWithout. Placeholders do not count as names: "<Unreachable>", "<Please select>" and
    // "..." are refused like an empty text. A blank name is tolerated only when getFromCamera is
    // set; a chosen profile does not make up for it, as the last row shows.
    const Case cases[] = {
        {kCameraTypeNative, "", false, false, "Gate", true},
        {kCameraTypeNative, "", false, false, "", false},
        {kCameraTypeNative, "", false, true, "", true},
        {kCameraTypeRtsp, "", false, false, "Gate", true},
        {kCameraTypeRtsp, "", false, true, "", true},
        {kCameraTypeOnvif, "", false, false, "Gate", false},
        {kCameraTypeOnvif, "Profile_1", false, false, "Gate", true},
        {kCameraTypeOnvif, "<Unreachable>", false, false, "Gate", false},
        {kCameraTypeOnvif, "<Please select>", false, false, "Gate", false},
        {kCameraTypeOnvif, "...", false, false, "Gate", false},
        {kCameraTypeOnvif, "<Unreachable>", true, false, "Gate", true},
        {kCameraTypeOnvif, "", true, false, "Gate", true},
        {kCameraTypeOnvif, "Profile_1", false, false, "", false},
    };
    for (const Case& c : cases) {
        // Each row starts from a fresh filled form, so a refusal can only come from the four
        // values the row varies.
        CameraDialogFields f = Filled(c.type);
        f.primaryName = QString::fromLatin1(c.primary);
        f.getFromCamera = c.getFromCamera;
        f.name = QString::fromLatin1(c.name);
        EXPECT_EQ(CanAccept(f, c.acceptedWithout, kSelect), c.expected)
            << c.type << " '" << c.primary << "' " << c.acceptedWithout << " " << c.getFromCamera << " '" << c.name
            << "'";
    }
}

TEST(AddCameraRules, CanAcceptNeedsEveryEssentialField)
{
    using Field = QString CameraDialogFields::*;
    // Pointers to members let one loop blank a different field each time. The name is left out
    // because it may be empty when getFromCamera is set, a rule the table in the previous test
    // covers.
    const std::pair<const char*, Field> fields[] = {
        {"group", &CameraDialogFields::group},
        {"address", &CameraDialogFields::address},
        {"channel", &CameraDialogFields::channel},
        {"port", &CameraDialogFields::port},
    };
    for (const auto& [what, field] : fields) {
        CameraDialogFields f = Filled();
        // Just one field is blanked per pass. If two were empty at once, a rule that had stopped
        // checking one of them would still appear to work.
        f.*field = QString();
        EXPECT_FALSE(CanAccept(f, false, kSelect)) << what;
    }
    // A relay needs its address and port; no relay needs nothing.
    CameraDialogFields f = Filled();
    // The relay name switches the relay rules on: with the name alone the form is refused, with
    // name and address it is still refused, and only the port completes it. Clearing all three
    // brings back the form without a relay.
    f.relayName = QStringLiteral("Relay1");
    EXPECT_FALSE(CanAccept(f, false, kSelect));
    f.relayAddress = QStringLiteral("10.0.0.5");
    EXPECT_FALSE(CanAccept(f, false, kSelect));
    f.relayPort = QStringLiteral("8000");
    EXPECT_TRUE(CanAccept(f, false, kSelect));
    f.relayName.clear();
    f.relayAddress.clear();
    f.relayPort.clear();
    EXPECT_TRUE(CanAccept(f, false, kSelect));
}

TEST(AddCameraRules, ReadFieldsComposesAndMasks)
{
    struct Case {
        const char* what;
        CameraDialogFields fields;
        const char* address;
        const char* port;
        const char* channel;
        // One bit per missing item: 1 camera address, 2 camera port, 4 camera channel, 8 relay
        // address, 16 relay port. A native camera lacking port and channel therefore gives 2 | 4 =
        // 6.
        int mask;
    };
    CameraDialogFields native = Filled();
    CameraDialogFields nativeEmpty = Filled();
    nativeEmpty.port.clear();
    nativeEmpty.channel.clear();
    CameraDialogFields rtsp = Filled(kCameraTypeRtsp);
    rtsp.protocol = kProtocolUdp;
    rtsp.protocolText = QStringLiteral("UDP");
    rtsp.address = QStringLiteral("rtsp://10.0.0.7:8554/live");
    rtsp.port.clear();  // hidden for RTSP: never asked
    // The form still holds port "2222" and channel "2", yet the result is "80" and "1": neither
    // field is taken for ONVIF, and an address without a port gets the HTTP default. With primary
    // index 0 and audio on, the composed address ends in ";0+a".
    CameraDialogFields onvif = Filled(kCameraTypeOnvif);
    onvif.address = QStringLiteral("http://10.0.0.9");
    onvif.primaryName = QStringLiteral("Profile_1");
    onvif.primaryIndex = 0;
    CameraDialogFields emptyRtsp = Filled(kCameraTypeRtsp);
    emptyRtsp.address.clear();
    CameraDialogFields relay = Filled();
    relay.relayName = QStringLiteral("Relay1");
    CameraDialogFields relayPortOnly = Filled();
    relayPortOnly.relayName = QStringLiteral("Relay1");
    relayPortOnly.relayAddress = QStringLiteral("10.0.0.5");

    const Case cases[] = {
        {"native as typed", native, "10.0.0.3", "2222", "2", 0},
        {"native without port and channel", nativeEmpty, "10.0.0.3", "", "", 2 | 4},
        {"RTSP composed", rtsp, "rtsp-udp://10.0.0.7:8554/live", "8554", "1", 0},
        {"ONVIF composed", onvif, "onvif://10.0.0.9/onvif/device_service;0+a", "80", "1", 0},
        {"empty RTSP address", emptyRtsp, "", "", "1", 1},
        {"relay without address and port", relay, "10.0.0.3", "2222", "2", 8 | 16},
        {"relay without port", relayPortOnly, "10.0.0.3", "2222", "2", 16},
    };
    for (const Case& c : cases) {
        const ReadCameraFields read = ReadFields(c.fields, NewCameraRecord());
        EXPECT_EQ(read.record.address, QString::fromLatin1(c.address)) << c.what;
        // The port is compared only when an address is expected, so the empty port text in the
        // "empty RTSP address" row makes no statement about what ReadFields leaves there.
        if (*c.address) {
            EXPECT_EQ(read.record.port, QString::fromLatin1(c.port)) << c.what;
        }
        EXPECT_EQ(read.record.channel, QString::fromLatin1(c.channel)) << c.what;
        EXPECT_EQ(read.missing, c.mask) << c.what;
        EXPECT_FALSE(read.addressTooLong) << c.what;
    }
}

TEST(AddCameraRules, ReadFieldsTakesNameFlagsAndTexts)
{
    CameraDialogFields f = Filled(kCameraTypeOnvif);
    f.address = QStringLiteral("10.0.0.9");
    f.getFromCamera = true;
    f.useBackAudio = false;
    f.usePtz = false;
    f.useAudio = false;
    f.relayName = QStringLiteral("Relay1");
    f.relayAddress = QStringLiteral("10.0.0.5");
    f.relayPort = QStringLiteral("8000");
    f.relayLogin = QStringLiteral("r");
    f.relayPassword = QStringLiteral("rp");
    f.userInfo = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    f.manufacturer = QStringLiteral("Maker");
    f.pictureType = 4;
    const CameraDialogRecord r = ReadFields(f, NewCameraRecord()).record;
    EXPECT_EQ(r.name, QStringLiteral("10.0.0.9")) << "the name is the address field as typed";
    EXPECT_EQ(r.type, kCameraTypeOnvif);
    EXPECT_EQ(r.useBackAudio, 0) << "ONVIF reads its backward audio box";
    EXPECT_EQ(r.useAudio, 0);
    EXPECT_EQ(r.usePtz, 0);
    EXPECT_EQ(r.relayName, QStringLiteral("Relay1"));
    EXPECT_EQ(r.relayPassword, QStringLiteral("rp"));
    EXPECT_EQ(r.userInfo[2], QStringLiteral("c"));
    EXPECT_EQ(r.manufacturer, QStringLiteral("Maker"));
    EXPECT_EQ(r.pictureType, 4);
    EXPECT_EQ(r.transport, QStringLiteral("TCP"));

    CameraDialogFields n = Filled();
    // The record passed in comes from NewCameraRecord and holds 1. The cleared box of a native
    // camera must not overwrite it.
    n.useBackAudio = false;
    EXPECT_EQ(ReadFields(n, NewCameraRecord()).record.useBackAudio, 1) << "only ONVIF cameras read the box";
}

// The backward audio box is hidden for every camera but an ONVIF one: a
// camera modified only in its user text keeps what its record holds (the
// recorder's 0 is not sent back as 1).
TEST(AddCameraRules, AHiddenBackwardAudioBoxKeepsTheRecordsValue)
{
    struct Case {
        int type;
        bool box;
        int held;
        int read;
    };
    // The box and the held value differ in every row, so the number read tells where it came from.
    // Native and RTSP rows return the held value, ONVIF rows return the box: box true with held 0
    // gives 1, box false with held 1 gives 0.
    const Case cases[] = {
        {kCameraTypeNative, true, 0, 0}, {kCameraTypeNative, false, 1, 1}, {kCameraTypeRtsp, true, 0, 0},
        {kCameraTypeRtsp, false, 1, 1},  {kCameraTypeOnvif, true, 0, 1},   {kCameraTypeOnvif, false, 1, 0},
    };
    for (const Case& c : cases) {
        CameraDialogFields f = Filled(c.type);
        f.useBackAudio = c.box;
        f.userInfo = {QStringLiteral("Door 2"), QString(), QString()};
        CameraDialogRecord held = NewCameraRecord();
        held.type = c.type;
        held.useBackAudio = c.held;
        EXPECT_EQ(ReadFields(f, held).record.useBackAudio, c.read) << "type " << c.type << ", box " << c.box;
    }
}

TEST(AddCameraRules, AnAddressTooLongIsMissingNotCut)
{
    // An address that does not fit is dropped whole, since a shortened one could point to a
    // different place. The record's address ends up empty, addressTooLong gives the cause, and the
    // missing bit is set as well, so a caller that looks only at the mask still refuses the form.
    CameraDialogFields f = Filled(kCameraTypeRtsp);
    f.protocol = kProtocolMulticast;
    f.address = QString(250, u'a');
    const ReadCameraFields read = ReadFields(f, NewCameraRecord());
    EXPECT_TRUE(read.addressTooLong);
    EXPECT_TRUE(read.record.address.isEmpty());
    // Masking with the address bit keeps this check independent of other bits that may be set for
    // the same form.
    EXPECT_EQ(read.missing & MissingData::CameraAddress, MissingData::CameraAddress);
}

TEST(AddCameraRules, MissingDataMessage)
{
    const QString message =
        QStringLiteral("Some essential data is missing:\n%s.\nPlease, enter the correct values and try again.");
    // Entries follow the order of the bits, each starting with " -" and joined by ";" and a line
    // break. The last one has no semicolon because the message text supplies its own full stop
    // after the placeholder.
    EXPECT_EQ(MissingDataMessage(message, MissingData::CameraPort | MissingData::CameraChannel),
              QStringLiteral("Some essential data is missing:\n -Camera port;\n -Camera channel.\nPlease, enter the "
                             "correct values and try again."));
    // 31 is 1 + 2 + 4 + 8 + 16, all five items at once, which fixes the complete order of the
    // list.
    EXPECT_EQ(MissingDataMessage(QStringLiteral("%s"), 31),
              QStringLiteral(" -Camera address;\n -Camera port;\n -Camera channel;\n -Relay address;\n -Relay port"));
    // A language text is data: surplus or odd placeholders stay readable.
    EXPECT_EQ(MissingDataMessage(QStringLiteral("%s %s %n %d"), MissingData::RelayPort),
              QStringLiteral(" -Relay port %s %n %d"));
    // The result is capped at 1024 characters. With 2000 letters ahead of it the placeholder lies
    // beyond the cut, so only the length is checked.
    EXPECT_EQ(MissingDataMessage(QString(2000, u'x') + QStringLiteral("%s"), 1).size(), 1024);
}

TEST(AddCameraRules, DuplicateIsExactAndSkipsTheEditedCamera)
{
    CameraList cameras;
    // This helper takes address, port, channel, while FindDuplicateCamera and the rows below take
    // address, channel, port. All of them are texts, so the compiler does not notice a swap.
    auto add = [&](const char* address, const char* port, const char* channel) {
        auto c = std::make_unique<CCameraInfo>();
        c->SetAddress(QString::fromLatin1(address));
        c->SetPort(QString::fromLatin1(port));
        c->SetChannel(QString::fromLatin1(channel));
        cameras.push_back(std::move(c));
    };
    add("10.0.0.1", "2222", "1");
    add("onvif://10.0.0.9/onvif/device_service;0", "80", "1");
    // A list may hold empty slots. The search has to step over them, and rows that match nothing
    // run through to this one.
    cameras.push_back(nullptr);

    struct Case {
        const char* address;
        const char* channel;
        const char* port;
        int skip;
        int expected;
    };
    const Case cases[] = {
        {"10.0.0.1", "1", "2222", -1, 0},
        {"10.0.0.1", "1", "2222", 0, -1},  // itself, modified
        {"10.0.0.01", "1", "2222", -1, -1},
        {"10.0.0.1", "2", "2222", -1, -1},
        {"10.0.0.1", "1", "2223", -1, -1},
        {"10.0.0.1", "1", "02222", -1, 0},  // one port, two texts
        {"onvif://10.0.0.9/onvif/device_service;0", "1", "80", -1, 1},
        {"onvif://10.0.0.9/onvif/device_service;1", "1", "80", -1, -1},
        {"ONVIF://10.0.0.9/onvif/device_service;0", "1", "80", -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindDuplicateCamera(cameras, c.skip, QString::fromLatin1(c.address), QString::fromLatin1(c.channel),
                                      QString::fromLatin1(c.port)),
                  c.expected)
            << c.address << " " << c.channel << " " << c.port << " skip " << c.skip;
}

// What the connection cannot take is named as the missing-data list names
// it; the ports are kept in one form.
TEST(AddCameraRules, AddressesAndPortsAreCheckedWhereTheyAreTyped)
{
    struct Case {
        int type;
        const char* address;
        const char* port;
        const char* relayAddress;  // null: no relay
        const char* relayPort;
        // Id of the dialog control the problem belongs to. It need not match the item the message
        // names: the RTSP row complains about a camera port but points to the address control,
        // because that port was typed inside the address and RTSP has its port field hidden.
        int control;          // 0: accepted
        const char* message;  // its start
    } const cases[] = {
        {kCameraTypeNative, "10.0.0.3", "02222", nullptr, nullptr, 0, nullptr},
        {kCameraTypeNative, "cam-1.lan", "80", "relay.lan", "02323", 0, nullptr},
        {kCameraTypeNative, "999.1.1.1", "2222", nullptr, nullptr, AddCameraId::Address,
         "Camera address: \"999.1.1.1\" is neither"},
        {kCameraTypeNative, "1.2.3.400", "2222", nullptr, nullptr, AddCameraId::Address, "Camera address:"},
        {kCameraTypeNative, "10.0.0.3", "70000", nullptr, nullptr, AddCameraId::Port,
         "Camera port: \"70000\" is not a port"},
        {kCameraTypeNative, "10.0.0.3", "0", nullptr, nullptr, AddCameraId::Port, "Camera port:"},
        {kCameraTypeRtsp, "rtsp://10.0.0.4:99999/live", "", nullptr, nullptr, AddCameraId::Address,
         "Camera port: \"99999\""},
        {kCameraTypeNative, "10.0.0.3", "2222", "10.0.0.256", "2323", AddCameraId::RelayAddress, "Relay address:"},
        {kCameraTypeNative, "10.0.0.3", "2222", "10.0.0.5", "65536", AddCameraId::RelayPort, "Relay port:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.port);
        CameraDialogFields f = Filled(c.type);
        // HTTP is not offered for a native camera and TCP is not kept for an RTSP one, so each
        // type gets a protocol that its layout allows.
        f.protocol = c.type == kCameraTypeNative ? kProtocolTcp : kProtocolUdp;
        f.address = QString::fromLatin1(c.address);
        f.port = QString::fromLatin1(c.port);
        if (c.relayAddress) {
            f.relayName = QStringLiteral("relay");
            f.relayAddress = QString::fromLatin1(c.relayAddress);
            f.relayPort = QString::fromLatin1(c.relayPort);
        }
        // The order matters: CheckAddressFields works on the record ReadFields has composed, not
        // on the raw form. It takes a pointer because it also rewrites the ports, for example
        // "02222" to "2222" and the relay's "02323" to "2323".
        ReadCameraFields read = ReadFields(f, NewCameraRecord());
        const std::optional<AddressFieldProblem> problem = CheckAddressFields(&read.record);
        if (!c.control) {
            // The streamed text is evaluated only when the expectation fails, and then problem
            // holds a value, so reading its message here is valid.
            EXPECT_FALSE(problem) << problem->message.toStdString();
            EXPECT_FALSE(read.record.port.startsWith(u'0'));
            EXPECT_FALSE(read.record.relayPort.startsWith(u'0'));
            continue;
        }
        // ASSERT leaves the test at once, because the next lines read through the optional and
        // must not run when it is empty.
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->control, c.control);
        EXPECT_TRUE(problem->message.startsWith(QString::fromLatin1(c.message))) << problem->message.toStdString();
    }
}

TEST(AddCameraRules, PreviewAddress)
{
    // The port in the expected texts comes from the new record's default, "2222". Channel "2"
    // gives "video2", "+audio2" is added only while useAudio is set, and the protocol shows up in
    // the scheme: plain for TCP, with a suffix for multicast and UDP.
    CameraDialogRecord r = NewCameraRecord();
    r.address = QStringLiteral("10.0.0.3");
    r.channel = QStringLiteral("2");
    r.useAudio = 1;
    EXPECT_EQ(BuildPreviewURL(r, kProtocolTcp), QStringLiteral("kelm://10.0.0.3:2222//video2+audio2"));
    EXPECT_EQ(BuildPreviewURL(r, kProtocolMulticast), QStringLiteral("kelm-multicast://10.0.0.3:2222//video2+audio2"));
    r.useAudio = 0;
    EXPECT_EQ(BuildPreviewURL(r, kProtocolUdp), QStringLiteral("kelm-udp://10.0.0.3:2222//video2"));
    r.type = kCameraTypeRtsp;
    r.address = QStringLiteral("rtsp://u:pw@10.0.0.7/x");
    EXPECT_EQ(BuildPreviewURL(r, kProtocolUdp), r.address) << "stored addresses go unchanged";
    r.type = kCameraTypeOnvif;
    // useAudio is still 0 here, yet "+a" must survive: for ONVIF and RTSP neither the audio flag
    // nor the protocol argument alters the stored address.
    r.address = QStringLiteral("onvif://10.0.0.9/onvif/device_service;0+a");
    EXPECT_EQ(BuildPreviewURL(r, kProtocolHttp), r.address);
}

TEST(AddCameraRules, RelayByExactName)
{
    RelayList relays;
    // "Relay10" is placed first on purpose: a search by prefix would return it for "Relay1". The
    // lookups that find nothing also have to get past the null entry at the end. The returned
    // pointer refers to an element the list still owns, so it must not be deleted or kept longer
    // than the list.
    relays.push_back(std::make_unique<CRelayInfo>(u"Relay10"));
    relays.push_back(std::make_unique<CRelayInfo>(u"Relay1"));
    relays.push_back(nullptr);
    EXPECT_EQ(FindRelayByName(relays, QStringLiteral("Relay1")), relays[1].get());
    EXPECT_EQ(FindRelayByName(relays, QStringLiteral("Relay10")), relays[0].get());
    EXPECT_EQ(FindRelayByName(relays, QStringLiteral("relay1")), nullptr);
    EXPECT_EQ(FindRelayByName(relays, QStringLiteral("Relay")), nullptr);
    EXPECT_EQ(FindRelayByName(relays, QString()), nullptr);
}

TEST(AddCameraRules, TypeLayouts)
{
    using namespace AddCameraId;
    const CameraTypeLayout native = LayoutOfType(kCameraTypeNative);
    const CameraTypeLayout rtsp = LayoutOfType(kCameraTypeRtsp);
    const CameraTypeLayout onvif = LayoutOfType(kCameraTypeOnvif);
    // These controls belong to the native layout, and RTSP hides them all. ONVIF is checked apart
    // further down because it keeps some of them.
    for (int id : {ChannelLabel, Channel, PortLabel, Port, PtzLabel, UsePtz, AudioLabel, UseAudio}) {
        EXPECT_TRUE(Contains(native.shown, id)) << id;
        EXPECT_TRUE(Contains(rtsp.hidden, id)) << id;
    }
    for (int id : {UseBackAudio, PrimaryLabel, PrimaryProfile, SelectPrimary, SecondaryLabel, SecondaryProfile,
                   SelectSecondary, DeviceInfoBox, CompanyLabel, Manufacturer, ModelLabel, Model, FirmwareLabel,
                   Firmware}) {
        EXPECT_TRUE(Contains(native.hidden, id)) << id;
        EXPECT_TRUE(Contains(rtsp.hidden, id)) << id;
        EXPECT_TRUE(Contains(onvif.shown, id)) << id;
    }
    for (int id : {ChannelLabel, Channel, PortLabel, Port, UseAudio})
        EXPECT_TRUE(Contains(onvif.hidden, id)) << id;
    // ONVIF keeps the audio label although UseAudio is hidden, since UseBackAudio is the audio box
    // it shows. PTZ stays visible with its label.
    for (int id : {PtzLabel, UsePtz, AudioLabel})
        EXPECT_TRUE(Contains(onvif.shown, id)) << id;
    // RTSP adds no controls of its own, so its layout consists of hidden ids alone.
    EXPECT_TRUE(rtsp.shown.empty());
    // No id is both shown and hidden.
    for (const CameraTypeLayout* l : {&native, &rtsp, &onvif})
        for (int id : l->shown)
            EXPECT_FALSE(Contains(l->hidden, id)) << id;

    EXPECT_TRUE(native.getFromCameraEnabled);
    EXPECT_FALSE(rtsp.getFromCameraEnabled);
    EXPECT_FALSE(onvif.getFromCameraEnabled);
    // The optional carries three answers: true for native, false for ONVIF and no value for RTSP.
    // Code that uses it has to test for a value before reading the bool, or RTSP would be mistaken
    // for false.
    EXPECT_EQ(native.backAudioOnChange, std::optional<bool>(true));
    EXPECT_EQ(rtsp.backAudioOnChange, std::nullopt);
    EXPECT_EQ(onvif.backAudioOnChange, std::optional<bool>(false));
    // Only the relation is fixed, native wider than ONVIF, so the widths themselves may change.
    EXPECT_GT(native.previewWidth, onvif.previewWidth);
}

TEST(AddCameraRules, ProtocolAfterTypeSwitch)
{
    struct Case {
        int type;
        int before;
        int expected;
    };
    // A protocol the new type still offers is kept, as multicast is for native. Otherwise the
    // type's own default applies: TCP for native, also when nothing was selected (-1), and UDP for
    // RTSP and ONVIF, which both give up TCP.
    const Case cases[] = {
        {kCameraTypeNative, kProtocolHttp, kProtocolTcp},  // HTTP goes away: TCP
        {kCameraTypeNative, kProtocolMulticast, kProtocolMulticast},
        {kCameraTypeNative, -1, kProtocolTcp},
        {kCameraTypeRtsp, kProtocolTcp, kProtocolUdp},
        {kCameraTypeRtsp, kProtocolHttp, kProtocolUdp},
        {kCameraTypeOnvif, kProtocolTcp, kProtocolUdp},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProtocolAfterLayout(c.type, c.before), c.expected) << c.type << " " << c.before;
    EXPECT_TRUE(LayoutOfType(kCameraTypeOnvif).offersHttp);
    EXPECT_FALSE(LayoutOfType(kCameraTypeRtsp).offersHttp);
}

TEST(AddCameraRules, PictureTypes)
{
    // The lists are compared position by position, so a changed order fails just as a changed name
    // does.
    EXPECT_EQ(CameraPictureTypes(), (QStringList{"Box camera", "Bullet camera", "Dome camera", "PTZ dome",
                                                 "PTZ camera", "Video server"}));
}

TEST(PreviewRules, TextOfReason)
{
    // Reason 0 is an ordinary disconnect, not an error. Codes 12 and 14 share one text, and
    // whatever has no text of its own, such as 11, -1 or a failing HRESULT, falls back to the
    // general error.
    const std::pair<LONG, int> cases[] = {
        {0, PreviewText::Disconnected},  {10, PreviewText::Unreachable},    {12, PreviewText::AuthFailed},
        {14, PreviewText::AuthFailed},   {18, PreviewText::ConnectionLost}, {11, PreviewText::GeneralError},
        {-1, PreviewText::GeneralError}, {E_FAIL, PreviewText::GeneralError},
    };
    for (const auto& [reason, text] : cases)
        EXPECT_EQ(PreviewTextForReason(reason), text) << reason;
}

TEST(PreviewRules, ChannelEvents)
{
    // One-letter names keep each table row below on a single line.
    constexpr int D = PreviewState::Disconnected, C = PreviewState::Connecting, K = PreviewState::Connected;
    constexpr UINT up = WM_PREVIEW_CONNECTED, down = WM_PREVIEW_DISCONNECTED;
    struct Case {
        const char* what;
        int state;
        LONG channel, eventChannel, newState, reason;
        bool ignored;
        int after;
        // The window message to post after the event; no value means nothing is posted.
        std::optional<UINT> post;
        bool showReason, hideOverlay, quiet, clear;
    };
    // Bit 0 of newState means up, so 1 and 0x5 (binary 101) both connect, while 2 does not. A
    // close while connecting counts only with a reason; with reason 0 it is ignored and the
    // attempt goes on. A connected channel closes either way, but shows a text only for a nonzero
    // reason. Events for another channel are ignored. When already disconnected, a close posts
    // nothing and just clears the channel, so the owner is not told twice.
    const Case cases[] = {
        {"connecting, up", C, 7, 7, 1, 0, false, K, up, false, true, false, false},
        {"connecting, up with more bits", C, 7, 7, 0x5, 0, false, K, up, false, true, false, false},
        {"connecting, refused", C, 7, 7, 0, 12, false, D, down, true, false, true, false},
        {"connecting, unreachable", C, 7, 7, 0, 10, false, D, down, true, false, true, false},
        {"connecting, closed without reason", C, 7, 7, 0, 0, true, C, std::nullopt, false, false, false, false},
        {"connecting, other bits", C, 7, 7, 2, 0, true, C, std::nullopt, false, false, false, false},
        {"connecting, stale channel", C, 7, 6, 1, 0, true, C, std::nullopt, false, false, false, false},
        {"connected, closed", K, 7, 7, 0, 0, false, D, down, false, false, false, true},
        {"connected, lost", K, 7, 7, 0, 18, false, D, down, true, false, true, true},
        {"connected, up again", K, 7, 7, 1, 0, true, K, std::nullopt, false, false, false, false},
        {"connected, stale channel", K, 7, 3, 0, 18, true, K, std::nullopt, false, false, false, false},
        {"disconnected, closed", D, 7, 7, 0, 0, false, D, std::nullopt, false, false, false, true},
        {"disconnected, closed with reason", D, 7, 7, 0, 12, false, D, std::nullopt, false, false, false, true},
        {"disconnected, up", D, 7, 7, 1, 0, true, D, std::nullopt, false, false, false, false},
    };
    for (const Case& c : cases) {
        // The outcome is checked in full for ignored events too: they must keep the old state,
        // post nothing and set no flag, so a caller that applies an ignored outcome by accident
        // changes nothing.
        const ChannelEventOutcome out = DecideChannelEvent(c.state, c.channel, c.eventChannel, c.newState, c.reason);
        EXPECT_EQ(out.ignored, c.ignored) << c.what;
        EXPECT_EQ(out.state, c.after) << c.what;
        EXPECT_EQ(out.post, c.post) << c.what;
        EXPECT_EQ(out.showReason, c.showReason) << c.what;
        EXPECT_EQ(out.hideOverlay, c.hideOverlay) << c.what;
        EXPECT_EQ(out.quietDisconnect, c.quiet) << c.what;
        EXPECT_EQ(out.clearChannel, c.clear) << c.what;
    }
}

TEST(PreviewRules, AddressesLoseTheirCredentials)
{
    const std::pair<const char*, const char*> cases[] = {
        {"rtsp://u:pw@10.0.0.7/x", "rtsp://10.0.0.7/x"},
        {"rtsp://10.0.0.7/x", "rtsp://10.0.0.7/x"},
        {"rtsp://u:p/w@10.0.0.7/x", "rtsp://10.0.0.7/x"},
        {"rtsp://u:p@w@10.0.0.7:554/x", "rtsp://10.0.0.7:554/x"},
        {"u:pw@10.0.0.7", "10.0.0.7"},
        {"kelm://10.0.0.3:2222//video2+audio2", "kelm://10.0.0.3:2222//video2+audio2"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(AddressWithoutCredentials(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

}  // namespace

namespace {

TEST(CameraPictures, SixDistinctPicturesInOneStrip)
{
    const QImage& strip = CameraPictureStrip();
    // ASSERT, because the cells below are cut at fixed offsets; with another strip size, copy
    // would return transparent areas and the later failures would mislead.
    ASSERT_EQ(strip.size(), QSize(6 * 85, 85));
    std::vector<QImage> cells;
    for (int i = 0; i < kPictureTypeCount; ++i) {
        cells.push_back(strip.copy(i * 85, 0, 85, 85));
        // Counts pixels that are not fully transparent. More than a tenth of the cell, 722 of
        // 7225, must be covered, which catches an empty or nearly empty picture without fixing its
        // exact look.
        int drawn = 0;
        for (int y = 0; y < 85; ++y)
            for (int x = 0; x < 85; ++x)
                drawn += qAlpha(cells.back().pixel(x, y)) > 0;
        EXPECT_GT(drawn, 85 * 85 / 10) << "picture " << i;
        // Each cell is compared with all earlier ones, so every pair is checked once.
        for (int j = 0; j < i; ++j)
            EXPECT_NE(cells[static_cast<size_t>(j)], cells.back()) << j << " and " << i;
    }

    // Drawn stretched into a target; nothing for a type outside the strip.
    QImage target(170, 170, QImage::Format_ARGB32_Premultiplied);
    // The nearest values outside the valid range 0 to 5, one on each side.
    for (int index : {-1, 6}) {
        // A new QImage has undefined contents, so it is cleared before drawing; otherwise leftover
        // memory could pass for a picture.
        target.fill(Qt::transparent);
        QPainter painter(&target);
        DrawCameraPicture(painter, target.rect(), index);
        // Painting has to be finished before the pixels are read and before the next pass fills
        // the same image.
        painter.end();
        EXPECT_EQ(target.pixel(85, 85), 0u) << index;
    }
    target.fill(Qt::transparent);
    QPainter painter(&target);
    // 5 is the last valid index, drawn into a target twice the cell size in both directions. Here
    // too more than a tenth, 2890 pixels, must be covered.
    DrawCameraPicture(painter, target.rect(), 5);
    painter.end();
    int drawn = 0;
    for (int y = 0; y < 170; ++y)
        for (int x = 0; x < 170; ++x)
            drawn += qAlpha(target.pixel(x, y)) > 0;
    EXPECT_GT(drawn, 170 * 170 / 10);
}

}  // namespace
