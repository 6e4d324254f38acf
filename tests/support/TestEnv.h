#pragma once
// What every test process shares: a private temporary folder that stands for
// HOME and ALLUSERSPROFILE, and helpers to wait and to switch locales.

#include <QString>
#include <chrono>
#include <clocale>
#include <functional>
#include <string>

// Which sanitizer the tests are built with: GCC names them by macros, clang
// by features.
#if defined(__SANITIZE_ADDRESS__)
#define WARDWELL_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WARDWELL_TEST_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define WARDWELL_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define WARDWELL_TEST_UNDER_TSAN 1
#endif
#endif

namespace testsupport {

// The process's private folder (created before the application object).
QString TestRoot();

// Sets HOME, ALLUSERSPROFILE, XDG_* (XDG_CONFIG_DIRS too) and TMPDIR to
// folders below a new private temporary folder, and selects the offscreen
// platform unless one is set.
void PrepareEnvironment();

// A part of the program's tests (the test registration runs a program in
// parts, tests/CMakeLists.txt): with WARDWELL_TEST_PARTS=n and
// WARDWELL_TEST_PART=k (0..n-1) and no filter given, only every n-th test
// from the k-th on runs. The variables are then removed, so that a process
// a test starts (this program with its own filter) runs what it is told.
// Call after InitGoogleTest.
void SelectPart();

// The AddressSanitizer build, when the test stage asks for it (a folder in
// WARDWELL_SANITIZER_REPORTS, scripts/test.sh): the sanitizers' reports of
// this process and of the programs it starts go to a folder of its own for
// the CTest test it runs, named after that test (WARDWELL_TEST_NAME, which its
// registration gives, or else the --gtest_filter of a test registered alone),
// with the exact name in the folder's file "test", and the mark
// "started.<pid>" that this process runs. Call first in main. Elsewhere it
// does nothing.
void KeepSanitizerReportsByTest(int argc, char** argv);

// Writes into that folder how this process's tests ended (file "status.<pid>",
// the result given: 0 when every test passed), so that the stage can tell a
// test that failed from a process whose tests passed and whose end the leak
// check could not look at. Returns the result.
int NoteTestsEnded(int result);

// The same for a process a test starts (a program, or this program with a
// filter of its own): "started.<pid>" as soon as it runs, and once the test
// saw it end by itself, its exit code as its "status.<pid>", unless the
// process noted its own result. A process killed, or never seen to end, has
// no status: the stage counts it as failed. Elsewhere they do nothing.
void NoteProcessStarted(long pid);
void NoteProcessEnded(long pid, int exitCode);

// Under AddressSanitizer or ThreadSanitizer a thread's start and end and every
// allocation cost several times what they cost in the normal build, the more
// so on a busy machine: a bound on how promptly a stop ends hundreds of
// threads is multiplied by this there (still far below the waits it guards);
// the normal build keeps the tight bound.
#if defined(WARDWELL_TEST_UNDER_ASAN) || defined(WARDWELL_TEST_UNDER_TSAN)
inline constexpr int kSanitizerSlowdown = 3;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

// Processes events until pred() is true or the time-out passes; returns pred().
// The default leaves a busy machine's sanitizer build many times what a state
// takes to come; only a test that fails waits it out.
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Switches the C library locale (and Qt's default locale) for a scope.
// Available() is false when the locale is not installed.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name);
    ~ScopedLocale();
    bool Available() const { return ok_; }

private:
    std::string previous_;
    bool ok_ = false;
};

}  // namespace testsupport
