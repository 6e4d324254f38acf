#include <QApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

#include "platform/ThreadHandOff.h"
#include "support/TestEnv.h"

int main(int argc, char** argv)
{
    testsupport::KeepSanitizerReportsByTest(argc, argv);
    testsupport::PrepareEnvironment();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halden"));
#ifdef WARDWELL_TSAN_ACTIVE
    // Qt's image code spreads its work over Qt's global thread pool, whose
    // threads share the pool's lists under Qt's own lock, which
    // ThreadSanitizer cannot see. With one pool thread only the hand-over of
    // a task from the GUI thread to that thread is left (tests/tsan.supp).
    // None of our code uses the pool.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::SelectPart();
    return testsupport::NoteTestsEnded(RUN_ALL_TESTS());
}

// The sanitizers' options for every test binary, however it is started (ctest
// or a shell): the suppression files of tests/ and the leak check. The
// runtimes read these before main; a build without the sanitizer ignores them.
// AddressSanitizer does not follow the dynamic TLS blocks of the libraries Qt
// loads at run time (the print and platform plugins): its record of them goes
// wrong, and LeakSanitizer's tracer crashes on it at the exit. The leak check
// finds those blocks through the thread's own TLS instead. A leak the
// suppressions name is no finding: its count is not printed, so that a report
// file is written only for what fails the run.
extern "C" {
__attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "detect_leaks=1:intercept_tls_get_addr=0";
}
__attribute__((visibility("default"), used)) const char* __lsan_default_options()
{
    return "suppressions=" WARDWELL_TESTS_DIR "/lsan.supp:print_suppressions=0";
}
__attribute__((visibility("default"), used)) const char* __tsan_default_options()
{
    return "suppressions=" WARDWELL_TESTS_DIR "/tsan.supp:second_deadlock_stack=1";
}
}
