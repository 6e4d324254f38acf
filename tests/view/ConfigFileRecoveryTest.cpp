// Loading the client's own files: a damaged file is kept aside, never
// overwritten, and its backup copy takes its place.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

#include "support/OddFiles.h"
#include "support/TestEnv.h"
#include "support/UnreadableFiles.h"
#include "view/ConfigFileRecovery.h"

namespace {

// Puts a configuration file and its backup into a scratch folder in some chosen state, runs
// LoadConfigFileWithRecovery on the pair, and compares the returned outcome and document with what
// is left on disk. The fixture holds the three paths the cases share, and Write and Read bypass
// the loader, so the bytes are checked independently of it. Several tests loop over a table and
// call SetUp again at the head of a pass, because one load renames or creates files that would
// change the next. ConfigLoadNotice is then checked on the same result, as it turns the outcome
// into the operator's text.
class ConfigFileRecoveryTest : public ::testing::Test {
protected:
    // The framework runs this before each test, and the looping tests also call it by hand to get
    // an empty folder for the next case. A failed ASSERT leaves only this function, so a loop that
    // called it goes on to its next statement.
    void SetUp() override
    {
        folder = testsupport::TestRoot() + QStringLiteral("/recovery");
        // Copies kept aside by an earlier case must go, since a leftover ".bad" would push the
        // next kept copy to ".bad2" and break the expected names.
        QDir(folder).removeRecursively();
        // Creating the Backup subfolder makes its parent too. Neither configuration file is
        // created, so a test that writes nothing starts with both missing.
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Backup")));
        path = folder + QStringLiteral("/ravelmclient.ncf");
        backup = folder + QStringLiteral("/Backup/ravelmclient.ncf");
    }

