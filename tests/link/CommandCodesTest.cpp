// The command-code table, the settings the client's manager reads, and the
// local recorder service.

#include "NetMngrTestSupport.h"
#include "common/ConfigFiles.h"
#include "link/CommandCodes.h"
#include "link/NetworkMngr.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <set>

using namespace netmgrtest;

namespace {

// Checks the kelm command table against its lookup functions, then builds CNetworkMngr objects to
// see which host, port and service calls come out of them. The settings tests put a real file at
// the path the program itself resolves, so the file must be in place before a manager is
// constructed. The service tests replace the query, stop and error-report hooks in the options
// with a recording fake. That fake has to outlive the manager, because destroying a client manager
// also runs the stop.
TEST(CommandCodesTest, EveryCodeIsListedOnceInItsRange)
{
    std::set<std::uint32_t> seen;
    for (const kelm::CommandInfo& info : kelm::kCommandTable) {
        SCOPED_TRACE(info.code);
        EXPECT_TRUE(seen.insert(info.code).second);
        // Compares addresses, so the lookup must return the table's own entry and not an equal
        // copy. This works only because the loop variable is a reference.
        EXPECT_EQ(kelm::FindCommand(info.code), &info);
        switch (info.direction) {
        case kelm::Direction::Notification:
            EXPECT_TRUE(kelm::IsNotificationCode(info.code));
            EXPECT_EQ(info.timeoutS, 0);
            break;
        case kelm::Direction::Handshake:
        case kelm::Direction::KeepAlive:
            EXPECT_EQ(info.session, kelm::Session::Protocol);
            break;
        // Directions not named above land here, Raw included, so a new direction must also keep to
        // the command range and have a positive time-out.
        default:
            EXPECT_GE(info.code, kelm::kFirstCommandCode);
            EXPECT_LE(info.code, kelm::kLastCommandCode);
            EXPECT_GT(info.timeoutS, 0);
        }
    }
    EXPECT_EQ(kelm::FindCommand(2700), nullptr);
    EXPECT_EQ(kelm::FindCommand(2836), nullptr);
    EXPECT_FALSE(kelm::IsNotificationCode(2831));
    EXPECT_FALSE(kelm::IsNotificationCode(2836));
}

TEST(CommandCodesTest, SecondSessionTimeOutsFollowTheTable)
{
    for (const kelm::CommandInfo& info : kelm::kCommandTable) {
        // Raw entries are left out, so nothing is required here of the time-out the lookup gives
        // for them.
        if (info.session != kelm::Session::Second || info.direction == kelm::Direction::Raw)
            continue;
        SCOPED_TRACE(info.code);
        EXPECT_EQ(kelm::SecondSessionTimeoutS(info.code), info.timeoutS);
    }
    // A literal value catches a change that the loop would miss, since there the table and the
    // lookup could move together.
    EXPECT_EQ(kelm::SecondSessionTimeoutS(kelm::kCmdGetRecordedPeriods), 50);
    // Login has two time-outs in one entry: timeoutS must match the client's control login option
    // and otherTimeoutS its second login option.
    EXPECT_EQ(kelm::FindCommand(kelm::kCmdLogin)->timeoutS, NetworkMngrOptions::Client().controlLoginTimeoutS);
    EXPECT_EQ(kelm::FindCommand(kelm::kCmdLogin)->otherTimeoutS, NetworkMngrOptions::Client().secondLoginTimeoutS);
}

// ---- The client settings file -------------------------------------------------------------

class SettingsTest : public ::testing::Test {
protected:
    // Creates the directory too, because opening a file for writing does not create missing
    // parents. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        BuildConfigFilePath(&path, ConfigLocal);
        ASSERT_FALSE(path.isEmpty());
        QDir().mkpath(QFileInfo(path).path());
    }
    void TearDown() override { QFile::remove(path); }

