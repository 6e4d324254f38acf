// The built client program against the built recorder simulator, each in a
// process of its own on 127.0.0.1, with a data folder of their own: the
// automatic login, the recorder list, the connection at start, a lost link,
// a refused login, and the end by a termination signal.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <chrono>
#include <memory>
#include <string>

#include "AppTestSupport.h"
#include "app/Run.h"
#include "common/AccountStore.h"
#include "common/RecorderUid.h"
#include "common/XmlHelpers.h"
#include "platform/NamedMutex.h"
#include "support/ProgramProcesses.h"
#include "support/TestEnv.h"

namespace {

using namespace std::chrono_literals;
using apptest::AppTest;

// Generous: both programs may run under the sanitizers on a loaded machine.
constexpr auto kStartWait = 90s;
constexpr auto kStateWait = 60s;
constexpr int kExitWaitMs = 60000;

const QString kClientsUp = QStringLiteral("Connection status: Clients: 0");
const QString kUnreachable = QStringLiteral("Connection status: Trying connection : NVR unreachable");
const QString kRefused = QStringLiteral("Connection status: Trying connection :ID/PW mismatch");

// The client program with its standard output and error as one text.
class ClientProcess : public testsupport::ProgramProcess {
public:
    bool Start(const QProcessEnvironment& env) { return ProgramProcess::Start(QStringLiteral(WARDWELL_BINARY), env); }
    bool WaitFor(const QString& text, int times = 1, std::chrono::milliseconds timeout = kStateWait)
    {
        return ProgramProcess::WaitFor(text, times, timeout);
    }
    int Terminate() { return ProgramProcess::Terminate(kExitWaitMs); }
};

class ClientEndToEnd : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        for (const char* program : {WARDWELL_BINARY, KELM_RECORDER_PATH}) {
            if (!QFileInfo(QString::fromLocal8Bit(program)).isExecutable())
                GTEST_SKIP() << program << " is not built: build the programs to run this test";
        }
        ASSERT_TRUE(QDir().mkpath(Profile() + QStringLiteral("/replies")));
    }

    // The simulator on a free port; false with the reason in `why`.
    bool StartRecorder(std::string* why, const std::vector<std::string>& options = {})
    {
        const bool started = recorder_.Start(KELM_RECORDER_PATH, Profile() + QStringLiteral("/replies"),
                                             Profile() + QStringLiteral("/commands.log"), why, options,
                                             std::chrono::duration_cast<std::chrono::milliseconds>(kStartWait));
        port_ = recorder_.Port();
        return started;
    }

    // One control line; true when the simulator answers "ok <word>".
    bool Control(const std::string& line) { return recorder_.Control(line); }

    // The administrator logs in on their own; the client settings name the
    // recorder of the server file as the one to connect to.
    void WriteDataFolder(bool autoLogin)
    {
        if (autoLogin)
            WriteAutoLoginAdmin();
        else
            ASSERT_TRUE(CreateDefaultAccountStore(AccountPath()));
        apptest::WriteBytes(SettingsPath(), QStringLiteral("<?xml version=\"1.0\"?><xmldata><settings>"
                                                           "<ip_ss>127.0.0.1</ip_ss><port_control>%1</port_control>"
                                                           "</settings></xmldata>")
                                                .arg(port_)
                                                .toUtf8());
        apptest::WriteBytes(DataFolder() + QStringLiteral("ravelmserver.ncf"),
                            QStringLiteral("<?xml version=\"1.0\"?><xmldata><nvr_server><nvr_name>Lobby</nvr_name>"
                                           "<nvr_ip>127.0.0.1</nvr_ip><nvr_port>%1</nvr_port>"
                                           "<nvr_login>admin</nvr_login><nvr_password>rec-secret</nvr_password>"
                                           "<nvr_chid>0</nvr_chid></nvr_server></xmldata>")
                                .arg(port_)
                                .toUtf8());
    }

    // Everything the client keeps or reads lies below the test's folder.
    QProcessEnvironment ClientEnvironment() const
    {
        return testsupport::ProgramEnvironment(Profile(), QStringLiteral(WARDWELL_TESTS_DIR "/lsan.supp"));
    }

    QStringList RecorderLog() const { return recorder_.LogLines(); }
    qsizetype Commands(int code) const { return recorder_.Count(code); }

    // True once the single-instance lock names the process: its signal
    // handlers are in place from then on.
    bool HoldsTheInstanceLock(qint64 pid) const
    {
        QFile lock(Profile() + QStringLiteral("/run/") +
                   QFileInfo(platform::NamedMutex::LockFilePath(kSingleInstanceName)).fileName());
        return lock.open(QIODevice::ReadOnly) && lock.readLine().trimmed() == QByteArray::number(pid);
    }

    testsupport::RecorderProcess recorder_;
    int port_ = 0;
};

