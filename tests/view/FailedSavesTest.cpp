// The failed saves of one report: noted only while it is open, one entry per
// file, and the list the operator's message shows.

#include <gtest/gtest.h>

#include <QDir>

#include "view/FailedSaves.h"

namespace {

TEST(FailedSaves, NotedWhileOpenOncePerFileAndListedWithTheirCauses)
{
    FailedSaves saves;
    saves.Note(QStringLiteral("/d/before.ncf"), QStringLiteral("Permission denied"));  // no report open
    saves.Open();
    EXPECT_TRUE(saves.IsOpen());
    saves.Note(QStringLiteral("/d/ravelmclient.ncf"), QStringLiteral("No space left on device"));
    saves.Note(QStringLiteral("/d/ravelmserver.ncf"), QStringLiteral("Permission denied"));
    saves.Note(QStringLiteral("/d/ravelmclient.ncf"), QStringLiteral("Read-only file system"));
    saves.Note(QStringLiteral("search settings"), QString());
    const std::vector<FailedSave> failed = saves.Close();
    EXPECT_FALSE(saves.IsOpen());
    ASSERT_EQ(failed.size(), 3u);
    EXPECT_EQ(FailedSavesList(failed),
              QDir::toNativeSeparators(QStringLiteral("/d/ravelmclient.ncf")) + QStringLiteral(": Read-only file system\n") +
                  QDir::toNativeSeparators(QStringLiteral("/d/ravelmserver.ncf")) +
                  QStringLiteral(": Permission denied\nsearch settings: not written"));
    // A closed report notes nothing more, and the next one starts empty.
    saves.Note(QStringLiteral("/d/after.ncf"), QStringLiteral("Permission denied"));
    saves.Open();
    EXPECT_TRUE(saves.Close().empty());
    EXPECT_TRUE(FailedSavesList({}).isEmpty());
}

// The files not saved and the backup copies not written are told under a
// heading each; a part with nothing to tell is left out.
TEST(FailedSaves, FilesAndBackupCopiesAreToldUnderHeadingsOfTheirOwn)
{
    const QString files = QStringLiteral("Files:\n%s");
    const QString backups = QStringLiteral("Backups:\n%s");
    const QString server = QDir::toNativeSeparators(QStringLiteral("/d/ravelmserver.ncf"));
    const QString serverBackup = QDir::toNativeSeparators(QStringLiteral("/d/Backup/ravelmserver.ncf"));
    FailedSaves saves;
    saves.Open();
    saves.NoteBackup(QStringLiteral("/d/Backup/ravelmserver.ncf"), QStringLiteral("cannot be made"));
    saves.Note(QStringLiteral("/d/ravelmserver.ncf"), QStringLiteral("Permission denied"));
    saves.NoteBackup(QStringLiteral("/d/ravelmserver.ncf"), QStringLiteral("Is a directory"));
    const std::vector<FailedSave> failed = saves.Close();
    ASSERT_EQ(failed.size(), 3u) << "a file and a backup copy of the same path are two entries";
    const struct {
        const char* what;
        std::vector<FailedSave> failed;
        QString text;
    } cases[] = {
        {"both", failed,
         QStringLiteral("Files:\n%1: Permission denied\n\nBackups:\n%2: cannot be made\n%1: Is a directory")
             .arg(server, serverBackup)},
        {"backups only", {failed[0]}, QStringLiteral("Backups:\n%1: cannot be made").arg(serverBackup)},
        {"files only", {failed[1]}, QStringLiteral("Files:\n%1: Permission denied").arg(server)},
        {"nothing", {}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FailedSavesText(c.failed, files, backups), c.text);
    }
}

}  // namespace
