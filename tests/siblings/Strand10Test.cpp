// The ONVIF helper library as the client loads it, against the ONVIF device
// responder on 127.0.0.1.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/Files.h"
#include "platform/Library.h"
#include "registration/Strand10Library.h"
#include "support/ExportedNames.h"
#include "support/OnvifTestDevice.h"

namespace {

using testsupport::OnvifTestDevice;

// The login the device responder accepts unless a test sets another one in its options.
const QString kLogin = QStringLiteral("admin");
const QString kPassword = QStringLiteral("6083");

// An EXPECT reports a failed load together with the loader's error number, since ASSERT cannot be
// used in a function that returns a value.
std::shared_ptr<Strand10Library> Library()
{
    int error = 0;
    auto library = Strand10Library::Load(&error);
    EXPECT_TRUE(library) << error;
    return library;
}

// Nothing listens on this port, so the connection is refused at once and the library does not have
// to wait for its time-out.
QString ClosedAddress()
{
    return QStringLiteral("http://127.0.0.1:%1/onvif/device_service").arg(testsupport::ClosedLoopbackPort());
}

// Sorts results into two kinds of failure: the device could not be read, or it refused the login.
// A refused login is not unreachable, because the device did answer.
bool Unreachable(int rc) { return rc != STRAND_OK && !IsOnvifAuthFailure(rc); }

TEST(Strand10, ReadsTheDeviceInformation)
{
    OnvifTestDevice device;
    OnvifDeviceInfo info;
    // The temporary pointer returned by Library() lives until the end of this statement, so the
    // library stays loaded for the whole call.
    ASSERT_EQ(Library()->GetDeviceInfo(device.Address(), kLogin, kPassword, &info), STRAND_OK);
    EXPECT_EQ(info.manufacturer, QStringLiteral("Halden Optics"));
    EXPECT_EQ(info.model, QStringLiteral("ND-2040"));
    EXPECT_EQ(info.firmware, QStringLiteral("2.4.1"));
}

TEST(Strand10, ListsTheProfilesInTheirRecordLayout)
{
    OnvifTestDevice device;
    // The pointer is kept in a variable because the list read by GetProfilesList stays in the
    // library until ProfileListClose, and the calls below read from it.
    auto library = Library();
    int count = 0;
    ASSERT_EQ(library->GetProfilesList(device.Address(), kLogin, kPassword, &count), STRAND_OK);
    ASSERT_EQ(count, 3);

    // The record as the library fills it, read by its byte offsets.
    void* handle = dlopen(QFile::encodeName(platform::ProgramFolder() + "/libStrand10.so").constData(),
                          RTLD_NOW | RTLD_NOLOAD);
    // With RTLD_NOLOAD a handle comes back only if the library is already loaded. The function
    // found through it therefore works on the same instance, and the same list, that the call
    // above filled.
    ASSERT_NE(handle, nullptr);
    auto getItem = reinterpret_cast<strand_get_profileitem_fn>(dlsym(handle, "strand_get_profileitem"));
    ASSERT_NE(getItem, nullptr);
    // The buffer is larger than the last field read here, which ends at byte 1568. The 0xEE
    // filling makes a field that the library leaves unwritten differ from the expected value.
    unsigned char raw[2048];
    std::memset(raw, 0xEE, sizeof(raw));
    ASSERT_EQ(getItem(reinterpret_cast<StrandProfileItem*>(raw), 0), STRAND_OK);
    // The number is copied out with memcpy, as a cast to an integer pointer would break the
    // aliasing rules.
    auto word = [&](int offset) {
        std::int32_t v;
        std::memcpy(&v, raw + offset, 4);
        return v;
    };
    // fromUtf16 reads up to a zero, so each text must end within its field. The offsets give the
    // size: from 4 to 516 are 512 bytes, or 256 UTF-16 units, which leaves 255 for the text.
    auto text = [&](int offset) { return QString::fromUtf16(reinterpret_cast<const char16_t*>(raw + offset)); };
    EXPECT_EQ(text(4), QStringLiteral("main"));
    EXPECT_EQ(text(516), QStringLiteral("H264"));
    // The height lies before the width. Both are plain integers, so swapping them in the record
    // would compile and could only be noticed by checks like these two.
    EXPECT_EQ(word(1028), 1080);  // shown second
    EXPECT_EQ(word(1032), 1920);  // shown first
    EXPECT_EQ(text(1052), QStringLiteral("G711"));
    EXPECT_EQ(word(1564), 8);
    // Gives back the reference taken by dlopen. The library stays loaded, because the pointer
    // above still holds it.
    dlclose(handle);

    struct Expected {
        const char* token;
        const char* video;
        int width, height;
        const char* audio;
        int rate;
    };
    // The second profile has no audio and must give an empty text and 0. The third token holds "<"
    // and "&", so it also shows that the texts arrive decoded.
    const Expected expected[] = {
        {"main", "H264", 1920, 1080, "G711", 8},
        {"sub", "H264", 640, 360, "", 0},
        {"tok<&\"3", "JPEG", 352, 288, "AAC", 16},
    };
    for (int i = 0; i < 3; ++i) {
        OnvifProfileItem item;
        ASSERT_EQ(library->GetProfileItem(i, &item), STRAND_OK);
        EXPECT_EQ(item.token, QString::fromUtf8(expected[i].token));
        EXPECT_EQ(item.videoEncoder, QString::fromUtf8(expected[i].video));
        EXPECT_EQ(item.width, expected[i].width);
        EXPECT_EQ(item.height, expected[i].height);
        EXPECT_EQ(item.audioEncoder, QString::fromUtf8(expected[i].audio));
        EXPECT_EQ(item.sampleRate, expected[i].rate);
    }
    // The valid places are 0 to 2, so 3 and -1 lie just outside. The old token must be gone
    // afterwards: a failed call clears the record and leaves no earlier profile in it.
    OnvifProfileItem outside;
    outside.token = QStringLiteral("old");
    EXPECT_EQ(library->GetProfileItem(3, &outside), STRAND_E_NO_PROFILE);
    EXPECT_EQ(library->GetProfileItem(-1, &outside), STRAND_E_NO_PROFILE);
    EXPECT_TRUE(outside.token.isEmpty());
    // After closing, even place 0, which was valid before, must be refused.
    library->ProfileListClose();
    EXPECT_EQ(library->GetProfileItem(0, &outside), STRAND_E_NO_PROFILE);
}

// The device offers p0 to p129. The first hundred are kept in their order, so the last one is p99,
// and the surplus is no error.
TEST(Strand10, AtMostAHundredProfilesAreKept)
{
    tools::OnvifDeviceOptions options;
    options.profiles.clear();
    for (int i = 0; i < 130; ++i)
        options.profiles.push_back({"p" + std::to_string(i), "P", "H264", 320, 240, "", 0});
    OnvifTestDevice device(options);
    std::vector<OnvifProfileItem> items;
    ASSERT_EQ(Library()->ReadProfileList(device.Address(), kLogin, kPassword, &items), STRAND_OK);
    ASSERT_EQ(items.size(), 100u);
    EXPECT_EQ(items.back().token, QStringLiteral("p99"));
}

TEST(Strand10, TextsAreCutToTheirFieldsNeverInsideAPair)
{
    tools::OnvifDeviceOptions options;
    // 98 letters and a character outside the basic plane (a surrogate pair)
    // do not fit 99 places: the pair is left out whole.
    options.manufacturer = std::string(98, 'm') + "\xF0\x9F\x93\xB7";
    // 150 letters are cut to 99, and the 300 letters of the token below to 255. In both cases one
    // place of the field is left for the closing zero.
    options.model = std::string(150, 'x');
    options.profiles = {{std::string(300, 't'), "P", "H264", 1, 2, "", 0}};
    OnvifTestDevice device(options);
    auto library = Library();
    OnvifDeviceInfo info;
    ASSERT_EQ(library->GetDeviceInfo(device.Address(), kLogin, kPassword, &info), STRAND_OK);
    // The pair would need places 99 and 100. Half of it would fit, but half a pair is not a valid
    // character, so the text ends after 98 letters.
    EXPECT_EQ(info.manufacturer, QString(98, u'm'));
    EXPECT_EQ(info.model, QString(99, u'x'));
    std::vector<OnvifProfileItem> items;
    ASSERT_EQ(library->ReadProfileList(device.Address(), kLogin, kPassword, &items), STRAND_OK);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].token, QString(255, u't'));
}

