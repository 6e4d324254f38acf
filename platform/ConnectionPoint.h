#pragma once
// Event sources for controls: a connection point that keeps advised dispatch
// sinks and raises events by dispatch id.

#include <map>
#include <mutex>
#include <vector>

#include "platform/Com.h"
#include "platform/Variant.h"

namespace platform {

// What raising one event gave back.
struct FireResult {
    int sinks = 0;        // number of sinks called
    HRESULT hr = S_OK;    // what the last sink called returned from Invoke (S_OK when none)
    Variant value;        // the result value the last sink called wrote (empty when none)
};

class ConnectionPoint final : public ComObject<IConnectionPoint> {
public:
    ConnectionPoint(const IID& eventInterface, IConnectionPointContainer* container);

    HRESULT QueryInterface(const IID& iid, void** out) override;
    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override;
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT Unadvise(DWORD cookie) override;

    // Calls Invoke(dispid, args) on every sink advised now, in the order they
    // were advised, each with its own copy of the arguments and its own result
    // value. Sinks may unadvise from inside the call. Hands back how many sinks
    // were called and what the last one answered, so that a control learns the
    // answer of its host's handler.
    FireResult Fire(DISPID id, std::vector<Variant> args);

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
