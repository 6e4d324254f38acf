/*
 * Routes the IRavelLiveCtl methods through Note, which appends a LiveCall and returns the HRESULT
 * the test chose. Methods with out parameters fill them first, from textAnswer, valueAnswer or
 * fixed numbers, so a caller sees data even when result is a failure. QueryInterface decides which
 * of the three interfaces a client can reach, and the two offer flags let a test withhold events
 * or the widget. Calls to IDispatch, the connection point container and GetWidget are not
 * recorded.
 */
#pragma once
// A live control for tests: records every call (slot, thread, arguments) and
// answers what the test sets. It raises events through a connection point and
// gives a widget, as a hosted control does.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Com.h"
#include "platform/ConnectionPoint.h"
#include "platform/Variant.h"
#include "platform/controls/RavelLiveCtl.h"

namespace testcontrols {

// The meaning of text, a and b depends on the slot, because each method picks the arguments it
// passes to Note. Fields it does not pass stay empty or 0.
struct LiveCall {
    int slot = 0;
    std::thread::id thread;
    QString text;
    LONG a = 0;
    LONG b = 0;
};

class FakeLiveControl final
    : public platform::ComObject<IRavelLiveCtl, IConnectionPointContainer, IControlWidget> {
public:
    FakeLiveControl()
        : point_(platform::ComPtr<platform::ConnectionPoint>::Attach(
              new platform::ConnectionPoint(DIID__IRavelLiveCtlEvents, this)))
    {
    }

    // Every call made on the control, in order.
    std::vector<LiveCall> calls;
    // What each operation returns, and what the get operations give.
    HRESULT result = S_OK;
    QString textAnswer = QStringLiteral("<answer/>");
    platform::Variant valueAnswer = platform::Variant(207);
    // Runs after each release of a reference, with the count left.
    std::function<void(ULONG)> onRelease;

    platform::ConnectionPoint& Events() { return *point_.Get(); }

    // The callback and the count are held in locals, so nothing after ComObject::Release reads a
    // member. This lets the callback run for the last reference too, with 0 as its argument.
    ULONG Release() override
    {
        auto notify = onRelease;  // this may be gone after the release
        ULONG left = ComObject::Release();
        if (notify)
            notify(left);
        return left;
    }

    HRESULT QueryInterface(const IID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // IUnknown is reachable through more than one base, so it must be given through a fixed
        // one. COM also expects the same IUnknown pointer at every query for one object. Each
        // static_cast matters because out is untyped and the bases lie at different addresses.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IRavelLiveCtl)
            *out = static_cast<IRavelLiveCtl*>(this);
        else if (iid == IID_IConnectionPointContainer && offerEvents)
            *out = static_cast<IConnectionPointContainer*>(this);
        else if (iid == IID_IControlWidget && offerWidget)
            *out = static_cast<IControlWidget*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // Set to false, these make QueryInterface answer E_NOINTERFACE, as a control without that
    // feature would. They are read at each query, so a change does not affect pointers already
    // given out.
    bool offerEvents = true;
    bool offerWidget = true;

    // IDispatch
    HRESULT GetTypeInfoCount(UINT* n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, const char16_t**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, void*, UINT*) override { return E_NOTIMPL; }

    // IConnectionPointContainer
    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != DIID__IRavelLiveCtlEvents)
            return CONNECT_E_NOCONNECTION;
        // The caller receives its own reference and has to release it, so the point can outlive
        // this control.
        point_->AddRef();
        *out = point_.Get();
        return S_OK;
    }

    // IControlWidget
    QWidget* GetWidget(QWidget* parent) override
    {
        // The widget is made at the first call and reused afterwards. If Qt has deleted it along
        // with its parent, widget_ reads as null and a new one is made.
        if (!widget_)
            widget_ = new QWidget(parent);
        else if (widget_->parentWidget() != parent)
            widget_->setParent(parent);
        return widget_.data();
    }

