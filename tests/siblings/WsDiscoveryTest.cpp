// WS-Discovery: the probe, the reading of replies, and the discovery library
// against an in-test device on 127.0.0.1.

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <QFile>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <pugixml.hpp>
#include <thread>

#include "WsDiscoveryResponder.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "siblings/discovery/WsDiscovery.h"
#include "platform/libraries/discovery.h"
#include "support/TestEnv.h"

using namespace std::chrono_literals;
using testsupport::WaitUntil;
using wsdtest::Endpoint;
using wsdtest::ProbeMatches;

namespace {

// The message id that the parser tests pretend to have sent; a reply counts as ours only when its
// RelatesTo holds this text.
const std::string kId = "uuid:0c3b8a9e-1111-4222-8333-444455556666";

wsd::ProbeReply WsDiscoveryRead(const std::string& text, const std::string& id = kId)
{
    return wsd::ReadProbeMatches(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), id);
}

// Turns UTF-8 literals into the UTF-16 strings in which the parser and the library report their
// texts.
std::u16string U(const char* s) { return QString::fromUtf8(s).toStdU16String(); }

}  // namespace

TEST(WsDiscoveryProbe, AsksForVideoTransmittersWithItsMessageId)
{
    const std::string id = wsd::NewMessageId();
    // rfind with position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(id.rfind("uuid:", 0), 0u);
    EXPECT_NE(id, wsd::NewMessageId());
    const std::string probe = wsd::BuildProbe(id);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(probe.c_str()));
    EXPECT_STREQ(doc.document_element().name(), "s:Envelope");
    // pugixml compares the prefixed name literally, without resolving namespaces, so these paths
    // also pin the prefixes wsa and d that BuildProbe writes.
    EXPECT_EQ(doc.select_node("//wsa:MessageID").node().text().as_string(), id);
    EXPECT_STREQ(doc.select_node("//d:Probe/d:Types").node().text().as_string(), "dn:NetworkVideoTransmitter");
    // The prefix inside the Types text has a meaning only through this declaration, so the two are
    // checked together.
    EXPECT_STREQ(doc.document_element().attribute("xmlns:dn").value(), "http://www.onvif.org/ver10/network/wsdl");
    EXPECT_STREQ(doc.select_node("//wsa:Action").node().text().as_string(),
                 "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe");
}

