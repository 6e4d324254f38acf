/*
 * Exercises the file helpers and the registry emulation against real files, mostly below the test
 * root. The write cases check content, permission bits and what remains after a failure, using
 * Mode to read the bits back from the system. The read cases check size limits and the refusal of
 * anything but a regular file, with buffers filled beforehand to show that a failed read clears
 * them. The registry cases go through the same kind of checks for the ini file that holds the
 * values. Several cases remove their folder or values, so that they start from a known state.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "support/ScopedEnv.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/OddFiles.h"
#include "support/TestEnv.h"

using namespace platform;

namespace {
// Returns the nine permission bits, or -1 when stat fails. No real mode is negative, so a missing
// file cannot match an expected one. A symbolic link is followed, so the bits are those of its
// target.
int Mode(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return st.st_mode & 0777;
}

}  // namespace

TEST(Files, DataFolderFollowsAllUsersProfileElseXdgData)
{
    testsupport::ScopedEnv a("ALLUSERSPROFILE"), x("XDG_DATA_HOME");
    qputenv("ALLUSERSPROFILE", "/tmp/profile-x");
    EXPECT_EQ(*DataFolder(), QStringLiteral("/tmp/profile-x/Corvane/"));
    EXPECT_EQ(*BackupFolder(), QStringLiteral("/tmp/profile-x/Corvane/Backup/"));
    // While ALLUSERSPROFILE was set it decided the folder; XDG_DATA_HOME counts only once it is
    // gone.
    qunsetenv("ALLUSERSPROFILE");
    qputenv("XDG_DATA_HOME", "/tmp/xdg-y");
    EXPECT_EQ(*DataFolder(), QStringLiteral("/tmp/xdg-y/Corvane/"));
}

TEST(Files, ExpandEnvironmentText)
{
    testsupport::ScopedEnv a("ALLUSERSPROFILE"), w("WARDWELL_TEST_VAR");
    qputenv("ALLUSERSPROFILE", "/p");
    qputenv("WARDWELL_TEST_VAR", "v");
    // Only the part between percent signs is replaced. The backslashes stay, so turning the result
    // into a local path is not this function's work.
    EXPECT_EQ(*ExpandEnvironmentText(QStringLiteral("%ALLUSERSPROFILE%\\Corvane\\")), QStringLiteral("/p\\Corvane\\"));
    EXPECT_EQ(*ExpandEnvironmentText(QStringLiteral("a%WARDWELL_TEST_VAR%b")), QStringLiteral("avb"));
    // An unknown name keeps its percent signs, and so does a single percent sign without a
    // partner, as in the next check.
    EXPECT_EQ(*ExpandEnvironmentText(QStringLiteral("%NO_SUCH_VAR_X%/x")), QStringLiteral("%NO_SUCH_VAR_X%/x"));
    EXPECT_EQ(*ExpandEnvironmentText(QStringLiteral("100%")), QStringLiteral("100%"));
}

TEST(Files, OwnerOnlyFolderAndFiles)
{
    QString folder = testsupport::TestRoot() + QStringLiteral("/owner/only");
    ASSERT_TRUE(EnsureOwnerOnlyFolder(folder));
    EXPECT_EQ(Mode(folder), 0700);
    QString file = folder + QStringLiteral("/a.ncf");
    ASSERT_TRUE(WriteFileAtomically(file, "first"));
    EXPECT_EQ(Mode(file), 0600);
    // The second write finds the file in place and must replace the content, not append to it.
    ASSERT_TRUE(WriteFileAtomically(file, "second"));
    EXPECT_EQ(*ReadWholeFile(file), QByteArray("second"));
    EXPECT_TRUE(EnsureOwnerOnlyFolder(folder)) << "an existing folder is fine";
}

TEST(Files, ReplacedFileCanKeepItsPermissions)
{
    QString folder = testsupport::TestRoot() + QStringLiteral("/modes");
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        int before;  // -1: no file yet
        FileMode mode;
        int after;
    };
    // KeepExisting carries the old bits over, even for a read-only 0444 file, which is still
    // replaced. With no old file there is nothing to keep and the result is 0600. OwnerOnly
    // ignores the old bits, so 0644 becomes 0600.
    const Case cases[] = {
        {0644, FileMode::KeepExisting, 0644}, {0444, FileMode::KeepExisting, 0444},
        {0755, FileMode::KeepExisting, 0755}, {-1, FileMode::KeepExisting, 0600},
        {0644, FileMode::OwnerOnly, 0600},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // Every case gets its own file, f0 to f4, so the one with before = -1 does not meet a file
        // left by another case.
        QString file = folder + QStringLiteral("/f%1").arg(n++);
        if (c.before >= 0) {
            ASSERT_TRUE(WriteFileAtomically(file, "old"));
            // The mode is forced with chmod because the write above would not give the wanted
            // starting bits; chmod also ignores the umask.
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), static_cast<mode_t>(c.before)), 0);
        }
        ASSERT_TRUE(WriteFileAtomically(file, "new", nullptr, c.mode));
        EXPECT_EQ(Mode(file), c.after);
        EXPECT_EQ(*ReadWholeFile(file), QByteArray("new"));
    }
}

TEST(Files, FailedWriteLeavesTheOldFileAndNoLitter)
{
    QString folder = testsupport::TestRoot() + QStringLiteral("/full");
    ASSERT_TRUE(QDir().mkpath(folder));
    QString file = folder + QStringLiteral("/keep.ncf");
    ASSERT_TRUE(WriteFileAtomically(file, "precious"));

    // A full disk, as far as this process is concerned: writes past 4 bytes fail.
    QString error;
    bool written = false;
    {
        // The old content was written before the limit begins. The replacement has 25 bytes, so it
        // fails part way, after some data may have reached the disk. The inner block ends the
        // limit before the checks, which read files and may print.
        testsupport::ScopedFileSizeLimit full(4);
        ASSERT_TRUE(full.Active());
        written = WriteFileAtomically(file, "a much longer replacement", &error);
    }

    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(*ReadWholeFile(file), QByteArray("precious"));
    // Hidden files are listed too, so a temporary file with a leading dot would also be counted.
    // The one entry allowed is keep.ncf.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1) << "temporary file left behind";

    // The write does not create missing folders; callers have to make them first.
    EXPECT_FALSE(WriteFileAtomically(folder + QStringLiteral("/missing/dir/x"), "x"));
}

TEST(Files, CopyAndBoundedRead)
{
    QString a = testsupport::TestRoot() + QStringLiteral("/a.bin");
    QString b = testsupport::TestRoot() + QStringLiteral("/b.bin");
    ASSERT_TRUE(WriteFileAtomically(a, QByteArray(1000, 'x')));
    ASSERT_TRUE(CopyFileAtomically(a, b));
    EXPECT_EQ(ReadWholeFile(b)->size(), 1000);
    // A file of 1000 bytes against a limit of 999 yields no value at all, not the first 999 bytes.
    EXPECT_FALSE(ReadWholeFile(b, 999).has_value());
    EXPECT_FALSE(ReadWholeFile(a + QStringLiteral(".none")).has_value());
    // A copy whose source cannot be read must leave the destination alone, so b still has its 1000
    // bytes.
    EXPECT_FALSE(CopyFileAtomically(a + QStringLiteral(".none"), b));
    EXPECT_EQ(ReadWholeFile(b)->size(), 1000);
    EXPECT_EQ(ReadWholeFile(b, 1000)->size(), 1000) << "exactly the limit is read";

    // Files read in pieces: one larger than a piece, and one whose size the
    // system cannot tell in advance.
    const QByteArray big(3 * 1024 * 1024 + 7, 'y');
    ASSERT_TRUE(WriteFileAtomically(a, big));
    EXPECT_EQ(*ReadWholeFile(a), big);
    // The file has 3 * 1048576 + 7 = 3145735 bytes and the limit is one less. The limit must
    // therefore hold for the sum of the pieces, not for each piece.
    EXPECT_FALSE(ReadWholeFile(a, big.size() - 1).has_value());
    // Files under /proc report a size of 0 although they have content, so the reader has to go on
    // until the end of the data and not rely on the reported size.
    const std::optional<QByteArray> status = ReadWholeFile(QStringLiteral("/proc/self/status"));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->contains("Pid:"));
}

TEST(Files, ARegularFileIsReadUpToItsLimitAndNothingElse)
{
    const QString folder = testsupport::TestRoot() + QStringLiteral("/picked");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString four = folder + QStringLiteral("/four");
    ASSERT_TRUE(WriteFileAtomically(four, "abcd"));
    const QString fifo = folder + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        QString path;
        qint64 limit;
        UserFileRead result;
        QByteArray data;
    };
    // Four bytes pass a limit of 4 and are TooBig for 3. The FIFO has no writer, so a plain
    // blocking open would hang, and /dev/zero has no end; both must be refused by type before any
    // data is read.
    const Case cases[] = {
        {four, 4, UserFileRead::Ok, "abcd"},
        {four, 3, UserFileRead::TooBig, {}},
        {four + QStringLiteral(".none"), 4, UserFileRead::OpenFailed, {}},
        {QString(), 4, UserFileRead::OpenFailed, {}},
        {fifo, 4, UserFileRead::NotRegular, {}},
        {QStringLiteral("/dev/zero"), 4, UserFileRead::NotRegular, {}},
        {folder, 4, UserFileRead::NotRegular, {}},
    };
    for (const Case& c : cases) {
        // The old content must be gone after every outcome, so that a caller who ignores the
        // result does not use stale bytes.
        QByteArray data("left over");
        EXPECT_EQ(ReadRegularFile(c.path, c.limit, &data), c.result) << c.path.toStdString() << " " << c.limit;
        EXPECT_EQ(data, c.data) << c.path.toStdString();
    }
}

// Every file the client reads whole (its XML files above all) must be a
// regular file: whatever else stands at the path is refused at once. A FIFO
// used to hold the reader in its open for ever.
TEST(Files, AWholeReadRefusesWhatIsNotARegularFile)
{
    const QString folder = testsupport::TestRoot() + QStringLiteral("/odd");
    // Entries from an earlier run would make symlink fail, because it does not replace an existing
    // name.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const testsupport::OddCase& c : testsupport::kOddCases) {
        SCOPED_TRACE(c.what);
        // The number of the kind serves as the file name, which keeps the entries apart in one
        // folder.
        const QString path = folder + QStringLiteral("/") + QString::number(static_cast<int>(c.kind));
        QStringList fifos;
        ASSERT_TRUE(testsupport::MakeOddEntry(path, c.kind, &fifos));
        std::optional<QByteArray> read;
        // The time bound turns a reader stuck in its open into a failed check instead of a test
        // run that stands still.
        EXPECT_TRUE(testsupport::ReturnsWithin(std::chrono::seconds(5), fifos, [&] { read = ReadWholeFile(path); }));
        EXPECT_FALSE(read.has_value());
        QByteArray bytes("left over");
        EXPECT_EQ(ReadRegularFile(path, 100, &bytes), UserFileRead::NotRegular);
        EXPECT_TRUE(bytes.isEmpty());
    }
    // A link to a regular file reads that file.
    const QString target = folder + QStringLiteral("/target");
    ASSERT_TRUE(WriteFileAtomically(target, "<xmldata/>"));
    const QString link = folder + QStringLiteral("/link");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_EQ(ReadWholeFile(link), std::optional<QByteArray>("<xmldata/>"));
}

TEST(Registry, ValuesRoundTripUnderTheirKeyNames)
{
    // The value must be absent at the start, which is why the test deletes it again at its end.
    EXPECT_FALSE(ReadRegistryValue(QStringLiteral("Software\\Halden\\localization"), QStringLiteral("language")).isValid());
    ASSERT_TRUE(WriteRegistryValue(QStringLiteral("Software\\Halden\\localization"), QStringLiteral("language"),
                                   QStringLiteral("Deutsch")));
    EXPECT_EQ(ReadRegistryValue(QStringLiteral("Software\\Halden\\localization"), QStringLiteral("language")).toString(),
              QStringLiteral("Deutsch"));
    ASSERT_TRUE(WriteRegistryValue(QStringLiteral("Software\\Halden\\Ravel"), QStringLiteral("AbnormalExit"), 1));
    EXPECT_EQ(ReadRegistryValue(QStringLiteral("Software\\Halden\\Ravel"), QStringLiteral("AbnormalExit")).toInt(), 1);
    EXPECT_TRUE(DeleteRegistryValue(QStringLiteral("Software\\Halden\\Ravel"), QStringLiteral("AbnormalExit")));
    EXPECT_FALSE(ReadRegistryValue(QStringLiteral("Software\\Halden\\Ravel"), QStringLiteral("AbnormalExit")).isValid());
    // Stored below the private test home, never in the real one.
    EXPECT_TRUE(QFileInfo::exists(testsupport::TestRoot() + QStringLiteral("/home/.config/Halden/Halden.ini")));
    // Leaves nothing behind, so that the test can run again in the same process.
    EXPECT_TRUE(DeleteRegistryValue(QStringLiteral("Software\\Halden\\localization"), QStringLiteral("language")));
    EXPECT_FALSE(ReadRegistryValue(QStringLiteral("Software\\Halden\\localization"), QStringLiteral("language")).isValid());
}

// The settings hold secrets (the default administrator's password): the file
// and its folder are the owner's alone, whatever the process's umask.
TEST(Registry, TheSettingsFileIsTheOwnersAlone)
{
    const QString folder = testsupport::TestRoot() + QStringLiteral("/home/.config/Halden");
    const QString file = folder + QStringLiteral("/Halden.ini");
    // With the folder gone, the write below has to create both folder and file, so their modes
    // come from that code alone.
    QDir(folder).removeRecursively();
    // With this mask a plain creation would give 0666 & ~002 = 0664 for a file and 0775 for a
    // folder. The expected 0600 and 0700 therefore have to be set on purpose.
    const mode_t old = ::umask(002);
    // The result is kept and asserted only after the old mask is back. A failing ASSERT leaves the
    // function at once and would otherwise leave the mask changed for later tests.
    const bool written =
        WriteRegistryValue(QStringLiteral("Software\\Halden\\Ravel"), QStringLiteral("DefaultAdminPassword"),
                           QStringLiteral("s3cret"));
    ::umask(old);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A later write keeps it so, and no temporary file is left beside it.
    ::chmod(QFile::encodeName(file).constData(), 0644);
    // Deleting a value rewrites the file as well. It was just opened up to 0644, so 0600
    // afterwards shows that the mode is set at each rewrite.
    ASSERT_TRUE(DeleteRegistryValue(QStringLiteral("Software\\Halden\\Ravel"), QStringLiteral("DefaultAdminPassword")));
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(name == QStringLiteral("Halden.ini") || name == QStringLiteral("Halden.ini.lock"))
            << name.toStdString();
}
