#include "NetMngrTestSupport.h"

namespace netmgrtest {

LRESULT Window::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    Msg m;
    m.msg = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.thread = QThread::currentThread();
    if (msg >= WM_NVR_SERVER_EVENT && msg <= WM_NVR_SYSTEM_EVENT) {
        if (auto text = TakeNotificationText(wParam)) {
            m.text = *text;
            m.hasText = true;
        }
        m.wParam = 0;
    }
    std::lock_guard lock(lock_);
    messages_.push_back(m);
    return 0;
}

std::vector<Window::Msg> Window::Messages() const
{
    std::lock_guard lock(lock_);
    return messages_;
}

std::vector<std::pair<WPARAM, LPARAM>> Window::Connections() const
{
    std::vector<std::pair<WPARAM, LPARAM>> out;
    std::lock_guard lock(lock_);
    for (const Msg& m : messages_)
        if (m.msg == WM_NVR_CONNECTION)
            out.emplace_back(m.wParam, m.lParam);
    return out;
}

int Window::Count(UINT msg) const
{
    std::lock_guard lock(lock_);
    int n = 0;
    for (const Msg& m : messages_)
        n += m.msg == msg;
    return n;
}

void Window::Clear()
{
    std::lock_guard lock(lock_);
    messages_.clear();
}

NetworkMngrOptions Fast(NetworkMngrOptions options)
{
    // Periods only: the time-outs of logins and sends stay the build's own, so
    // that a busy machine never makes a login or a send fail (a test of a
    // time-out sets that one).
    options.reconnectPeriodMs = 100;
    options.commandWaitMs = 50;
    options.refusedRetryFirstMs = 200;
    options.refusedRetryLaterMs = 400;
    options.serviceControl.query = [](const QString&) { return platform::ServiceState::NotInstalled; };
    options.serviceControl.stop = [](const QString&, std::uint32_t, QString*) { return platform::ServiceStop::Stopped; };
    return options;
}

}  // namespace netmgrtest