// Each case gives a reply text, the verdict on the whole envelope, the address lists kept and the
// number of matches dropped. Verdict and drops are separate: a reply to our probe whose only match
// is unusable still reads as Matches, with nothing kept and one dropped.
TEST(WsDiscoveryReply, OnlyOurProbesMatchesWithUsableAddressesAreTaken)
{
    const std::string two = "http://10.0.0.5/onvif/device_service http://[fe80::1]/onvif/device_service";
    struct Case {
        const char* name;
        std::string text;
        wsd::ReplyVerdict verdict;
        std::vector<std::u16string> xaddrs;
        int dropped;
    };
    // Half of a valid envelope leaves its elements unclosed, as a truncated datagram would.
    std::string cut = ProbeMatches(kId, {{"urn:uuid:a", "http://10.0.0.5/x"}});
    cut.resize(cut.size() / 2);
    const std::string long1023(1023 - 7, 'a');
    std::string entityReply = ProbeMatches(kId, {{"urn:uuid:a", "@"}});
    // The entity is put in after the envelope is built, because ProbeMatches would have escaped
    // its ampersand to "&amp;e;".
    entityReply.replace(entityReply.find("@"), 1, "&e;");
    // A document type has to stand between the XML declaration and the root element, hence the
    // insertion just behind "?>".
    entityReply.insert(entityReply.find("?>") + 2, "<!DOCTYPE x [<!ENTITY e \"http://evil/\">]>");
    // The case "no RelatesTo" sends the element with empty text. In the control character case the
    // hex escape ends before the x, so the address holds byte 1 followed by a plain x, and its
    // neighbour in the same reply is still kept.
    const std::vector<Case> cases = {
        {"one", ProbeMatches(kId, {{"urn:uuid:a", "http://10.0.0.5/onvif/device_service"}}),
         wsd::ReplyVerdict::Matches, {U("http://10.0.0.5/onvif/device_service")}, 0},
        {"two addresses", ProbeMatches(kId, {{"urn:uuid:a", two}}), wsd::ReplyVerdict::Matches,
         {QString::fromStdString(two).toStdU16String()}, 0},
        {"blanks of any kind become one", ProbeMatches(kId, {{"urn:uuid:a", "\n\thttp://a/x \r\n  http://b/y\t"}}),
         wsd::ReplyVerdict::Matches, {U("http://a/x http://b/y")}, 0},
        {"three matches", ProbeMatches(kId, {{"urn:uuid:a", "http://a/"}, {"urn:uuid:b", "http://b/"},
                                             {"urn:uuid:c", "http://c/"}}),
         wsd::ReplyVerdict::Matches, {U("http://a/"), U("http://b/"), U("http://c/")}, 0},
        {"another probe's", ProbeMatches("uuid:other", {{"urn:uuid:a", "http://a/"}}),
         wsd::ReplyVerdict::OtherProbe, {}, 0},
        {"no RelatesTo", ProbeMatches("", {{"urn:uuid:a", "http://a/"}}), wsd::ReplyVerdict::OtherProbe, {}, 0},
        {"torn", cut, wsd::ReplyVerdict::NotXml, {}, 0},
        {"not XML", "hello", wsd::ReplyVerdict::NotXml, {}, 0},
        {"a probe", wsd::BuildProbe(kId), wsd::ReplyVerdict::NotProbeMatches, {}, 0},
        {"empty address", ProbeMatches(kId, {{"urn:uuid:a", "  "}}), wsd::ReplyVerdict::Matches, {}, 1},
        {"control character", ProbeMatches(kId, {{"urn:uuid:a", "http://a/\x01x"}, {"urn:uuid:b", "http://b/"}}),
         wsd::ReplyVerdict::Matches, {U("http://b/")}, 1},
        {"longest that fits", ProbeMatches(kId, {{"urn:uuid:a", "http://" + long1023}}), wsd::ReplyVerdict::Matches,
         {QString::fromStdString("http://" + long1023).toStdU16String()}, 0},
        {"oversize", ProbeMatches(kId, {{"urn:uuid:a", "http://" + long1023 + "a"}}), wsd::ReplyVerdict::Matches,
         {}, 1},
        {"entity of a document type is not expanded", entityReply, wsd::ReplyVerdict::Matches, {U("&e;")}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wsd::ProbeReply reply = WsDiscoveryRead(c.text);
        EXPECT_EQ(reply.verdict, c.verdict);
        std::vector<std::u16string> got;
        for (const auto& m : reply.matches)
            got.push_back(m.xaddrs);
        EXPECT_EQ(got, c.xaddrs);
        EXPECT_EQ(reply.droppedMatches, c.dropped);
    }
    // A null buffer gives NotXml even with a nonzero size, so the pointer must be checked before
    // the size is relied on.
    EXPECT_EQ(wsd::ReadProbeMatches(nullptr, 10, kId).verdict, wsd::ReplyVerdict::NotXml);
}

TEST(WsDiscoveryReply, MatchesPerReplyAreCappedAndEndpointsCut)
{
    std::vector<Endpoint> many;
    // 70 is more than kMaxMatchesPerReply, and the surplus must show up in droppedMatches: kept
    // and dropped together make 70.
    for (int i = 0; i < 70; ++i)
        many.push_back({"urn:uuid:" + std::to_string(i), "http://10.0.0." + std::to_string(i) + "/"});
    const wsd::ProbeReply reply = WsDiscoveryRead(ProbeMatches(kId, many));
    EXPECT_EQ(reply.matches.size(), wsd::kMaxMatchesPerReply);
    EXPECT_EQ(reply.droppedMatches, 70 - int(wsd::kMaxMatchesPerReply));

    // An overlong endpoint is shortened and its match kept, unlike an overlong address list, which
    // costs the whole match.
    const wsd::ProbeReply longEndpoint = WsDiscoveryRead(ProbeMatches(kId, {{std::string(300, 'e'), "http://a/"}}));
    ASSERT_EQ(longEndpoint.matches.size(), 1u);
    EXPECT_EQ(longEndpoint.matches[0].endpoint.size(), wsd::kMaxEndpointChars);
}

TEST(WsDiscoveryReply, EachEndpointIsFoundOnceAndItsRecordHoldsItsTexts)
{
    wsd::FoundDevices devices;
    using Added = wsd::FoundDevices::Added;
    EXPECT_EQ(devices.Add({U("urn:uuid:a"), U("http://a/")}), Added::New);
    // The endpoint alone decides identity; a different address list does not make it a new device.
    EXPECT_EQ(devices.Add({U("urn:uuid:a"), U("http://other/")}), Added::Again);
    // Without an endpoint reference, the service addresses name the device.
    EXPECT_EQ(devices.Add({u"", U("http://b/")}), Added::New);
    EXPECT_EQ(devices.Add({u"", U("http://b/")}), Added::Again);
    // Starts at the two devices already held and fills the table to its limit. The decimal names
    // differ from each other and from the earlier ones, while the shared address shows that it
    // plays no part once an endpoint is given.
    for (std::size_t i = devices.Count(); i < wsd::kMaxEndpointsPerProbe; ++i)
        EXPECT_EQ(devices.Add({QString::number(i).toStdU16String(), U("http://c/")}), Added::New);
    EXPECT_EQ(devices.Add({U("urn:uuid:late"), U("http://d/")}), Added::Full);
    EXPECT_EQ(devices.Count(), wsd::kMaxEndpointsPerProbe);

    discovery_device_t record;
    // Nonzero filler makes a missing terminator visible: the strings read back below end correctly
    // only if FillRecord writes the zero itself.
    std::memset(&record, 0x5A, sizeof record);
    // Both texts have the greatest length allowed, so the terminator must fit behind the last
    // character.
    const std::u16string endpoint(wsd::kMaxEndpointChars, u'e');
    const std::u16string xaddrs(wsd::kMaxXAddrsChars, u'x');
    wsd::FillRecord({endpoint, xaddrs}, &record);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(record.endpoint)), endpoint);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(record.xaddrs)), xaddrs);
    wsd::FillRecord({U("urn:uuid:a"), U("http://a/")}, &record);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(record.endpoint)), U("urn:uuid:a"));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(record.xaddrs)), U("http://a/"));
    // Nothing of the longer texts before it is left.
    EXPECT_EQ(record.endpoint[wsd::kMaxEndpointChars - 1], 0);
    // This position held an x after the first fill, so a zero here means the unused tail was
    // cleared too, not just terminated after the short text.
    EXPECT_EQ(record.xaddrs[wsd::kMaxXAddrsChars - 1], 0);
}