    // Replaces the whole file. The local QFile closes on return, which flushes the content before
    // a manager reads it. A failed open ends only this helper, not the calling test.
    void Write(const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    QString path;
};

TEST_F(SettingsTest, HostAndPortComeFromTheClientSettingsFile)
{
    struct Case {
        const char* name;
        QByteArray content;  // empty: no file
        QString host;
        int port;
    };
    // The fallbacks are not symmetric. A bad port such as 12ab keeps the host and gives 2220, and
    // an empty ip_ss element still lets port 3000 through, but with no ip_ss element at all the
    // port is ignored. A damaged file yields nothing, not even the host text that precedes the
    // break.
    const std::vector<Case> cases = {
        {"no file", {}, QStringLiteral("localhost"), 2220},
        {"both", "<xmldata><settings><ip_ss>10.1.2.3</ip_ss><port_control>2345</port_control></settings></xmldata>",
         QStringLiteral("10.1.2.3"), 2345},
        {"port not a number", "<xmldata><settings><ip_ss>nvr.local</ip_ss><port_control>12ab</port_control></settings></xmldata>",
         QStringLiteral("nvr.local"), 2220},
        {"empty host", "<xmldata><settings><ip_ss/><port_control>3000</port_control></settings></xmldata>",
         QStringLiteral("localhost"), 3000},
        {"port without host", "<xmldata><settings><port_control>3000</port_control></settings></xmldata>",
         QStringLiteral("localhost"), 2220},
        {"damaged file", "<xmldata><settings><ip_ss>10.0.0.1", QStringLiteral("localhost"), 2220},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's file, so that empty content really means a missing file.
        QFile::remove(path);
        if (!c.content.isEmpty())
            Write(c.content);
        CNetworkMngr mngr(nullptr, nullptr, Fast());
        EXPECT_EQ(mngr.GetAddress(), c.host);
        EXPECT_EQ(mngr.Options().defaultPort, c.port);
    }
    // the monitor build reads no file
    Write("<xmldata><settings><ip_ss>10.1.2.3</ip_ss><port_control>2345</port_control></settings></xmldata>");
    // Three ports tell the sources apart: 2345 in the file, 2500 passed in and 2220 as the
    // default. The default must stay 2220, changed by neither of the others.
    CNetworkMngr monitor(nullptr, nullptr, QStringLiteral("192.168.0.9"), 2500, QStringLiteral("admin"), QString(),
                         Fast(NetworkMngrOptions::Monitor()));
    EXPECT_EQ(monitor.GetAddress(), QStringLiteral("192.168.0.9"));
    EXPECT_EQ(monitor.Options().defaultPort, 2220);
}

// ---- The local recorder service ------------------------------------------------------------

struct FakeService {
    platform::ServiceState state = platform::ServiceState::NotInstalled;
    platform::ServiceStop stops = platform::ServiceStop::Stopped;
    QString detail;
    int queries = 0;
    int stopsAsked = 0;
    QString stopName;
    std::uint32_t stopWait = 0;
    std::vector<std::pair<QString, QString>> reports;  // text, caption

