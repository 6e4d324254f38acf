// Faults: the recorder drops the link and comes back (the program follows);
// the recorder goes silent and the operator closes the window (it closes
// without waiting for the recorder); the operator closes while the program and the monitor control
// try recorders that cannot be reached, or look up the names of recorders
// while the name server is silent (it closes at once); the program is killed
// in the middle of a save and started
// again (its files stay whole, and no temporary copy is left behind); FIFOs
// in the data folder hold neither the start nor the close, and a server file
// that is not a file is replaced by its backup; files the program cannot read
// are never written over, nor their backups; a program killed at any moment
// leaves nothing that changes the next start, even one with the same process
// id, nor does a lock an earlier version's settings left naming it, nor the
// settings' lock held by another process.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <set>
#include <sys/file.h>
#include <unistd.h>

#include "FlowSupport.h"
#include "app/Run.h"
#include "common/Language.h"
#include "common/RecorderUid.h"
#include "common/WindowPlacement.h"
#include "link/kelmc_internal.h"
#include "platform/NamedMutex.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelRecordCtl.h"
#include "support/LongKelmWaits.h"
#include "support/OddFiles.h"
#include "support/ProgramProcesses.h"
#include "support/SilentNameServer.h"
#include "support/TestEnv.h"
#include "support/UnreachableListener.h"
#include "support/UnreadableFiles.h"

namespace flows {
namespace {

using testsupport::WaitUntil;

// How long a close that waits for nothing may take: several times what it
// takes on a machine whose every core is busy, in the sanitizer build (where
// the monitor's managers, at a lower priority, end last), and far below
// the waits these flows make a fault wait out (minutes: see
// testsupport::LongKelmWaits; a connect the system itself gives up after
// about two).
constexpr qint64 kPromptCloseMs = 60000;

// The live control heard of the recorder's session going down (5) or up (2).
bool LiveToldSession(IStandInControl* live, int state)
{
    for (const StandInCall& call : CallsNamed(live, QStringLiteral("MakeAction")))
        if (call.Int(0) == -1 && call.Int(1) == LiveAction::RecorderState && call.Int(2) == state)
            return true;
    return false;
}

// The files of the data folder that must load as XML.
QStringList BrokenFiles(const QString& folder)
{
    QStringList broken;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.ncf"), QStringLiteral("*.ssu")}, QDir::Files))
        if (!IsWholeXmlFile(folder + name))
            broken << name;
    return broken;
}

// A command of the frame worker's session (the one that asks for the record
// state; the monitor control has sessions of its own) waits for an answer.
bool WorkerRequestWaits(const RecorderProcess& recorder)
{
    std::set<int> client;
    for (const LoggedCommand& command : recorder.Commands(2640))
        client.insert(command.peer);
    static const QRegularExpression waiting(QStringLiteral("^command (\\d+) \\d+ .*\\(not answered\\)$"));
    for (const QString& line : recorder.LogLines()) {
        const QRegularExpressionMatch m = waiting.match(line);
        if (m.hasMatch() && client.count(m.captured(1).toInt()))
            return true;
    }
    return false;
}

// The built program in a process namespace of its own, where it is process
// 1 at every start, with `shm` as its /dev/shm (kept from one start to the
// next, as a container's is); the program itself when namespaces cannot be
// made here. A library named by FLOWS_PROGRAM_PRELOAD in the environment is
// preloaded into the program alone.
class ProgramInItsOwnNamespace {
public:
    static bool Available()
    {
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {QStringLiteral("--pid"), QStringLiteral("--fork"),
                                                QStringLiteral("--mount-proc"), QStringLiteral("true")});
        return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }

    bool Start(const QString& shm, const QProcessEnvironment& env, bool isolated)
    {
        if (!isolated) {
            QProcessEnvironment own = env;
            if (env.contains(QStringLiteral("FLOWS_PROGRAM_PRELOAD")))
                own.insert(QStringLiteral("LD_PRELOAD"), env.value(QStringLiteral("FLOWS_PROGRAM_PRELOAD")));
            return process_.Start(QStringLiteral(WARDWELL_BINARY), own);
        }
        // the program gets SIGKILL when unshare does (a kill of this process)
        return process_.Start(QStringLiteral("unshare"),
                              {QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--kill-child"),
                               QStringLiteral("--mount-proc"), QStringLiteral("sh"), QStringLiteral("-c"),
                               QStringLiteral("mount --bind \"$1\" /dev/shm || exit 1; "
                                              "[ -z \"$FLOWS_PROGRAM_PRELOAD\" ] || "
                                              "export LD_PRELOAD=\"$FLOWS_PROGRAM_PRELOAD\"; exec \"$0\""),
                               QStringLiteral(WARDWELL_BINARY), shm},
                              env);
    }
    testsupport::ProgramProcess& Process() { return process_; }

