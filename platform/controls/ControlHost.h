#pragma once
// The host wrapper of one hosted control: every call of the frame and the view
// on a control goes through it.
//
// Only the GUI thread (the thread of the application object) touches a
// control. Call() made on the GUI thread goes straight to the control and
// gives its result. Made on another thread, the call is copied (arguments by
// value, texts moved in when given as temporaries), queued to the GUI thread
// and made there later; the worker never waits for it and gets
// CONTROL_S_QUEUED. A call that returns a value (an out argument given) is made
// on the GUI thread only: from another thread it is refused with
// RPC_E_WRONG_THREAD and a log line.
//
// A ControlHost is a handle: copies share one control, and the control is
// torn down when the last handle lets go (Reset or destruction): its event
// sinks are unadvised first, then its widget and interface are released, on
// the GUI thread. Calls still queued then are dropped, so no call reaches a
// released control. Disconnect() stops calls from other threads for every
// handle (those already queued included); calls made on the GUI thread still
// go through, as the host's own teardown still talks to the control.
// Calls through one handle object may come from several threads at once, but
// assigning or resetting that object must not race with them (as with a
// shared_ptr): a worker keeps its own copy, or is stopped before the owner
// lets its handle go.
//
//   platform::LiveControl live = ...;
//   live.Call(&IRavelLiveCtl::SetProperty, 11, Variant(1));     // any thread
//   QString xml;
//   live.Call(&IRavelLiveCtl::GetConfigXML, LiveXmlKind::Schedules, &xml);  // GUI thread

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/Com.h"
#include "platform/Variant.h"
#include "platform/controls/Slots.h"

class QWidget;
struct IRavelRecordCtl;
struct IRavelLiveCtl;
struct IRavelSearchCtl;
struct ICRavelMonitorControl;

// A call made from another thread was queued for the GUI thread.
inline constexpr HRESULT CONTROL_S_QUEUED = MakeHResult(0x00040300u);

namespace platform {

namespace detail {

// What all handles of one control share. Non-template part of ControlHost.
class ControlHostState {
public:
    ControlHostState(ComPtr<IUnknown> control, void* iface, ComPtr<IControlWidget> widget, std::string_view name);
    ~ControlHostState();
    ControlHostState(const ControlHostState&) = delete;
    ControlHostState& operator=(const ControlHostState&) = delete;

    // True on the thread that may touch controls: the application object's
    // thread (without an application object, the thread that made the host).
    bool OnGuiThread() const;
    // The control's interface; null once torn down. GUI thread only.
    void* Interface() const { return iface_; }
    const std::string& Name() const { return name_; }

    // Queues call for the GUI thread. It runs there with the control's
    // interface unless the host was disconnected or torn down meanwhile.
    static HRESULT Queue(const std::shared_ptr<ControlHostState>& self, int slot, std::function<void(void*)> call);
    HRESULT RefuseOffThread(int slot) const;
    void Disconnect();
    bool IsDisconnected() const;

    HRESULT Advise(const IID& events, IUnknown* sink);
    HRESULT Unadvise(IUnknown* sink);
    bool IsAdvised(IUnknown* sink) const;
    QWidget* Widget(QWidget* parent) const;

    struct Parts;

private:
    HRESULT WrongThread(const char* what) const;

    std::unique_ptr<Parts> parts_;
    void* iface_;
    std::string name_;
};

// An out argument (pointer to something the callee writes) that is not null.
template <class P, class A>
bool GivesOutValue(const A& a)
{
    if constexpr (std::is_pointer_v<P> && !std::is_const_v<std::remove_pointer_t<P>>) {
        if constexpr (std::is_null_pointer_v<std::decay_t<A>>)
            return false;
        else
            return a != nullptr;
    } else {
        return false;
    }
}

}  // namespace detail

template <class I>
class ControlHost {
public:
    ControlHost() = default;
    // Holds the control (a reference of its own) and, when given, its widget.
    // name: how log lines call the control ("live", "record" ...).
    ControlHost(I* control, IControlWidget* widget, std::string_view name)
    {
        if (control)
            state_ = std::make_shared<detail::ControlHostState>(ComPtr<IUnknown>(control), control,
                                                                ComPtr<IControlWidget>(widget), name);
    }

