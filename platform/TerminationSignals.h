#pragma once
// A request to end the process from outside (SIGTERM, SIGINT), delivered on
// the thread that made the watcher, through its event loop: the signal
// handler only writes the signal number into a pipe, which a socket notifier
// reads.
//
// One watcher at a time per process; a second one installs nothing
// (Installed() is false). The destructor puts the previous handlers back.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

class TerminationSignals {
public:
    // onSignal gets the signal number, once per signal received.
    explicit TerminationSignals(std::function<void(int)> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    bool Installed() const { return installed_; }

private:
    void ReadPending();

    std::function<void(int)> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
    int pipe_[2] = {-1, -1};
    bool installed_ = false;
};

}  // namespace platform
