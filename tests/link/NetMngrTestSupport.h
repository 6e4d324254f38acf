#pragma once
// Helpers of the network-manager tests: a message target that records what the
// manager posts, a capture of the diagnostic output, and options that keep the
// manager's periods short.

#include "link/NetworkMngr.h"
#include "support/LogCapture.h"

#include <QStringList>
#include <QThread>
#include <mutex>
#include <vector>

namespace netmgrtest {

// Records every message; notification texts are taken over (and so freed).
class Window : public platform::MessageTarget {
public:
    struct Msg {
        UINT msg = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        QString text;         // notifications only
        bool hasText = false;
        QThread* thread = nullptr;
    };

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    std::vector<Msg> Messages() const;
    // The connection messages as {wParam, lParam} in arrival order.
    std::vector<std::pair<WPARAM, LPARAM>> Connections() const;
    int Count(UINT msg) const;
    void Clear();

private:
    mutable std::mutex lock_;
    std::vector<Msg> messages_;
};

using testsupport::LogCapture;

// Fast periods and no local service for the tests; the time-outs stay the
// build's own.
NetworkMngrOptions Fast(NetworkMngrOptions options = NetworkMngrOptions::Client());

}  // namespace netmgrtest