    // SIGTERM to the program (in the namespace, unshare's child), then its
    // exit code (-1: still running after the wait, or ended by a signal).
    int Terminate(int waitMs, bool isolated)
    {
        if (!isolated)
            return process_.Terminate(waitMs);
        const qint64 inner = Inner();
        if (inner <= 0 || ::kill(static_cast<pid_t>(inner), SIGTERM) != 0)
            return -1;
        return process_.WaitForEnd(waitMs);
    }

    // SIGKILL, and a wait until the program has ended. In a namespace the
    // kill goes to unshare, whose end the program follows only later (on a
    // busy machine, its idle-class threads long after): until then it still
    // holds what it held (the single-copy lock).
    bool Kill(int waitMs, bool isolated)
    {
        const qint64 inner = isolated ? Inner() : 0;
        if (!process_.Kill(waitMs))
            return false;
        return inner <= 0 || WaitUntil([&] { return HasEnded(inner); }, std::chrono::milliseconds(waitMs));
    }

private:
    // The program in the namespace: unshare's child (0: none, or no namespace).
    qint64 Inner() const
    {
        const qint64 outer = process_.Pid();
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(outer));
        if (outer <= 0 || !children.open(QIODevice::ReadOnly))
            return 0;
        return children.readAll().trimmed().split(' ').value(0).toLongLong();
    }
    // Gone, or a zombie without threads: its descriptors closed, its locks
    // let go. (A killed process's first thread is a zombie at once, while its
    // other threads may still take their turns to end, the descriptors
    // closed only with the last of them.)
    static bool HasEnded(qint64 pid)
    {
        const QStringList threads = QDir(QStringLiteral("/proc/%1/task").arg(pid))
                                        .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (threads.size() > 1)
            return false;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');  // the state follows the name, which may hold anything
        const char state = close >= 0 && close + 2 < text.size() ? text.at(close + 2) : 'X';
        return state == 'Z' || state == 'X';
    }

    testsupport::ProgramProcess process_;
};

class FaultFlows : public FlowTest {
protected:
    // A server file that lists the recorders (address, port) for the monitor
    // control to watch, and client settings that name host:port as the
    // program's recorder.
    void WriteRecorders(const std::vector<std::pair<QString, int>>& recorders, const QString& host, int port)
    {
        QString servers = QStringLiteral("<?xml version=\"1.0\"?>\n<xmldata>\n");
        for (std::size_t i = 0; i < recorders.size(); ++i)
            servers += QStringLiteral("  <nvr_server><nvr_name>Unreachable %1</nvr_name><nvr_ip>%2</nvr_ip>"
                                      "<nvr_port>%3</nvr_port><nvr_login>admin</nvr_login>"
                                      "<nvr_password>6083</nvr_password><nvr_chid>%4</nvr_chid></nvr_server>\n")
                           .arg(i)
                           .arg(recorders[i].first)
                           .arg(recorders[i].second)
                           .arg(NvrUidText(ComputeNvrUid(recorders[i].first, recorders[i].second)));
        apptest::WriteBytes(ServerFilePath(), (servers + QStringLiteral("</xmldata>\n")).toUtf8());
        apptest::WriteBytes(SettingsPath(), QStringLiteral("<?xml version=\"1.0\"?>\n<xmldata><settings>"
                                                           "<ip_ss>%1</ip_ss><port_control>%2</port_control>"
                                                           "</settings></xmldata>\n")
                                                .arg(host)
                                                .arg(port)
                                                .toUtf8());
    }
};

TEST_F(FaultFlows, TheProgramFollowsARecorderThatDropsTheLinkAndComesBack)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        const auto live = program.Live();
        const auto record = program.Record();
        live->ClearCalls();
        record->ClearCalls();
        const qsizetype logins = Recorder().Count(2570);
        const qsizetype statuses = StatusesShown().size();

        ASSERT_TRUE(Recorder().Control("drop"));
        // The program logs in again at once: the outage's status may be
        // replaced before the bar is looked at, so it is looked for among
        // those shown.
        EXPECT_TRUE(WaitUntil([&] { return StatusesShown().mid(statuses).contains(kUnreachable); }, kStateWait))
            << "shown: " << StatusesShown().mid(statuses).join(u" | ").toStdString();
        EXPECT_TRUE(LiveToldSession(live.Get(), 5)) << "the live control heard the session go";
        // The program logs in again by itself.
        EXPECT_TRUE(program.WaitForConnectedStatus()) << "status: " << program.Status().toStdString();
        EXPECT_GT(Recorder().Count(2570), logins);
        EXPECT_TRUE(LiveToldSession(live.Get(), 2)) << "the live control heard the session come back";
        bool recordTold = false;
        for (const StandInCall& call : CallsNamed(record.Get(), QStringLiteral("SetOption")))
            recordTold |= call.Int(0) == RecordOption::Connection && call.Int(1) == 3;
        EXPECT_TRUE(recordTold) << "the record control heard the session come back";
        // Requests are answered again.
        const qsizetype storage = Recorder().Count(2642);
        EXPECT_TRUE(Recorder().WaitForCommands(2642, storage + 1)) << "the storage state is asked again";
    });
    EXPECT_EQ(code, 1);
}