// ---- the library ------------------------------------------------------------------------

namespace {

// What the library's callback has reported. The lists need the lock, while calls is atomic so that
// a test can poll it during a running probe.
struct Found {
    std::mutex lock;
    std::vector<std::u16string> xaddrs;
    std::vector<std::u16string> endpoints;
    std::atomic<int> calls{0};
};
// The callback receives only the device and no context pointer, so the fixture publishes its Found
// here. It is set for the length of one test, and Collect must not run outside that time.
Found* g_found = nullptr;

int Collect(const discovery_device_t* device)
{
    std::lock_guard l(g_found->lock);
    g_found->xaddrs.emplace_back(reinterpret_cast<const char16_t*>(device->xaddrs));
    g_found->endpoints.emplace_back(reinterpret_cast<const char16_t*>(device->endpoint));
    // Counted last, so the texts are already stored when a waiting test sees the new number.
    ++g_found->calls;
    return 0;
}

const char16_t kLoopback[] = u"127.0.0.1";

// Loads the real library and points its probes at an in-process responder through a registry value
// that holds the responder's port. Tests then call Probe and compare what Collect gathered with
// what the responder saw.
class DiscoveryLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString path = platform::ProgramFolder() + QStringLiteral("/libdiscovery.so");
        // As the client loads it: never unmapped.
        handle_ = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        ASSERT_NE(handle_, nullptr) << dlerror();
        prove2 = reinterpret_cast<discovery_prove2_fn>(dlsym(handle_, "discovery_prove2"));
        proveExit = reinterpret_cast<discovery_prove2_exit_fn>(dlsym(handle_, "discovery_prove2_exit"));
        ASSERT_TRUE(prove2 && proveExit);
        std::string error;
        // Port 0 takes any free port, so the responder has to be started before its port can be
        // written to the registry for the library.
        ASSERT_TRUE(responder.Start("127.0.0.1", 0, false, &error)) << error;
        ASSERT_TRUE(platform::WriteRegistryValue(QStringLiteral("Software\\Halden\\Discovery"),
                                                 QStringLiteral("ProbeLoopbackPort"), responder.Port()));
        g_found = &found;
    }
    // Runs even when an assertion in SetUp failed, which is why the handle is checked for null.
    void TearDown() override
    {
        platform::DeleteRegistryValue(QStringLiteral("Software\\Halden\\Discovery"),
                                      QStringLiteral("ProbeLoopbackPort"));
        // Stopped while found and the other members still exist.
        responder.Stop();
        g_found = nullptr;
        if (handle_)
            dlclose(handle_);
    }
    // Runs a probe of the given length and returns its result.
    int Probe(int timeoutMs) { return prove2(reinterpret_cast<const uint16_t*>(kLoopback), timeoutMs, &Collect); }

    void* handle_ = nullptr;
    discovery_prove2_fn prove2 = nullptr;
    discovery_prove2_exit_fn proveExit = nullptr;
    wsdtest::WsDiscoveryResponder responder;
    Found found;
};

}  // namespace

