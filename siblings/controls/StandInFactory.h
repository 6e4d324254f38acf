#pragma once
// The class factory of a stand-in control library: DllGetClassObject of a
// library that serves one class.

#include "platform/Com.h"

namespace standin {

template <class Control>
class Factory final : public platform::ComObject<IClassFactory> {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory)
            return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* control = new Control;
        HRESULT hr = control->QueryInterface(iid, out);
        control->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

// What DllGetClassObject answers for a library whose class is served.
template <class Control>
HRESULT GetClassObject(const CLSID& served, const CLSID& clsid, const IID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (clsid != served)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new Factory<Control>;
    HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
}

}  // namespace standin

// Marks the library's entry points as exported (the rest of a library is hidden).
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
