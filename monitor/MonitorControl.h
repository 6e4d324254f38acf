#pragma once
// CCRavelMonitorControl: the monitor control as a component. It offers the
// dual interface ICRavelMonitorControl, the connection point of
// _ICRavelMonitorControlEvents (OnReady when the user double-clicks a
// recorder) and its window as a widget (IControlWidget). Creating the widget
// starts the monitor thread; destroying it (or releasing the control) stops
// the thread and every connection manager.
//
// Apartment model: every operation is called on the GUI thread that created
// the control.

#include <QPointer>
#include <memory>

#include "monitor/MonitorCore.h"
#include "platform/controls/RavelMonitorControl.h"
#include "platform/ConnectionPoint.h"

class MonitorWidget;

class CCRavelMonitorControl final
    : public platform::ComObject<ICRavelMonitorControl, IConnectionPointContainer, IControlWidget> {
public:
    explicit CCRavelMonitorControl(MonitorLinkFactory factory = NetworkMonitorLinkFactory(),
                                   MonitorTiming timing = {});

    // IUnknown
    HRESULT QueryInterface(const IID& iid, void** out) override;
    // IDispatch (no type information; names and calls by dispatch id)
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID lcid, void** info) override;
    HRESULT GetIDsOfNames(const IID& iid, const char16_t** names, UINT count, LCID lcid, DISPID* ids) override;
    HRESULT Invoke(DISPID id, const IID& iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   void* excepInfo, UINT* argErr) override;
    // ICRavelMonitorControl
    HRESULT SetNvrConfigXML(const QString& bsData, LONG bRefrash) override;
    HRESULT SetLocalization(const QString& xmlData) override;
    HRESULT StartMonitoring() override;
    HRESULT StopMonitoring() override;
    // IConnectionPointContainer
    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) override;
    // IControlWidget: the control's window, made on the first call
    QWidget* GetWidget(QWidget* parent) override;

    MonitorCore* Core() const { return core_.get(); }

private:
    ~CCRavelMonitorControl() override;
    void OnRecorderChosen(int row);

    std::unique_ptr<MonitorCore> core_;
    QPointer<MonitorWidget> widget_;
    platform::ComPtr<platform::ConnectionPoint> events_;
};

// ---- The library's module -------------------------------------------------------------

// Live controls and class-factory locks of the process.
long MonitorModuleLockCount();
void LockMonitorModule();
void UnlockMonitorModule();

// The class factory of CRavelMonitorControl (one, kept for the process).
IClassFactory* MonitorClassFactory();
