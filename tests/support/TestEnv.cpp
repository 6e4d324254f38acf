/*
 * Gives a test process private folders to live in and, in an AddressSanitizer build that is asked
 * for it, a folder of reports for its test. KeepSanitizerReportsByTest picks the report folder and
 * keeps it in a function's static string; while that is empty, the functions that note starts and
 * ends write nothing. PrepareEnvironment fills a second static, which TestRoot reads. SelectPart
 * works on GoogleTest's filter, while WaitUntil and ScopedLocale serve tests as they run.
 */
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>
#include <cctype>
#include <cstdlib>
#include <memory>

#ifdef WARDWELL_TEST_UNDER_ASAN
#define WARDWELL_TEST_REPORTS_BY_TEST 1
#endif

#ifdef WARDWELL_TEST_REPORTS_BY_TEST
#include <sanitizer/common_interface_defs.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#endif

namespace testsupport {
namespace {
// Null until PrepareEnvironment runs, so TestRoot() is empty before that. The static owns the
// folder: it is removed when the process exits normally.
std::unique_ptr<QTemporaryDir>& Root()
{
    static std::unique_ptr<QTemporaryDir> root;
    return root;
}

#ifdef WARDWELL_TEST_REPORTS_BY_TEST
// This test's folder of reports; empty when the stage did not ask for one.
std::string& ReportFolder()
{
    static std::string folder;
    return folder;
}

// The test's name as a file name: letters, digits, '.', '-' and '_' as they
// are, every other byte as %XX, so that two names never share a folder.
std::string FolderName(const std::string& name)
{
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            // Room for '%', two hex digits and the closing zero: '/' becomes "%2F". A '%' in the
            // name is itself written "%25", so it can't be taken for an escape.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

void WriteFile(const std::string& path, const std::string& text)
{
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
}

// Whole or not at all: a reader never meets a part of the text.
void WriteFileWhole(const std::string& path, const std::string& text)
{
    const std::string part = path + ".part";
    std::FILE* f = std::fopen(part.c_str(), "w");
    if (!f)
        return;
    // fputs may only fill the buffer, and a full disk then shows at fclose. Both results must be
    // good before the rename puts the file under its real name.
    const bool written = std::fputs(text.c_str(), f) >= 0;
    if (std::fclose(f) == 0 && written)
        std::rename(part.c_str(), path.c_str());
    else
        std::remove(part.c_str());
}

// Appends a log path to a sanitizer's options for the programs this process
// starts (a later option overrides an earlier one).
void AppendLogPath(const char* variable, const std::string& path)
{
    // The old value is copied before setenv, which may invalidate the pointer. "detect_leaks=0"
    // becomes "detect_leaks=0:log_path=..." and keeps its own setting.
    const char* old = std::getenv(variable);
    std::string options = old ? old : "";
    if (!options.empty())
        options += ':';
    options += "log_path=" + path;
    setenv(variable, options.c_str(), 1);
}
#endif
}  // namespace

void KeepSanitizerReportsByTest([[maybe_unused]] int argc, [[maybe_unused]] char** argv)
{
#ifdef WARDWELL_TEST_REPORTS_BY_TEST
    const char* reports = std::getenv("WARDWELL_SANITIZER_REPORTS");
    if (!reports || !*reports)
        return;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--gtest_list_tests")
            return;  // CTest asking which tests there are: no test's process
    }
    // The name comes from the environment first, then from the first filter argument that yields
    // one, then from the program's path. "--gtest_filter=A.B" with the suffix "-x" gives "A.B-x".
    std::string name;
    if (const char* given = std::getenv("WARDWELL_TEST_NAME"); given && *given)
        name = given;
    for (int i = 1; name.empty() && i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string flag = "--gtest_filter=";
        if (arg.rfind(flag, 0) == 0) {
            name = arg.substr(flag.size());
            if (const char* suffix = std::getenv("WARDWELL_TEST_NAME_SUFFIX"))
                name += suffix;  // a test registered a second time under a name of its own
        }
    }
    if (name.empty())
        name = argc > 0 ? argv[0] : "unnamed";
    // The suffix is already in this value. A started process takes it as given and doesn't look at
    // its own filter, so the suffix isn't added twice.
    setenv("WARDWELL_TEST_NAME", name.c_str(), 1);  // a process of this program it starts is the same test's
    const std::string folder = std::string(reports) + "/" + FolderName(name);
    // A process started by the test shares this folder and finds it already made; mkdir's failure
    // is then expected.
    mkdir(folder.c_str(), 0700);
    WriteFile(folder + "/test", name);
    // Must be set before NoteProcessStarted, which does nothing while the folder is unknown.
    ReportFolder() = folder;
    NoteProcessStarted(getpid());
    const std::string path = folder + "/report";
    // The sanitizer runtime read its options when this process started, so here the path is set by
    // a call. The variables below reach only programs started later.
    __sanitizer_set_report_path(path.c_str());
    AppendLogPath("ASAN_OPTIONS", path);
    AppendLogPath("UBSAN_OPTIONS", path);
#endif
}

int NoteTestsEnded(int result)
{
#ifdef WARDWELL_TEST_REPORTS_BY_TEST
    // The pid in the file name keeps apart the processes that share one test's folder.
    if (!ReportFolder().empty())
        WriteFileWhole(ReportFolder() + "/status." + std::to_string(getpid()), std::to_string(result) + "\n");
#endif
    return result;
}

void NoteProcessStarted([[maybe_unused]] long pid)
{
#ifdef WARDWELL_TEST_REPORTS_BY_TEST
    if (!ReportFolder().empty() && pid > 0)
        WriteFileWhole(ReportFolder() + "/started." + std::to_string(pid), "");
#endif
}

void NoteProcessEnded([[maybe_unused]] long pid, [[maybe_unused]] int exitCode)
{
#ifdef WARDWELL_TEST_REPORTS_BY_TEST
    if (ReportFolder().empty() || pid <= 0)
        return;
    // The same path NoteTestsEnded uses in the process that ended, which is how its own result is
    // found here.
    const std::string path = ReportFolder() + "/status." + std::to_string(pid);
    struct stat existing;
    if (::stat(path.c_str(), &existing) != 0)  // a process's own result stands
        WriteFileWhole(path, std::to_string(exitCode) + "\n");
#endif
}

QString TestRoot() { return Root() ? Root()->path() : QString(); }

void SelectPart()
{
    // These flags stay false when a variable is unset or not a number, which tells that case from
    // a real 0.
    bool partsRead = false;
    bool partRead = false;
    const int parts = qEnvironmentVariableIntValue("WARDWELL_TEST_PARTS", &partsRead);
    const int part = qEnvironmentVariableIntValue("WARDWELL_TEST_PART", &partRead);
    // Removed before the check below, so they are gone even when this process goes on to run
    // unsplit.
    qunsetenv("WARDWELL_TEST_PARTS");
    qunsetenv("WARDWELL_TEST_PART");
    if (!partsRead || !partRead || parts < 1 || part < 0 || part >= parts || GTEST_FLAG_GET(filter) != "*")
        return;
    std::string filter;
    // Counts across all suites, not within one. Each part walks the same list in the same order,
    // so a test falls into exactly one part.
    int index = 0;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        const std::string suiteName = suite.name();
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const std::string name = suite.GetTestInfo(j)->name();
            if (suiteName.rfind("DISABLED_", 0) == 0 || name.rfind("DISABLED_", 0) == 0)
                continue;
            // With 3 parts, part 1 takes the indexes 1, 4, 7 and so on. Disabled tests were passed
            // over above and use up no index, which keeps the parts even.
            if (index++ % parts == part)
                filter += (filter.empty() ? "" : ":") + suiteName + "." + name;
        }
    }
    // With 5 parts and 3 tests, parts 3 and 4 get nothing. "-*" then excludes every test, where
    // the untouched "*" would run them all.
    GTEST_FLAG_SET(filter, filter.empty() ? std::string("-*") : filter);
}

