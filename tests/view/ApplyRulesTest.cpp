// The apply handlers' widget-free rules: camera identity and the carry-over of
// configuration ids, the privileges document, the routes of control requests.

#include <gtest/gtest.h>

#include "link/CommandCodes.h"
#include "view/ApplyRules.h"

namespace {

// Two calls with the same arguments give cameras with equal identity texts, so a test can pair an
// old and a fresh camera and then vary a single property.
std::unique_ptr<CCameraInfo> Camera(const char* address, const char* port = "2220", const char* channel = "1",
                                    const char* transport = "TCP")
{
    return std::make_unique<CCameraInfo>(u"g", u"cam", QString::fromUtf8(address), QString::fromUtf8(port),
                                         QString::fromUtf8(channel), 0, QString::fromUtf8(transport), u"", u"");
}

TEST(ApplyRules, TheIdentityTextNamesAddressPortTransportRelayAndKind)
{
    // Channel 3 is passed here but does not appear in the expected text: cameras that differ only
    // in channel share one identity.
    auto camera = Camera("10.0.0.1", "2220", "3", "UDP");
    camera->SetRelayName(u"relay1");
    EXPECT_EQ(ConfigIdentityText(*camera), QStringLiteral("10.0.0.1:2220:UDP:relay1:0"));
    // An empty relay name keeps its separator, hence the double colon. The last field becomes 1
    // for the rtsp address although no kind was set, while the plain address above gives 0.
    EXPECT_EQ(ConfigIdentityText(*Camera("rtsp://cam/a", "554")), QStringLiteral("rtsp://cam/a:554:TCP::1"));
}

TEST(ApplyRules, ConfigurationIdsFollowTheCameraAcrossAReplacement)
{
    struct Case {
        const char* name;
        // Applied to the fresh camera only, so each row differs from the old list by at most one
        // property.
        std::function<void(CCameraInfo&)> edit;
        bool keepsOld;
    };
    const Case cases[] = {
        {"unchanged", [](CCameraInfo&) {}, true},
        {"name changed", [](CCameraInfo& c) { c.SetName(u"other"); }, true},
        {"address changed", [](CCameraInfo& c) { c.SetAddress(u"10.0.0.9"); }, false},
        {"port changed", [](CCameraInfo& c) { c.SetPort(u"2221"); }, false},
        {"transport changed", [](CCameraInfo& c) { c.SetTransport(u"UDP"); }, false},
        {"relay changed", [](CCameraInfo& c) { c.SetRelayName(u"r"); }, false},
        {"kind changed", [](CCameraInfo& c) { c.SetAddressKind(2); }, false},
    };
    for (const Case& c : cases) {
        CameraList old;
        old.push_back(Camera("10.0.0.1"));
        old[0]->SetConfigId(0x11000000u, 0x22u);
        CameraList fresh;
        fresh.push_back(Camera("10.0.0.1"));
        fresh[0]->SetConfigId(0x33000000u, 0x44u);  // what the dialog's copy carries
        c.edit(*fresh[0]);
        // Must be read before ApplyConfigIds, which overwrites the id when the identities match.
        // For a changed identity the expected result is this value, left as it was rather than
        // cleared.
        const ULONGLONG copy = fresh[0]->GetConfigId();
        ApplyConfigIds(CollectConfigIds(old), fresh);
        EXPECT_EQ(fresh[0]->GetConfigId(), c.keepsOld ? old[0]->GetConfigId() : copy) << c.name;
    }
}

TEST(ApplyRules, EqualIdentityTextsBothTakeTheFirstCamerasId)
{
    CameraList old;
    old.push_back(Camera("10.0.0.1", "2220", "1"));
    old.push_back(Camera("10.0.0.1", "2220", "1"));
    // The two ids differ so that the checks can tell which old camera supplied the result. A later
    // duplicate must not replace the first entry, and a match does not use the entry up: both
    // fresh cameras get the id built from 0x01000000 and 1.
    old[0]->SetConfigId(0x01000000u, 1u);
    old[1]->SetConfigId(0x02000000u, 2u);
    CameraList fresh;
    fresh.push_back(Camera("10.0.0.1", "2220", "1"));
    fresh.push_back(Camera("10.0.0.1", "2220", "1"));
    ApplyConfigIds(CollectConfigIds(old), fresh);
    EXPECT_EQ(fresh[0]->GetConfigId(), old[0]->GetConfigId());
    EXPECT_EQ(fresh[1]->GetConfigId(), old[0]->GetConfigId());
}

TEST(ApplyRules, ThePrivilegesDocument)
{
    const PrivilegesDocument document = BuildPrivilegesDocument();
    QString functional = QStringLiteral("<functional>");
    // The documents are compared as whole strings, so the order of this list matters as well as
    // its content. The types double from 1 to 128, then jump to 4096.
    for (int type : {1, 2, 4, 8, 16, 32, 64, 128, 4096})
        functional += QStringLiteral("<privilege type=\"%1\">1</privilege>").arg(type);
    functional += QStringLiteral("</functional>");
    EXPECT_EQ(document.whole, QStringLiteral("<privileges><user_privileges nvrs_id=\"10\"><cameras all=\"1\"/>") +
                                  functional + QStringLiteral("</user_privileges></privileges>"));
    // The record form has neither the outer privileges element nor the cameras element, but shares
    // the same functional block.
    EXPECT_EQ(document.forRecord,
              QStringLiteral("<user_privileges nvrs_id=\"10\">") + functional + QStringLiteral("</user_privileges>"));
}

TEST(ApplyRules, ControlRequestsAreRoutedByKind)
{
    struct Case {
        int kind;
        int command;
        int connectState;
        bool exclusive;
        bool mpegTs;
    };
    // Kinds without a command give 0, and connectState is -1 except for kinds 0 and 1. The
    // out-of-range kind -1 gets the same neutral route as 6, 7 and 10.
    const Case cases[] = {
        {0, 2648, 0, false, false}, {1, 2647, 1, false, false}, {2, 2649, -1, false, false},
        {3, 2650, -1, false, false}, {4, 2616, -1, false, false}, {5, 0, -1, true, false},
        {6, 0, -1, false, false},   {7, 0, -1, false, false},   {8, 2659, -1, false, false},
        {9, 0, -1, false, true},    {10, 0, -1, false, false},  {-1, 0, -1, false, false},
    };
    for (const Case& c : cases) {
        const ControlCommandRoute route = RouteControlCommand(c.kind);
        // The streamed kind identifies the failing row, since EXPECT_EQ lets the loop go on after
        // a mismatch.
        EXPECT_EQ(route.command, c.command) << c.kind;
        EXPECT_EQ(route.connectState, c.connectState) << c.kind;
        EXPECT_EQ(route.shareExclusive, c.exclusive) << c.kind;
        EXPECT_EQ(route.mpegTs, c.mpegTs) << c.kind;
    }
}

}  // namespace
