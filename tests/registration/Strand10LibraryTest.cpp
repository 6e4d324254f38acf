/*
 * Checks how the ONVIF helper library is found, opened and refused, and what the operator is told
 * when that fails. The tests go from the typed loader to the general shared library class beneath
 * it and end with the message. Errors travel as errno numbers through an out parameter, and the
 * same number ends up in the message text.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cerrno>

#include "platform/Files.h"
#include "platform/Library.h"
#include "platform/Prompt.h"
#include "registration/Strand10Library.h"
#include "support/TestEnv.h"

namespace {

using platform::ScriptedPromptService;

TEST(Strand10Loader, LoadsTheLibraryFromTheProgramFolder)
{
    int error = -1;
    auto library = Strand10Library::Load(&error);
    ASSERT_TRUE(library);
    EXPECT_EQ(error, 0);
    // A list that is not open gives empty items.
    OnvifProfileItem item;
    // The leftover token shows that the failing call empties the item instead of leaving it as it
    // was.
    item.token = QStringLiteral("stale");
    EXPECT_EQ(library->GetProfileItem(0, &item), STRAND_E_NO_PROFILE);
    EXPECT_TRUE(item.token.isEmpty());
}

TEST(Strand10Loader, AMissingOrUnusableLibraryGivesTheErrorNumber)
{
    const QString empty = testsupport::TestRoot() + QStringLiteral("/no-library");
    QDir().mkpath(empty);
    const QString broken = testsupport::TestRoot() + QStringLiteral("/broken-library");
    QDir().mkpath(broken);
    QFile file(broken + QStringLiteral("/libStrand10.so"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library");
    file.close();

    struct Case {
        const char* what;
        QString folder;
        int error;
    };
    // The three failures stay apart: no file gives ENOENT, a file that is no library gives
    // ENOEXEC, and a real library lacking a needed function gives ENOSYS.
    const Case cases[] = {
        {"no file", empty, ENOENT},
        {"not a library", broken, ENOEXEC},
        {"a function missing", QStringLiteral(STRAND_PARTIAL_DIR), ENOSYS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int error = 0;
        EXPECT_FALSE(Strand10Library::Load(&error, c.folder));
        EXPECT_EQ(error, c.error);
    }
}

TEST(Strand10Loader, LibrariesOpenOnlyByAnAbsolutePath)
{
    // A bare name would let the search path or the working folder choose the file.
    const QString before = QDir::currentPath();
    // With the program folder as working folder the relative names would lead to the real library,
    // so EINVAL proves that the form of the path is refused.
    QDir::setCurrent(platform::ProgramFolder());
    for (const char* path : {"libStrand10.so", "./libStrand10.so", ""}) {
        int error = 0;
        EXPECT_FALSE(platform::SharedLibrary::Open(QString::fromLatin1(path), &error)) << path;
        EXPECT_EQ(error, EINVAL) << path;
    }
    // The working folder belongs to the whole process and must be put back for later tests.
    QDir::setCurrent(before);
    int error = -1;
    auto library = platform::SharedLibrary::Open(platform::LibraryPathIn(platform::ProgramFolder(), "Strand10.dll"),
                                                 &error);
    ASSERT_TRUE(library);
    EXPECT_EQ(error, 0);
    EXPECT_NE(library->Resolve("strand_getRTSPURL"), nullptr);
    EXPECT_EQ(library->Resolve("DllGetClassObject", &error), nullptr);
    EXPECT_EQ(error, ENOSYS);
}

TEST(Strand10Loader, TheMissingLibraryMessage)
{
    // Ownership passes to the service on the next line; the raw pointer is valid until the former
    // service is restored at the end.
    auto* prompts = new ScriptedPromptService;
    auto previous = platform::SetPromptService(std::unique_ptr<platform::PromptService>(prompts));
    EXPECT_EQ(Strand10MissingText(2), QStringLiteral("Strand10.dll is not found. 2"));
    ShowStrand10Missing(nullptr, 38);
    ShowStrand10Missing(nullptr, 2, QStringLiteral("Oriel. Warning!"));
    ASSERT_EQ(prompts->Messages().size(), 2u);
    EXPECT_EQ(prompts->Messages()[0].text, QStringLiteral("Strand10.dll is not found. 38"));
    EXPECT_EQ(prompts->Messages()[0].caption, QStringLiteral("Wardwell. Warning!"));
    EXPECT_EQ(prompts->Messages()[1].caption, QStringLiteral("Oriel. Warning!"));
    platform::SetPromptService(std::move(previous));
}

}  // namespace
