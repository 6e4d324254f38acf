// Removal of old AVI files: the name and time forms, the oldest recording
// time of the disks, and passes over real folders.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "view/AviCleanup.h"

namespace {

using avicleanup::LocalTime;

StorageDiskInfo Disk(const QString& duration, bool noData = false)
{
    StorageDiskInfo disk;
    disk.duration = duration;
    disk.noData = noData;
    return disk;
}

TEST(AviCleanup, NamesAndDurationTexts)
{
    struct Case {
        const char* name;
        std::optional<LocalTime> expected;
    } names[] = {
        {"240131_235959.avi", LocalTime{2024, 1, 31, 23, 59, 59}},
        {"240201_083000.avi", LocalTime{2024, 2, 1, 8, 30, 0}},
        {"backup.avi", std::nullopt},
        {"240230_000000.avi", std::nullopt},  // 30 February
        {"240131_245959.avi", std::nullopt},
        {"240131_235959.AVI", std::nullopt},
        {"240131_235959.avi.part", std::nullopt},
        {"24013x_235959.avi", std::nullopt},
        {"240131-235959.avi", std::nullopt},
    };
    for (const Case& c : names)
        EXPECT_EQ(avicleanup::ParseAviName(QString::fromLatin1(c.name)), c.expected) << c.name;

    struct Text {
        const char* text;
        std::optional<LocalTime> expected;
    } texts[] = {
        {"2024/03/05 10:00:00 ~ 2024/03/06 11:00:00", LocalTime{2024, 3, 5, 10, 0, 0}},
        {"2024/2/1 8:30:00", LocalTime{2024, 2, 1, 8, 30, 0}},
        {"unknown", std::nullopt},
        {"2024/13/01 00:00:00", std::nullopt},
        {"2024/03/05", std::nullopt},
        {"", std::nullopt},
    };
    for (const Text& t : texts)
        EXPECT_EQ(avicleanup::ParseDurationStart(QString::fromLatin1(t.text)), t.expected) << t.text;
}

TEST(AviCleanup, OldestRecordingTime)
{
    auto oldest = avicleanup::OldestRecordingTime(
        {Disk("2024/03/05 10:00:00"), Disk("2024/02/01 08:30:00 ~ now"), Disk("Keine Daten", true)});
    EXPECT_FALSE(oldest.cancel);
    EXPECT_EQ(oldest.time, (LocalTime{2024, 2, 1, 8, 30, 0}));

    oldest = avicleanup::OldestRecordingTime({Disk("2024/03/05 10:00:00"), Disk("unknown")});
    EXPECT_TRUE(oldest.cancel);
    EXPECT_FALSE(oldest.time);

    oldest = avicleanup::OldestRecordingTime({Disk("No Data"), Disk("Keine Daten", true)});
    EXPECT_FALSE(oldest.cancel);
    EXPECT_FALSE(oldest.time);
    EXPECT_FALSE(avicleanup::OldestRecordingTime({}).time);
}

class AviCleanupFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath("ftp");
        outside = dir.filePath("outside");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(outside));
    }

    // A file changed an hour ago.
    QString Make(const QString& parent, const QString& name, bool old = true)
    {
        const QString path = parent + '/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("avi");
        file.close();
        if (old) {
            const timespec times[2] = {{now - 3600, 0}, {now - 3600, 0}};
            EXPECT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        }
        return path;
    }
    bool Exists(const QString& path) const { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

    int Pass(const std::vector<StorageDiskInfo>& disks, QStringList folders = {},
             LocalTime at = LocalTime{2024, 6, 1, 12, 0, 0})
    {
        if (folders.isEmpty())
            folders = {folder};
        return avicleanup::RunPass(disks, folders, at, now, &deleted);
    }

    QTemporaryDir dir;
    QString folder;
    QString outside;
    std::int64_t now = ::time(nullptr);
    QStringList deleted;
};

