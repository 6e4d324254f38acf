/*
 * Keeps one hosted control alive for all its handles and decides on which thread it is touched.
 * Work from other threads goes through Queue, which wraps it in a closure posted to the
 * application object's thread and checks again on delivery whether the control may still be
 * called. Sink and widget requests are not queued: off that thread they are refused, or answer
 * false or null. Parts holds everything that must be released in order, apart from the state
 * object, so that a destructor running on a worker can hand it over whole.
 */
#include "platform/controls/ControlHost.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Log.h"
#include "platform/QueuedCall.h"

namespace platform::detail {

namespace {

// One advised sink: the connection point keeps its own reference to the sink.
struct Advice {
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    IUnknown* sink = nullptr;  // identifies the advice only; never called through
};

// The creator's id counts only while no application object exists; once there is one, its thread
// decides, even if another thread made the host.
bool OnApplicationThread(std::thread::id creator)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == creator;
}

bool PostToApplicationThread(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    return PostQueued(app, std::move(fn));
}

}  // namespace

// The pieces that are released at teardown, in the order Teardown() goes:
// sinks unadvised, widget released, control released.
struct ControlHostState::Parts {
    ComPtr<IUnknown> control;
    ComPtr<IControlWidget> widget;
    std::vector<Advice> advices;
    std::thread::id creator = std::this_thread::get_id();
    // Atomic because workers read it in Queue while another thread may be setting it.
    std::atomic<bool> disconnected{false};

    void Teardown()
    {
        // Last advised first; a sink may be gone from the point already.
        while (!advices.empty()) {
            // Moved out and popped before the call, so code that runs inside Unadvise finds a list
            // without this entry and the loop holds no reference into the vector.
            Advice a = std::move(advices.back());
            advices.pop_back();
            a.point->Unadvise(a.cookie);
        }
        widget.Reset();
        control.Reset();
    }
};

ControlHostState::ControlHostState(ComPtr<IUnknown> control, void* iface, ComPtr<IControlWidget> widget,
                                   std::string_view name)
    : parts_(std::make_unique<Parts>()), iface_(iface), name_(name)
{
    // iface_ is a raw pointer that holds no reference; it stays valid because this reference keeps
    // the control alive.
    parts_->control = std::move(control);
    parts_->widget = std::move(widget);
}

ControlHostState::~ControlHostState()
{
    // Cleared before teardown, so Interface() no longer gives out a control that is being
    // released.
    iface_ = nullptr;
    if (OnGuiThread()) {
        parts_->Teardown();
        return;
    }
    // The last handle went away on a worker: the control is released on the
    // GUI thread all the same.
    std::shared_ptr<Parts> parts(std::move(parts_));
    std::string name = name_;
    // The closure shares ownership with the local pointer, so the parts still exist for the
    // fallback below when posting fails.
    if (!PostToApplicationThread([parts] { parts->Teardown(); })) {
        qCWarning(lcPlatform).nospace() << "Control \"" << name.c_str()
                                        << "\" released off the GUI thread: no application to hand it to";
        parts->Teardown();
    }
}

bool ControlHostState::OnGuiThread() const
{
    return OnApplicationThread(parts_ ? parts_->creator : std::thread::id());
}

