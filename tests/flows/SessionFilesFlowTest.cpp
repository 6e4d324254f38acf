// What the client keeps of its own from one session to the next: the server
// file's client-side camera values (bitrate, frame rate, resolution, FTP
// folder) survive three connected sessions in a row, and the presets reach
// the live control, an edit made there is saved, and the edit comes back.
// Sessions that never read the recorder's configuration (a silent recorder, a
// close right after the start) leave those values and the search settings as
// they were, in the files and in their backups. A damaged search settings
// file comes back from its backup; files deleted while their backups are
// there come back from them, and the close writes no defaults over either.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "FlowSupport.h"
#include "common/RecorderUid.h"
#include "platform/controls/ControlEvents.h"
#include "platform/controls/RavelLiveCtl.h"
#include "support/TestEnv.h"

namespace flows {
namespace {

using testsupport::WaitUntil;

// The Front door camera's values as the client keeps them.
struct KeptValues {
    QString bitrate;
    QString framerate;
    QString resolution;
    QString ftpFolder;
    friend bool operator==(const KeptValues&, const KeptValues&) = default;
};

std::ostream& operator<<(std::ostream& out, const KeptValues& v)
{
    return out << "bitrate " << v.bitrate.toStdString() << ", framerate " << v.framerate.toStdString()
               << ", resolution " << v.resolution.toStdString() << ", ftp_folder " << v.ftpFolder.toStdString();
}

KeptValues FrontDoorValues(const QString& serverFile)
{
    auto one = [&](const char16_t* xpath) {
        const QStringList texts = TextsInFile(serverFile, xpath);
        return texts.size() == 1 ? texts.front() : QStringLiteral("<%1 found>").arg(texts.size());
    };
    return {one(u"/xmldata/server[name='Front door']/stream_settings/bitrate"),
            one(u"/xmldata/server[name='Front door']/stream_settings/framerate"),
            one(u"/xmldata/server[name='Front door']/stream_settings/resolution"),
            one(u"/xmldata/server[name='Front door']/ftp_folder")};
}

const KeptValues kKept{QStringLiteral("777"), QStringLiteral("7.0"), QStringLiteral("3"), QStringLiteral("/srv/ftp/front-door")};

// The presets the live control holds, as a document of its own form.
QString PresetsDocument(const QString& lobbyPreset)
{
    return QStringLiteral("<ptz_presets><camera key=\"838158952\"><preset index=\"1\" name=\"%1\"/></camera>"
                          "</ptz_presets>")
        .arg(lobbyPreset);
}

// The live control was given presets that hold the name.
bool LiveGotPresets(IStandInControl* live, const QString& name)
{
    for (const StandInCall& call : CallsNamed(live, QStringLiteral("SetConfigXML")))
        if (call.Int(0) == LiveXmlKind::Presets && call.Text(1).contains(name))
            return true;
    return false;
}

class SessionFileFlows : public FlowTest {
protected:
    // The installation of WriteConnectedInstallation, with the client's own
    // values of the Front door camera in the server file, and presets.
    void WriteKeptValues()
    {
        WriteConnectedInstallation();
        apptest::WriteBytes(
            ServerFilePath(),
            QStringLiteral(
                "<?xml version=\"1.0\"?>\n<xmldata>\n"
                "  <server><name>Front door</name><ip>192.168.10.21</ip><port>2220</port><channel>1</channel>"
                "<ftp_folder>/srv/ftp/front-door</ftp_folder><stream>0</stream><stream_settings stream=\"0\">"
                "<algorithm>1</algorithm><preference>0</preference><resolution>3</resolution><framerate>7.0</framerate>"
                "<quality>3</quality><bitrate>777</bitrate><iframe>50</iframe><usertsp>0</usertsp>"
                "<capresolution>7</capresolution><capframeratemin>1</capframeratemin><capframeratemax>30</capframeratemax>"
                "<capqualitymin>1</capqualitymin><capqualitymax>5</capqualitymax><capbitratemin>64</capbitratemin>"
                "<capbitratemax>8192</capbitratemax><capiframemin>1</capiframemin><capiframemax>100</capiframemax>"
                "<capresolutionext1>0</capresolutionext1><capresolutionext2>0</capresolutionext2>"
                "<capresolutionext3>0</capresolutionext3></stream_settings></server>\n"
                "  <nvr_server><nvr_name>Simulator</nvr_name><nvr_ip>127.0.0.1</nvr_ip><nvr_port>%1</nvr_port>"
                "<nvr_login>admin</nvr_login><nvr_password>6083</nvr_password><nvr_chid>%2</nvr_chid></nvr_server>\n"
                "</xmldata>\n")
                .arg(Recorder().Port())
                .arg(NvrUidText(RecorderUid()))
                .toUtf8());
        apptest::WriteBytes(PresetsPath(), PresetsDocument(QStringLiteral("Reception")).toUtf8());
    }
};

TEST_F(SessionFileFlows, CameraValuesAndPresetsSurviveThreeSessions)
{
    WriteKeptValues();
    for (int session = 1; session <= 3; ++session) {
        SCOPED_TRACE(session);
        const QString expectedPreset = session == 1 ? QStringLiteral("Reception") : QStringLiteral("Front desk");
        const int code = RunProgram([&](Program& program) {
            ASSERT_TRUE(WaitConnected(program, ConfiguredCount()));
            const auto live = program.Live();
            EXPECT_TRUE(WaitUntil([&] { return LiveGotPresets(live.Get(), expectedPreset); }, kQuickWait))
                << "the saved presets reached the live control";
            if (session == 1) {
                // The operator renames the preset in the live control, which asks for the presets to be saved.
                live->SetAnswer(10, platform::Variant(PresetsDocument(QStringLiteral("Front desk"))),
                                LiveXmlKind::Presets);
                const platform::FireResult fired =
                    live->Raise(DISPID_LIVE_NOTICE, {platform::Variant(ControlNotice::SavePresets),
                                                     platform::Variant(0), platform::Variant(0)});
                EXPECT_EQ(fired.sinks, 1);
                EXPECT_TRUE(WaitUntil(
                    [&] { return TextsInFile(PresetsPath(), u"//preset/@name") == QStringList{QStringLiteral("Front desk")}; },
                    kQuickWait))
                    << "the edit was saved: " << apptest::ReadBytes(PresetsPath()).toStdString();
            }
        });
        EXPECT_EQ(code, 1);
        EXPECT_EQ(FrontDoorValues(ServerFilePath()), kKept) << "after session " << session;
        EXPECT_EQ(TextsInFile(PresetsPath(), u"//preset/@name"), QStringList{QStringLiteral("Front desk")});
        if (HasFailure())
            break;
    }
}

// The operator's search settings: the state of the panel and a bookmark.
const QByteArray kSearchSettings =
    "<?xml version=\"1.0\"?>\n<nvr_search><state open=\"1\"/><bookmark at=\"2\" name=\"Theft 12:04\"/></nvr_search>\n";

TEST_F(SessionFileFlows, SessionsThatNeverReadTheRecorderLeaveTheOperatorsValues)
{
    WriteKeptValues();
    const QString search = DataFolder() + QStringLiteral("ravelmsearch.ncf");
    apptest::WriteBytes(search, kSearchSettings);
    const QString backupFolder = DataFolder() + QStringLiteral("Backup/");
    struct Session {
        const char* what;
        const char* recorderBefore;  // a control line for the simulator, or null
        int closeAfterMs;            // -1: once connected
    };
    const Session sessions[] = {
        {"connected", nullptr, -1},
        {"the recorder silent", "answer off", 4000},
        {"closed 1.5 s after the start", "answer on", 1500},
        {"closed 0.3 s after the start", nullptr, 300},
        {"connected again", nullptr, -1},
    };
    for (const Session& session : sessions) {
        SCOPED_TRACE(session.what);
        if (session.recorderBefore) {
            ASSERT_TRUE(Recorder().Control(session.recorderBefore));
        }
        const int code = RunProgram([&](Program& program) {
            if (session.closeAfterMs < 0)
                ASSERT_TRUE(WaitConnected(program, ConfiguredCount()));
            else
                QTest::qWait(session.closeAfterMs);
        });
        EXPECT_EQ(code, 1);
        EXPECT_EQ(FrontDoorValues(ServerFilePath()), kKept);
        EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/nvr_server/nvr_ip"), QStringList{QStringLiteral("127.0.0.1")});
        EXPECT_EQ(TextsInFile(search, u"/nvr_search/bookmark/@name"), QStringList{QStringLiteral("Theft 12:04")});
        EXPECT_EQ(TextsInFile(search, u"/nvr_search/state/@open"), QStringList{QStringLiteral("1")});
        // The backups follow the files.
        EXPECT_EQ(FrontDoorValues(backupFolder + QStringLiteral("ravelmserver.ncf")), kKept);
        EXPECT_EQ(TextsInFile(backupFolder + QStringLiteral("ravelmsearch.ncf"), u"/nvr_search/bookmark/@name"),
                  QStringList{QStringLiteral("Theft 12:04")});
        if (HasFailure())
            break;
    }
}

// The backups of the server file and of the search settings differ from
// their files at the start (a camera count that changed, a recorder switch):
// the session's close copies what it saved over them all the same. The next
// start finds the server file damaged; the restore brings back what the last
// session saved (the recorder it connected to) and says how old that copy is.
TEST_F(SessionFileFlows, ADamagedServerFileComesBackAsTheLastSessionSavedIt)
{
    WriteConnectedInstallation();
    const QString backupFolder = DataFolder() + QStringLiteral("Backup/");
    const QString serverBackup = backupFolder + QStringLiteral("ravelmserver.ncf");
    const QString search = DataFolder() + QStringLiteral("ravelmsearch.ncf");
    const QString searchBackup = backupFolder + QStringLiteral("ravelmsearch.ncf");
    // Copies of an older installation: another recorder, with a camera of its own.
    apptest::WriteBytes(
        serverBackup,
        "<?xml version=\"1.0\"?>\n<xmldata>\n  <server><name>Old gate</name><ip>10.9.9.5</ip><port>2220</port>"
        "<channel>1</channel></server>\n  <nvr_server><nvr_name>Old recorder</nvr_name><nvr_ip>10.9.9.9</nvr_ip>"
        "<nvr_port>2220</nvr_port><nvr_login>admin</nvr_login><nvr_password>6083</nvr_password></nvr_server>\n"
        "</xmldata>\n");
    apptest::WriteBytes(search, kSearchSettings);
    apptest::WriteBytes(searchBackup, "<?xml version=\"1.0\"?>\n<nvr_search><state open=\"0\"/></nvr_search>\n");

    const int first = RunProgram([&](Program& program) { ASSERT_TRUE(WaitConnected(program, ConfiguredCount())); });
    EXPECT_EQ(first, 1);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(Log()->Contains(QStringLiteral("Server configuration and backup file differ:")))
        << "the start found the backup behind its file";
    ASSERT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/server/name"), kCameraNames);
    EXPECT_EQ(apptest::ReadBytes(serverBackup), apptest::ReadBytes(ServerFilePath())) << "the backup follows the save";
    EXPECT_EQ(TextsInFile(searchBackup, u"/nvr_search/bookmark/@name"), QStringList{QStringLiteral("Theft 12:04")});

    // The server file is damaged before the next start.
    apptest::WriteBytes(ServerFilePath(), "<?xml version=\"1.0\"?>\n<xmldata>\n  <nvr_server><nvr_na");
    const QString copyTime =
        QFileInfo(serverBackup).lastModified().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const std::size_t messagesBefore = Operator().Messages().size();
    const int second = RunProgram([&](Program& program) {
        ASSERT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/nvr_server/nvr_ip"), QStringList{QStringLiteral("127.0.0.1")})
            << "the restored file names the recorder of the last session";
        EXPECT_TRUE(WaitConnected(program, ConfiguredCount()));
    });
    EXPECT_EQ(second, 1);
    QStringList told;
    for (std::size_t i = messagesBefore; i < Operator().Messages().size(); ++i)
        told << Operator().Messages()[i].text;
    EXPECT_TRUE(told.join(QChar('\n')).contains(
        QStringLiteral(" was damaged. It was kept as %1.bad and its backup copy of %2 was restored.")
            .arg(QDir::toNativeSeparators(ServerFilePath()), copyTime)))
        << told.join(QChar('\n')).toStdString();
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/server/name"), kCameraNames);
}

// The search settings file was damaged since the last session; its backup
// is whole. The backup comes back (the operator is told where the damaged
// file is kept), the search control gets the operator's bookmark and playback
// values, and after the close the file and its backup still hold them.
TEST_F(SessionFileFlows, ADamagedSearchFileComesBackFromItsBackup)
{
    WriteConnectedInstallation();
    const QString search = DataFolder() + QStringLiteral("ravelmsearch.ncf");
    const QString backup = DataFolder() + QStringLiteral("Backup/ravelmsearch.ncf");
    const QByteArray operators =
        "<?xml version=\"1.0\"?>\n<nvr_search><bookmark at=\"2\" name=\"Theft 12:04\"/>"
        "<playback font_size=\"1\" show_playback_time=\"0\" decode_only_keyframes=\"1\" buffering_time=\"9\" "
        "show_unregistered=\"1\"/></nvr_search>\n";
    const QByteArray damaged = operators.left(operators.size() / 2);
    ASSERT_TRUE(QDir().mkpath(DataFolder() + QStringLiteral("Backup")));
    apptest::WriteBytes(backup, operators);
    apptest::WriteBytes(search, damaged);
    const std::size_t messagesBefore = Operator().Messages().size();

    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program, ConfiguredCount()));
        const auto control = program.Search();
        EXPECT_TRUE(WaitUntil(
            [&] {
                for (const StandInCall& call : CallsNamed(control.Get(), QStringLiteral("SetSettings")))
                    if (call.Text(1).contains(QStringLiteral("buffering_time=\"9\"")) &&
                        call.Text(1).contains(QStringLiteral("Theft 12:04")))
                        return true;
                return false;
            },
            kQuickWait))
            << "the search control was given the operator's values";
    });
    EXPECT_EQ(code, 1);
    QStringList told;
    for (std::size_t i = messagesBefore; i < Operator().Messages().size(); ++i)
        told << Operator().Messages()[i].text;
    EXPECT_TRUE(told.join(QChar('\n')).contains(QStringLiteral("The file %1 was damaged. It was kept as %1.bad and its "
                                                                "backup copy of ")
                                                     .arg(QDir::toNativeSeparators(search))))
        << told.join(QChar('\n')).toStdString();
    EXPECT_EQ(apptest::ReadBytes(search + QStringLiteral(".bad")), damaged);
    for (const QString& path : {search, backup}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(TextsInFile(path, u"/nvr_search/bookmark/@name"), QStringList{QStringLiteral("Theft 12:04")});
        EXPECT_EQ(TextsInFile(path, u"/nvr_search/playback/@buffering_time"), QStringList{QStringLiteral("9")});
        EXPECT_EQ(TextsInFile(path, u"/nvr_search/playback/@decode_only_keyframes"), QStringList{QStringLiteral("1")});
    }
}

