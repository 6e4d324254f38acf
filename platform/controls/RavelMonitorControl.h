#pragma once
// The recorder-monitor control (library "RavelMonitor.dll", class
// CRavelMonitorControl of the type library RavelMonitorLib 1.0): the
// connection, recording and storage state of a list of recorders.
//
// A dual interface: operations in slot order, 0-2 IUnknown, 3-6 IDispatch, the
// control's own from slot 7; each also has its dispatch id.

#include "platform/Com.h"
#include "platform/Variant.h"

inline constexpr CLSID CLSID_CRavelMonitorControl = GUID::Literal("{5699416B-D6BC-4CFB-926D-F037F57F29D2}");
inline constexpr IID IID_ICRavelMonitorControl = GUID::Literal("{52918635-485F-4D6A-99EE-2798BA4E1672}");
// The control's event interface _ICRavelMonitorControlEvents (a dispatch interface).
inline constexpr IID DIID__ICRavelMonitorControlEvents = GUID::Literal("{A5255613-6E37-4901-B9A9-32193C76EB41}");
// The library's type library and application ids, for its registration entries.
inline constexpr GUID LIBID_RavelMonitorLib = GUID::Literal("{028DE472-5AE2-4C6F-8CB2-2439751E5D7F}");
inline constexpr GUID APPID_RavelMonitor = GUID::Literal("{8B8A35F9-3213-4BA9-AD39-160EA6346548}");

struct ICRavelMonitorControl : IDispatch {
    // slot 7, DISPID 1: the recorder list (any document whose nvr elements
    // hold name, ip, port, login, password and nvr_chid). bRefrash is not
    // read. S_OK, or E_FAIL when the text is not XML or has no first node.
    virtual HRESULT SetNvrConfigXML(const QString& bsData, LONG bRefrash) = 0;
    // slot 8, DISPID 2: the language document (sections MONSTATES, MON_GRID
    // and COMMON); always S_OK.
    virtual HRESULT SetLocalization(const QString& xmlData) = 0;
    // slot 9, DISPID 3: S_OK; monitoring runs while the control's window exists.
    virtual HRESULT StartMonitoring() = 0;
    // slot 10, DISPID 4: S_OK; as StartMonitoring.
    virtual HRESULT StopMonitoring() = 0;
};

// Dispatch ids of the operations, for callers that go through Invoke.
inline constexpr DISPID DISPID_MONITOR_SETNVRCONFIGXML = 1;
inline constexpr DISPID DISPID_MONITOR_SETLOCALIZATION = 2;
inline constexpr DISPID DISPID_MONITOR_STARTMONITORING = 3;
inline constexpr DISPID DISPID_MONITOR_STOPMONITORING = 4;

// Event of DIID__ICRavelMonitorControlEvents (see ControlEvents.h for how
// events are raised): OnReady (nCmd, nParam1, nParam2), three 32-bit integers
// (VT_I4) in this order. Raised as (4, high 32 bits, low 32 bits) of the
// double-clicked recorder's 64-bit nvr_chid, (4, -1, -1) when that is not a
// number. The control does not read the answer.
inline constexpr DISPID DISPID_MONITOR_ONREADY = 19;