// Follows the transport, the multicast flag and the selector into the request the device receives,
// and the address back out.
TEST(Strand10, StreamAddressesForEachTransport)
{
    OnvifTestDevice device;
    auto library = Library();
    struct Case {
        int transport;
        int multicast;
        const char* selector;
        const char* uri;
        const char* stream;
        const char* protocol;
        const char* token;
    };
    // The number at the start of the selector picks the profile: "2;1" gives 2 and "0+a" gives 0.
    // A selector without a number, such as "x", gives profile 0. Transport 0 asks for RTSP and 2
    // for UDP, and the multicast flag changes the stream type alone.
    const Case cases[] = {
        {0, 0, "0", "rtsp://127.0.0.1:8554/profile0/unicast/rtsp", "RTP-Unicast", "RTSP", "main"},
        {2, 0, "1;0", "rtsp://127.0.0.1:8554/profile1/unicast/udp", "RTP-Unicast", "UDP", "sub"},
        {2, 1, "0+a", "rtsp://127.0.0.1:8554/profile0/multicast/udp", "RTP-Multicast", "UDP", "main"},
        {0, 0, "2;1", "rtsp://127.0.0.1:8554/profile2/unicast/rtsp", "RTP-Unicast", "RTSP", "tok<&\"3"},
        {0, 0, "x", "rtsp://127.0.0.1:8554/profile0/unicast/rtsp", "RTP-Unicast", "RTSP", "main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        // The device serves all rows, so its record is emptied to make sure the last request below
        // belongs to this row.
        device->ClearRequests();
        QString url = QStringLiteral("old");
        ASSERT_EQ(library->GetRtspUrl(device.Address(), kLogin, kPassword, c.transport, c.multicast,
                                      QString::fromLatin1(c.selector), &url),
                  STRAND_OK);
        EXPECT_EQ(url, QString::fromLatin1(c.uri));
        // The token must be known before an address can be asked for, so GetStreamUri comes last.
        const auto requests = device->Requests();
        ASSERT_FALSE(requests.empty());
        const tools::OnvifRequest& last = requests.back();
        EXPECT_EQ(last.operation, "GetStreamUri");
        EXPECT_EQ(last.stream, c.stream);
        EXPECT_EQ(last.protocol, c.protocol);
        EXPECT_EQ(last.token, c.token);
        // The token went out escaped.
        if (std::string(c.token).find('<') != std::string::npos) {
            // The token compared above is the decoded one, so the escaping can be seen only in the
            // raw bytes.
            EXPECT_NE(last.raw.find("tok&lt;&amp;"), std::string::npos);
        }
    }
    // "3" is a number, but there are just three profiles, 0 to 2. It is refused and not replaced
    // by profile 0 as "x" is, and the old address is cleared.
    QString url = QStringLiteral("old");
    EXPECT_EQ(library->GetRtspUrl(device.Address(), kLogin, kPassword, 0, 0, QStringLiteral("3"), &url),
              STRAND_E_NO_PROFILE);
    EXPECT_TRUE(url.isEmpty());
}

// Two results stand for a refused login: a SOAP fault gives STRAND_NOT_AUTHORIZED, and a plain
// HTTP 401 gives STRAND_HTTP_UNAUTHORIZED. Every call that sends the login must report the same
// one for the same device.
TEST(Strand10, RefusedLoginsGiveOneOrTen)
{
    auto library = Library();
    struct Case {
        const char* what;
        unsigned faults;
        QString password;
        int expected;
    };
    const Case cases[] = {
        {"wrong password", 0, QStringLiteral("wrong"), STRAND_NOT_AUTHORIZED},
        {"every login refused", tools::kFaultWrongPassword, kPassword, STRAND_NOT_AUTHORIZED},
        {"HTTP 401 only", tools::kFaultOnly401, kPassword, STRAND_HTTP_UNAUTHORIZED},
        {"HTTP Digest, wrong password", tools::kFaultDigest, QStringLiteral("wrong"), STRAND_HTTP_UNAUTHORIZED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new device for each row, so that no fault setting or recorded request carries over.
        OnvifTestDevice device;
        device->SetFaults(c.faults);
        OnvifDeviceInfo info;
        EXPECT_EQ(library->GetDeviceInfo(device.Address(), kLogin, c.password, &info), c.expected);
        EXPECT_TRUE(info.manufacturer.isEmpty());
        // Starting at -1 shows that the failed call itself wrote the 0.
        int count = -1;
        EXPECT_EQ(library->GetProfilesList(device.Address(), kLogin, c.password, &count), c.expected);
        EXPECT_EQ(count, 0);
        // Closing is allowed after a failed listing too, so a caller can close in either case.
        library->ProfileListClose();
        QString url;
        EXPECT_EQ(library->GetRtspUrl(device.Address(), kLogin, c.password, 0, 0, QStringLiteral("0"), &url),
                  c.expected);
    }
}

TEST(Strand10, AnHttpDigestChallengeIsAnsweredOnce)
{
    OnvifTestDevice device;
    auto library = Library();

    // The device now wants HTTP Digest. With the right password, the library must answer the
    // challenge by itself and still return the device information.
    device->SetFaults(tools::kFaultDigest);
    OnvifDeviceInfo info;
    EXPECT_EQ(library->GetDeviceInfo(device.Address(), kLogin, kPassword, &info), STRAND_OK);
    EXPECT_EQ(info.model, QStringLiteral("ND-2040"));

    // Empties the record, so that the counts below belong to the next call alone.
    device->ClearRequests();
    device->SetFaults(tools::kFaultOnly401);
    EXPECT_EQ(library->GetDeviceInfo(device.Address(), kLogin, kPassword, &info), STRAND_HTTP_UNAUTHORIZED);
    // Each operation: once without, once with the answer; never a third time, never Basic.
    std::map<std::string, int> sent, answered;
    // The raw bytes are searched because what matters is the header that was really sent.
    for (const auto& r : device->Requests()) {
        ++sent[r.operation];
        if (r.raw.find("Authorization: Digest ") != std::string::npos)
            ++answered[r.operation];
        EXPECT_EQ(r.raw.find("Basic"), std::string::npos);
    }
    // The call makes two operations, first the device's clock and then the information. Each is
    // sent once without an answer and once with it, which makes four requests. The refused clock
    // request does not keep the second operation from being tried.
    EXPECT_EQ(sent, (std::map<std::string, int>{{"GetDeviceInformation", 2}, {"GetSystemDateAndTime", 2}}));
    EXPECT_EQ(answered, (std::map<std::string, int>{{"GetDeviceInformation", 1}, {"GetSystemDateAndTime", 1}}));
}

TEST(Strand10, UnreachableAndUnreadableDevicesFailWithinTheBound)
{
    auto library = Library();
    struct Case {
        const char* what;
        unsigned faults;
        bool closedPort;
        int slowMs;
        int expected;
    };
    // The last two rows fail at different stages. The malformed reply arrives but holds no
    // readable envelope, while 2 MiB is over the cap for a body and is refused while the HTTP
    // reply is being read. A delay of 7000 ms is longer than the bound of 5 s.
    const Case cases[] = {
        {"closed port", 0, true, 0, STRAND_E_CONNECT},
        {"silent device", tools::kFaultSilent, false, 0, STRAND_E_TIMEOUT},
        {"slower than the bound", tools::kFaultSlow, false, 7000, STRAND_E_TIMEOUT},
        {"malformed reply", tools::kFaultMalformed, false, 0, STRAND_E_REPLY},
        {"2 MiB reply", tools::kFaultOversized, false, 0, STRAND_E_HTTP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tools::OnvifDeviceOptions options;
        // The delay takes effect in the row that sets kFaultSlow; in the others it is 0.
        options.slowMs = c.slowMs;
        OnvifTestDevice device(options);
        device->SetFaults(c.faults);
        QElapsedTimer timer;
        timer.start();
        OnvifDeviceInfo info;
        // The row with the closed port still has a device, but the call goes to another port.
        const int rc = library->GetDeviceInfo(c.closedPort ? ClosedAddress() : device.Address(), kLogin, kPassword,
                                              &info);
        EXPECT_EQ(rc, c.expected);
        // None of these failures may look like a refused login, or a user would be told to correct
        // a password that is right.
        EXPECT_TRUE(Unreachable(rc));
        // One bounded wait (5 s), not one per request: a device that kept
        // its answer past the bound is not asked again, and the wait has its
        // end.
        if (rc == STRAND_E_TIMEOUT) {
            EXPECT_LE(device->Connections(), 1) << "the device was asked again after a time-out";
            EXPECT_LE(device->Requests().size(), 1u) << "the device was asked again after a time-out";
        }
        // Far above the 5 s bound, so a slow machine does not fail here, yet a wait without end is
        // still noticed.
        EXPECT_LT(timer.elapsed(), 60000);
        device->Stop();
    }
}

// The counterpart of the 7000 ms row: a delay of 300 ms is well within 5 s, so slowness alone must
// not count as a failure.
TEST(Strand10, ASlowDeviceWithinTheBoundIsRead)
{
    tools::OnvifDeviceOptions options;
    options.slowMs = 300;
    OnvifTestDevice device(options);
    device->SetFaults(tools::kFaultSlow);
    OnvifDeviceInfo info;
    EXPECT_EQ(Library()->GetDeviceInfo(device.Address(), kLogin, kPassword, &info), STRAND_OK);
}

// An empty list is a valid answer, so the listing succeeds with 0, which replaces the -1. A stream
// address needs a profile to ask for, so that call fails even for the first place.
TEST(Strand10, ADeviceWithNoProfiles)
{
    OnvifTestDevice device;
    device->SetFaults(tools::kFaultNoProfiles);
    auto library = Library();
    int count = -1;
    EXPECT_EQ(library->GetProfilesList(device.Address(), kLogin, kPassword, &count), STRAND_OK);
    EXPECT_EQ(count, 0);
    library->ProfileListClose();
    QString url;
    EXPECT_EQ(library->GetRtspUrl(device.Address(), kLogin, kPassword, 0, 0, QStringLiteral("0"), &url),
              STRAND_E_NO_PROFILE);
}

TEST(Strand10, ASkewedDeviceClockStillAcceptsTheRightPassword)
{
    OnvifTestDevice device;
    device->SetFaults(tools::kFaultClockSkew);
    OnvifDeviceInfo info;
    EXPECT_EQ(Library()->GetDeviceInfo(device.Address(), kLogin, kPassword, &info), STRAND_OK);
    const auto requests = device->Requests();
    // Two requests are one for the clock and one with the login. The login was thus accepted at
    // the first attempt, although the device's clock is off, and no second try hid a refusal.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[1].authorized);
}

TEST(Strand10, TheMediaServiceKeepsTheGivenHostAndPort)
{
    OnvifTestDevice device;
    // The device now announces its media service under a different host. The library may take over
    // the path, but it must go on talking to the address the user gave.
    device->SetFaults(tools::kFaultForeignMedia);
    auto library = Library();
    std::vector<OnvifProfileItem> items;
    ASSERT_EQ(library->ReadProfileList(device.Address(), kLogin, kPassword, &items), STRAND_OK);
    EXPECT_EQ(items.size(), 3u);
    // Without this flag the test would pass if no GetProfiles request had been made, since the
    // loop would then check nothing.
    bool sawProfiles = false;
    for (const auto& r : device->Requests()) {
        if (r.operation == "GetProfiles") {
            sawProfiles = true;
            EXPECT_EQ(r.path, tools::OnvifDevice::kMediaPath);
            // The line break in front makes sure this is the start of a header. The port is left
            // open because it is not fixed in the test.
            EXPECT_NE(r.raw.find("\r\nHost: 127.0.0.1:"), std::string::npos);
        }
    }
    EXPECT_TRUE(sawProfiles);
}

TEST(Strand10, NoPasswordInAnyRequestOrLogLine)
{
    // A text that occurs nowhere else, so any match in a request or a log line can come only from
    // the password.
    const std::string secret = "Zq7-unique-secret";
    tools::OnvifDeviceOptions options;
    options.password = secret;
    OnvifTestDevice device(options);

    // The message handler is a plain function pointer, so the lambda cannot capture anything and
    // has to reach the lines through static variables. The lock is needed because messages may
    // come from any thread.
    static std::mutex linesLock;
    static std::vector<QString> lines;
    // Switches the log categories on, including debug lines; otherwise the search below would miss
    // the most detailed ones.
    QLoggingCategory::setFilterRules(QStringLiteral("wardwell.*=true"));
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        std::lock_guard lock(linesLock);
        lines.push_back(m);
    });
    auto library = Library();
    OnvifDeviceInfo info;
    const QString password = QString::fromStdString(secret);
    EXPECT_EQ(library->GetDeviceInfo(device.Address(), kLogin, password, &info), STRAND_OK);
    std::vector<OnvifProfileItem> items;
    EXPECT_EQ(library->ReadProfileList(device.Address(), kLogin, password, &items), STRAND_OK);
    QString url;
    EXPECT_EQ(library->GetRtspUrl(device.Address(), kLogin, password, 0, 0, QStringLiteral("0"), &url), STRAND_OK);
    // Repeats the call with HTTP Digest, so the answer to a challenge is searched for the password
    // as well as the SOAP header.
    device->SetFaults(tools::kFaultDigest);
    EXPECT_EQ(library->GetDeviceInfo(device.Address(), kLogin, password, &info), STRAND_OK);
    // The handler and the filter are global to the process, so both are put back before the
    // checks; later tests would otherwise go on writing into these lines.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    std::set<int> nonceSizes;
    std::set<std::string> types;
    for (const auto& r : device->Requests()) {
        EXPECT_EQ(r.raw.find(secret), std::string::npos) << r.operation;
        EXPECT_EQ(r.raw.find("PasswordText"), std::string::npos);
        // A request without a login, such as the one for the clock, has no password type and is
        // left out of both sets.
        if (!r.passwordType.empty()) {
            types.insert(r.passwordType);
            nonceSizes.insert(r.nonceBytes);
        }
    }
    EXPECT_EQ(nonceSizes, std::set<int>{16});
    // An ASSERT, because the next line reads the first entry and an empty set has none.
    ASSERT_EQ(types.size(), 1u);
    EXPECT_NE(types.begin()->find("#PasswordDigest"), std::string::npos);
    std::lock_guard lock(linesLock);
    EXPECT_FALSE(lines.empty());  // the library does log its calls
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(password)) << line.toStdString();
}

