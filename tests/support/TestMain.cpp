#include <QApplication>
#include <gtest/gtest.h>

#include "support/TestEnv.h"

int main(int argc, char** argv)
{
    testsupport::PrepareEnvironment();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halden"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The sanitizers' options for every test binary, however it is started (ctest
// or a shell): the suppression files of tests/ and the leak check. The
// runtimes read these before main; a build without the sanitizer ignores them.
extern "C" {
__attribute__((visibility("default"), used)) const char* __asan_default_options() { return "detect_leaks=1"; }
__attribute__((visibility("default"), used)) const char* __lsan_default_options()
{
    return "suppressions=" WARDWELL_TESTS_DIR "/lsan.supp";
}
__attribute__((visibility("default"), used)) const char* __tsan_default_options()
{
    return "suppressions=" WARDWELL_TESTS_DIR "/tsan.supp:second_deadlock_stack=1";
}
}
