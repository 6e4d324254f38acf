#include "monitor/MonitorLink.h"

#include "link/NetworkMngr.h"
#include "monitor/BackgroundJobs.h"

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
    // The status of the last attempt that has ended: while an attempt runs,
    // the status reads -1 ("no reply yet"), which would show a refusing
    // recorder as unreachable for a moment.
    int LoginStatus() const override { return mngr_.GetSettledLoginStatus(); }
    void SetConnectParams(const QString& address, int port, const QString& login, const QString& password) override
    {
        mngr_.SetConnectParams(address, port, login, password);
    }
    HRESULT GetData2(int code, QString* out) override { return mngr_.GetData2(code, out); }
    void DropSessions() override { mngr_.DropSessions(); }
    void RequestStop() override { mngr_.RequestStop(); }
    void Shutdown() override { mngr_.Shutdown(); }

private:
    CNetworkMngr mngr_;
};

}  // namespace

MonitorLinkFactory NetworkMonitorLinkFactory(int reconnectPeriodMs,
                                             const std::function<void(NetworkMngrOptions&)>& adjust)
{
    NetworkMngrOptions options = NetworkMngrOptions::Monitor();
    options.reconnectPeriodMs = reconnectPeriodMs;
    // a thousand recorders (re)connecting at once leave the GUI thread the processor
    options.threadStarted = &LowerThreadPriority;
    if (adjust)
        adjust(options);
    return [options](const QString& address, int port, const QString& login, const QString& password) {
        return std::make_shared<NetworkMonitorLink>(address, port, login, password, options);
    };
}
