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

}  // namespace
