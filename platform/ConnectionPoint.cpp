/*
 * Keeps the dispatch sinks that listen for events and calls them when one is raised. Advise stores
 * a sink in a map under a new cookie, Unadvise takes it out by that cookie, and Fire invokes the
 * sinks stored at that moment. One mutex guards the map and is let go before a sink is invoked or
 * an unadvised one released, so a sink may call back in.
 */
#include "platform/ConnectionPoint.h"

namespace platform {

ConnectionPoint::ConnectionPoint(const IID& eventInterface, IConnectionPointContainer* container)
    : iid_(eventInterface), container_(container)
{
}

HRESULT ConnectionPoint::QueryInterface(const IID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
        *out = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid)
{
    if (!iid)
        return E_POINTER;
    *iid = iid_;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out)
{
    if (!out)
        return E_POINTER;
    *out = container_;
    if (!container_)
        return E_UNEXPECTED;
    // The caller gets its own reference and must release it; after Detach() it gets null and
    // E_UNEXPECTED instead.
    container_->AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie)
{
    if (!sink || !cookie)
        return E_POINTER;
    ComPtr<IDispatch> dispatch;
    // A sink is reached through its dispatch interface: either the event
    // interface itself (which is a dispatch interface) or IDispatch.
    if (FAILED(sink->QueryInterface(iid_, dispatch.PutVoid())) || !dispatch) {
        if (FAILED(sink->QueryInterface(IID_IDispatch, dispatch.PutVoid())) || !dispatch)
            return CONNECT_E_CANNOTCONNECT;
    }
    // Locked only now, so that the sink's QueryInterface ran without the mutex. Cookies count up
    // from 1 and the map sorts by them, which gives Fire its order.
    std::lock_guard lock(mutex_);
    *cookie = nextCookie_++;
    sinks_.emplace(*cookie, std::move(dispatch));
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie)
{
    ComPtr<IDispatch> released;
    {
        std::lock_guard lock(mutex_);
        auto it = sinks_.find(cookie);
        if (it == sinks_.end())
            return CONNECT_E_NOCONNECTION;
        released = std::move(it->second);
        sinks_.erase(it);
    }
    return S_OK;  // the sink is released outside the lock
}

FireResult ConnectionPoint::Fire(DISPID id, std::vector<Variant> args)
{
    // The snapshot holds its own references: a sink unadvised during the round stays alive and is
    // still called.
    std::vector<ComPtr<IDispatch>> targets;
    {
        std::lock_guard lock(mutex_);
        for (auto& [cookie, sink] : sinks_)
            targets.push_back(sink);
    }
    FireResult fired;
    for (auto& sink : targets) {
        std::vector<Variant> copy = args;
        DISPPARAMS params{copy.data(), static_cast<UINT>(copy.size())};
        Variant value;
        // A failure does not stop the round: answers E_FAIL then S_OK leave hr at S_OK and sinks
        // at 2.
        fired.hr = sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &value, nullptr, nullptr);
        fired.value = std::move(value);
        ++fired.sinks;
    }
    return fired;
}

std::size_t ConnectionPoint::SinkCount() const
{
    std::lock_guard lock(mutex_);
    return sinks_.size();
}

}  // namespace platform
