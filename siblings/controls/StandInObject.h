#pragma once
// The COM object part of a stand-in control with interface I: reference
// counting, QueryInterface for I, IDispatch, the connection-point container,
// the widget and the test interface, all over a StandInCore.

#include <QWidget>

#include "platform/Com.h"
#include "siblings/controls/StandIn.h"
#include "siblings/controls/StandInCore.h"

namespace standin {

template <class I>
class StandInObject
    : public platform::ComObject<SlotsOnlyDispatch<I>, IConnectionPointContainer, IControlWidget, IStandInControl> {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch || (iid == iface_ && offerInterface_))
            *out = static_cast<I*>(this);
        else if (iid == IID_IConnectionPointContainer)
            *out = static_cast<IConnectionPointContainer*>(this);
        else if (iid == IID_IControlWidget && offerWidget_)
            *out = static_cast<IControlWidget*>(this);
        else if (iid == IID_IStandInControl)
            *out = static_cast<IStandInControl*>(this);
        else
            return E_NOINTERFACE;
        this->AddRef();
        return S_OK;
    }


    // IConnectionPointContainer
    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) override
    {
        return core_.FindConnectionPoint(iid, out);
    }

    // IControlWidget
    QWidget* GetWidget(QWidget* parent) override { return nullWidget_ ? nullptr : core_.Widget(parent); }

    // IStandInControl
    QString Name() override { return core_.Name(); }
    std::vector<StandInCall> Calls() override { return core_.Calls(); }
    void ClearCalls() override { core_.ClearCalls(); }
    void SetResult(int slot, HRESULT hr, LONG key, LONG key2) override { core_.SetResult(slot, hr, key, key2); }
    void SetAnswer(int slot, const platform::Variant& answer, LONG key, LONG key2) override
    {
        core_.SetAnswer(slot, answer, key, key2);
    }
    void ClearScript() override { core_.ClearScript(); }
    platform::FireResult Raise(DISPID id, std::vector<platform::Variant> args) override
    {
        return core_.Raise(id, std::move(args));
    }
    QStringList CameraNames() override { return core_.CameraNames(); }
    QWidget* Widget() override { return core_.ExistingWidget(); }

protected:
    StandInObject(const IID& iface, Identity identity)
        : iface_(iface), core_(std::move(identity), static_cast<I*>(this), this)
    {
    }
    ~StandInObject() override = default;

    // Test doubles built on a stand-in may withhold parts of it.
    bool offerInterface_ = true;  // answer QueryInterface for I
    bool offerWidget_ = true;     // answer QueryInterface for IControlWidget
    bool nullWidget_ = false;     // GetWidget gives no widget

    const IID iface_;
    StandInCore core_;
};

}  // namespace standin