// Returns as soon as the call is posted. The disconnected flag is tested here to refuse early and
// again on delivery, since Disconnect() may come in between.
HRESULT ControlHostState::Queue(const std::shared_ptr<ControlHostState>& self, int slot,
                                std::function<void(void*)> call)
{
    if (self->IsDisconnected()) {
        qCDebug(lcPlatform).nospace() << "Control \"" << self->name_.c_str() << "\": slot " << slot
                                      << " called from another thread after disconnection; dropped";
        return RPC_E_DISCONNECTED;
    }
    // A weak reference, so a waiting call does not keep the control alive after the last handle
    // has gone.
    std::weak_ptr<ControlHostState> weak = self;
    auto deliver = [weak, slot, call = std::move(call)] {
        // The lock holds the state for the whole call: if the last handle is dropped during it,
        // teardown waits until this closure ends, on the GUI thread.
        std::shared_ptr<ControlHostState> state = weak.lock();
        if (!state || !state->iface_)
            return;  // released meanwhile
        if (state->IsDisconnected()) {
            qCDebug(lcPlatform).nospace() << "Control \"" << state->name_.c_str() << "\": queued call of slot "
                                          << slot << " dropped after disconnection";
            return;
        }
        call(state->iface_);
    };
    if (!PostToApplicationThread(std::move(deliver))) {
        qCWarning(lcPlatform).nospace() << "Control \"" << self->name_.c_str() << "\": slot " << slot
                                        << " called from another thread without an application to queue it to";
        return E_UNEXPECTED;
    }
    // Says only that the call was posted, not how the control answered it.
    return CONTROL_S_QUEUED;
}

HRESULT ControlHostState::RefuseOffThread(int slot) const
{
    qCWarning(lcPlatform).nospace() << "Control \"" << name_.c_str() << "\": slot " << slot
                                    << " returns a value and may be called on the GUI thread only; refused";
    return RPC_E_WRONG_THREAD;
}

HRESULT ControlHostState::WrongThread(const char* what) const
{
    qCWarning(lcPlatform).nospace() << "Control \"" << name_.c_str() << "\": " << what
                                    << " is for the GUI thread only; refused";
    return RPC_E_WRONG_THREAD;
}

void ControlHostState::Disconnect()
{
    // Only sets the flag, which nothing here clears again; sinks stay advised and the interface
    // stays held until teardown.
    parts_->disconnected.store(true);
}

bool ControlHostState::IsDisconnected() const
{
    return parts_->disconnected.load();
}

HRESULT ControlHostState::Advise(const IID& events, IUnknown* sink)
{
    if (!OnGuiThread())
        return WrongThread("advising a sink");
    if (!sink)
        return E_POINTER;
    if (!parts_->control)
        return CO_E_OBJNOTCONNECTED;
    // Compares the sink alone, not the event interface, so one sink cannot be advised for two
    // interfaces of the same control; Unadvise relies on this to find a single entry.
    if (IsAdvised(sink))
        return E_FAIL;
    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = parts_->control.As(IID_IConnectionPointContainer, container);
    if (FAILED(hr) || !container)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    ComPtr<IConnectionPoint> point;
    hr = container->FindConnectionPoint(events, point.Put());
    if (FAILED(hr) || !point)
        return FAILED(hr) ? hr : CONNECT_E_NOCONNECTION;
    DWORD cookie = 0;
    hr = point->Advise(sink, &cookie);
    if (FAILED(hr))
        return hr;
    // Recorded only after the point accepted the sink, so teardown never passes on a cookie that
    // was not handed out.
    parts_->advices.push_back(Advice{std::move(point), cookie, sink});
    return S_OK;
}

HRESULT ControlHostState::Unadvise(IUnknown* sink)
{
    if (!OnGuiThread())
        return WrongThread("unadvising a sink");
    auto& advices = parts_->advices;
    for (auto it = advices.begin(); it != advices.end(); ++it) {
        if (it->sink == sink) {
            // Taken out before erase, which invalidates the iterator. The entry is gone even when
            // the point then reports a failure.
            Advice a = std::move(*it);
            advices.erase(it);
            return a.point->Unadvise(a.cookie);
        }
    }
    return CONNECT_E_NOCONNECTION;
}

bool ControlHostState::IsAdvised(IUnknown* sink) const
{
    // Off the GUI thread false means "not known here", as the list is not read there.
    if (!OnGuiThread())
        return false;
    for (const auto& a : parts_->advices)
        if (a.sink == sink)
            return true;
    return false;
}

QWidget* ControlHostState::Widget(QWidget* parent) const
{
    if (!OnGuiThread() || !parts_->widget)
        return nullptr;
    return parts_->widget->GetWidget(parent);
}

}  // namespace platform::detail