    // The hooks capture this, so the fake must neither move nor be destroyed while a manager holds
    // the returned options.
    NetworkMngrOptions Options(NetworkMngrOptions options)
    {
        options = Fast(options);
        options.serviceControl.query = [this](const QString&) {
            ++queries;
            return state;
        };
        options.serviceControl.stop = [this](const QString& name, std::uint32_t waitMs, QString* words) {
            ++stopsAsked;
            stopName = name;
            stopWait = waitMs;
            if (words)
                *words = detail;
            return stops;
        };
        options.reportServiceError = [this](const QString& text, const QString& caption) {
            reports.emplace_back(text, caption);
        };
        return options;
    }
};

TEST(LocalServiceTest, StopNVRSStopsOnlyARunningServiceAndReportsAFailure)
{
    using platform::ServiceState;
    using platform::ServiceStop;
    struct Case {
        const char* name;
        ServiceState state;
        ServiceStop stops;
        int stopsAsked;
        const char* reported;  // a word of the box's text; null: no box
    };
    const std::vector<Case> cases = {
        {"not installed", ServiceState::NotInstalled, ServiceStop::Stopped, 0, nullptr},
        {"stopped", ServiceState::Stopped, ServiceStop::Stopped, 0, nullptr},
        {"stop pending", ServiceState::StopPending, ServiceStop::Stopped, 0, nullptr},
        {"running, stops", ServiceState::Running, ServiceStop::Stopped, 1, nullptr},
        {"running, gone meanwhile", ServiceState::Running, ServiceStop::NotInstalled, 1, nullptr},
        {"running, stopped meanwhile", ServiceState::Running, ServiceStop::NotRunning, 1, nullptr},
        // an ordinary user sees nothing stopped and no box
        {"running, access denied", ServiceState::Running, ServiceStop::AccessDenied, 1, nullptr},
        {"running, does not stop in time", ServiceState::Running, ServiceStop::TimedOut, 1, "1460"},
        {"running, the service manager refuses", ServiceState::Running, ServiceStop::Failed, 1, "Unit is masked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the manager and so destroyed after it, which keeps the hooks valid
        // during the manager's destructor.
        FakeService service;
        service.state = c.state;
        service.stops = c.stops;
        service.detail = QStringLiteral("Unit is masked.");
        CNetworkMngr mngr(nullptr, nullptr, service.Options(NetworkMngrOptions::Client()));
        // The result is 1 even when the stop fails or times out; a failure shows only through the
        // report hook.
        EXPECT_EQ(mngr.StopNVRS(true), 1);
        EXPECT_EQ(service.queries, 1);
        EXPECT_EQ(service.stopsAsked, c.stopsAsked);
        // Without a stop call the recorded name and wait still hold their initial values, so they
        // are compared only after one.
        if (c.stopsAsked) {
            EXPECT_EQ(service.stopName, QStringLiteral("nvrs"));
            EXPECT_EQ(service.stopWait, 10000u);
        }
        // Must be an assertion that ends the test, since reports[0] is read next.
        ASSERT_EQ(service.reports.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(service.reports[0].second, QStringLiteral("StopNVRS"));
            EXPECT_TRUE(service.reports[0].first.contains(QString::fromLatin1(c.reported)))
                << service.reports[0].first.toStdString();
            // Checked in both directions: the Failed case must show the service manager's own
            // words without 1460.
            EXPECT_EQ(service.reports[0].first.contains(QStringLiteral("1460")), c.stops == ServiceStop::TimedOut)
                << "only a real time-out is reported as one";
        }
        service.state = ServiceState::NotInstalled;  // the destructor's own stop finds nothing
    }
}

TEST(LocalServiceTest, DestructionStopsTheServiceOnlyInTheClientBuild)
{
    FakeService client;
    // The service stays Running to the end of the inner block, so the one stop counted can come
    // only from the destructor.
    client.state = platform::ServiceState::Running;
    { CNetworkMngr mngr(nullptr, nullptr, client.Options(NetworkMngrOptions::Client())); }
    EXPECT_EQ(client.stopsAsked, 1);

    FakeService monitor;
    monitor.state = platform::ServiceState::Running;
    {
        CNetworkMngr mngr(nullptr, nullptr, QStringLiteral("127.0.0.1"), 2220, QStringLiteral("admin"), QString(),
                          monitor.Options(NetworkMngrOptions::Monitor()));
        EXPECT_EQ(mngr.StopNVRS(true), 1);
    }
    // Read after the block closes, so the zeros cover both the explicit StopNVRS call and the
    // destructor. The monitor build returns 1 without even querying the state.
    EXPECT_EQ(monitor.queries, 0);
    EXPECT_EQ(monitor.stopsAsked, 0);
}

}  // namespace