TEST(Strand10, ArgumentsThatCannotBeUsed)
{
    OnvifTestDevice device;
    auto library = Library();
    const QString port = QString::number(device->Port());
    // Each address fails for its own reason: empty, wrong scheme, no host, no scheme, port out of
    // range, space in the host, open bracket, or a host of 5000 letters. All must be refused as
    // arguments, before any connection is tried.
    for (const QString& address :
         {QString(), QStringLiteral("ftp://127.0.0.1/x"), QStringLiteral("http://"), QStringLiteral("127.0.0.1"),
          QStringLiteral("http://127.0.0.1:99999/x"), QStringLiteral("http://a b/x"),
          QStringLiteral("http://[::1/x"), QStringLiteral("http://") + QString(5000, u'a')}) {
        OnvifDeviceInfo info;
        EXPECT_EQ(library->GetDeviceInfo(address, kLogin, kPassword, &info), STRAND_E_ARGUMENT)
            << address.left(40).toStdString();
    }
    EXPECT_TRUE(device->Requests().empty());

    // Line breaks in the path cannot add a header: they travel encoded.
    OnvifDeviceInfo info;
    // The encoded line break stays part of the path, so the request asks for something other than
    // the service and the call must fail.
    const int rc = library->GetDeviceInfo(QStringLiteral("http://127.0.0.1:") + port +
                                              QStringLiteral("/onvif/device_service\r\nX-Injected: 1"),
                                          kLogin, kPassword, &info);
    EXPECT_NE(rc, STRAND_OK);
    for (const auto& r : device->Requests())
        EXPECT_EQ(r.raw.find("\r\nX-Injected"), std::string::npos);

    // User information in the address is not used as a login, nor sent.
    device->ClearRequests();
    // Success shows that the login passed as arguments was used, since the device would refuse u
    // and p.
    EXPECT_EQ(library->GetDeviceInfo(QStringLiteral("http://u:p@127.0.0.1:") + port + "/onvif/device_service",
                                     kLogin, kPassword, &info),
              STRAND_OK);
    for (const auto& r : device->Requests())
        EXPECT_EQ(r.raw.find("u:p@"), std::string::npos);

    // Null outputs.
    int error = 0;
    // The exported functions are called directly by name, so the null pointers reach the library
    // itself. The pointers resolved below are valid only while this handle keeps the library
    // loaded.
    auto raw = platform::SharedLibrary::Open(platform::ProgramFolder() + "/libStrand10.so", &error);
    ASSERT_TRUE(raw);
    auto info0 = reinterpret_cast<strand_get_device_info_fn>(raw->Resolve("strand_get_device_info"));
    auto list0 = reinterpret_cast<strand_getprofileslist_fn>(raw->Resolve("strand_getprofileslist"));
    auto item0 = reinterpret_cast<strand_get_profileitem_fn>(raw->Resolve("strand_get_profileitem"));
    auto url0 = reinterpret_cast<strand_getRTSPURL_fn>(raw->Resolve("strand_getRTSPURL"));
    // The address and the texts are usable here, so the null output alone must cause the refusal.
    // The last check passes null for every argument.
    EXPECT_EQ(info0(u"http://127.0.0.1/", u"", u"", nullptr), STRAND_E_ARGUMENT);
    EXPECT_EQ(list0(u"http://127.0.0.1/", u"", u"", nullptr), STRAND_E_ARGUMENT);
    EXPECT_EQ(item0(nullptr, 0), STRAND_E_ARGUMENT);
    EXPECT_EQ(url0(u"http://127.0.0.1/", u"", u"", 0, 0, u"0", nullptr), STRAND_E_ARGUMENT);
    EXPECT_EQ(info0(nullptr, nullptr, nullptr, nullptr), STRAND_E_ARGUMENT);
}

