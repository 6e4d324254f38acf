#include "monitor/MonitorLink.h"

#include "link/NetworkMngr.h"

#include <atomic>
#include <chrono>

namespace {

class NetworkMonitorLink final : public MonitorLink {
public:
    NetworkMonitorLink(const QString& address, int port, const QString& login, const QString& password,
                       const NetworkMngrOptions& options)
        // the control ignores the connection messages: no window is told
        : mngr_(nullptr, nullptr, address, port, login, password, options)
    {
    }

    bool IsControlSessionUp() const override { return mngr_.GetControlPeer() > 0; }

    // The status of the last attempt that has ended: while a session's attempt
    // runs, the manager's status reads -1 ("no reply yet"), which would show a
    // refusing recorder as unreachable for a moment.
    int LoginStatus() const override
    {
        const Sessions before = Read();
        const int status = mngr_.GetLoginStatus();
        const Sessions after = Read();
        if (before == after && !Attempting(after)) {
            settled_.store(status);
            return status;
        }
        return settled_.load();
    }
    void SetConnectParams(const QString& address, int port, const QString& login, const QString& password) override
    {
        mngr_.SetConnectParams(address, port, login, password);
    }
    HRESULT GetData2(int code, QString* out) override { return mngr_.GetData2(code, out); }
    void Shutdown() override { mngr_.Shutdown(); }

private:
    struct Sessions {
        CNetworkMngr::SessionState state[2];
        std::chrono::steady_clock::time_point since[2];
        bool operator==(const Sessions& o) const
        {
            return state[0] == o.state[0] && state[1] == o.state[1] && since[0] == o.since[0] && since[1] == o.since[1];
        }
    };
    Sessions Read() const
    {
        Sessions s;
        for (int i = 0; i < 2; ++i) {
            const auto status = mngr_.GetSessionStatus(static_cast<CNetworkMngr::Session>(i));
            s.state[i] = status.state;
            s.since[i] = status.since;
        }
        return s;
    }
    static bool Attempting(const Sessions& s)
    {
        for (auto state : s.state)
            if (state == CNetworkMngr::SessionState::Connecting || state == CNetworkMngr::SessionState::LoggingIn)
                return true;
        return false;
    }

    CNetworkMngr mngr_;
    mutable std::atomic<int> settled_{0};
};

}  // namespace

MonitorLinkFactory NetworkMonitorLinkFactory(int reconnectPeriodMs)
{
    NetworkMngrOptions options = NetworkMngrOptions::Monitor();
    options.reconnectPeriodMs = reconnectPeriodMs;
    return [options](const QString& address, int port, const QString& login, const QString& password) {
        return std::make_shared<NetworkMonitorLink>(address, port, login, password, options);
    };
}