TEST_F(ClientEndToEnd, ConnectsToItsRecorderAtStartAndFollowsTheLink)
{
    std::string why;
    ASSERT_TRUE(StartRecorder(&why)) << why;
    WriteDataFolder(true);
    const QString uidText = NvrUidText(ComputeNvrUid(QStringLiteral("127.0.0.1"), port_));
    {
        ClientProcess client;
        ASSERT_TRUE(client.Start(ClientEnvironment()));

        // The list of registered recorders: the one of the server file, by the
        // UID of its address and port; its password stays out of the log.
        ASSERT_TRUE(client.WaitFor(QStringLiteral("</nvrslist>"), 1, kStartWait)) << client.Output().toStdString();
        const QRegularExpressionMatch list =
            QRegularExpression(QStringLiteral("Recorder list: (.*</nvrslist>)")).match(client.Output());
        ASSERT_TRUE(list.hasMatch()) << client.Output().toStdString();
        XmlDocument doc;
        ASSERT_EQ(LoadXmlString(list.captured(1), &doc), S_OK) << list.captured(1).toStdString();
        std::vector<XmlNode> nvrs;
        SelectNodesToVector(doc, u"/nvrslist/nvr", &nvrs);
        ASSERT_EQ(nvrs.size(), 1u) << list.captured(1).toStdString();
        EXPECT_EQ(nvrs[0].Attribute(u"UID"), QString::number(ComputeNvrUid(QStringLiteral("127.0.0.1"), port_)));
        EXPECT_EQ(nvrs[0].Attribute(u"Name"), QStringLiteral("Lobby"));
        EXPECT_EQ(nvrs[0].Attribute(u"Port"), QString::number(port_));

        // It connects without being asked: logged in, the servers read.
        ASSERT_TRUE(client.WaitFor(kClientsUp)) << client.Output().toStdString();
        EXPECT_TRUE(testsupport::WaitUntil([&] { return Commands(2608) > 0; }, 30s))
            << RecorderLog().join('\n').toStdString();
        EXPECT_FALSE(
            RecorderLog().filter(QRegularExpression(QStringLiteral("^command \\d+ 2570 .*login=admin"))).isEmpty());

        // The recorder drops the link: unreachable, then connected again.
        ASSERT_TRUE(Control("drop"));
        ASSERT_TRUE(client.WaitFor(kUnreachable)) << client.Output().toStdString();
        ASSERT_TRUE(client.WaitFor(kClientsUp, 2)) << client.Output().toStdString();

        // A termination signal closes the main window as a confirmed close: exit code 1.
        EXPECT_EQ(client.Terminate(), 1) << client.Output().toStdString();
        EXPECT_FALSE(client.Output().contains(QStringLiteral("rec-secret")));
    }

    // The files were saved on the way out: the recorder's id and the current recorder.
    XmlDocument server;
    ASSERT_EQ(LoadXmlFile(DataFolder() + QStringLiteral("ravelmserver.ncf"), &server), S_OK);
    QString text;
    ASSERT_EQ(GetNodeTextByXPath(server, u"/xmldata/nvr_server/nvr_chid", &text), S_OK);
    EXPECT_EQ(text, uidText);
    XmlDocument settings;
    ASSERT_EQ(LoadXmlFile(SettingsPath(), &settings), S_OK);
    ASSERT_EQ(GetNodeTextByXPath(settings, u"/xmldata/settings/ip_ss", &text), S_OK);
    EXPECT_EQ(text, QStringLiteral("127.0.0.1"));
    ASSERT_EQ(GetNodeTextByXPath(settings, u"/xmldata/settings/port_control", &text), S_OK);
    EXPECT_EQ(text, QString::number(port_));

    // So the next start connects at once.
    const qsizetype loginsBefore = Commands(2570);
    ClientProcess again;
    ASSERT_TRUE(again.Start(ClientEnvironment()));
    ASSERT_TRUE(again.WaitFor(kClientsUp, 1, kStartWait)) << again.Output().toStdString();
    EXPECT_GT(Commands(2570), loginsBefore);
    EXPECT_EQ(again.Terminate(), 1) << again.Output().toStdString();
}

TEST_F(ClientEndToEnd, ARefusedLoginIsShownAsTheMismatchUntilTheRecorderAccepts)
{
    std::string why;
    ASSERT_TRUE(StartRecorder(&why, {"--login-status", "12"})) << why;
    WriteDataFolder(true);
    ClientProcess client;
    ASSERT_TRUE(client.Start(ClientEnvironment()));
    ASSERT_TRUE(client.WaitFor(kRefused, 1, kStartWait)) << client.Output().toStdString();
    EXPECT_FALSE(client.Output().contains(kClientsUp));

    ASSERT_TRUE(Control("login 0"));
    ASSERT_TRUE(client.WaitFor(kClientsUp)) << client.Output().toStdString();
    EXPECT_EQ(client.Terminate(), 1) << client.Output().toStdString();
}

TEST_F(ClientEndToEnd, ATerminationSignalAtTheLoginEndsTheProgramWithZero)
{
    port_ = 2220;            // not listened on: nothing gets that far
    WriteDataFolder(false);  // the login dialog waits for an operator nobody plays
    ClientProcess client;
    ASSERT_TRUE(client.Start(ClientEnvironment()));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return HoldsTheInstanceLock(client.Pid()); }, kStartWait))
        << client.Output().toStdString();

    EXPECT_EQ(client.Terminate(), 0) << client.Output().toStdString();
    EXPECT_FALSE(client.Output().contains(QStringLiteral("Recorder list:"))) << "no main window was made";
}

}  // namespace
