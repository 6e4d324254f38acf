#pragma once
// Event sources for controls: a connection point that keeps advised dispatch
// sinks and raises events by dispatch id.

#include <map>
#include <mutex>
#include <vector>

#include "platform/Com.h"
#include "platform/Variant.h"

namespace platform {

class ConnectionPoint final : public ComObject<IConnectionPoint> {
public:
    ConnectionPoint(const IID& eventInterface, IConnectionPointContainer* container);

    HRESULT QueryInterface(const IID& iid, void** out) override;
    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override;
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT Unadvise(DWORD cookie) override;

    // Calls Invoke(dispid, args) on every sink advised now; returns the number
    // of sinks called. Sinks may unadvise from inside the call.
    int Fire(DISPID id, std::vector<Variant> args);

    // Forgets the container (when it goes away before this point).
    void Detach() { container_ = nullptr; }
    std::size_t SinkCount() const;

private:
    const IID iid_;
    IConnectionPointContainer* container_;  // not owned: the container owns this point
    mutable std::mutex mutex_;
    std::map<DWORD, ComPtr<IDispatch>> sinks_;
    DWORD nextCookie_ = 1;
};

}  // namespace platform
