/*
 * Runs the configuration file functions against real files on disk. The fixture points
 * ALLUSERSPROFILE at a new folder, so the functions, which find their files through the
 * environment, meet the same paths as the fixture's own helpers. A typical test writes a live file
 * and its backup, lets the check fill a status, and hands that same status to the backup step,
 * which decides by what the check, a noted save or a noted failed read left in it. That order of
 * calls matters: a status no step has filled lets no backup happen.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <functional>
#include <sys/stat.h>

#include "common/ConfigFiles.h"
#include "platform/Files.h"
#include "support/OddFiles.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"
#include "support/UnreadableFiles.h"

namespace {

// Collects the warnings of the common category while it lives.
class WarningCatcher {
public:
    // qInstallMessageHandler returns the handler it replaces. It is kept for the destructor and
    // not called meanwhile, so messages that Handle does not collect are dropped while the catcher
    // lives.
    WarningCatcher() { previous_ = qInstallMessageHandler(&WarningCatcher::Handle); }
    ~WarningCatcher() { qInstallMessageHandler(previous_); }
    static QStringList& Caught()
    {
        // Qt takes a plain function as handler, with no object passed along, so the list has to be
        // static. It outlives each catcher and keeps its texts, which is why a test clears it
        // before counting.
        static QStringList caught;
        return caught;
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Both the level and the exact category must match, so a warning of another category does
        // not disturb a count of caught messages.
        if (type == QtWarningMsg && QLatin1String(context.category) == QLatin1String("wardwell.common"))
            Caught().append(text);
    }
    QtMessageHandler previous_;
};

// Gives only the nine permission bits: a regular file with st_mode 0100600 yields 0600. A failed
// stat gives -1, which equals no mode, so an expectation on a missing file fails instead of
// passing by chance.
int Mode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// A data folder of its own for every test.
class ConfigFiles : public ::testing::Test {
protected:
    // Only sets paths; the folders appear with the first Write or File. It may be called again
    // inside a test to move on to an unused folder.
    void SetUp() override
    {
        // Static, so the number runs on across all tests of the process and no two get the same
        // folder.
        static int n = 0;
        profile_ = testsupport::TestRoot() + QStringLiteral("/config%1").arg(++n);
        // The functions under test read this variable, so it has to be set before any of them is
        // called.
        qputenv("ALLUSERSPROFILE", QFile::encodeName(profile_));
        // The trailing slash is needed here and in backup_, because Path joins folder and name
        // without adding one.
        data_ = profile_ + QStringLiteral("/Corvane/");
        backup_ = data_ + QStringLiteral("Backup/");
    }

    QString Path(int key, bool backup = false) const
    {
        // Stays empty when the key names no file, since GetConfigFileNames then leaves its outputs
        // alone; the result would be the bare folder.
        QString name;
        GetConfigFileNames(key, nullptr, &name);
        return (backup ? backup_ : data_) + name;
    }
    void Write(int key, bool backup, const QByteArray& content)
    {
        // mkpath also makes missing parents and accepts a folder that exists, so writing a backup
        // first creates the data folder too.
        QDir().mkpath(backup ? backup_ : data_);
        // A failing ASSERT leaves only this helper. The failure is recorded, but the calling test
        // runs on.
        ASSERT_TRUE(platform::WriteFileAtomically(Path(key, backup), content));
    }
    // A loose file below the test's folder.
    QString File(const QString& sub, const char* name, const QByteArray& bytes) const
    {
        QDir().mkpath(profile_ + sub);
        const QString p = profile_ + sub + QChar('/') + QString::fromLatin1(name);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns a QString.
        EXPECT_TRUE(platform::WriteFileAtomically(p, bytes));
        return p;
    }
    QByteArray Read(int key, bool backup) const
    {
        // The marker keeps a file that is missing or cannot be read apart from one that is empty.
        return platform::ReadWholeFile(Path(key, backup)).value_or(QByteArray("<none>"));
    }

    // As a member it is constructed with the fixture, before SetUp changes the variable.
    testsupport::ScopedEnv profileGuard_{"ALLUSERSPROFILE"};
    QString profile_, data_, backup_;
};

// Holds four c elements in all, but only the three in the layout with the empty mode may count. A
// count of 4 would mean that the other layout was taken in.
const QByteArray kLayout3 = "<xmldata><layout mode=\"4\"><c/></layout><layout mode=\"\"><n/><c/><c/><c/></layout></xmldata>";
// Differs from kLayout3 in its bytes but has the same three cameras, which lets the check find a
// difference and still accept it.
const QByteArray kLayout3b = "<xmldata>\n<layout mode=\"\"><n/><c/><c/><c/></layout>\n</xmldata>";
// The nvr_server element must not be counted: the expected number is 2, not 3.
const QByteArray kServers2 = "<xmldata><server/><server/><nvr_server/></xmldata>";
const QByteArray kServers1 = "<xmldata><server/></xmldata>";

}  // namespace

TEST_F(ConfigFiles, TableNamesAndPaths)
{
    // The rows stand in the order of the keys, as the loop uses the key as row index. Inserting a
    // file in the table means inserting its row at the same place.
    const char* expected[][2] = {{"Users", "accbook.ssu"},       {"Local", "ravelmclient.ncf"},
                                 {"Local2", "ravelmclient2.ncf"}, {"Server", "ravelmserver.ncf"},
                                 {"Presets", "ravelmpreset.ncf"}, {"RAVELS", "ravels.ncf"},
                                 {"Language", "language.txt"},    {"Search", "ravelmsearch.ncf"}};
    for (int key = 0; key < kConfigFileCount; ++key) {
        QString display, file;
        EXPECT_EQ(GetConfigFileNames(key, &display, &file), 0);
        EXPECT_EQ(display, QString::fromLatin1(expected[key][0]));
        EXPECT_EQ(file, QString::fromLatin1(expected[key][1]));
        // Each entry's key must equal its position, or a lookup by index would give another file's
        // names.
        EXPECT_EQ(ConfigFileTable[static_cast<size_t>(key)].key, key);
    }
    // An unknown key returns 0 just as a known one does and leaves both outputs as they were. A
    // caller can tell only by looking at the outputs, hence the preset words.
    QString display = QStringLiteral("kept"), file = QStringLiteral("kept");
    EXPECT_EQ(GetConfigFileNames(9, &display, &file), 0);
    EXPECT_EQ(display + file, QStringLiteral("keptkept"));

    ConfigFileStatus status;
    QString path;
    EXPECT_EQ(BuildConfigFilePath(&path, ConfigServer, &status), -1);
    EXPECT_EQ(path, data_ + QStringLiteral("ravelmserver.ncf")) << "the path is given for a missing file too";
    EXPECT_EQ(status.code, 1);
    EXPECT_EQ(status.key, ConfigServer);
    EXPECT_EQ(status.message, QStringLiteral("File not found"));

    Write(ConfigServer, false, kServers1);
    EXPECT_EQ(BuildConfigFilePath(&path, ConfigServer, &status), 0);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(status.message, QStringLiteral("File found in %ALLUSERSPROFILE%\\Corvane\\"));
    Write(ConfigServer, true, kServers1);
    EXPECT_EQ(BuildConfigFilePath(&path, ConfigServer, &status, true), 0);
    EXPECT_EQ(path, backup_ + QStringLiteral("ravelmserver.ncf"));
    EXPECT_EQ(status.message, QStringLiteral("File found in %ALLUSERSPROFILE%\\Backup\\"));

    EXPECT_EQ(BuildConfigFilePath(&path, 42, &status), -1) << "an unknown key names no file";
    // Puts a folder under the very name of the presets file, so that mere existence of the path is
    // not enough.
    QDir().mkpath(data_ + QStringLiteral("ravelmpreset.ncf"));
    EXPECT_EQ(BuildConfigFilePath(&path, ConfigPresets, &status), -1) << "a folder is not a file";
}

TEST_F(ConfigFiles, NoDataFolderGivesMinusTwoAndCode100)
{
    // Both are guarded before they are unset below; ALLUSERSPROFILE already has the fixture's
    // guard.
    testsupport::ScopedEnv xdg("XDG_DATA_HOME"), home("HOME");
    qunsetenv("ALLUSERSPROFILE");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("HOME");
    ConfigFileStatus status;
    QString path = QStringLiteral("untouched");
    // -2 says that no data folder could be determined, while -1 above says that the folder is
    // known and the file is not there.
    EXPECT_EQ(BuildConfigFilePath(&path, ConfigLocal, &status), -2);
    EXPECT_EQ(status.code, 100);
    EXPECT_EQ(status.key, ConfigLocal);
    EXPECT_EQ(status.message, QStringLiteral("ExpandEnvironmentStrings Error(2)\n"));
    EXPECT_EQ(CreateBackupFolder(&path), -1);
    ConfigFileStatus check;
    EXPECT_EQ(CheckConfigAgainstBackup(ConfigLocal, &check), -1);
    EXPECT_EQ(check.code, 100);
}

TEST_F(ConfigFiles, CompareFilesByLengthAndBytes)
{
    const QString folder = profile_ + QStringLiteral("/cmp/");
    auto file = [&](const char* name, const QByteArray& bytes) { return File(QStringLiteral("/cmp"), name, bytes); };
    // 200 KiB with a difference in the last byte only: a comparison that stopped after a first
    // block, or looked at the length alone, would call the two files equal.
    const QByteArray big(200 * 1024, 'x');
    QByteArray bigEnd = big;
    bigEnd[bigEnd.size() - 1] = 'y';
    struct Case {
        QString a, b;
        int expected;
    };
    // Three results are kept apart: 0 for equal, 1 for different, -1 when either side cannot be
    // read. Two empty files are equal. The files are written while this table is built, so they
    // all exist before the loop starts.
    const Case cases[] = {
        {file("a", "abc"), file("a2", "abc"), 0},
        {file("e1", ""), file("e2", ""), 0},
        {file("s1", "abc"), file("s2", "abd"), 1},
        {file("l1", "abc"), file("l2", "abcd"), 1},  // second one byte longer
        {file("l3", "abcd"), file("l4", "abc"), 1},
        {file("b1", big), file("b2", bigEnd), 1},
        {file("b3", big), file("b4", big), 0},
        {folder + QStringLiteral("missing"), file("m", "abc"), -1},
        {file("m2", "abc"), folder + QStringLiteral("missing"), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareFiles(c.a, c.b), c.expected) << c.a.toStdString() << " " << c.b.toStdString();
    EXPECT_EQ(FileExists(folder + QStringLiteral("a")), 1);
    EXPECT_EQ(FileExists(folder + QStringLiteral("missing")), 0);
    EXPECT_EQ(FileExists(folder), 0);
}

// What stands in a file's place but is not a regular file is neither found
// nor compared nor counted, and never holds the start-up check (a FIFO used to
// hold it in the comparison's open).
TEST_F(ConfigFiles, WhatIsNotARegularFileIsNeitherFoundNorRead)
{
    for (const testsupport::OddCase& c : testsupport::kOddCases) {
        SCOPED_TRACE(c.what);
        // A new folder for each kind of entry, so what the last round left in the file's place
        // cannot affect this one. Every Path call below then refers to the new folder.
        SetUp();
        Write(ConfigServer, true, kServers2);
        QDir().mkpath(data_);
        QStringList fifos;
        ASSERT_TRUE(testsupport::MakeOddEntry(Path(ConfigServer), c.kind, &fifos));
        const QString regular = File(QStringLiteral("/cmp"), "regular", kServers2);
        // The start values differ from the results expected below, so a call that was never
        // reached shows up as a failure.
        int exists = -1, first = -7, second = -7, check = -7, count = -7;
        HRESULT counted = S_OK;
        ConfigFileStatus status;
        // Opening a FIFO for reading blocks until someone opens it for writing, so the calls run
        // under a time limit. They only store their results; the expectations follow outside, once
        // the calls have returned.
        EXPECT_TRUE(testsupport::ReturnsWithin(std::chrono::seconds(10), fifos, [&] {
            exists = FileExists(Path(ConfigServer));
            first = CompareFiles(Path(ConfigServer), regular);
            second = CompareFiles(regular, Path(ConfigServer));
            counted = CountServerElements(Path(ConfigServer), &count);
            check = CheckConfigAgainstBackup(ConfigServer, &status);
        }));
        EXPECT_EQ(exists, 0);
        EXPECT_EQ(first, -1);
        EXPECT_EQ(second, -1);
        EXPECT_EQ(counted, E_FAIL);
        EXPECT_EQ(check, -1);
        EXPECT_EQ(status.code, kConfigMissing);
        EXPECT_TRUE(testsupport::IsOddEntry(Path(ConfigServer), c.kind)) << "the check changes nothing";
        EXPECT_EQ(Read(ConfigServer, true), kServers2);
    }
}

TEST_F(ConfigFiles, CountsOfCamerasAndServers)
{
    const QString folder = profile_ + QStringLiteral("/counts/");
    auto file = [&](const char* name, const QByteArray& bytes) { return File(QStringLiteral("/counts"), name, bytes); };
    int count = -7;
    EXPECT_EQ(CameraCountOfLayout(file("layout", kLayout3), &count), S_OK);
    EXPECT_EQ(count, 3);
    // A readable file without a layout of empty mode is a success with 0 cameras. The single c
    // under mode 1 is not counted.
    EXPECT_EQ(CameraCountOfLayout(file("nolayout", "<xmldata><layout mode=\"1\"><c/></layout></xmldata>"), &count),
              S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(CameraCountOfLayout(file("damaged", "<xmldata><layout"), &count), E_FAIL);
    EXPECT_EQ(CameraCountOfLayout(folder + QStringLiteral("missing"), &count), E_FAIL);
    // An empty file is a failure like a damaged one, not a file with no cameras; otherwise a file
    // cut to nothing would pass as a valid layout.
    EXPECT_EQ(CameraCountOfLayout(file("empty", ""), &count), E_FAIL);
    // The file itself is the good one from above, so the error can come only from the missing
    // output pointer.
    EXPECT_EQ(CameraCountOfLayout(folder + QStringLiteral("layout"), nullptr), E_POINTER);
    EXPECT_EQ(CountServerElements(file("servers", kServers2), &count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(CountServerElementsAlt(folder + QStringLiteral("servers"), &count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(CountServerElements(folder + QStringLiteral("damaged"), &count), E_FAIL);
}

// The start-up check and the backup at exit, case by case.
TEST_F(ConfigFiles, StartUpCheckAndBackupAtExit)
{
    // An absent file or backup is not written at all. In every row, backedUpAtExit is true exactly
    // when the check gives code 0 and also records its key; a row with only one of the two keeps
    // its backup.
    struct Case {
        const char* what;
        int key;
        std::optional<QByteArray> file, backup;
        int result, code;
        bool keyRecorded;
        QString message;
        bool backedUpAtExit;
    };
    const QString serverPath = data_ + QStringLiteral("ravelmserver.ncf");
    const QString serverBackup = backup_ + QStringLiteral("ravelmserver.ncf");
    // Layouts and server lists are judged by their counts: kLayout3 and kLayout3b differ in bytes
    // but have 3 cameras each, so the result is 0 and the backup is refreshed, while 2 servers
    // against 1 give -1. Accounts and search settings have no count, so any difference gives -1.
    // The damaged backup passes its length of 9 explicitly, because its first byte is zero and
    // would otherwise end the string.
    const Case cases[] = {
        {"second monitor's file missing", ConfigLocal2, std::nullopt, kLayout3, -1, 0, false, QString(), false},
        {"client file missing", ConfigLocal, std::nullopt, kLayout3, -1, 100, true,
         QStringLiteral("Local original file not found!"), false},
        {"backup missing", ConfigServer, kServers1, std::nullopt, 0, 0, true,
         QStringLiteral("Server backup file not found!"), true},
        {"identical", ConfigServer, kServers1, kServers1, 0, 0, false, QStringLiteral("Files are the same"), false},
        {"same layout cameras", ConfigLocal, kLayout3, kLayout3b, 0, 0, true,
         QStringLiteral("configuration and backup file differ:\n - Configuration file: 3 cameras\n - Backup file: 3 cameras"),
         true},
        {"accounts differ", ConfigUsers, QByteArray("<users a=\"1\"/>"), QByteArray("<users/>"), -1, 1, true,
         QStringLiteral("Users and backup version differ\n"), false},
        {"server counts differ", ConfigServer, kServers2, kServers1, -1, 1, true,
         QStringLiteral("Server configuration and backup file differ:\n - Configuration file: 2 cameras\n"
                        " - Backup file: 1 cameras\n"),
         false},
        {"damaged file", ConfigServer, QByteArray("<xmldata><server>"), kServers1, -1, 1, true,
         QStringLiteral("Server configuration file (%1) is damaged\n\n").arg(serverPath), false},
        {"damaged backup", ConfigServer, kServers1, QByteArray("\x00\x01garbage", 9), -1, 1, true,
         QStringLiteral("Server configuration backup file (%1) is damaged\n\n").arg(serverBackup), false},
        {"search settings differ", ConfigSearch, QByteArray("<s>1</s>"), QByteArray("<s>2</s>"), -1, 1, true,
         QStringLiteral("Search and backup version differ\n"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The backup folder lies below data_, so this clears both sides and no case sees the files
        // of the one before.
        QDir(data_).removeRecursively();
        if (c.file)
            Write(c.key, false, *c.file);
        if (c.backup)
            Write(c.key, true, *c.backup);
        ConfigFileStatus status;
        status.key = -1;  // shows whether the check records its key
        EXPECT_EQ(CheckConfigAgainstBackup(c.key, &status), c.result);
        EXPECT_EQ(status.code, c.code);
        EXPECT_EQ(status.key, c.keyRecorded ? c.key : -1);
        EXPECT_EQ(status.message, c.message);

        const QByteArray before = Read(c.key, true);
        // Takes the status just filled by the check; that status is how the verdict at the start
        // reaches the exit.
        EXPECT_EQ(BackupConfigFile(c.key, &status), c.backedUpAtExit ? 0 : -1);
        // A refused backup must leave the old bytes in place, and an accepted one must match the
        // live file.
        EXPECT_EQ(Read(c.key, true), c.backedUpAtExit ? Read(c.key, false) : before);
    }
}

// A fresh status names no file: an account file byte-identical to its backup
// at start-up is not backed up at exit, whatever changed meanwhile.
TEST_F(ConfigFiles, AnUnchangedAccountFileIsNotBackedUpAtExit)
{
    // Key 0 belongs to the first file of the table, the accounts. If a fresh status had key 0 with
    // code 0, it would look like permission to back that file up.
    EXPECT_EQ(ConfigFileStatus{}.key, ConfigFileStatus::kNoKey);
    Write(ConfigUsers, false, "<users/>");
    Write(ConfigUsers, true, "<users/>");
    ConfigStatusList list;
    ASSERT_EQ(ForEachConfigFile(ConfigCheck, &list), 0);
    EXPECT_EQ(list[ConfigUsers].code, 0);
    EXPECT_EQ(list[ConfigUsers].message, QStringLiteral("Files are the same"));
    Write(ConfigUsers, false, "<users><auth_data/></users>");  // written while the client runs
    // No save was noted for the file, so the verdict from the start stands. The call returns 0
    // even though this file was passed over.
    ASSERT_EQ(ForEachConfigFile(ConfigBackup, &list), 0);
    EXPECT_EQ(Read(ConfigUsers, true), QByteArray("<users/>"));
    ConfigFileStatus fresh;
    EXPECT_EQ(BackupConfigFile(ConfigUsers, &fresh), -1);
}

// The backup follows what this run saved, whatever the start-up check found;
// a file this run did not save, or whose last save failed, keeps the check's
// verdict; a saved file that does not load back never replaces its backup,
// nor does a file this run could not read, whatever else was noted.
TEST_F(ConfigFiles, TheBackupFollowsWhatThisRunSaved)
{
    struct Case {
        const char* what;
        int key;
        QByteArray atStart, backup;
        std::optional<bool> saved;         // this run's last save: succeeded, failed, none
        std::optional<QByteArray> atExit;  // the file as the run leaves it (default: as at start)
        bool refreshed;
        bool unread = false;  // this run could not read the file
    };
    const QByteArray kDamaged = "<xmldata><server>";
    const QByteArray kSearchA = "<nvr_search><bookmark name=\"a\"/></nvr_search>";
    const QByteArray kSearchB = "<nvr_search><bookmark name=\"b\"/></nvr_search>";
    // The rows show which fact wins. A file noted as unread is never copied, whatever else holds.
    // Next, a successful save leads to a copy if the file still loads: with 2 servers against 1
    // the check alone refuses, yet after a save the backup gets both. Without a successful save
    // the check decides. In the "in order at start" rows the bytes differ but both sides have one
    // server, so the backup is refreshed until the unread note forbids it.
    const Case cases[] = {
        {"saved, counts differed at start", ConfigServer, kServers2, kServers1, true, std::nullopt, true},
        {"saved, search file differed at start", ConfigSearch, kSearchB, kSearchA, true, std::nullopt, true},
        {"saved, damaged at start", ConfigServer, kDamaged, kServers1, true, kServers2, true},
        {"saved, identical at start", ConfigServer, kServers1, kServers1, true, kServers2, true},
        {"the save failed, counts differed at start", ConfigServer, kServers2, kServers1, false, std::nullopt, false},
        {"not saved, counts differed at start", ConfigServer, kServers2, kServers1, std::nullopt, std::nullopt, false},
        {"not saved, search file differed at start", ConfigSearch, kSearchB, kSearchA, std::nullopt, std::nullopt,
         false},
        {"saved, damaged since", ConfigServer, kServers2, kServers1, true, kDamaged, false},
        {"saved, emptied since", ConfigServer, kServers2, kServers1, true, QByteArray(), false},
        {"in order at start, not saved", ConfigServer, kServers1, "<xmldata>\n<server/>\n</xmldata>", std::nullopt,
         std::nullopt, true},
        {"in order at start, not read", ConfigServer, kServers1, "<xmldata>\n<server/>\n</xmldata>", std::nullopt,
         std::nullopt, false, true},
        {"noted as saved, not read", ConfigServer, kServers2, kServers1, true, std::nullopt, false, true},
        {"search file noted as saved, not read", ConfigSearch, kSearchB, kSearchA, true, std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(data_).removeRecursively();
        Write(c.key, false, c.atStart);
        Write(c.key, true, c.backup);
        ConfigStatusList list;
        // The check must come first, on the files as at start; the changed file and the notes
        // follow, as they would during a run, and the backup comes last.
        ASSERT_EQ(ForEachConfigFile(ConfigCheck, &list), 0);
        if (c.atExit)
            Write(c.key, false, *c.atExit);
        // Tests whether a save took place at all, not whether it succeeded: a held false still
        // enters the branch and is noted as a failed save.
        if (c.saved)
            NoteConfigFileSaved(&list, c.key, *c.saved);
        if (c.unread)
            NoteConfigFileUnread(&list, c.key);
        ASSERT_EQ(ForEachConfigFile(ConfigBackup, &list), 0);
        EXPECT_EQ(Read(c.key, true), c.refreshed ? Read(c.key, false) : c.backup);
        // Checked for refused cases as well, where the backup is still the file that Write put
        // there.
        EXPECT_EQ(Mode(Path(c.key, true)), 0600);
    }
    // A save that failed after one that succeeded: the check's verdict again.
    ConfigStatusList list;
    // Two notes for one file: the later replaces the earlier, so a success does not outlast a
    // failure that follows it.
    NoteConfigFileSaved(&list, ConfigServer, true);
    NoteConfigFileSaved(&list, ConfigServer, false);
    EXPECT_EQ(list[ConfigServer].save, ConfigSave::Failed);
    NoteConfigFileSaved(&list, 42, true);  // no such file: nothing noted
    NoteConfigFileSaved(nullptr, ConfigServer, true);
    // Finds the one noted entry by its address; all others must be untouched, which also shows
    // that key 42 did not land on some entry.
    for (const ConfigFileStatus& s : list)
        EXPECT_EQ(s.save, &s == &list[ConfigServer] ? ConfigSave::Failed : ConfigSave::NotSaved);
    NoteConfigFileUnread(&list, 42);
    NoteConfigFileUnread(nullptr, ConfigServer);
    for (const ConfigFileStatus& s : list)
        EXPECT_FALSE(s.unread);
}

// A backup that this run cannot read is never replaced, not even by a file
// this run saved: it may be the only copy of what the operator kept.
TEST_F(ConfigFiles, ABackupThatCannotBeReadIsKept)
{
    Write(ConfigServer, false, kServers2);
    Write(ConfigServer, true, kServers1);
    ConfigStatusList list;
    // No check has run on this list, so the noted save alone is what entitles the file to a
    // backup.
    NoteConfigFileSaved(&list, ConfigServer, true);
    {
        // Lives only in this block. The backup has to be readable again before its content is
        // compared below.
        testsupport::UnreadableFiles unreadable;
        ASSERT_TRUE(unreadable.Make(Path(ConfigServer, true)));
        EXPECT_EQ(BackupConfigFile(ConfigServer, &list[ConfigServer]), -1);
    }
    EXPECT_EQ(Read(ConfigServer, true), kServers1);
    // Readable again, it follows the save.
    EXPECT_EQ(BackupConfigFile(ConfigServer, &list[ConfigServer]), 0);
    EXPECT_EQ(Read(ConfigServer, true), kServers2);
}

TEST_F(ConfigFiles, LongMessagesAreCut)
{
    ConfigFileStatus status;
    // Set takes code, key and message in that order, whereas the braces used to build a status
    // take code, message and key.
    status.Set(1, 3, QString(400, QChar('m')));
    EXPECT_EQ(status.message.size(), ConfigFileStatus::kMaxMessage);
    EXPECT_EQ(status.code, 1);
    EXPECT_EQ(status.key, 3);
}

TEST_F(ConfigFiles, ForEachFileAtStartAndAtExit)
{
    Write(ConfigPresets, false, "<presets/>");
    Write(ConfigPresets, true, "<presets/>");       // identical: not backed up
    Write(ConfigLocal, false, kLayout3);            // no backup yet: backed up
    Write(ConfigServer, false, "<xmldata><server>");  // damaged: its backup is kept
    Write(ConfigServer, true, kServers1);
    Write(ConfigLanguage, false, "German.mnlng");   // no backup yet: backed up

    ConfigStatusList list;
    EXPECT_EQ(ForEachConfigFile(ConfigCheck, nullptr), -1);
    ASSERT_EQ(ForEachConfigFile(ConfigCheck, &list), 0);
    // Gathers only messages with a code other than 0. A status with code 0 can carry a text too,
    // such as "Files are the same", and that is no trouble to report.
    QString shown;
    for (const ConfigFileStatus& s : list)
        if (s.code != 0)
            shown += s.message;
    EXPECT_TRUE(shown.contains(QStringLiteral("Server configuration file (")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Users original file not found!")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Local2"))) << "the second monitor's file is not reported";
    EXPECT_EQ(list[ConfigLocal2].code, 0);
    EXPECT_TRUE(list[ConfigLocal2].message.isEmpty());

    // The client saves its files while it runs.
    Write(ConfigPresets, false, "<presets changed=\"1\"/>");
    // 1 is neither of the two known operations. The layout file is due for a backup by now, so its
    // absence on the next line shows that nothing was done.
    EXPECT_EQ(ForEachConfigFile(1, &list), 0) << "other operations do nothing";
    EXPECT_FALSE(QFile::exists(Path(ConfigLocal, true)));
    ASSERT_EQ(ForEachConfigFile(ConfigBackup, &list), 0);

    // The changed presets are not copied: the pair was identical at the start and no save was
    // noted, so the old backup stays.
    EXPECT_EQ(Read(ConfigPresets, true), QByteArray("<presets/>"));
    EXPECT_EQ(Read(ConfigLocal, true), kLayout3);
    EXPECT_EQ(Read(ConfigServer, true), kServers1);
    EXPECT_EQ(Read(ConfigLanguage, true), QByteArray("German.mnlng"));
    // The test made these folders with mkpath, which leaves the mode to the umask; the expected
    // 0700 restricts both to their owner.
    EXPECT_EQ(Mode(backup_), 0700);
    EXPECT_EQ(Mode(data_), 0700);
    EXPECT_EQ(Mode(Path(ConfigLocal, true)), 0600);
    // The four are the presets and server backups that existed before, plus the new ones for
    // layout and language. Hidden is included so that a leftover whose name begins with a dot is
    // counted as well.
    EXPECT_EQ(QDir(backup_).entryList(QDir::Files | QDir::Hidden).size(), 4) << "no temporary files are left";

    // Code 0 alone is not enough: the key in the status must be that of the file to be backed up,
    // so one file's verdict cannot serve another.
    ConfigFileStatus wrongKey{0, QString(), ConfigServer};
    EXPECT_EQ(BackupConfigFile(ConfigLocal, &wrongKey), -1);
    EXPECT_EQ(BackupConfigFile(ConfigLocal, nullptr), -1);
    QString folder;
    EXPECT_EQ(CreateBackupFolder(&folder), 0);
    // The folder is given without a trailing slash, unlike backup_, so a file name cannot simply
    // be appended to it.
    EXPECT_EQ(folder, profile_ + QStringLiteral("/Corvane/Backup"));
}

TEST_F(ConfigFiles, StartUpMessagesAreLoggedAsWarnings)
{
    Write(ConfigServer, false, "<xmldata><server>");
    Write(ConfigServer, true, kServers1);
    Write(ConfigLocal, false, kLayout3);
    Write(ConfigLocal, true, kLayout3);
    // Installed after the files are written, so only messages from the checks below are collected.
    WarningCatcher catcher;
    WarningCatcher::Caught().clear();
    ConfigFileStatus server, local;
    CheckConfigAgainstBackup(ConfigServer, &server);
    CheckConfigAgainstBackup(ConfigLocal, &local);
    // ASSERT, because front() on the next line needs an element to exist.
    ASSERT_EQ(WarningCatcher::Caught().size(), 1) << "files in order are not reported";
    EXPECT_TRUE(WarningCatcher::Caught().front().startsWith(QStringLiteral("Server configuration file (")));
}

// The backup of a file the program has just saved follows it at once, when
// the file loads back as one its owner can use; a file saved elsewhere has no
// backup here. A backup that cannot be written (a folder at its place, a
// backup folder that cannot be made) is noted with its reason for the close.
TEST_F(ConfigFiles, TheBackupFollowsASaveAtOnceOrItsFailureIsNoted)
{
    // The noted failures are shared by the whole process, so any left by an earlier test are taken
    // out first.
    TakeConfigBackupFailures();
    // The owner's condition on a loaded document: "<other/>" is well formed and loads, but its
    // root is not users, so it must not replace the backup.
    const ConfigDocumentUse users = [](const XmlDocument& d) { return d.DocumentElement().Name() == u"users"; };
    Write(ConfigUsers, false, "<users><auth_data/></users>");
    EXPECT_EQ(FollowSaveWithBackup(ConfigUsers, Path(ConfigUsers), users), 0);
    EXPECT_EQ(Read(ConfigUsers, true), QByteArray("<users><auth_data/></users>"));
    // Not one its owner can use: the backup stays.
    Write(ConfigUsers, false, "<other/>");
    // 0 means that no backup failed, not that one was written; this file is refused and the result
    // is the same as for a copy.
    EXPECT_EQ(FollowSaveWithBackup(ConfigUsers, Path(ConfigUsers), users), 0);
    EXPECT_EQ(Read(ConfigUsers, true), QByteArray("<users><auth_data/></users>"));
    // Saved elsewhere: nothing here.
    const QString elsewhere = File(QStringLiteral("/elsewhere"), "accbook.ssu", "<users/>");
    // The name is the same as the real account file, only the folder differs, so the whole path
    // decides whether a backup belongs to it.
    EXPECT_EQ(FollowSaveWithBackup(ConfigUsers, elsewhere, users), 0);
    EXPECT_EQ(Read(ConfigUsers, true), QByteArray("<users><auth_data/></users>"));
    EXPECT_TRUE(TakeConfigBackupFailures().empty());

    struct Case {
        const char* what;
        std::function<void()> block;
        const char* cause;
    };
    // Each step builds an obstacle where the backup should go. The second removes the whole backup
    // folder, including the folder the first left at the backup's place, so the order of the rows
    // matters.
    const Case cases[] = {
        {"a folder at the backup's place",
         [&] {
             ASSERT_TRUE(QFile::remove(Path(ConfigUsers, true)));
             ASSERT_TRUE(QDir().mkpath(Path(ConfigUsers, true)));
         },
         "not a file stands at the backup's place"},
        {"a file at the backup folder's place",
         [&] {
             ASSERT_TRUE(QDir(backup_).removeRecursively());
             ASSERT_TRUE(platform::WriteFileAtomically(data_ + QStringLiteral("Backup"), "x"));
         },
         "cannot be made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two entries against the single one in the backup written earlier, so there is a change
        // to be copied.
        Write(ConfigUsers, false, "<users><auth_data/><auth_data/></users>");
        if (!QFileInfo(Path(ConfigUsers, true)).isFile() && !QFileInfo::exists(data_ + QStringLiteral("Backup")))
            Write(ConfigUsers, true, "<users/>");
        // Must come after the live file is written and before the call, so that only the backup is
        // blocked.
        c.block();
        QString failure;
        EXPECT_EQ(FollowSaveWithBackup(ConfigUsers, Path(ConfigUsers), users, &failure), -1);
        EXPECT_TRUE(failure.contains(QString::fromLatin1(c.cause))) << failure.toStdString();
        // Taking the list also empties it, as the last expectation confirms. The note carries the
        // same cause that the caller received through failure.
        const std::vector<ConfigBackupFailure> noted = TakeConfigBackupFailures();
        ASSERT_EQ(noted.size(), 1u);
        EXPECT_EQ(noted[0].backupPath, Path(ConfigUsers, true));
        EXPECT_EQ(noted[0].cause, failure);
        EXPECT_TRUE(TakeConfigBackupFailures().empty()) << "taken once";
    }
}
