#pragma once
// The minimal reference-counted object: the count starts at 1, the last
// Release deletes the object through its virtual destructor. References may be
// taken and dropped on any thread.

#include <atomic>

#include "platform/Com.h"

class CUnk : public IUnknown {
public:
    CUnk() = default;
    CUnk(const CUnk&) = delete;
    CUnk& operator=(const CUnk&) = delete;

    // E_POINTER for no out pointer; otherwise *out is cleared, and for
    // IID_IUnknown set to this object with one more reference (S_OK); any other
    // id gives E_NOINTERFACE.
    HRESULT QueryInterface(const IID& iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

protected:
    virtual ~CUnk() = default;

private:
    std::atomic<ULONG> refs_{1};
};
