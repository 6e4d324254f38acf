/*
 * Turns SIGTERM and SIGINT into callback calls made from an event loop. The handler writes the
 * signal number as one byte into a pipe, the notifier sees the read end become readable, and
 * ReadPending drains it and calls onSignal_ per byte. Handler and watcher share g_writeEnd, so it
 * is set before the handlers go in and cleared after they come out.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/Log.h"

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// The write end of the current watcher's pipe; -1 when none listens.
std::atomic<int> g_writeEnd{-1};
struct sigaction g_previous[kSignalCount];

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free descriptor");

// Limited to an atomic load and write(), which a signal handler may use; logging or allocating
// here could deadlock on a lock the interrupted code holds.
extern "C" void OnTerminationSignal(int signo)
{
    // write() may change errno while the interrupted code is still about to read its own value.
    const int savedErrno = errno;
    const int fd = g_writeEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signo);
        // A full pipe drops the byte: enough requests are pending already.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal))
{
    if (g_writeEnd.load() >= 0) {
        qCWarning(lcPlatform) << "Termination signals are watched already; this watcher gets none";
        return;
    }
    // Non-blocking on both ends: the handler cannot hang on a full pipe, and the loop in
    // ReadPending ends with EAGAIN instead of waiting.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcPlatform) << "No pipe for the termination signals:" << strerror(errno);
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { ReadPending(); });
    g_writeEnd.store(pipe_[1]);

    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &action, &g_previous[i]);
    installed_ = true;
}

TerminationSignals::~TerminationSignals()
{
    if (installed_) {
        // Handlers go back before the pipe closes; otherwise a late signal could write into a
        // descriptor number already reused.
        for (int i = 0; i < kSignalCount; ++i)
            sigaction(kSignals[i], &g_previous[i], nullptr);
        g_writeEnd.store(-1);
    }
    notifier_.reset();
    for (int& fd : pipe_) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TerminationSignals::ReadPending()
{
    unsigned char numbers[16];
    for (;;) {
        const ssize_t n = ::read(pipe_[0], numbers, sizeof numbers);
        if (n <= 0)
            return;  // drained (EAGAIN), or closed
        for (ssize_t i = 0; i < n; ++i) {
            qCInfo(lcPlatform) << "Signal" << static_cast<int>(numbers[i]) << "received: the program ends";
            if (onSignal_)
                onSignal_(numbers[i]);
        }
    }
}

}  // namespace platform