// The server, client settings, search settings and presets files are
// deleted between two sessions while their backups are there: each comes
// back from its backup and the operator is told; the session connects to the
// recorder they name with the operator's values, and its close writes no
// defaults over the files or their backups.
TEST_F(SessionFileFlows, FilesDeletedWhileTheirBackupsAreThereComeBack)
{
    WriteKeptValues();
    const QString search = DataFolder() + QStringLiteral("ravelmsearch.ncf");
    apptest::WriteBytes(search, kSearchSettings);
    const QString backupFolder = DataFolder() + QStringLiteral("Backup/");
    const QStringList files{ServerFilePath(), SettingsPath(), search, PresetsPath()};
    const int first = RunProgram([&](Program& program) { ASSERT_TRUE(WaitConnected(program, ConfiguredCount())); });
    EXPECT_EQ(first, 1);
    for (const QString& path : files) {
        const QString backup = backupFolder + QFileInfo(path).fileName();
        ASSERT_TRUE(QFileInfo(backup).isFile()) << backup.toStdString() << ": the first close made the backups";
        ASSERT_TRUE(QFile::remove(path)) << path.toStdString();
    }

    const std::size_t messagesBefore = Operator().Messages().size();
    const int second = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program, ConfiguredCount())) << "the restored files name the recorder";
        const auto live = program.Live();
        EXPECT_TRUE(WaitUntil([&] { return LiveGotPresets(live.Get(), QStringLiteral("Reception")); }, kQuickWait))
            << "the restored presets reached the live control";
        const auto control = program.Search();
        EXPECT_TRUE(WaitUntil(
            [&] {
                for (const StandInCall& call : CallsNamed(control.Get(), QStringLiteral("SetSettings")))
                    if (call.Text(1).contains(QStringLiteral("Theft 12:04")))
                        return true;
                return false;
            },
            kQuickWait))
            << "the search control was given the operator's bookmark";
    });
    EXPECT_EQ(second, 1);
    QStringList told;
    for (std::size_t i = messagesBefore; i < Operator().Messages().size(); ++i)
        told << Operator().Messages()[i].text;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(told.join(QChar('\n')).contains(
            QStringLiteral("The file %1 was missing. Its backup copy of ").arg(QDir::toNativeSeparators(path))))
            << told.join(QChar('\n')).toStdString();
        const QString backup = backupFolder + QFileInfo(path).fileName();
        for (const QString& copy : {path, backup}) {
            SCOPED_TRACE(copy.toStdString());
            if (path == ServerFilePath()) {
                EXPECT_EQ(FrontDoorValues(copy), kKept);
                EXPECT_EQ(TextsInFile(copy, u"/xmldata/nvr_server/nvr_ip"), QStringList{QStringLiteral("127.0.0.1")});
            } else if (path == SettingsPath()) {
                EXPECT_EQ(TextsInFile(copy, u"/xmldata/settings/port_control"),
                          QStringList{QString::number(Recorder().Port())});
            } else if (path == search) {
                EXPECT_EQ(TextsInFile(copy, u"/nvr_search/bookmark/@name"), QStringList{QStringLiteral("Theft 12:04")});
            } else {
                EXPECT_EQ(TextsInFile(copy, u"//preset/@name"), QStringList{QStringLiteral("Reception")});
            }
        }
    }
}

}  // namespace
}  // namespace flows