// The recorder goes silent while the program asks it something, each
// request waiting 200 s for its reply: the close waits for none of them.
TEST_F(FaultFlows, ASilentRecorderDoesNotHoldTheClose)
{
    WriteConnectedInstallation();
    const testsupport::LongKelmWaits longWaits(std::chrono::milliseconds(0), 10);
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ASSERT_TRUE(Recorder().Control("answer off"));
        // A request of the program waits for the recorder when the operator closes.
        EXPECT_TRUE(WaitUntil([&] { return WorkerRequestWaits(Recorder()); }, kStateWait))
            << "the program asked nothing of the silent recorder";
    });
    EXPECT_EQ(code, 1);
    EXPECT_GE(LastCloseMs(), 0);
    EXPECT_LT(LastCloseMs(), kPromptCloseMs) << "the window took " << LastCloseMs() << " ms to close";
}

// The program's recorder and every recorder the monitor control watches
// cannot be reached (their connection requests dropped), and every connect
// of the process waits minutes for its completion (the system gives up on
// such a connect after about two minutes): connects of the program and of
// the monitor's managers are under way when the operator closes, and none of
// them is waited out. A close that waited for one would take those two
// minutes.
TEST_F(FaultFlows, UnreachableRecordersDoNotHoldTheClose)
{
    testsupport::UnreachableListeners unreachable(200);
    ASSERT_TRUE(unreachable.Ready());
    const testsupport::LongKelmWaits longWaits(std::chrono::minutes(5), 1);
    std::vector<std::pair<QString, int>> recorders;
    for (int i = 0; i < unreachable.Count(); ++i)
        recorders.emplace_back(QStringLiteral("127.0.0.1"), unreachable.Port(i));
    WriteRecorders(recorders, QStringLiteral("127.0.0.1"), unreachable.Port(0));
    const int code = RunProgram([&](Program& program) {
        QTableView* grid = program.MonitorGrid();
        ASSERT_NE(grid, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return grid->model()->rowCount() == unreachable.Count(); }, kQuickWait));
        // The program's connect first, then the monitor's managers' (each
        // within its first 5 s), until they hold the process's every unit.
        EXPECT_TRUE(WaitUntil([&] { return unreachable.PendingConnects() >= KELMC_CONNECT_LIMIT; }, kStateWait))
            << unreachable.PendingConnects() << " connects under way";
        EXPECT_FALSE(program.ShowsConnected()) << "status: " << program.Status().toStdString();
    });
    EXPECT_EQ(code, 1);
    EXPECT_GE(LastCloseMs(), 0);
    EXPECT_LT(LastCloseMs(), kPromptCloseMs) << "the window took " << LastCloseMs() << " ms to close";
}

// The program's recorder and twenty that the monitor control watches are
// named by host names while the name server never answers (inside the
// namespace of run-with-silent-name-server.sh; skipped elsewhere): the
// lookups of the program and of the monitor's managers, each of which would
// last the resolver's 450 s, are under way when the operator closes, and none
// of them is waited out.
class FaultFlowsSilentNameServer : public FaultFlows {};

TEST_F(FaultFlowsSilentNameServer, RecordersByNameDoNotHoldTheClose)
{
    testsupport::SilentNameServer dns;
    if (!dns.Ready())
        GTEST_SKIP() << dns.Why();
    std::vector<std::pair<QString, int>> recorders;  // the first is the program's
    for (int i = 0; i < 20; ++i)
        recorders.emplace_back(QStringLiteral("recorder-%1.silent.test").arg(i), Recorder().Port() + i);
    WriteRecorders(recorders, recorders[0].first, recorders[0].second);
    const int code = RunProgram([&](Program& program) {
        QTableView* grid = program.MonitorGrid();
        ASSERT_NE(grid, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return grid->model()->rowCount() == 20; }, kQuickWait));
        // the monitor's managers make their first attempts within their first 5 s
        EXPECT_TRUE(WaitUntil(
            [&] {
                // the program's recorder by the program and by the monitor control
                return dns.Queries(recorders[0].first.toStdString()) >= 2 &&
                       std::all_of(recorders.begin(), recorders.end(),
                                   [&](const auto& r) { return dns.Asked(r.first.toStdString()); });
            },
            kStateWait))
            << "names looked up: " << dns.Names();
    });
    EXPECT_EQ(code, 1);
    EXPECT_GE(LastCloseMs(), 0);
    EXPECT_LT(LastCloseMs(), kPromptCloseMs)
        << "the window took " << LastCloseMs() << " ms to close";
}