TEST_F(DiscoveryLibrary, ReportsEachEndpointOnceWithItsAddressesAtByte260)
{
    EXPECT_EQ(offsetof(discovery_device_t, xaddrs), 260u);
    // One probe draws six datagrams. The foreign id, the broken text, the repeat of endpoint a and
    // the address list of 1107 characters must each vanish without ending the probe, which leaves
    // a, b and c in the order sent.
    responder.SetScript([](const std::string& id) {
        return std::vector<std::string>{
            ProbeMatches("uuid:someone-else", {{"urn:uuid:x", "http://10.9.9.9/"}}),
            "<broken",
            ProbeMatches(id, {{"urn:uuid:a", "http://10.0.0.5/onvif/device_service"}}),
            ProbeMatches(id, {{"urn:uuid:b", "http://10.0.0.6/a http://10.0.0.6:8080/b"},
                              {"urn:uuid:c", "http://[fe80::1]/c http://10.0.0.7/c http://10.0.0.7:81/c"}}),
            ProbeMatches(id, {{"urn:uuid:a", "http://10.0.0.5/onvif/device_service"}}),  // again
            ProbeMatches(id, {{"urn:uuid:d", "http://" + std::string(1100, 'd')}}),     // too long
        };
    });
    // The probe blocks until it is over, so the results can be compared right after it returns.
    EXPECT_EQ(Probe(400), 0);
    EXPECT_EQ(responder.Probes(), 1);
    std::lock_guard l(found.lock);
    // A device with several addresses is reported once, with its whole blank-separated list in one
    // string.
    EXPECT_EQ(found.xaddrs, (std::vector<std::u16string>{U("http://10.0.0.5/onvif/device_service"),
                                                         U("http://10.0.0.6/a http://10.0.0.6:8080/b"),
                                                         U("http://[fe80::1]/c http://10.0.0.7/c http://10.0.0.7:81/c")}));
    EXPECT_EQ(found.endpoints, (std::vector<std::u16string>{U("urn:uuid:a"), U("urn:uuid:b"), U("urn:uuid:c")}));
    // The probe the device saw.
    const std::string probe = responder.ProbeTexts().at(0);
    EXPECT_NE(probe.find("dn:NetworkVideoTransmitter"), std::string::npos);
    EXPECT_NE(probe.find(responder.LastMessageId()), std::string::npos);
}

