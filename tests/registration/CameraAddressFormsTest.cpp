/*
 * Checks the functions behind the camera address form as one round trip. Typed fields go through
 * ComposeStoredAddress, which yields a single text holding scheme, host, profile indexes and an
 * audio mark; ShowStoredAddress splits that text again for display. Further tests take a stored
 * address on to what a preview needs: the device service address, the profile selector, the
 * transport codes and the final stream address. Most tests are tables of pure input and output, so
 * their order does not matter. Two reach outside: one writes a registry value and removes it
 * again, the last talks to a test ONVIF device through a loaded library.
 */
#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "registration/CameraAddressForms.h"
#include "registration/Strand10Library.h"
#include "support/OnvifTestDevice.h"

namespace {

// Sets only the three fields that every row needs. Port, channel, profiles and audio keep the
// defaults of TypedCameraAddress, so a port or channel expected in a row below comes from
// ComposeStoredAddress itself.
TypedCameraAddress Typed(int type, int protocol, const QString& address)
{
    TypedCameraAddress t;
    t.type = type;
    t.protocol = protocol;
    t.address = address;
    return t;
}

TEST(CameraAddressForms, ListsAndSchemes)
{
    // The lists are compared with their order, so a moved or added entry fails as well as a
    // renamed one.
    EXPECT_EQ(CameraTypeNames(), (QStringList{"Ocula/Ostra", "Generic RTSP", "Onvif"}));
    EXPECT_EQ(ProtocolNames(kCameraTypeNative), (QStringList{"TCP", "UDP", "Multicast"}));
    EXPECT_EQ(ProtocolNames(kCameraTypeRtsp), (QStringList{"TCP", "UDP", "Multicast"}));
    EXPECT_EQ(ProtocolNames(kCameraTypeOnvif), (QStringList{"TCP", "UDP", "Multicast", "HTTP"}));
    EXPECT_EQ(ProtocolIndex(u"Multicast"), kProtocolMulticast);
    EXPECT_EQ(ProtocolIndex(u"HTTP"), kProtocolHttp);
    // The lookup respects case: "tcp" is not "TCP" and yields -1, the value for an unknown name.
    EXPECT_EQ(ProtocolIndex(u"tcp"), -1);

    struct Case {
        int type;
        int protocol;
        const char* scheme;
    };
    // TCP takes the bare scheme and the other protocols add a suffix. SchemeOf also knows RTSP
    // over HTTP, although the RTSP list above does not offer HTTP. The last three rows give an
    // empty text: native has no HTTP form, protocol 4 fails on a type that accepts 0 to 3, and
    // type 3 fails on a protocol that is otherwise valid.
    const Case cases[] = {
        {kCameraTypeRtsp, kProtocolTcp, "rtsp://"},
        {kCameraTypeRtsp, kProtocolUdp, "rtsp-udp://"},
        {kCameraTypeRtsp, kProtocolMulticast, "rtsp-multicast://"},
        {kCameraTypeRtsp, kProtocolHttp, "rtsp-http://"},
        {kCameraTypeOnvif, kProtocolTcp, "onvif://"},
        {kCameraTypeOnvif, kProtocolUdp, "onvif-udp://"},
        {kCameraTypeOnvif, kProtocolMulticast, "onvif-multicast://"},
        {kCameraTypeOnvif, kProtocolHttp, "onvif-http://"},
        {kCameraTypeNative, kProtocolTcp, "kelm://"},
        {kCameraTypeNative, kProtocolUdp, "kelm-udp://"},
        {kCameraTypeNative, kProtocolMulticast, "kelm-multicast://"},
        {kCameraTypeNative, kProtocolHttp, ""},
        {kCameraTypeOnvif, 4, ""},
        {3, kProtocolTcp, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SchemeOf(c.type, c.protocol), QString::fromLatin1(c.scheme)) << c.type << " " << c.protocol;
}

// The typed scheme is dropped whatever its case, and the scheme of the chosen type and protocol
// takes its place. The port is copied out of the address but also stays in it; without one it
// becomes 554 for RTSP and 80 for ONVIF.
TEST(CameraAddressForms, ComposesTheStoredAddress)
{
    struct Case {
        const char* what;
        TypedCameraAddress typed;
        const char* address;
        const char* port;
        const char* channel;
    };
    // A profile counts only when its name is filled in and its index is usable. The name itself
    // does not reach the stored text, only the index does.
    auto onvif = [](int protocol, const char* address, const char* primaryName, int primary,
                    const char* secondaryName, int secondary, bool audio) {
        TypedCameraAddress t = Typed(kCameraTypeOnvif, protocol, QString::fromLatin1(address));
        t.primaryName = QString::fromLatin1(primaryName);
        t.primaryIndex = primary;
        t.secondaryName = QString::fromLatin1(secondaryName);
        t.secondaryIndex = secondary;
        t.useAudio = audio;
        return t;
    };
    // A native camera carries port and channel in fields of their own, and its address is stored
    // without a scheme.
    TypedCameraAddress native = Typed(kCameraTypeNative, kProtocolTcp, QStringLiteral("10.0.0.3"));
    native.port = QStringLiteral("2222");
    native.channel = QStringLiteral("2");

    const Case cases[] = {
        {"RTSP over UDP keeps its port", Typed(kCameraTypeRtsp, kProtocolUdp, "rtsp://10.0.0.7:8554/live"),
         "rtsp-udp://10.0.0.7:8554/live", "8554", "1"},
        {"RTSP without scheme and port", Typed(kCameraTypeRtsp, kProtocolTcp, "10.0.0.7/live"),
         "rtsp://10.0.0.7/live", "554", "1"},
        {"a typed scheme in capitals is dropped", Typed(kCameraTypeRtsp, kProtocolTcp, "RTSP://x"), "rtsp://x",
         "554", "1"},
        {"a typed rtsp-udp scheme gives way to TCP", Typed(kCameraTypeRtsp, kProtocolTcp, "rtsp-udp://10.0.0.7/a"),
         "rtsp://10.0.0.7/a", "554", "1"},
        {"ONVIF from http with primary profile and audio", onvif(kProtocolTcp, "http://10.0.0.9", "main", 0, "", -1, true),
         "onvif://10.0.0.9/onvif/device_service;0+a", "80", "1"},
        {"ONVIF from HTTP in capitals", onvif(kProtocolTcp, "HTTP://10.0.0.9", "", -1, "", -1, false),
         "onvif://10.0.0.9/onvif/device_service", "80", "1"},
        {"ONVIF scheme of another form and case, both profiles",
         onvif(kProtocolMulticast, "ONVIF-UDP://10.0.0.9:8080/x", "main", 1, "sub", 2, false),
         "onvif-multicast://10.0.0.9:8080/x;1;2", "8080", "1"},
        {"ONVIF over HTTP", onvif(kProtocolHttp, "10.0.0.9", "", -1, "", -1, false),
         "onvif-http://10.0.0.9/onvif/device_service", "80", "1"},
        {"an index without its profile field is left out", onvif(kProtocolTcp, "10.0.0.9/p", "", 3, "", -1, false),
         "onvif://10.0.0.9/p", "80", "1"},
        {"a secondary profile alone is left out", onvif(kProtocolTcp, "10.0.0.9/p", "", -1, "sub", 1, true),
         "onvif://10.0.0.9/p+a", "80", "1"},
        {"native as typed", native, "10.0.0.3", "2222", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto stored = ComposeStoredAddress(c.typed);
        // The result is optional, so it has to be checked before the members are read; ASSERT
        // leaves the test instead of reading an empty value.
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->address, QString::fromLatin1(c.address));
        EXPECT_EQ(stored->port, QString::fromLatin1(c.port));
        EXPECT_EQ(stored->channel, QString::fromLatin1(c.channel));
    }
}

// The limit of 255 characters applies to the finished text, including scheme, indexes and audio
// mark, not to what was typed. Too long a text gives an empty optional.
TEST(CameraAddressForms, AnAddressOverItsFieldIsRefusedNeverCut)
{
    // "rtsp://" and 248 characters make 255; one more is refused.
    const QString fits = QString(248, QChar(u'a'));
    const auto stored = ComposeStoredAddress(Typed(kCameraTypeRtsp, kProtocolTcp, fits));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->address.size(), 255);
    EXPECT_FALSE(ComposeStoredAddress(Typed(kCameraTypeRtsp, kProtocolTcp, fits + u'a')).has_value());

    // The host and slash are 9 characters, so this field has 241. The slash matters: without a
    // path the default one would be added and the sums below would be off.
    TypedCameraAddress onvif = Typed(kCameraTypeOnvif, kProtocolTcp, QStringLiteral("10.0.0.9/") + QString(232, u'p'));
    onvif.primaryName = QStringLiteral("main");
    onvif.primaryIndex = 0;
    ASSERT_TRUE(ComposeStoredAddress(onvif).has_value());  // 8 + 241 + 2 = 251
    onvif.useAudio = true;                                   // 253
    onvif.secondaryName = QStringLiteral("sub");
    // ";12" adds three characters to 253 and passes the limit by one. A one-digit index would end
    // at exactly 255 and still fit.
    onvif.secondaryIndex = 12;                               // 256
    EXPECT_FALSE(ComposeStoredAddress(onvif).has_value());

    // Nothing is put in front of a native address, so here the typed text alone is one over the
    // limit.
    EXPECT_FALSE(ComposeStoredAddress(Typed(kCameraTypeNative, kProtocolTcp, QString(256, u'h'))).has_value());
}

// The reverse of composing: scheme, indexes and audio mark are cut off, and what remains is the
// text for the field. An index that is absent or unreadable is reported as -1.
TEST(CameraAddressForms, ShowsAStoredAddress)
{
    struct Case {
        int type;
        const char* stored;
        const char* field;
        int primary;
        int secondary;
    };
    // Each index is read by its position. In ";x;1" the bad primary gives -1 while the secondary
    // is still 1, and in ";0;1+a" the mark is removed before the number is read. A number too
    // large for an int gives -1 rather than a wrapped value.
    const Case cases[] = {
        {kCameraTypeOnvif, "onvif://10.0.0.9/onvif/device_service;0+a", "10.0.0.9/onvif/device_service", 0, -1},
        {kCameraTypeOnvif, "onvif://h/p;0;1", "h/p", 0, 1},
        {kCameraTypeOnvif, "onvif://h/p;0;1+a", "h/p", 0, 1},
        {kCameraTypeOnvif, "onvif://h/p;x;1", "h/p", -1, 1},
        {kCameraTypeOnvif, "onvif://h/p;;2", "h/p", -1, 2},
        {kCameraTypeOnvif, "onvif://h/p;99999999999", "h/p", -1, -1},
        {kCameraTypeOnvif, "onvif://h/p+a", "h/p", -1, -1},
        {kCameraTypeOnvif, "onvif-udp://h:8080/p", "h:8080/p", -1, -1},
        {kCameraTypeRtsp, "rtsp-udp://10.0.0.7:8554/live", "10.0.0.7:8554/live", -1, -1},
        {kCameraTypeNative, "10.0.0.3", "10.0.0.3", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const ShownCameraAddress shown = ShowStoredAddress(c.type, QString::fromLatin1(c.stored));
        EXPECT_EQ(shown.field, QString::fromLatin1(c.field));
        EXPECT_EQ(shown.primaryIndex, c.primary);
        EXPECT_EQ(shown.secondaryIndex, c.secondary);
    }
}

// Opening a stored camera and accepting it unchanged must not alter its address. The ports, paths
// and suffixes of the rows therefore have to survive both directions.
TEST(CameraAddressForms, ReopeningAndAcceptingAgainKeepsTheAddress)
{
    for (const char* stored : {"onvif://10.0.0.9/onvif/device_service;0+a", "onvif://10.0.0.9/x;1;2",
                               "onvif-udp://10.0.0.9:81/x+a", "onvif://10.0.0.9/x"}) {
        SCOPED_TRACE(stored);
        const QString text = QString::fromLatin1(stored);
        const ShownCameraAddress shown = ShowStoredAddress(kCameraTypeOnvif, text);
        // The shown field has lost its scheme, so the protocol is taken from the stored text. Two
        // choices are enough because the rows use only the TCP and UDP forms.
        TypedCameraAddress typed = Typed(kCameraTypeOnvif, text.startsWith(u"onvif-udp") ? kProtocolUdp : kProtocolTcp,
                                         shown.field);
        // Any non-empty name will do, since it only makes the index count. An absent profile gets
        // an empty name along with its -1.
        typed.primaryName = shown.primaryIndex >= 0 ? QStringLiteral("p") : QString();
        typed.primaryIndex = shown.primaryIndex;
        typed.secondaryName = shown.secondaryIndex >= 0 ? QStringLiteral("s") : QString();
        typed.secondaryIndex = shown.secondaryIndex;
        typed.useAudio = text.endsWith(u"+a");
        const auto again = ComposeStoredAddress(typed);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->address, text);
    }
}

// Whatever scheme the field has, the device service is addressed by plain http. A typed port and
// path are kept, and the default path is added only when there is none.
TEST(CameraAddressForms, DeviceServiceAddressHasOneRule)
{
    struct Case {
        const char* field;
        const char* address;
    };
    const Case cases[] = {
        {"10.0.0.9", "http://10.0.0.9/onvif/device_service"},
        {"10.0.0.9/onvif/device_service", "http://10.0.0.9/onvif/device_service"},
        {"http://10.0.0.9", "http://10.0.0.9/onvif/device_service"},
        {"onvif://10.0.0.9:8080/x", "http://10.0.0.9:8080/x"},
        {"10.0.0.9:8080", "http://10.0.0.9:8080/onvif/device_service"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceServiceAddress(QString::fromLatin1(c.field)), QString::fromLatin1(c.address)) << c.field;
}

TEST(CameraAddressForms, PreviewAddressesOfOnvifAndNativeCameras)
{
    struct Selector {
        const char* stored;
        const char* selector;
    };
    // The audio mark is removed and the indexes are joined without the leading semicolon. With no
    // index, or an empty one as in ";+a", profile 0 is chosen.
    for (const Selector& c : {Selector{"onvif://h/p;0;1+a", "0;1"}, Selector{"onvif://h/p", "0"},
                              Selector{"onvif://h/p+a", "0"}, Selector{"onvif://h/p;2", "2"},
                              Selector{"onvif://h/p;+a", "0"}})
        EXPECT_EQ(ProfileSelector(QString::fromLatin1(c.stored)), QString::fromLatin1(c.selector)) << c.stored;

    struct Codes {
        int protocol;
        int transport;
        int multicast;
        const char* rtsp;
    };
    // UDP and multicast share transport code 2 and differ only by the flag. TCP and HTTP have
    // identical codes, so only the scheme of the preview address tells them apart.
    for (const Codes& c : {Codes{kProtocolTcp, 0, 0, "rtsp://cam/1"}, Codes{kProtocolUdp, 2, 0, "rtsp-udp://cam/1"},
                           Codes{kProtocolMulticast, 2, 1, "rtsp-multicast://cam/1"},
                           Codes{kProtocolHttp, 0, 0, "rtsp-http://cam/1"}}) {
        EXPECT_EQ(StrandTransportCode(c.protocol), c.transport) << c.protocol;
        EXPECT_EQ(StrandMulticastFlag(c.protocol), c.multicast) << c.protocol;
        EXPECT_EQ(PreviewRtspAddress(u"rtsp://cam/1", c.protocol), QString::fromLatin1(c.rtsp));
    }
    // A text that does not start with an RTSP scheme yields an empty address, even for TCP where
    // nothing would need replacing.
    EXPECT_EQ(PreviewRtspAddress(u"cam/1", kProtocolTcp), QString());

    // The channel number is used for both video and audio, so channel 2 with sound becomes
    // "video2+audio2".
    EXPECT_EQ(NativeStreamAddress(kProtocolTcp, u"10.0.0.3", u"2222", u"2", true),
              QStringLiteral("kelm://10.0.0.3:2222//video2+audio2"));
    EXPECT_EQ(NativeStreamAddress(kProtocolUdp, u"10.0.0.3", u"2222", u"2", false),
              QStringLiteral("kelm-udp://10.0.0.3:2222//video2"));
    EXPECT_EQ(NativeStreamAddress(kProtocolMulticast, u"h", u"1", u"3", false),
              QStringLiteral("kelm-multicast://h:1//video3"));
    // Native has no HTTP scheme, which leaves the whole address empty rather than one without a
    // scheme.
    EXPECT_EQ(NativeStreamAddress(kProtocolHttp, u"h", u"1", u"3", false), QString());
}

TEST(CameraAddressForms, NewCameraDefaultsTakeThePasswordFromTheSetting)
{
    const QString key = QStringLiteral("Software\\Halden\\Ravel");
    const QString value = QStringLiteral("DefaultCameraPassword");
    // A value left in the registry would hide the built-in password, so it is removed before the
    // defaults are read.
    platform::DeleteRegistryValue(key, value);
    NewCameraDefaults d = DefaultNewCamera();
    EXPECT_EQ(d.type, kCameraTypeNative);
    EXPECT_EQ(d.transport, QStringLiteral("TCP"));
    EXPECT_EQ(d.port, QStringLiteral("2222"));
    EXPECT_EQ(d.channel, QStringLiteral("1"));
    EXPECT_EQ(d.login, QStringLiteral("admin"));
    EXPECT_EQ(d.password, QStringLiteral("6083"));

    struct Case {
        QString set;
        QString expected;
    };
    // The first row replaces the built-in password. An empty value and one of 256 characters both
    // fall back to it, so a setting that is present but unusable counts as not set.
    for (const Case& c : {Case{QStringLiteral("s3cret"), QStringLiteral("s3cret")},
                          Case{QString(), QStringLiteral("6083")},
                          Case{QString(256, u'x'), QStringLiteral("6083")}}) {
        ASSERT_TRUE(platform::WriteRegistryValue(key, value, c.set));
        EXPECT_EQ(DefaultCameraPassword(), c.expected);
    }
    platform::DeleteRegistryValue(key, value);
}

}  // namespace

namespace {

TEST(CameraAddressForms, ThePreviewOfAnOnvifCameraAsksTheLibrary)
{
    testsupport::OnvifTestDevice device;
    int error = 0;
    auto library = Strand10Library::Load(&error);
    ASSERT_TRUE(library) << error;
    // The device reports its own port, so the address is built at run time and shared by all rows.
    const QString part = QStringLiteral("127.0.0.1:%1/onvif/device_service").arg(device->Port());
    struct Case {
        const char* scheme;
        const char* suffix;
        int protocol;
        const char* url;
    };
    // The first index picks the profile: ";1;0" asks for profile 1, and no suffix asks for profile
    // 0. The device's answer shows the transport in its path, where HTTP gets the same
    // "unicast/rtsp" as TCP, and the scheme then follows the protocol.
    const Case cases[] = {
        {"onvif://", "", kProtocolTcp, "rtsp://127.0.0.1:8554/profile0/unicast/rtsp"},
        {"onvif-udp://", ";1+a", kProtocolUdp, "rtsp-udp://127.0.0.1:8554/profile1/unicast/udp"},
        {"onvif-multicast://", ";1;0", kProtocolMulticast, "rtsp-multicast://127.0.0.1:8554/profile1/multicast/udp"},
        {"onvif-http://", ";2", kProtocolHttp, "rtsp-http://127.0.0.1:8554/profile2/unicast/rtsp"},
    };
    for (const Case& c : cases) {
        const QString stored = QString::fromLatin1(c.scheme) + part + QString::fromLatin1(c.suffix);
        QString url;
        EXPECT_EQ(ResolveOnvifPreviewAddress(*library, stored, QStringLiteral("admin"), QStringLiteral("6083"),
                                             c.protocol, &url),
                  STRAND_OK)
            << stored.toStdString();
        EXPECT_EQ(url, QString::fromLatin1(c.url));
    }
    // The old text proves that a failed call empties the result, so a caller cannot go on with the
    // address of an earlier camera.
    QString url = QStringLiteral("old");
    EXPECT_EQ(ResolveOnvifPreviewAddress(*library, QStringLiteral("onvif://") + part, QStringLiteral("admin"),
                                         QStringLiteral("wrong"), kProtocolTcp, &url),
              STRAND_NOT_AUTHORIZED);
    EXPECT_TRUE(url.isEmpty());
    // The login is right this time, so the error comes from index 5, a profile the device does not
    // have.
    EXPECT_EQ(ResolveOnvifPreviewAddress(*library, QStringLiteral("onvif://") + part + QStringLiteral(";5"),
                                         QStringLiteral("admin"), QStringLiteral("6083"), kProtocolTcp, &url),
              STRAND_E_NO_PROFILE);
}

}  // namespace
