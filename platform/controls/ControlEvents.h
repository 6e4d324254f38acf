#pragma once
// Events of the hosted controls.
//
// A control raises an event by calling IDispatch::Invoke on every sink advised
// on its event interface: the event's DISPID, DISPATCH_METHOD, the arguments
// as Variants in call order (first argument first; see each control's header
// for count, order and types) and a result value. The sink writes its
// handler's answer into the result value as a 32-bit integer and returns S_OK
// from Invoke; an event the sink does not handle gives DISP_E_MEMBERNOTFOUND.
// platform::ConnectionPoint::Fire hands both back to the control.
//
// Sinks take their arguments through EventArgs, which never fails: a missing
// argument or one of another type reads as 0 or as an empty text.

#include <QString>

#include "platform/Com.h"
#include "platform/Variant.h"

// Types of a connection request: live event 13, record event 3, search event
// 18 (acted on only with type 40) and monitor event 19, each with the
// arguments (type, a, b[, reserved]).
namespace ConnectionRequest {
inline constexpr LONG CloseSplashFirst = 1; // 1 to 2: the splash window may close
inline constexpr LONG CloseSplashLast = 2;
inline constexpr LONG Disconnect = 3;       // disconnect from the recorder
inline constexpr LONG ConnectByUid = 4;     // connect to the recorder whose UID has a as its
                                            // high and b as its low 32 bits
inline constexpr LONG PanelStateFirst = 10; // 10 to 12: a panel's state changed; a the state
inline constexpr LONG PanelStateLast = 12;
inline constexpr LONG ConnectByIndex = 40;  // connect to the recorder at list index a
}  // namespace ConnectionRequest

// Codes of a control notice: live event 16 and search event 19, arguments
// (code, a, b). The host answers S_OK, or 1 for a code it does not know.
namespace ControlNotice {
inline constexpr LONG DisplayFailure = 1;    // the display could not start: tell the user once
inline constexpr LONG SavePresets = 2;       // save the presets file
inline constexpr LONG IsPresetUsed = 3;      // a camera key, b preset: answer 1 when an event
                                             // handler uses that preset, else 0
inline constexpr LONG PresetDeleted = 4;     // a camera key, b preset: renumber the handlers
inline constexpr LONG ReapplyAudioSetup = 19; // get the live control's audio set-up (kind 1)
                                              // and set it back; E_INVALIDARG without one
}  // namespace ControlNotice

namespace platform {

// Read-only access to the arguments of one event call.
class EventArgs {
public:
    EventArgs() = default;
    explicit EventArgs(const DISPPARAMS* params)
        : args_(params && params->rgvarg ? params->rgvarg : nullptr), count_(args_ ? params->cArgs : 0)
    {
    }

    UINT Count() const { return count_; }
    // The argument at index (0 = first); an empty Variant when missing.
    const Variant& At(UINT index) const
    {
        static const Variant empty;
        return index < count_ ? args_[index] : empty;
    }
    // As a 32-bit integer; 0 when missing or not convertible.
    LONG Int(UINT index) const { return At(index).ToInt32().value_or(0); }
    // As a text; an empty text when missing or without a text form.
    QString Text(UINT index) const
    {
        const Variant& v = At(index);
        return v.Type() == VT_BSTR ? v.TextValue() : v.ToText();
    }

private:
    const Variant* args_ = nullptr;
    UINT count_ = 0;
};

// Base of a host's event sink for one control's event interface. It answers
// QueryInterface for that interface, IDispatch and IUnknown and dispatches
// Invoke to OnEvent. It counts no references: its owner keeps it alive while
// it is advised and unadvises it before it goes (ControlHost does so when it
// tears a control down).
class EventSink : public IDispatch {
public:
    explicit EventSink(const IID& events) : events_(events) {}
    EventSink(const EventSink&) = delete;
    EventSink& operator=(const EventSink&) = delete;

    const IID& EventInterface() const { return events_; }

    HRESULT QueryInterface(const IID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == events_ || iid == IID_IDispatch || iid == IID_IUnknown) {
            *out = static_cast<IDispatch*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, const char16_t**, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID id, const IID&, LCID, WORD, DISPPARAMS* params, VARIANT* result, void*, UINT*) final
    {
        const HRESULT answer = OnEvent(id, EventArgs(params));
        if (answer == DISP_E_MEMBERNOTFOUND)
            return answer;
        if (result)
            *result = Variant(static_cast<std::int32_t>(answer));
        return S_OK;
    }

protected:
    ~EventSink() = default;

    // Handles one event and returns the handler's answer, which the control
    // receives as the result value. DISP_E_MEMBERNOTFOUND: not an event of
    // this sink.
    virtual HRESULT OnEvent(DISPID id, const EventArgs& args) = 0;

private:
    const IID events_;
};

}  // namespace platform