    // Asks a control instance for its interface iid (required) and for
    // IControlWidget (when it has one). The query's failure, E_NOINTERFACE for
    // a null answer; out is left as it was then.
    static HRESULT FromInstance(IUnknown* instance, const IID& iid, std::string_view name, ControlHost& out)
    {
        if (!instance)
            return E_POINTER;
        ComPtr<I> control;
        HRESULT hr = instance->QueryInterface(iid, control.PutVoid());
        if (FAILED(hr))
            return hr;
        if (!control)
            return E_NOINTERFACE;
        ComPtr<IControlWidget> widget;
        instance->QueryInterface(IID_IControlWidget, widget.PutVoid());
        out = ControlHost(control.Get(), widget.Get(), name);
        return S_OK;
    }

    // True while this handle holds a control.
    explicit operator bool() const { return state_ != nullptr; }
    // The control's interface on the GUI thread; null elsewhere or without one.
    I* Get() const { return state_ && state_->OnGuiThread() ? static_cast<I*>(state_->Interface()) : nullptr; }

    // Calls op on the control (see the top of this file). Every argument of
    // the operation is given; out arguments that are not wanted are nullptr.
    // Without a control: CO_E_OBJNOTCONNECTED. From another thread:
    // CONTROL_S_QUEUED, RPC_E_WRONG_THREAD for a call that returns a value,
    // RPC_E_DISCONNECTED after Disconnect().
    template <class... P, class... A>
    HRESULT Call(HRESULT (I::*op)(P...), A&&... args) const
    {
        static_assert(sizeof...(P) == sizeof...(A), "give every argument of the operation");
        if (!state_)
            return CO_E_OBJNOTCONNECTED;
        if (state_->OnGuiThread()) {
            I* control = static_cast<I*>(state_->Interface());
            if (!control)
                return CO_E_OBJNOTCONNECTED;
            return (control->*op)(std::forward<A>(args)...);
        }
        if ((detail::GivesOutValue<P>(args) || ...))
            return state_->RefuseOffThread(VirtualSlotOf(op));
        auto copies = std::tuple<std::decay_t<P>...>(std::forward<A>(args)...);
        return detail::ControlHostState::Queue(
            state_, VirtualSlotOf(op), [op, copies = std::move(copies)](void* iface) {
                std::apply([&](const auto&... a) { (static_cast<I*>(iface)->*op)(a...); }, copies);
            });
    }

    // Advises sink on the control's connection point for events (GUI thread).
    // E_FAIL when the sink is advised already; the control's failure otherwise.
    HRESULT Advise(const IID& events, IUnknown* sink) const
    {
        return state_ ? state_->Advise(events, sink) : CO_E_OBJNOTCONNECTED;
    }
    // Unadvises sink (GUI thread). CONNECT_E_NOCONNECTION when not advised.
    HRESULT Unadvise(IUnknown* sink) const { return state_ ? state_->Unadvise(sink) : CO_E_OBJNOTCONNECTED; }
    bool IsAdvised(IUnknown* sink) const { return state_ && state_->IsAdvised(sink); }

    // The control's widget, put under parent (GUI thread); null without one.
    QWidget* Widget(QWidget* parent) const { return state_ ? state_->Widget(parent) : nullptr; }

    // From now on calls from other threads are dropped, queued ones included.
    void Disconnect() const
    {
        if (state_)
            state_->Disconnect();
    }
    bool IsDisconnected() const { return state_ && state_->IsDisconnected(); }

    // This handle lets go; the last one tears the control down.
    void Reset() { state_.reset(); }

    friend bool operator==(const ControlHost& a, const ControlHost& b) { return a.state_ == b.state_; }

private:
    std::shared_ptr<detail::ControlHostState> state_;
};

using RecordControl = ControlHost<IRavelRecordCtl>;
using LiveControl = ControlHost<IRavelLiveCtl>;
using SearchControl = ControlHost<IRavelSearchCtl>;
using MonitorControl = ControlHost<ICRavelMonitorControl>;

}  // namespace platform