TEST_F(FaultFlows, KilledDuringASaveItsFilesStayWholeAndNoCopyIsLeft)
{
    if (!QFileInfo(QStringLiteral(WARDWELL_BINARY)).isExecutable())
        GTEST_SKIP() << "the program is not built";
    WriteConnectedInstallation();
    WriteAutoLoginAdmin();
    const QByteArray serverBefore = apptest::ReadBytes(ServerFilePath());
    const QString up = QStringLiteral("Connection status: ") + kClientsUp;
    {
        // The program is held in the middle of writing the server file as it closes, and killed there.
        testsupport::ProgramProcess program;
        QProcessEnvironment env = ProgramEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FLOWS_HOLD_SAVE_LIBRARY));
        env.insert(QStringLiteral("FLOWS_HOLD_SAVE"), QStringLiteral("ravelmserver.ncf"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
        ASSERT_TRUE(program.Start(QStringLiteral(WARDWELL_BINARY), env));
        ASSERT_TRUE(program.WaitFor(kConfigured, 1, kStartWait)) << program.Output().toStdString();
        program.AskToEnd();
        ASSERT_TRUE(program.WaitFor(QStringLiteral("holding the save of ravelmserver.ncf"), 1, kStateWait))
            << program.Output().toStdString();
        ASSERT_TRUE(program.Kill(30000));
    }
    EXPECT_FALSE(TemporaryCopies(DataFolder()).isEmpty()) << "the kill came in the middle of the save";
    EXPECT_EQ(apptest::ReadBytes(ServerFilePath()), serverBefore) << "the server file is the one saved before";
    EXPECT_EQ(BrokenFiles(DataFolder()), QStringList());

    // Started again: it connects at once, and its own close leaves no copy behind.
    {
        testsupport::ProgramProcess program;
        ASSERT_TRUE(program.Start(QStringLiteral(WARDWELL_BINARY), ProgramEnvironment()));
        EXPECT_TRUE(program.WaitFor(up, 1, kStartWait)) << program.Output().toStdString();
        EXPECT_TRUE(program.WaitFor(kConfigured, 1, kStateWait)) << program.Output().toStdString();
        EXPECT_EQ(program.Terminate(60000), 1) << program.Output().toStdString();
    }
    EXPECT_EQ(TemporaryCopies(DataFolder()), QStringList()) << "no temporary copy is left";
    EXPECT_EQ(BrokenFiles(DataFolder()), QStringList());
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/server/name"), kCameraNames);
}

// FIFOs where the program keeps its files: the server file (whose backup
// holds the recorder), the language choice and the search settings. The
// program in its own process starts, connects, and ends on SIGTERM; the server
// file comes back from its backup with the recorder, and every FIFO is kept.
TEST_F(FaultFlows, FifosInTheDataFolderHoldNeitherStartNorCloseAndTheServerFileComesFromItsBackup)
{
    if (!QFileInfo(QStringLiteral(WARDWELL_BINARY)).isExecutable())
        GTEST_SKIP() << "the program is not built";
    WriteConnectedInstallation();
    WriteAutoLoginAdmin();
    const QString backup = DataFolder() + QStringLiteral("Backup/ravelmserver.ncf");
    ASSERT_TRUE(QDir().mkpath(DataFolder() + QStringLiteral("Backup")));
    ASSERT_TRUE(QFile::rename(ServerFilePath(), backup));
    const QString language = DataFolder() + QStringLiteral("language.txt");
    const QString search = DataFolder() + QStringLiteral("ravelmsearch.ncf");
    for (const QString& path : {ServerFilePath(), language, search})
        ASSERT_TRUE(testsupport::MakeOddEntry(path, testsupport::OddKind::Fifo));
    {
        testsupport::ProgramProcess program;
        ASSERT_TRUE(program.Start(QStringLiteral(WARDWELL_BINARY), ProgramEnvironment()));
        EXPECT_TRUE(program.WaitFor(kConfigured, 1, kStartWait)) << program.Output().toStdString();
        EXPECT_EQ(program.Terminate(60000), 1) << program.Output().toStdString();
    }
    // (Checked before it is read: a FIFO left there would hold the test.)
    ASSERT_TRUE(testsupport::IsPlainFile(ServerFilePath()));
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/nvr_server/nvr_ip"), QStringList{QStringLiteral("127.0.0.1")});
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/server/name"), kCameraNames);
    EXPECT_TRUE(testsupport::IsOddEntry(ServerFilePath() + QStringLiteral(".bad"), testsupport::OddKind::Fifo));
    EXPECT_TRUE(testsupport::IsPlainFile(search));
    EXPECT_TRUE(testsupport::IsOddEntry(search + QStringLiteral(".bad"), testsupport::OddKind::Fifo));
    EXPECT_TRUE(testsupport::IsOddEntry(language, testsupport::OddKind::Fifo));
    EXPECT_EQ(BrokenFiles(DataFolder()), QStringList());
}

