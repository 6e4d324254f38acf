/*
 * A reference count decides the object's lifetime; QueryInterface adds one reference for the
 * pointer it returns.
 */
#include "common/Unk.h"

HRESULT CUnk::QueryInterface(const IID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown)
        return E_NOINTERFACE;
    *out = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
}

ULONG CUnk::AddRef() { return ++refs_; }

ULONG CUnk::Release()
{
    // Kept in a local, since refs_ is gone after the delete.
    const ULONG count = --refs_;
    if (count == 0)
        delete this;
    return count;
}