    // Returns void because ASSERT_TRUE needs a void function. The bytes reach the disk when f is
    // destroyed at the end, so a load that follows sees the whole content. The folder has to exist
    // already, as QFile does not create it.
    static void Write(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A file that cannot be opened and an empty file both give an empty array. Whether a file is
    // there at all is therefore asked separately with QFileInfo::exists.
    static QByteArray Read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString folder;
    QString path;
    QString backup;
};

TEST_F(ConfigFileRecoveryTest, MissingAndGoodFiles)
{
    // Neither file exists yet. That is an ordinary first start, so there is no document but also
    // no failure.
    ConfigLoadResult missing = LoadConfigFileWithRecovery(path, backup);
    EXPECT_EQ(missing.outcome, ConfigLoadOutcome::Missing);
    EXPECT_FALSE(missing.HasDocument());
    EXPECT_FALSE(missing.Failed());

    Write(path, "<xmldata><settings/></xmldata>");
    // No backup exists here either: a good file loads without one.
    ConfigLoadResult good = LoadConfigFileWithRecovery(path, backup);
    EXPECT_EQ(good.outcome, ConfigLoadOutcome::Loaded);
    ASSERT_TRUE(good.HasDocument());
    EXPECT_EQ(good.document.DocumentElement().Name(), QStringLiteral("xmldata"));
    EXPECT_FALSE(good.Failed());
}

// Each damaged content, with and without a usable backup.
TEST_F(ConfigFileRecoveryTest, DamagedFileIsKeptAsideAndTheBackupRestored)
{
    const QByteArray good = "<xmldata><settings><time_format>1</time_format></settings></xmldata>";
    // The empty entry is a file of zero bytes that does exist, so it must count as damaged and not
    // as missing. The last entry has two complete elements, but XML allows just one root.
    const QList<QByteArray> damaged{
        QByteArray("<xmldata><settings><time_for"),  // cut in half
        QByteArray(),                                 // empty
        QByteArray(64, '\0'),                         // zeros after a full disk
        QByteArray("<xmldata/><xmldata/>"),           // two roots
    };
    for (const QByteArray& bytes : damaged) {
        // Hex keeps zeros and broken markup readable in the failure message. Forty digits show the
        // first 20 bytes, so the 64 zeros appear as 40 digits and the empty file as an empty
        // trace.
        SCOPED_TRACE(bytes.toHex().left(40).toStdString());
        SetUp();
        Write(path, bytes);
        Write(backup, good);
        ConfigLoadResult result = LoadConfigFileWithRecovery(path, backup);
        EXPECT_EQ(result.outcome, ConfigLoadOutcome::Restored);
        // Restored still counts as failed: a usable document is at hand, yet the file itself was
        // lost. Code that wants to know whether it can go on has to ask HasDocument, not Failed.
        EXPECT_TRUE(result.Failed());
        ASSERT_TRUE(result.HasDocument());
        QString text;
        // None of the damaged contents holds a time_format value, so reading 1 shows that the
        // document came from the backup.
        GetNodeTextByXPath(result.document, u"/xmldata/settings/time_format", &text);
        EXPECT_EQ(text, QStringLiteral("1"));
        EXPECT_EQ(result.keptAs, path + QStringLiteral(".bad"));
        EXPECT_EQ(Read(result.keptAs), bytes);
        EXPECT_EQ(Read(path), good);
        // The backup is copied into place and not moved, so it is still there for the next time.
        EXPECT_EQ(Read(backup), good);
    }
}

TEST_F(ConfigFileRecoveryTest, WithoutUsableBackupTheFileIsGoneAndKept)
{
    // The empty entry stands for no backup file at all, and the other is a backup whose root
    // element is never closed.
    for (const QByteArray& backupBytes : {QByteArray(), QByteArray("<xmldata>")}) {
        SetUp();
        Write(path, "<xmldata");
        if (!backupBytes.isEmpty())
            Write(backup, backupBytes);
        ConfigLoadResult result = LoadConfigFileWithRecovery(path, backup);
        EXPECT_EQ(result.outcome, ConfigLoadOutcome::Damaged);
        EXPECT_FALSE(result.HasDocument());
        // The name must be free afterwards. Leaving the damaged file there would make the next
        // load find the same damage again.
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(Read(path + QStringLiteral(".bad")), QByteArray("<xmldata"));
    }
}

TEST_F(ConfigFileRecoveryTest, EarlierDamagedCopiesAreNeverOverwritten)
{
    Write(path + QStringLiteral(".bad"), "first");
    Write(path + QStringLiteral(".bad2"), "second");
    Write(path, "third");
    // An empty backup path means there is no backup to try. With .bad and .bad2 taken, the next
    // free name is .bad3; the first copy carries no number, so .bad1 does not occur.
    ConfigLoadResult result = LoadConfigFileWithRecovery(path, QString());
    EXPECT_EQ(result.outcome, ConfigLoadOutcome::Damaged);
    EXPECT_EQ(result.keptAs, path + QStringLiteral(".bad3"));
    EXPECT_EQ(Read(path + QStringLiteral(".bad")), QByteArray("first"));
    EXPECT_EQ(Read(path + QStringLiteral(".bad2")), QByteArray("second"));
    EXPECT_EQ(Read(path + QStringLiteral(".bad3")), QByteArray("third"));
}

// What stands in the file's place but is not a regular file is treated as a
// damaged file: kept aside as it is, and the backup copy takes its place.
TEST_F(ConfigFileRecoveryTest, WhatIsNotARegularFileIsKeptAsideAndTheBackupRestored)
{
    const QByteArray good = "<xmldata><nvr_server><nvr_name>NVR</nvr_name></nvr_server></xmldata>";
    // Each kind of entry is tried with and without a backup, because moving the entry away must
    // not depend on having something to put in its place.
    for (const testsupport::OddCase& c : testsupport::kOddCases) {
        for (bool withBackup : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (withBackup ? ", with a backup" : ", without a backup"));
            SetUp();
            QStringList fifos;
            ASSERT_TRUE(testsupport::MakeOddEntry(path, c.kind, &fifos));
            if (withBackup)
                Write(backup, good);
            ConfigLoadResult result;
            // Opening a FIFO for reading waits until a writer appears, so a load that simply
            // opened the path could hang for good. The time limit turns that into a failed
            // expectation.
            EXPECT_TRUE(testsupport::ReturnsWithin(std::chrono::seconds(5), fifos,
                                                   [&] { result = LoadConfigFileWithRecovery(path, backup); }));
            EXPECT_TRUE(result.Failed());
            EXPECT_EQ(result.keptAs, path + QStringLiteral(".bad"));
            // The entry itself has to be moved. Copying its content would leave an ordinary file
            // under the .bad name.
            EXPECT_TRUE(testsupport::IsOddEntry(result.keptAs, c.kind)) << "kept as it was";
            if (withBackup) {
                EXPECT_EQ(result.outcome, ConfigLoadOutcome::Restored);
                ASSERT_TRUE(result.HasDocument());
                QString name;
                GetNodeTextByXPath(result.document, u"/xmldata/nvr_server/nvr_name", &name);
                EXPECT_EQ(name, QStringLiteral("NVR"));
                ASSERT_TRUE(testsupport::IsPlainFile(path));  // before it is read: a FIFO would hold the test
                EXPECT_EQ(Read(path), good);
            } else {
                EXPECT_EQ(result.outcome, ConfigLoadOutcome::Damaged);
                // exists() follows links and is false for a link whose target is gone, so
                // isSymLink is asked as well to show that nothing is left under the name.
                EXPECT_FALSE(QFileInfo::exists(path) || QFileInfo(path).isSymLink());
            }
        }
    }
}

// A file that cannot be read is left where it is, and its backup is not put
// in its place: what it holds is not known.
TEST_F(ConfigFileRecoveryTest, UnreadableFileStaysWhereItIs)
{
    Write(path, "<xmldata><a/></xmldata>");
    Write(backup, "<xmldata><b/></xmldata>");
    // Declared outside the block because the file is unreadable only while the guard inside it
    // lives. The checks below open the file with Read, which would give an empty array if it were
    // still unreadable.
    ConfigLoadResult result;
    {
        testsupport::UnreadableFiles unreadable;
        ASSERT_TRUE(unreadable.Make(path));
        result = LoadConfigFileWithRecovery(path, backup);
    }
    EXPECT_EQ(result.outcome, ConfigLoadOutcome::Unreadable);
    EXPECT_TRUE(result.Failed());
    EXPECT_FALSE(result.HasDocument());
    EXPECT_EQ(result.error, testsupport::UnreadableFiles::Cause());
    EXPECT_EQ(Read(path), QByteArray("<xmldata><a/></xmldata>"));
    EXPECT_EQ(Read(backup), QByteArray("<xmldata><b/></xmldata>"));
    // Keeping a file aside is for content known to be bad. Here the content may be perfectly good,
    // so it is not renamed.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".bad")));
    EXPECT_EQ(ConfigLoadNotice(result),
              QStringLiteral("The file %1 cannot be read (%2). The program goes on without what it holds; the file is "
                             "left as it is, and nothing is saved to it in this session.")
                  .arg(QDir::toNativeSeparators(path), testsupport::UnreadableFiles::Cause()));
}

// A document its owner cannot use counts as damaged, in the file and in the backup.
TEST_F(ConfigFileRecoveryTest, ADocumentItsOwnerCannotUseIsKeptAside)
{
    // Both roots used below are well-formed XML, so it is this check alone that separates usable
    // from unusable.
    const ConfigDocumentCheck usable = [](const XmlDocument& d) {
        return d.DocumentElement().Name() == QStringLiteral("xmldata");
    };
    struct Case {
        const char* what;
        QByteArray file, backupBytes;
        ConfigLoadOutcome outcome;
    };
    const Case cases[] = {
        {"usable", "<xmldata/>", "<other/>", ConfigLoadOutcome::Loaded},
        {"not usable, usable backup", "<other/>", "<xmldata><b/></xmldata>", ConfigLoadOutcome::Restored},
        {"neither usable", "<other/>", "<other><b/></other>", ConfigLoadOutcome::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Write(path, c.file);
        Write(backup, c.backupBytes);
        const ConfigLoadResult result = LoadConfigFileWithRecovery(path, backup, usable);
        EXPECT_EQ(result.outcome, c.outcome);
        // A backup that cannot be used where it was needed is kept aside.
        const bool backupKeptAside = c.outcome == ConfigLoadOutcome::Damaged;
        // In the first case the backup is unusable too, but the file loads and the backup is not
        // needed, so it stays under its own name. Only when both fail does it move to .bad.
        EXPECT_EQ(Read(backupKeptAside ? backup + QStringLiteral(".bad") : backup), c.backupBytes);
        EXPECT_EQ(QFileInfo::exists(backup), !backupKeptAside);
        // A loaded file leaves no .bad copy behind, so the checks below do not apply to it.
        if (c.outcome == ConfigLoadOutcome::Loaded)
            continue;
        EXPECT_EQ(Read(path + QStringLiteral(".bad")), c.file);
        EXPECT_EQ(result.HasDocument(), c.outcome == ConfigLoadOutcome::Restored);
        EXPECT_EQ(QFileInfo::exists(path), c.outcome == ConfigLoadOutcome::Restored);
    }
}

// A file missing while its backup is there comes back from the backup, and
// the operator is told; a backup that cannot be used is kept aside in the
// backup folder (nothing written later replaces it), and the file stays
// missing; without a backup nothing is told.
TEST_F(ConfigFileRecoveryTest, AMissingFileComesBackFromAGoodBackup)
{
    const ConfigDocumentCheck usable = [](const XmlDocument& d) {
        return d.DocumentElement().Name() == QStringLiteral("xmldata");
    };
    const QByteArray good = "<xmldata><nvr_server><nvr_name>NVR</nvr_name></nvr_server></xmldata>";
    struct Case {
        const char* what;
        // nullopt means no backup file is written, while an empty array means a file of zero
        // bytes. The two differ: the empty one is kept aside and reported, the absent one is
        // passed over in silence.
        std::optional<QByteArray> backupBytes;
        ConfigLoadOutcome outcome;
        const char* told;  // a part of the notice ("": none)
    };
    const Case cases[] = {
        {"a good backup", good, ConfigLoadOutcome::Restored, "was missing. Its backup copy of "},
        {"a backup cut short", QByteArray("<xmldata><nvr_ser"), ConfigLoadOutcome::Missing,
         "Its backup copy could not be used either; it was kept as"},
        {"a backup its owner cannot use", QByteArray("<users/>"), ConfigLoadOutcome::Missing, "kept as"},
        {"an empty backup", QByteArray(), ConfigLoadOutcome::Missing, "kept as"},
        {"no backup", std::nullopt, ConfigLoadOutcome::Missing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.backupBytes)
            Write(backup, *c.backupBytes);
        const ConfigLoadResult result = LoadConfigFileWithRecovery(path, backup, usable);
        EXPECT_EQ(result.outcome, c.outcome);
        const QString notice = ConfigLoadNotice(result);
        // Tests the first character, which is the terminating zero for "", the mark for a case
        // that expects no notice.
        if (*c.told) {
            EXPECT_TRUE(notice.contains(QString::fromLatin1(c.told))) << notice.toStdString();
        } else {
            EXPECT_EQ(notice, QString());
        }
        if (c.outcome == ConfigLoadOutcome::Restored) {
            // keptAs names the moved main file. There was none to move, so it stays empty although
            // the outcome is Restored.
            EXPECT_TRUE(result.keptAs.isEmpty()) << "nothing to keep aside";
            EXPECT_TRUE(result.HasDocument());
            EXPECT_EQ(Read(path), good) << "put in place";
            EXPECT_EQ(Read(backup), good);
            EXPECT_TRUE(notice.startsWith(QStringLiteral("The file %1 was missing").arg(QDir::toNativeSeparators(path))))
                << notice.toStdString();
            continue;
        }
        EXPECT_FALSE(result.HasDocument());
        EXPECT_FALSE(QFileInfo::exists(path));
        // Without a backup there is nothing that could have been kept aside, so these checks are
        // for the cases that wrote one.
        if (c.backupBytes) {
            EXPECT_EQ(Read(backup + QStringLiteral(".bad")), *c.backupBytes) << "kept as it was";
            EXPECT_FALSE(QFileInfo::exists(backup));
            EXPECT_TRUE(notice.contains(QDir::toNativeSeparators(backup + QStringLiteral(".bad"))));
        }
    }
}

// A file and its backup both damaged: the backup is kept aside too, so that
// the backup written at the close (from the defaults) never replaces it; an
// earlier copy kept aside stays as it was.
TEST_F(ConfigFileRecoveryTest, ABackupDamagedLikeItsFileIsKeptAsideFirst)
{
    // Takes the first name in the backup folder only. The main file can still become .bad while
    // its backup has to become .bad2, so the numbers of the two need not agree.
    Write(backup + QStringLiteral(".bad"), "an earlier one");
    Write(path, "<xmldata><a");
    // Differs from the main file in one letter, so that each kept copy can be traced to where it
    // came from.
    Write(backup, "<xmldata><b");
    const ConfigLoadResult result = LoadConfigFileWithRecovery(path, backup);
    EXPECT_EQ(result.outcome, ConfigLoadOutcome::Damaged);
    EXPECT_EQ(Read(path + QStringLiteral(".bad")), QByteArray("<xmldata><a"));
    EXPECT_EQ(Read(backup + QStringLiteral(".bad2")), QByteArray("<xmldata><b"));
    EXPECT_EQ(Read(backup + QStringLiteral(".bad")), QByteArray("an earlier one"));
    EXPECT_FALSE(QFileInfo::exists(backup));
    const QString notice = ConfigLoadNotice(result);
    // The notice has to give the name really used, .bad2, and not the earlier copy that happens to
    // be there.
    EXPECT_TRUE(notice.contains(QStringLiteral("the defaults are used. Its backup copy could not be used either; it "
                                               "was kept as %1.")
                                    .arg(QDir::toNativeSeparators(backup + QStringLiteral(".bad2")))))
        << notice.toStdString();
}

// A file larger than its owner reads is not read: it counts as damaged (kept
// aside, its backup put in place when that is within the limit).
TEST_F(ConfigFileRecoveryTest, AFileLargerThanItsOwnerReadsIsKeptAside)
{
    // This is well-formed XML of 9 + 4096 + 10 = 4115 bytes, so nothing but its size can make the
    // load refuse it. The small one has 23 bytes, and the limit passed below is 1024.
    const QByteArray big = "<xmldata>" + QByteArray(4096, ' ') + "</xmldata>";
    const QByteArray small = "<xmldata><a/></xmldata>";
    struct Case {
        const char* what;
        QByteArray file, backupBytes;
        ConfigLoadOutcome outcome;
    };
    // In the first case the backup is past the limit, which does no harm as long as the file
    // itself loads.
    const Case cases[] = {
        {"within the limit", small, big, ConfigLoadOutcome::Loaded},
        {"past it, its backup within", big, small, ConfigLoadOutcome::Restored},
        {"both past it", big, big, ConfigLoadOutcome::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Write(path, c.file);
        Write(backup, c.backupBytes);
        // The empty braces pass no owner's check, which leaves size and well-formedness to decide.
        const ConfigLoadResult result = LoadConfigFileWithRecovery(path, backup, {}, 1024);
        EXPECT_EQ(result.outcome, c.outcome);
        if (c.outcome == ConfigLoadOutcome::Loaded)
            continue;
        // The file is moved whole even though it was too large to be read; nothing is cut to the
        // limit.
        EXPECT_EQ(Read(path + QStringLiteral(".bad")), big);
        EXPECT_TRUE(result.error.contains(QStringLiteral("larger than the program reads"))) << result.error.toStdString();
        if (c.outcome == ConfigLoadOutcome::Restored) {
            EXPECT_EQ(Read(path), small);
        }
    }
}

}  // namespace
