#pragma once
// The monitor control's interfaces as its hosts see them: the dual interface
// ICRavelMonitorControl (own operations from slot 7 on), the event interface
// _ICRavelMonitorControlEvents (a dispatch interface) and the identifiers of
// the class, the interfaces, the type library and the application.

#include <QString>

#include "platform/Com.h"

// Dispatch ids of the dual interface and of the event.
inline constexpr DISPID DISPID_SetNvrConfigXML = 1;
inline constexpr DISPID DISPID_SetLocalization = 2;
inline constexpr DISPID DISPID_StartMonitoring = 3;
inline constexpr DISPID DISPID_StopMonitoring = 4;
inline constexpr DISPID DISPID_OnReady = 19;

// OnReady's command: the user chose a recorder (arguments: high and low 32 bits
// of its 64-bit identifier).
inline constexpr LONG kOnReadyRecorderChosen = 4;

struct ICRavelMonitorControl : IDispatch {
    // The recorder list; E_FAIL when the text is not XML. bRefrash is not used.
    virtual HRESULT SetNvrConfigXML(const QString& bsData, LONG bRefrash) = 0;  // slot 7
    // The user-interface texts from a language document; always S_OK.
    virtual HRESULT SetLocalization(const QString& xmlData) = 0;  // slot 8
    // S_OK; monitoring runs while the control's window exists.
    virtual HRESULT StartMonitoring() = 0;  // slot 9
    virtual HRESULT StopMonitoring() = 0;   // slot 10
};

extern const CLSID CLSID_CRavelMonitorControl;
extern const IID IID_ICRavelMonitorControl;
extern const IID DIID__ICRavelMonitorControlEvents;
extern const GUID LIBID_RavelMonitorLib;
extern const GUID APPID_RavelMonitor;