// The server file and the client settings file were put back by an
// administrator who left them readable to root alone. The program goes on
// without them and says so as it starts; it never writes over them nor over
// their backups, and its close tells that they were not saved, and why.
TEST_F(FaultFlows, FilesTheProgramCannotReadAreNeverWrittenOverNorTheirBackups)
{
    WriteConnectedInstallation();
    const QString backupFolder = DataFolder() + QStringLiteral("Backup/");
    ASSERT_TRUE(QDir().mkpath(backupFolder));
    const QStringList files{ServerFilePath(), SettingsPath()};
    std::map<QString, QByteArray> before;
    for (const QString& file : files) {
        const QString backup = backupFolder + QFileInfo(file).fileName();
        // The backup an older copy: the start finds them different.
        apptest::WriteBytes(backup, apptest::ReadBytes(file) + "\n");
        before[file] = apptest::ReadBytes(file);
        before[backup] = apptest::ReadBytes(backup);
    }
    testsupport::UnreadableFiles unreadable;
    for (const QString& file : files)
        ASSERT_TRUE(unreadable.Make(file)) << file.toStdString();
    const auto told = [this](const QString& part) {
        QStringList texts;
        for (const OperatorPrompts::Message& message : Operator().Messages())
            if (message.text.contains(part))
                texts << message.text;
        return texts;
    };

    const int code = RunProgram([&](Program&) {
        for (const QString& file : files) {
            const QString notice = QStringLiteral("The file %1 cannot be read (%2).")
                                       .arg(QDir::toNativeSeparators(file), testsupport::UnreadableFiles::Cause());
            EXPECT_TRUE(WaitUntil([&] { return told(notice).size() == 1; }, kQuickWait)) << notice.toStdString();
        }
    });
    unreadable.Lift();
    EXPECT_EQ(code, 1);
    for (const auto& [path, bytes] : before)
        EXPECT_EQ(apptest::ReadBytes(path), bytes) << path.toStdString();
    const QStringList closing = told(QStringLiteral("could not be saved"));
    ASSERT_EQ(closing.size(), 1) << LogLinesWith(QStringLiteral("not saved"));
    for (const QString& file : files)
        EXPECT_TRUE(closing[0].contains(QDir::toNativeSeparators(file) +
                                        QStringLiteral(": not read in this session (%1)")
                                            .arg(testsupport::UnreadableFiles::Cause())))
            << closing[0].toStdString();
}