// The library holds a profile list between calls, so two threads that list, read and close at the
// same time could mix up their results. Each thread must still get complete answers.
TEST(Strand10, TwoThreadsAtOnce)
{
    OnvifTestDevice device;
    auto library = Library();
    // Both threads count into one atomic number, and the single check comes after they have ended.
    std::atomic<int> failures{0};
    auto work = [&](int transport) {
        for (int i = 0; i < 4; ++i) {
            OnvifDeviceInfo info;
            if (library->GetDeviceInfo(device.Address(), kLogin, kPassword, &info) != STRAND_OK ||
                info.model != QStringLiteral("ND-2040"))
                ++failures;
            QString url;
            // The end of the address depends on the transport, which differs between the threads,
            // so only the part up to the profile is compared.
            if (library->GetRtspUrl(device.Address(), kLogin, kPassword, transport, 0, QStringLiteral("1"), &url) !=
                    STRAND_OK ||
                !url.startsWith(u"rtsp://127.0.0.1:8554/profile1/"))
                ++failures;
            // A list closed or replaced by the other thread halfway through would show up as a
            // different count or an error.
            std::vector<OnvifProfileItem> items;
            if (library->ReadProfileList(device.Address(), kLogin, kPassword, &items) != STRAND_OK ||
                items.size() != 3)
                ++failures;
        }
    };
    std::thread a(work, 0);
    std::thread b(work, 2);
    // Both threads use the device, the library and the counter by reference, so they must end
    // before the counter is read and the test returns.
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(Strand10, ExportsOnlyItsFiveFunctions)
{
    // Without the tool that lists the names there is nothing to compare, and the test is skipped
    // rather than failed.
    const auto names = testsupport::ExportedNames(platform::ProgramFolder() + QStringLiteral("/libStrand10.so"));
    if (!names)
        GTEST_SKIP() << "nm is not installed";
    // The comparison depends on the order. Sorted by character code, "R" comes before "_", which
    // is why strand_getRTSPURL stands first. A helper that becomes visible by mistake would appear
    // as an extra name.
    EXPECT_EQ(*names, (QStringList{"strand_getRTSPURL", "strand_get_device_info", "strand_get_profileitem",
                                   "strand_getprofileslist", "strand_profilelist_close"}));
}

}  // namespace