TEST_F(DiscoveryLibrary, ExitEndsARunningProbePromptlyAndIsHarmlessWhenIdle)
{
    proveExit();  // nothing runs: no effect on the next probe
    responder.Answer({{"urn:uuid:a", "http://10.0.0.5/"}});
    std::atomic<bool> ended{false};
    const auto started = std::chrono::steady_clock::now();
    // Probe blocks its caller, so it needs a thread of its own while the test calls proveExit from
    // this one. Its 300 s are far beyond the 60 s limit below, so finishing in time can only come
    // from the exit call.
    std::thread probe([&] {
        Probe(300000);
        ended = true;
    });
    // A first report proves that the probe is running and has handled a reply; only then does the
    // check that it has not ended mean anything.
    ASSERT_TRUE(WaitUntil([&] { return found.calls == 1; }));
    EXPECT_FALSE(ended);
    proveExit();
    EXPECT_TRUE(WaitUntil([&] { return ended.load(); }, 60s));
    probe.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s) << "the probe's 300 s were waited out";
    // Nothing is reported after the probe ended.
    responder.SendToLastProber(ProbeMatches(responder.LastMessageId(), {{"urn:uuid:late", "http://late/"}}));
    // Gives the late reply time to arrive. It carries the right message id and a new endpoint, so
    // a probe still listening would have reported it and raised calls to 2.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(found.calls, 1);
}

// An unreadable address and a null one both give -1, and the responder's count shows that no probe
// went out to it in either case.
TEST_F(DiscoveryLibrary, ABadLocalAddressFailsAtOnce)
{
    const char16_t bad[] = u"not an address";
    EXPECT_EQ(prove2(reinterpret_cast<const uint16_t*>(bad), 30000, &Collect), -1);
    EXPECT_EQ(prove2(nullptr, 30000, &Collect), -1);
    EXPECT_EQ(responder.Probes(), 0);
}

// The older entry points are still exported and callable, but find nothing: the count is 0,
// fetching item 0 fails with -1 even with a valid record to fill, and discovery_prove returns 0.
TEST_F(DiscoveryLibrary, TheOlderFunctionsDoNothing)
{
    using Int = int (*)();
    EXPECT_EQ(reinterpret_cast<Int>(dlsym(handle_, "discovery_init"))(), 0);
    EXPECT_EQ(reinterpret_cast<Int>(dlsym(handle_, "discovery_get_count"))(), 0);
    discovery_device_t device{};
    EXPECT_EQ(reinterpret_cast<discovery_get_item_fn>(dlsym(handle_, "discovery_get_item"))(0, &device), -1);
    EXPECT_EQ(reinterpret_cast<discovery_prove_fn>(dlsym(handle_, "discovery_prove"))(
                  reinterpret_cast<const uint16_t*>(kLoopback), 100),
              0);
    reinterpret_cast<discovery_term_fn>(dlsym(handle_, "discovery_term"))();
    // Still zero although discovery_prove was given the loopback address, so it reported success
    // without probing the responder.
    EXPECT_EQ(responder.Probes(), 0);
}