void PrepareEnvironment()
{
    // The X's are replaced by random characters, so test processes running side by side get
    // different folders.
    Root() = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/wardwell-test-XXXXXX"));
    const QString root = Root()->path();
    auto setDir = [&](const char* var, const QString& sub) {
        QString p = root + sub;
        QDir().mkpath(p);
        qputenv(var, QFile::encodeName(p));
    };
    setDir("HOME", QStringLiteral("/home"));
    setDir("ALLUSERSPROFILE", QStringLiteral("/profile"));
    setDir("XDG_CONFIG_HOME", QStringLiteral("/home/.config"));
    setDir("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));  // the system's settings and class store
    setDir("XDG_DATA_HOME", QStringLiteral("/home/.local/share"));
    setDir("XDG_CACHE_HOME", QStringLiteral("/home/.cache"));
    setDir("XDG_RUNTIME_DIR", QStringLiteral("/run"));
    // Access for the owner alone (0700), as the XDG base directory rules demand of the runtime
    // folder.
    QFile::setPermissions(root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        // The condition is asked once more after the time-out, since the last events or the sleep
        // may have made it true. pred runs at least once, even with a time-out of 0, and must bear
        // being called many times.
        if (t.elapsed() > timeout.count())
            return pred();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; the sleep keeps the loop from
        // spinning and lets other threads get on.
        QThread::msleep(2);
    }
    return true;
}

ScopedLocale::ScopedLocale(const char* name)
{
    // A null name only asks for the current locale. The answer lies in storage that the next
    // setlocale call may overwrite, hence the copy in previous_.
    const char* prev = std::setlocale(LC_ALL, nullptr);
    previous_ = prev ? prev : "C";
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
    // Qt gets the name without its encoding: "de_DE.UTF-8" becomes "de_DE". If the C library
    // refused the locale, Qt's default stays as it was.
    if (ok_)
        QLocale::setDefault(QLocale(QString::fromLatin1(name).section(QChar('.'), 0, 0)));
}

ScopedLocale::~ScopedLocale()
{
    std::setlocale(LC_ALL, previous_.c_str());
    QLocale::setDefault(QLocale::c());
}

}  // namespace testsupport
