#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "view/ClientSettings.h"

namespace {

const QString kRavelKey = QStringLiteral("Software\\Halden\\Ravel");

TEST(ClientSettings, DefaultsInTableOrder)
{
    const CClientSettings s;
    // Integers and the colour, as the record's table gives them.
    const struct {
        const char* member;
        long long value;
        long long expected;
    } ints[] = {
        {"m_bLeftPanel", s.m_bLeftPanel, 1},
        {"m_nLeftPanelWidth", s.m_nLeftPanelWidth, 212},
        {"m_nSequencing", s.m_nSequencing, 10},
        {"m_nFontSize", s.m_nFontSize, 15},
        {"m_nTimeFormat", s.m_nTimeFormat, 1},
        {"m_nDateFormat", s.m_nDateFormat, 0},
        {"m_nSnapshotCompression", s.m_nSnapshotCompression, 50},
        {"m_nDisplayBuffer", s.m_nDisplayBuffer, 2},
        {"m_nDeinterlacing", s.m_nDeinterlacing, 1},
        {"m_nAspectRatio", s.m_nAspectRatio, 0},
        {"m_bOsdGroupName", s.m_bOsdGroupName, 0},
        {"m_bSequencingEnable", s.m_bSequencingEnable, 0},
        {"m_crOsdColor", s.m_crOsdColor, 0xFFFFFF},
        {"m_bMailAuth", s.m_bMailAuth, 0},
        {"m_bDecodeVisibleOnly", s.m_bDecodeVisibleOnly, 1},
        {"m_nTimelinePeriod", s.m_nTimelinePeriod, 1},
        {"m_nTimelineType", s.m_nTimelineType, 2},
        {"m_bExclusiveMode", s.m_bExclusiveMode, 0},
        {"m_bDisableLackMsg", s.m_bDisableLackMsg, 0},
        {"m_nCameraSyncPeriod", s.m_nCameraSyncPeriod, 0},
        {"m_bSyncNvrFromPc", s.m_bSyncNvrFromPc, 0},
        {"m_bDnsAutomatic", s.m_bDnsAutomatic, 0},
        {"m_nIpMode", s.m_nIpMode, 0},
        {"m_bEnableRtsp", s.m_bEnableRtsp, 0},
        {"m_nBufferingTime", s.m_nBufferingTime, 0},
        {"m_bDecodeOnlyKeyframes", s.m_bDecodeOnlyKeyframes, 0},
        {"m_bShowPlaybackTime", s.m_bShowPlaybackTime, 1},
        {"m_bShowUnregistered", s.m_bShowUnregistered, 0},
        {"m_bOnvifUseDefault", s.m_bOnvifUseDefault, 1},
        {"m_bNoDisplayTimeDiff", s.m_bNoDisplayTimeDiff, 0},
    };
    for (const auto& c : ints)
        EXPECT_EQ(c.value, c.expected) << c.member;
    EXPECT_EQ(s.m_nOsd, (std::array<int, 5>{1, 0, 3, 0, 1}));
    EXPECT_EQ(s.m_dVideoMemoryLimit, (std::array<double, 4>{-1.0, -1.0, -1.0, -1.0}));

    // Texts: null where the default is null, allocated where it is "" or a value.
    const struct {
        const char* member;
        const QString& value;
        const char* expected;  // nullptr: a null text
    } texts[] = {
        {"m_bstrSnapshotFolder", s.m_bstrSnapshotFolder, nullptr},
        {"m_bstrVideoLoss", s.m_bstrVideoLoss, ""},
        {"m_bstrVideoOff", s.m_bstrVideoOff, nullptr},
        {"m_bstrNvrName", s.m_bstrNvrName, "localhost"},
        {"m_bstrIpSs", s.m_bstrIpSs, "localhost"},
        {"m_bstrPortSs", s.m_bstrPortSs, nullptr},
        {"m_bstrLoginSs", s.m_bstrLoginSs, nullptr},
        {"m_bstrPasswordSs", s.m_bstrPasswordSs, nullptr},
        {"m_bstrPortControl", s.m_bstrPortControl, "2220"},
        {"m_bstrPortRelay", s.m_bstrPortRelay, "2323"},
        {"m_bstrPortHttp", s.m_bstrPortHttp, "80"},
        {"m_bstrFtpAddress", s.m_bstrFtpAddress, nullptr},
        {"m_bstrFtpDir", s.m_bstrFtpDir, nullptr},
        {"m_bstrFtpLogin", s.m_bstrFtpLogin, nullptr},
        {"m_bstrFtpPassword", s.m_bstrFtpPassword, nullptr},
        {"m_bstrMailServer", s.m_bstrMailServer, nullptr},
        {"m_bstrMailSendAddr", s.m_bstrMailSendAddr, nullptr},
        {"m_bstrMailDestAddr", s.m_bstrMailDestAddr, nullptr},
        {"m_bstrMailTitle", s.m_bstrMailTitle, nullptr},
        {"m_bstrMailContent", s.m_bstrMailContent, nullptr},
        {"m_bstrMailAccount", s.m_bstrMailAccount, ""},
        {"m_bstrMailPassword", s.m_bstrMailPassword, ""},
        {"m_bstrLanguage", s.m_bstrLanguage, nullptr},
        {"m_bstrAviBackupFolder", s.m_bstrAviBackupFolder, nullptr},
        {"m_bstrPrimDns", s.m_bstrPrimDns, "192.168.0.1"},
        {"m_bstrSecDns", s.m_bstrSecDns, "192.168.0.3"},
        {"m_bstrLocalIp", s.m_bstrLocalIp, "192.168.0.4"},
        {"m_bstrLocalGat", s.m_bstrLocalGat, "192.168.0.1"},
        {"m_bstrLocalSub", s.m_bstrLocalSub, "255.255.255.0"},
        {"m_bstrPortRtsp", s.m_bstrPortRtsp, "554"},
        {"m_bstrOnvifId", s.m_bstrOnvifId, "admin"},
        {"m_bstrOnvifPassword", s.m_bstrOnvifPassword, "6083"},
    };
    for (const auto& c : texts) {
        if (c.expected) {
            EXPECT_FALSE(c.value.isNull()) << c.member;
            EXPECT_EQ(c.value, QString::fromUtf8(c.expected)) << c.member;
        } else {
            EXPECT_TRUE(c.value.isNull()) << c.member;
        }
    }
}

TEST(ClientSettings, CopiesKeepNullAndEmptyApart)
{
    CClientSettings source;
    source.m_bstrVideoOff = QString();                                   // null
    source.m_bstrVideoLoss = QStringLiteral("");                         // empty
    source.m_bstrMailTitle = QString::fromUtf16(u"a\0b", 3);  // an embedded zero
    source.m_bstrIpSs = QString();                                       // null over a default value
    CClientSettings target;
    target.m_bstrVideoOff = QStringLiteral("kept?");
    target.m_bstrVideoLoss = QString();
    target = source;
    EXPECT_TRUE(target.m_bstrVideoOff.isNull());
    EXPECT_FALSE(target.m_bstrVideoLoss.isNull());
    EXPECT_TRUE(target.m_bstrVideoLoss.isEmpty());
    EXPECT_EQ(target.m_bstrMailTitle.size(), 3);
    EXPECT_TRUE(target.m_bstrIpSs.isNull());

    const CClientSettings copy(source);
    EXPECT_TRUE(copy.m_bstrVideoOff.isNull());
    EXPECT_FALSE(copy.m_bstrVideoLoss.isNull());
    EXPECT_TRUE(copy == source);

    // The copy is independent of its source.
    CClientSettings other(source);
    other.m_bstrMailTitle[0] = QChar('x');
    EXPECT_EQ(source.m_bstrMailTitle.at(0), QChar('a'));

    // Assigning to itself changes nothing.
    CClientSettings& self = target;
    target = self;
    EXPECT_TRUE(target.m_bstrVideoOff.isNull());
    EXPECT_TRUE(target == source);
}

TEST(ClientSettings, TheDefaultOnvifPasswordIsASetting)
{
    ASSERT_TRUE(platform::WriteRegistryValue(kRavelKey, QStringLiteral("DefaultOnvifPassword"), QStringLiteral("s3cret")));
    EXPECT_EQ(CClientSettings().m_bstrOnvifPassword, QStringLiteral("s3cret"));
    EXPECT_EQ(DefaultOnvifPassword(), QStringLiteral("s3cret"));
    ASSERT_TRUE(platform::WriteRegistryValue(kRavelKey, QStringLiteral("DefaultOnvifPassword"), QString()));
    EXPECT_EQ(DefaultOnvifPassword(), QStringLiteral("6083"));
    platform::DeleteRegistryValue(kRavelKey, QStringLiteral("DefaultOnvifPassword"));
    EXPECT_EQ(CClientSettings().m_bstrOnvifPassword, QStringLiteral("6083"));
}

}  // namespace