TEST_F(AviCleanupFolder, DeletesOnlyFilesNamedBeforeTheOldestRecording)
{
    const QString before = Make(folder, "240131_235959.avi");
    const QString equal = Make(folder, "240201_083000.avi");
    const QString after = Make(folder, "240301_120000.avi");
    const QString other = Make(folder, "backup.avi");
    const QString fresh = Make(folder, "230101_000000.avi", false);  // changed just now
    const std::vector<StorageDiskInfo> disks{Disk("2024/03/05 10:00:00"), Disk("2024/02/01 08:30:00")};

    EXPECT_EQ(Pass(disks), 1);
    EXPECT_EQ(deleted, QStringList{"240131_235959.avi"});
    EXPECT_FALSE(Exists(before));
    for (const QString& kept : {equal, after, other, fresh})
        EXPECT_TRUE(Exists(kept)) << kept.toStdString();
}

TEST_F(AviCleanupFolder, NothingIsDeletedWithoutAUsableOldestTime)
{
    const QString file = Make(folder, "200101_000000.avi");
    struct Case {
        const char* what;
        std::vector<StorageDiskInfo> disks;
        LocalTime now;
    } cases[] = {
        {"no disks", {}, LocalTime{2024, 6, 1, 12, 0, 0}},
        {"every disk without data, German text", {Disk("Keine Daten", true)}, LocalTime{2024, 6, 1, 12, 0, 0}},
        {"one disk unknown", {Disk("2024/03/05 10:00:00"), Disk("unknown")}, LocalTime{2024, 6, 1, 12, 0, 0}},
        {"oldest time after now", {Disk("2030/01/01 00:00:00")}, LocalTime{2024, 6, 1, 12, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pass(c.disks, {}, c.now), 0) << c.what;
        EXPECT_TRUE(Exists(file)) << c.what;
    }
}

TEST_F(AviCleanupFolder, NothingOutsideTheFolderIsTouched)
{
    const QString target = Make(outside, "240101_000000.avi");
    const QString targetDir = outside + "/sub";
    ASSERT_TRUE(QDir().mkpath(targetDir));
    const QString inner = Make(targetDir, "230101_000000.avi");
    // A date-named symbolic link to an outside file, and one to an outside folder.
    const QString linkToFile = folder + "/230102_000000.avi";
    const QString linkToDir = folder + "/230103_000000.avi";
    ASSERT_TRUE(QFile::link(target, linkToFile));
    ASSERT_TRUE(QFile::link(targetDir, linkToDir));
    // A date-named subfolder with a file inside.
    const QString subfolder = folder + "/230104_000000.avi";
    ASSERT_TRUE(QDir().mkpath(subfolder));
    const QString nested = Make(subfolder, "230105_000000.avi");
    // A locked file waits.
    const QString locked = Make(folder, "230106_000000.avi");
    const int lockFd = open(QFile::encodeName(locked).constData(), O_RDONLY);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(flock(lockFd, LOCK_EX), 0);
    const QString plain = Make(folder, "230107_000000.avi");

    EXPECT_EQ(Pass({Disk("2024/02/01 08:30:00")}), 1);
    EXPECT_EQ(deleted, QStringList{"230107_000000.avi"});
    for (const QString& kept : {target, inner, linkToFile, linkToDir, subfolder, nested, locked})
        EXPECT_TRUE(Exists(kept)) << kept.toStdString();

    close(lockFd);
    deleted.clear();
    EXPECT_EQ(Pass({Disk("2024/02/01 08:30:00")}), 1) << "the next pass takes the file once it is free";
    EXPECT_EQ(deleted, QStringList{"230106_000000.avi"});
    EXPECT_TRUE(Exists(target));
}

TEST_F(AviCleanupFolder, FoldersThatAreNotUsableAreSkipped)
{
    const QString file = Make(folder, "200101_000000.avi");
    EXPECT_FALSE(avicleanup::CleanFolder(QStringLiteral("ftp"), LocalTime{2024, 1, 1, 0, 0, 0}, now));
    EXPECT_FALSE(avicleanup::CleanFolder(folder + "/missing", LocalTime{2024, 1, 1, 0, 0, 0}, now));
    EXPECT_FALSE(avicleanup::CleanFolder(file, LocalTime{2024, 1, 1, 0, 0, 0}, now)) << "a file is no folder";
    EXPECT_EQ(Pass({Disk("2024/02/01 08:30:00")}, {QStringLiteral("relative/ftp"), QString()}), 0);
    EXPECT_TRUE(Exists(file));
}

}  // namespace
