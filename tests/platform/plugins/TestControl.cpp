// A tiny control library for the loader tests. Built three ways:
//   TESTCONTROL_GOOD     exports a factory that creates instances;
//   TESTCONTROL_REFUSE   exports a factory that creates nothing;
//   (neither)            exports no DllGetClassObject at all.
#include "platform/Com.h"

namespace {

// The loader tests must ask for this same class id, or DllGetClassObject answers
// CLASS_E_CLASSNOTAVAILABLE.
const CLSID kClsid = GUID::Parse("{11111111-2222-3333-4444-555555555555}");

class Instance final : public platform::ComObject<IUnknown> {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown) {
            *out = static_cast<IUnknown*>(this);
            // The caller receives its own reference, which it must release.
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
};

class Factory final : public platform::ComObject<IClassFactory> {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // IUnknown is answered with the same pointer as IClassFactory, so both queries show one
        // identity.
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
#ifdef TESTCONTROL_REFUSE
        // The output is already null here, so a caller sees a failure code and no object.
        return E_OUTOFMEMORY;
#else
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The creating reference is dropped after the query. On success the reference added by
        // QueryInterface keeps the object for the caller; for an unsupported iid none was added,
        // so Release frees it.
        auto* obj = new Instance;
        HRESULT hr = obj->QueryInterface(iid, out);
        obj->Release();
        return hr;
#endif
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace

#if defined(TESTCONTROL_GOOD) || defined(TESTCONTROL_REFUSE)
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid,
                                                                            void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!(clsid == kClsid))
        return CLASS_E_CLASSNOTAVAILABLE;
    // The same hand-over as in CreateInstance: only a successful query leaves the factory alive.
    auto* f = new Factory;
    HRESULT hr = f->QueryInterface(iid, out);
    f->Release();
    return hr;
}
#else
// Gives this variant an exported symbol, so the library loads but the look-up of DllGetClassObject
// fails.
extern "C" __attribute__((visibility("default"))) int SomethingElse() { return 42; }
#endif
