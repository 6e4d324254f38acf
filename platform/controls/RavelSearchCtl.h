#pragma once
// The search and playback control (library "RavelSearch.dll").
//
// A dual interface: operations in slot order, 0-2 IUnknown, 3-6 IDispatch, the
// control's own from slot 7. Argument conventions: see RavelLiveCtl.h.

#include "platform/Com.h"
#include "platform/Variant.h"
#include "platform/controls/ControlEvents.h"

inline constexpr CLSID CLSID_RavelSearchCtl = GUID::Literal("{C3A7AD11-5A1E-4695-B96A-CF5D76A6F063}");
inline constexpr IID IID_IRavelSearchCtl = GUID::Literal("{F4349DF1-EDA1-441D-869E-A0FA4EAD080E}");
// The events the search control raises (a dispatch interface; see the DISPIDs below).
inline constexpr IID DIID__IRavelSearchCtlEvents = GUID::Literal("{5F0B07BA-4141-4455-BFB3-0D285E980E03}");

// Parts of the search settings document (root nvr_search), as bits of the kind
// of slots 9 and 10.
namespace SearchSettingsKind {
inline constexpr LONG Bookmark = 1;
inline constexpr LONG Display = 2;
inline constexpr LONG AudioSetup = 4;      // slot 10 only: the audio_setup document itself
inline constexpr LONG General = 8;
inline constexpr LONG Recorders = 32;
inline constexpr LONG State = 64;
inline constexpr LONG Playback = 128;
inline constexpr LONG Language = 512;
}  // namespace SearchSettingsKind

// Property ids of slot 12.
namespace SearchProperty {
inline constexpr LONG Active = 0;          // integer 0 while a whole document is set, 1 after;
                                           // 1 entering search mode, 0 leaving it
inline constexpr LONG SearchMode = 5;      // integer 1 entering search mode, 0 any other mode
inline constexpr LONG Key = 6;             // integer: a key pressed in the main window (27 Esc)
inline constexpr LONG AspectRatio = 7;     // integer 0/1
inline constexpr LONG Title = 8;           // text: the application title
}  // namespace SearchProperty

struct IRavelSearchCtl : IDispatch {
    // slots 7, 8: reserved.
    virtual HRESULT Reserved7() { return E_NOTIMPL; }
    virtual HRESULT Reserved8() { return E_NOTIMPL; }
    // slot 9: the control's settings into *settings (a text, root nvr_search)
    // holding the parts of kind (an integer of SearchSettingsKind bits, e.g. 329).
    virtual HRESULT GetSettings(const VARIANT& kind, VARIANT* settings) = 0;
    // slot 10: sets the parts of kind (an integer) from xml (a text): one part,
    // or the whole document.
    virtual HRESULT SetSettings(const VARIANT& kind, const VARIANT& xml) = 0;
    // slot 11: reserved.
    virtual HRESULT Reserved11() { return E_NOTIMPL; }
    // slot 12: sets a value (SearchProperty).
    virtual HRESULT SetProperty(LONG id, const VARIANT& value) = 0;
    // slot 13: one display-monitor rectangle; index: its number in enumeration order.
    virtual HRESULT SetMonitorRect(LONG left, LONG top, LONG right, LONG bottom, LONG index) = 0;
    // slot 14: reserved.
    virtual HRESULT Reserved14() { return E_NOTIMPL; }
    // slot 15: the backup's progress into *progress (an integer): 0 to 100
    // percent, -1 no backup, -2 no data, -3 finished, -4 failed.
    virtual HRESULT GetBackupProgress(VARIANT* progress) = 0;
    // slot 16: the user double-clicked the backup progress: show the backup.
    virtual HRESULT ShowBackup() = 0;
};

// Events of DIID__IRavelSearchCtlEvents, in call order; the sink's answer
// comes back in the call's result value (see ControlEvents.h).
//
// (type, a, b, reserved: integers): a connection request (ConnectionRequest);
// the host acts only on type 40 and answers S_FALSE to the others.
inline constexpr DISPID DISPID_SEARCH_CONNECTION_STATE = 18;
// (code, a, b: integers): a notice (ControlNotice). The answer matters for
// code 3.
inline constexpr DISPID DISPID_SEARCH_NOTICE = 19;
