// Faults: the recorder drops the link and comes back (the program follows);
// the recorder goes silent and the operator closes the window (it closes
// within 5 s); the program is killed in the middle of a save and started
// again (its files stay whole, and no temporary copy is left behind); FIFOs
// in the data folder hold neither the start nor the close, and a server file
// that is not a file is replaced by its backup.

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <set>

#include "FlowSupport.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelRecordCtl.h"
#include "support/OddFiles.h"
#include "support/TestEnv.h"

namespace flows {
namespace {

using testsupport::WaitUntil;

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

class FaultFlows : public FlowTest {};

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

        ASSERT_TRUE(Recorder().Control("drop"));
        EXPECT_TRUE(program.WaitForStatus(kUnreachable)) << "status: " << program.Status().toStdString();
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

TEST_F(FaultFlows, ASilentRecorderDoesNotHoldTheClose)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ASSERT_TRUE(Recorder().Control("answer off"));
        // A request of the program waits for the recorder when the operator closes.
        EXPECT_TRUE(WaitUntil([&] { return WorkerRequestWaits(Recorder()); }, kStateWait))
            << "the program asked nothing of the silent recorder";
    });
    EXPECT_EQ(code, 1);
    EXPECT_GE(LastCloseMs(), 0);
    EXPECT_LT(LastCloseMs(), 5000) << "the window took " << LastCloseMs() << " ms to close";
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

}  // namespace
}  // namespace flows
