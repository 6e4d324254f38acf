#pragma once
// What the monitor needs of the connection manager of one recorder, so that
// the control can run on the real manager (CNetworkMngr with the monitor's
// options) or, in tests, on a double.

#include <QString>
#include <functional>
#include <memory>

#include "platform/Com.h"

class MonitorLink {
public:
    virtual ~MonitorLink() = default;

    // Read without waiting: whether the control session is logged in, and the
    // status of the last login attempt that has ended (0 before the first
    // attempt and after a login accepted; -1 after one that failed to connect
    // or got no reply; otherwise the recorder's refusal, 12 or 15 for a wrong
    // password or user).
    virtual bool IsControlSessionUp() const = 0;
    virtual int LoginStatus() const = 0;
    // The connection data of the next attempts (the manager connects on its own).
    virtual void SetConnectParams(const QString& address, int port, const QString& login,
                                  const QString& password) = 0;
    // A request without text on the second session: S_OK with the reply's
    // text, or a failure. Ends promptly once Shutdown has been called.
    virtual HRESULT GetData2(int code, QString* out) = 0;
    // Ends both sessions; the manager logs in anew on its own.
    virtual void DropSessions() = 0;
    // Tells the manager to stop and ends every wait on the recorder (a request,
    // a login, a connect under way) without waiting for its threads; later
    // requests fail. Idempotent.
    virtual void RequestStop() = 0;
    // Ends the sessions and the manager's threads (RequestStop first, then
    // the joins); idempotent.
    virtual void Shutdown() = 0;
};

// Makes the manager of a recorder (address, port, login, password).
using MonitorLinkFactory = std::function<std::shared_ptr<MonitorLink>(const QString& address, int port,
                                                                      const QString& login, const QString& password)>;

struct NetworkMngrOptions;

// The real one: a CNetworkMngr with the monitor's options (reconnects every
// 5000 ms, 5 s control-session login, no settings file, no local service,
// its threads at nice 5: see LowerThreadPriority). Tests may shorten
// the reconnect period and change the options further (`adjust`, called last).
MonitorLinkFactory NetworkMonitorLinkFactory(int reconnectPeriodMs = 5000,
                                             const std::function<void(NetworkMngrOptions&)>& adjust = {});