// Only what the page changed goes into the view's record; whatever else the
// record holds now (another page's apply, what the view learnt meanwhile)
// stays, and a change back to the value the page was handed goes in too.
TEST(ClientSettings, APageHandsOnlyWhatItChanged)
{
    CClientSettings given;
    CClientSettings page = given;
    page.m_nFontSize = 20;
    page.m_nOsd[2] = 1;
    page.m_bstrMailServer = QStringLiteral("mail.example");

    CClientSettings view = given;
    view.m_nFontSize = 17;                          // changed by the page too: the page's wins
    view.m_bDecodeVisibleOnly = 0;                  // another page's apply
    view.m_bstrLocalIp = QStringLiteral("10.1.1.1");  // read from the recorder meanwhile
    TakeEditedValues(given, page, &view);
    EXPECT_EQ(view.m_nFontSize, 20);
    EXPECT_EQ(view.m_nOsd[2], 1);
    EXPECT_EQ(view.m_bstrMailServer, QStringLiteral("mail.example"));
    EXPECT_EQ(view.m_bDecodeVisibleOnly, 0);
    EXPECT_EQ(view.m_bstrLocalIp, QStringLiteral("10.1.1.1"));

    // Every member is taken when every member changed.
    CClientSettings all;
    all.m_bLeftPanel = 0;
    TakeEditedValues(CClientSettings(), all, &view);
    EXPECT_EQ(view.m_bLeftPanel, 0);
    TakeEditedValues(given, page, nullptr);  // nothing to write into: nothing happens
}