// The program is killed once it is connected, and again while its logins
// wait for a silent recorder; each start is process 1 of a namespace of its
// own when namespaces can be made, as in a container. The next start connects,
// is the only copy (a second one is refused and ends with 0), and closes at
// once on SIGTERM although the recorder has gone silent. Nothing of the
// program is left in the /dev/shm its starts share.
TEST_F(FaultFlows, AProgramKilledAtAnyMomentLeavesNothingThatChangesTheNextStart)
{
    if (!QFileInfo(QStringLiteral(WARDWELL_BINARY)).isExecutable())
        GTEST_SKIP() << "the program is not built";
    WriteConnectedInstallation();
    WriteAutoLoginAdmin();
    const bool isolated = ProgramInItsOwnNamespace::Available();
    const QString shm = Profile() + QStringLiteral("/shm");
    ASSERT_TRUE(QDir().mkpath(shm));
    const QProcessEnvironment env = ProgramEnvironment();
    {
        ProgramInItsOwnNamespace connected;
        ASSERT_TRUE(connected.Start(shm, env, isolated));
        ASSERT_TRUE(connected.Process().WaitFor(kConfigured, 1, kStartWait)) << connected.Process().Output().toStdString();
        ASSERT_TRUE(connected.Kill(30000, isolated));
    }
    ASSERT_TRUE(Recorder().Control("answer off"));
    {
        ProgramInItsOwnNamespace loggingIn;
        const qsizetype logins = Recorder().Count(2570);
        ASSERT_TRUE(loggingIn.Start(shm, env, isolated));
        EXPECT_TRUE(WaitUntil([&] { return Recorder().Count(2570) > logins; }, kStartWait))
            << loggingIn.Process().Output().toStdString();
        ASSERT_TRUE(loggingIn.Kill(30000, isolated));
    }
    ASSERT_TRUE(Recorder().Control("answer on"));

    // Its commands wait ten times as long for their replies (a request
    // 200 s): a close that waited for one would take minutes.
    QProcessEnvironment longWaits = env;
    longWaits.insert(QStringLiteral("FLOWS_PROGRAM_PRELOAD"), QStringLiteral(FLOWS_LONG_KELM_WAITS_LIBRARY));
    longWaits.insert(QStringLiteral("FLOWS_KELM_REPLY_WAIT_FACTOR"), QStringLiteral("10"));
    longWaits.insert(QStringLiteral("ASAN_OPTIONS"),
                     env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    ProgramInItsOwnNamespace next;
    ASSERT_TRUE(next.Start(shm, longWaits, isolated));
    ASSERT_TRUE(next.Process().WaitFor(kConfigured, 1, kStartWait)) << next.Process().Output().toStdString();
    {
        ProgramInItsOwnNamespace second;
        ASSERT_TRUE(second.Start(shm, env, isolated));
        EXPECT_EQ(second.Process().WaitForEnd(30000), 0) << second.Process().Output().toStdString();
        EXPECT_TRUE(second.Process().Output().contains(QStringLiteral("Application is already running")))
            << second.Process().Output().toStdString();
    }
    ASSERT_TRUE(Recorder().Control("answer off"));
    EXPECT_TRUE(WaitUntil([&] { return WorkerRequestWaits(Recorder()); }, kStateWait))
        << "the program asked nothing of the silent recorder";
    QElapsedTimer closing;
    closing.start();
    EXPECT_EQ(next.Terminate(120000, isolated), 1) << next.Process().Output().toStdString();
    EXPECT_LT(closing.elapsed(), kPromptCloseMs)
        << "SIGTERM took " << closing.elapsed() << " ms to end the program";
    std::cout << "[ closed   ] " << closing.elapsed() << " ms after SIGTERM" << (isolated ? " (in a namespace)" : "")
              << std::endl;
    EXPECT_EQ(QDir(shm).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

// A kill in the middle of the clean-exit mark left an earlier version's lock
// file beside the settings, naming the killed program's process id; in a
// container the next start is that process id again, and QSettings took the
// lock for a live one and held the close up to 30 s. The store takes no such
// lock: the close is at once, and the mark is written.
TEST_F(FaultFlows, AStaleSettingsLockNamingTheProgramDoesNotHoldItsClose)
{
    if (!QFileInfo(QStringLiteral(WARDWELL_BINARY)).isExecutable())
        GTEST_SKIP() << "the program is not built";
    if (!ProgramInItsOwnNamespace::Available())
        GTEST_SKIP() << "no process namespace can be made here: the program's process id is not known in advance";
    WriteConnectedInstallation();
    WriteAutoLoginAdmin();
    const QString settings = Profile() + QStringLiteral("/config/Halden");
    ASSERT_TRUE(QDir().mkpath(settings));
    QList<QByteArray> lines;
    {
        // Qt's lock file as this process writes it, made the program's:
        // process 1 of its namespace, named as the program is.
        const QString probe = Profile() + QStringLiteral("/probe.lock");
        QLockFile lock(probe);
        ASSERT_TRUE(lock.tryLock(0));
        lines = apptest::ReadBytes(probe).split('\n');
        ASSERT_GE(lines.size(), 3);
    }
    lines[0] = "1";
    lines[1] = QFileInfo(QStringLiteral(WARDWELL_BINARY)).fileName().toUtf8();
    apptest::WriteBytes(settings + QStringLiteral("/Halden.ini.lock"), lines.join('\n'));
    apptest::WriteBytes(settings + QStringLiteral("/Halden.ini"), "[Ravel]\nAbnormalExit=1\n");

    const QString shm = Profile() + QStringLiteral("/shm");
    ASSERT_TRUE(QDir().mkpath(shm));
    ProgramInItsOwnNamespace program;
    ASSERT_TRUE(program.Start(shm, ProgramEnvironment(), true));
    ASSERT_TRUE(program.Process().WaitFor(kConfigured, 1, kStartWait)) << program.Process().Output().toStdString();
    QElapsedTimer closing;
    closing.start();
    EXPECT_EQ(program.Terminate(60000, true), 1) << program.Process().Output().toStdString();
    // (Qt's lock would hold the close its 30 s)
    EXPECT_LT(closing.elapsed(), 15000)
        << "SIGTERM took " << closing.elapsed() << " ms to end the program";
    std::cout << "[ closed   ] " << closing.elapsed() << " ms after SIGTERM" << std::endl;
    EXPECT_TRUE(apptest::ReadBytes(settings + QStringLiteral("/Halden.ini")).contains("\nAbnormalExit=0\n"))
        << apptest::ReadBytes(settings + QStringLiteral("/Halden.ini")).toStdString();
}

// Another process holds the settings folder's lock (a writer stopped in its
// write, a frozen network home) while the program starts, connects and
// closes: its reads of the settings never wait for the lock, and the
// clean-exit mark the file already holds is not written again, so nothing
// waits out the lock's bound and the file stays as it was.
TEST_F(FaultFlows, AHeldSettingsLockHoldsNeitherTheStartNorTheClose)
{
    if (!QFileInfo(QStringLiteral(WARDWELL_BINARY)).isExecutable())
        GTEST_SKIP() << "the program is not built";
    WriteConnectedInstallation();
    WriteAutoLoginAdmin();
    const QString settings = Profile() + QStringLiteral("/config/Halden");
    const QByteArray stored = "[Ravel]\nAbnormalExit=0\nDefaultOnvifPassword=6083\n";
    apptest::WriteBytes(settings + QStringLiteral("/Halden.ini"), stored);
    ASSERT_TRUE(QFile::setPermissions(settings + QStringLiteral("/Halden.ini"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    struct FolderLock {
        int fd = -1;
        ~FolderLock() { Release(); }
        void Release()
        {
            if (fd >= 0)
                ::close(fd);  // and the lock with it
            fd = -1;
        }
    } lock;
    lock.fd = ::open(QFile::encodeName(settings).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock.fd, 0);
    ASSERT_EQ(::flock(lock.fd, LOCK_EX | LOCK_NB), 0);

    const QProcessEnvironment env = ProgramEnvironment();
    testsupport::ProgramProcess program;
    QElapsedTimer starting;
    starting.start();
    ASSERT_TRUE(program.Start(QStringLiteral(WARDWELL_BINARY), env));
    const bool configured = program.WaitFor(kConfigured, 1, kStartWait);
    const qint64 startMs = starting.elapsed();
    QElapsedTimer closing;
    closing.start();
    const int code = program.Terminate(60000);
    const qint64 closeMs = closing.elapsed();
    lock.Release();
    EXPECT_TRUE(configured) << program.Output().toStdString();
    EXPECT_EQ(code, 1) << program.Output().toStdString();
    std::cout << "[ started  ] " << startMs << " ms to the configured recorder, closed " << closeMs
              << " ms after SIGTERM, the settings locked" << std::endl;
    EXPECT_FALSE(program.Output().contains(QStringLiteral("stayed locked"))) << program.Output().toStdString();
    EXPECT_EQ(apptest::ReadBytes(settings + QStringLiteral("/Halden.ini")), stored);
}

// A termination signal while a notice of the start is open (a damaged
// client settings file restored from its backup, before the login) ends the
// program: no login waits after the notice.
TEST_F(FaultFlows, ATerminationWhileAStartupNoticeIsOpenEndsTheProgram)
{
    WriteConnectedInstallation();
    const QString backup = DataFolder() + QStringLiteral("Backup/ravelmclient.ncf");
    ASSERT_TRUE(QDir().mkpath(DataFolder() + QStringLiteral("Backup")));
    ASSERT_TRUE(QFile::copy(SettingsPath(), backup));
    apptest::WriteBytes(SettingsPath(), "<?xml version=\"1.0\"?>\n<xmldata><settings><ip_");
    bool signalled = false;
    Operator().AnswerMessage(QStringLiteral("was damaged"), [&] {
        // The operator's desktop session ends while the notice shows.
        std::raise(SIGTERM);
        signalled = WaitUntil([&] { return Log()->Contains(QStringLiteral("Signal 15 received")); }, kQuickWait);
        return platform::IDOK;
    });
    const int code = ::Run({QStringLiteral("wardwell")}, SW_SHOWNORMAL);
    QCoreApplication::processEvents();
    CreateLanguage();  // Run took the language service down; the fixture's tear-down expects one
    EXPECT_TRUE(signalled);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Operator().DialogsRun(), QStringList()) << "no login dialog waited";
    ASSERT_FALSE(Operator().Messages().empty());
    EXPECT_TRUE(Operator().Messages()[0].text.contains(QStringLiteral("was damaged")));
}

// A client settings file of tens of megabytes (a real one holds a few
// hundred kilobytes) is not read at every step of the start: it is kept
// aside at once and its backup put in place, so the start stays short, and
// a termination during a start with it ends the program promptly.
TEST_F(FaultFlows, AClientSettingsFileOfTensOfMegabytesHoldsNeitherTheStartNorATermination)
{
    if (!QFileInfo(QStringLiteral(WARDWELL_BINARY)).isExecutable())
        GTEST_SKIP() << "the program is not built";
    WriteConnectedInstallation();
    WriteAutoLoginAdmin();
    ASSERT_TRUE(QDir().mkpath(DataFolder() + QStringLiteral("Backup")));
    ASSERT_TRUE(QFile::copy(SettingsPath(), DataFolder() + QStringLiteral("Backup/ravelmclient.ncf")));
    // Each of the start's many reads of such a file takes seconds (a start
    // of a minute and more); the program reads nothing past 64 MiB at all.
    QByteArray huge = "<?xml version=\"1.0\"?>\n<xmldata><settings><ip_ss>127.0.0.1</ip_ss><port_control>" +
                      QByteArray::number(Recorder().Port()) + "</port_control></settings>\n";
    constexpr qsizetype kHugeBytes = 60 * 1024 * 1024;
    huge.reserve(kHugeBytes + 256);
    for (int i = 0; huge.size() < kHugeBytes; ++i)
        huge += "<layout mode=\"" + QByteArray::number(i) + "\"><a x=\"1\"/><b y=\"2\">text</b></layout>\n";
    huge += "</xmldata>\n";
    apptest::WriteBytes(SettingsPath(), huge);
    huge.clear();
    const auto holdsTheInstanceLock = [this](qint64 pid) {
        QFile lock(Profile() + QStringLiteral("/run/") +
                   QFileInfo(platform::NamedMutex::LockFilePath(kSingleInstanceName)).fileName());
        return lock.open(QIODevice::ReadOnly) && lock.readLine().trimmed() == QByteArray::number(pid);
    };
    // What a termination of the started program takes on this machine now
    // (a sanitizer build on a busy machine takes tens of times what it takes
    // on a quiet one): the termination during the start may take a few times
    // that, while one that waited for the start's reads would take minutes.
    qint64 startedTermination = 0;
    {
        testsupport::ProgramProcess program;
        ASSERT_TRUE(program.Start(QStringLiteral(WARDWELL_BINARY), ProgramEnvironment()));
        EXPECT_TRUE(program.WaitFor(QStringLiteral("Recorder list:"), 1, std::chrono::seconds(30)))
            << "the main window was not made within 30 s: " << program.Output().right(2000).toStdString();
        QElapsedTimer terminating;
        terminating.start();
        EXPECT_EQ(program.Terminate(600000), 1) << program.Output().right(2000).toStdString();
        startedTermination = terminating.elapsed();
        EXPECT_TRUE(program.Output().contains(QStringLiteral("larger than the program reads")))
            << program.Output().right(2000).toStdString();
    }
    EXPECT_GE(QFileInfo(SettingsPath() + QStringLiteral(".bad")).size(), kHugeBytes) << "kept aside as it was";
    EXPECT_EQ(TextsInFile(SettingsPath(), u"/xmldata/settings/port_control"),
              QStringList{QString::number(Recorder().Port())})
        << "its backup in place";

    // The same file again; the operator's session ends as the program starts.
    ASSERT_TRUE(QFile::remove(SettingsPath()));
    ASSERT_TRUE(QFile::rename(SettingsPath() + QStringLiteral(".bad"), SettingsPath()));
    testsupport::ProgramProcess program;
    ASSERT_TRUE(program.Start(QStringLiteral(WARDWELL_BINARY), ProgramEnvironment()));
    ASSERT_TRUE(WaitUntil([&] { return holdsTheInstanceLock(program.Pid()); }, kStartWait))
        << program.Output().toStdString();
    QElapsedTimer terminated;
    terminated.start();
    program.AskToEnd();
    const qint64 bound = std::max<qint64>(15000, 10 * startedTermination);
    EXPECT_NE(program.WaitForEnd(static_cast<int>(bound) + 60000), -1) << program.Output().right(2000).toStdString();
    EXPECT_LT(terminated.elapsed(), bound) << "the termination waited for the start (a termination once the program "
                                              "had started took "
                                           << startedTermination << " ms)";
}

}  // namespace
}  // namespace flows