    // IRavelLiveCtl
    HRESULT SetServersXML(const QString& xml, LONG flag, LONG kind) override { return Note(7, xml, flag, kind); }
    HRESULT SetConfigXML(LONG kind, const QString& xml) override { return Note(9, xml, kind); }
    HRESULT GetConfigXML(LONG kind, QString* xml) override
    {
        if (xml)
            *xml = textAnswer;
        return Note(10, {}, kind);
    }
    HRESULT SetProperty(LONG id, const VARIANT& value) override { return Note(11, value.ToText(), id); }
    HRESULT GetProperty(LONG id, VARIANT* value) override
    {
        if (value)
            *value = valueAnswer;
        return Note(12, {}, id);
    }
    HRESULT GetPtzXML(LONG cameraKey, LONG kind, QString* xml) override
    {
        if (xml)
            *xml = textAnswer;
        return Note(14, {}, cameraKey, kind);
    }
    HRESULT GetCameraValue(LONG cameraKey, LONG kind, VARIANT* value) override
    {
        if (value)
            *value = valueAnswer;
        return Note(16, {}, cameraKey, kind);
    }
    HRESULT SetPanel(LONG panel, const VARIANT& value) override
    {
        // A value with no 32-bit integer form is recorded as -99, so a test can tell it from a
        // real 0.
        return Note(17, {}, panel, value.ToInt32().value_or(-99));
    }
    HRESULT GetPanel(LONG panel, VARIANT* state) override
    {
        if (state)
            *state = valueAnswer;
        return Note(18, {}, panel);
    }
    HRESULT SetModalState(LONG state) override { return Note(19, {}, state); }
    HRESULT SetSharedSettingsXML(const QString& xml, LONG kind) override { return Note(20, xml, kind); }
    // Only the text, action and param are recorded, not cameraKey or dwell. For actions other than
    // VideoMemory the answer is left as the caller passed it.
    HRESULT MakeAction(LONG cameraKey, LONG action, LONG param, LONG dwell, const QString& text,
                       VARIANT* answer) override
    {
        if (answer && action == LiveAction::VideoMemory)
            *answer = platform::Variant(512.5);
        return Note(21, text, action, param);
    }
    HRESULT SetMonitorRect(LONG left, LONG top, LONG right, LONG bottom, LONG index) override
    {
        // Of the rectangle only the left edge is kept, next to the monitor index.
        return Note(22, {}, left, index);
    }
    HRESULT SetViewMode(LONG mode) override { return Note(25, {}, mode); }
    HRESULT GetSerialCounters(double* transmitted, double* received, LONG) override
    {
        if (transmitted)
            *transmitted = 10.0;
        if (received)
            *received = 20.0;
        return Note(26, {});
    }
    HRESULT SetPair(LONG a, LONG b) override { return Note(27, {}, a, b); }
    HRESULT TourCommand(const QString& cameraAddress, LONG a, LONG b, LONG c, LONG d, LONG e,
                        const QString& text) override
    {
        // Five values have to fit two fields: both texts are joined with a bar, c goes to a, and d
        // and e are packed as decimal digits. With d = 3 and e = 4 the record holds 34, which is
        // unambiguous while e is 0 to 9. The method's own a and b are not recorded.
        return Note(29, cameraAddress + QLatin1Char('|') + text, c, d * 10 + e);
    }
    HRESULT SetDisplayProperty(LONG id, const VARIANT& value) override { return Note(33, value.ToText(), id); }
    HRESULT SetSettingsXML(const QString& xml, LONG kind, LONG flags) override { return Note(35, xml, kind, flags); }
    HRESULT QueryStreamSettings(LONG cameraKey, LONG stream, QString* reply) override
    {
        if (reply)
            *reply = textAnswer;
        return Note(36, {}, cameraKey, stream);
    }

private:
    // The point holds a pointer to this control and may still be referenced by a client, so it is
    // detached first. A widget with a parent belongs to that parent under Qt's rules; only a
    // parentless one is deleted here.
    ~FakeLiveControl() override
    {
        point_->Detach();
        if (widget_ && !widget_->parentWidget())
            delete widget_;
    }

    // Records the calling thread, so tests can check where a call was made. The vector has no
    // lock, so calls from different threads must not overlap each other or a test's reading of it.
    HRESULT Note(int slot, QString text, LONG a = 0, LONG b = 0)
    {
        calls.push_back(LiveCall{slot, std::this_thread::get_id(), std::move(text), a, b});
        return result;
    }

    platform::ComPtr<platform::ConnectionPoint> point_;
    QPointer<QWidget> widget_;
};

}  // namespace testcontrols
