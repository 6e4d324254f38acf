#pragma once
// A sink of the monitor control's events that records every call.

#include <functional>
#include <mutex>
#include <vector>

#include "platform/Com.h"
#include "platform/Variant.h"

namespace monitortest {

class EventSink final : public platform::ComObject<IDispatch> {
public:
    struct Call {
        DISPID id = 0;
        std::vector<platform::Variant> args;
    };

    HRESULT QueryInterface(const IID& iid, void** out) override;
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, void** info) override;
    HRESULT GetIDsOfNames(const IID&, const char16_t**, UINT, LCID, DISPID*) override;
    HRESULT Invoke(DISPID id, const IID& iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   void* excepInfo, UINT* argErr) override;

    std::vector<Call> Calls() const;
    // Runs inside every event (e.g. to release the control).
    std::function<void()> onEvent;

private:
    mutable std::mutex lock_;
    std::vector<Call> calls_;
};

}  // namespace monitortest
