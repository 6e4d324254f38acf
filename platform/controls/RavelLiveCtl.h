#pragma once
// The live control (library "RavelLive.dll"): live video of the cameras, PTZ,
// audio, serial relay and the secondary-monitor windows.
//
// A dual interface: operations in slot order, 0-2 IUnknown, 3-6 IDispatch, the
// control's own from slot 7. Slots that the client never calls are kept as
// reserved entries so that every later operation stays at its slot; their
// default body answers E_NOTIMPL.
//
// Argument conventions of all hosted controls:
//   - a text is a QString; a null QString is "no text", an empty one "" (the
//     control may tell them apart);
//   - "value" arguments are Variants, mostly a 32-bit integer (VT_I4), some a
//     text or a double as noted;
//   - out arguments are pointers that the caller owns; the control writes them
//     only when it succeeds, and a null out pointer means "not wanted";
//   - the result is an HRESULT; 0 (S_OK) is success.

#include "platform/Com.h"
#include "platform/Variant.h"
#include "platform/controls/ControlEvents.h"

inline constexpr CLSID CLSID_RavelLiveCtl = GUID::Literal("{AA4EFB9D-3AE5-4ADB-AF96-BE085EF93B62}");
inline constexpr IID IID_IRavelLiveCtl = GUID::Literal("{2C6CB1C9-31B7-4FF8-99F0-2CD80A701755}");
// The events the live control raises (a dispatch interface; see the DISPIDs below).
inline constexpr IID DIID__IRavelLiveCtlEvents = GUID::Literal("{4B5EE9AF-0B42-469B-9BA5-96E3364BD874}");

// Document kinds of slots 9 (set) and 10 (get).
namespace LiveXmlKind {
inline constexpr LONG StorageState = 0;      // set: storage state text (empty while disconnected)
inline constexpr LONG AudioSetup = 1;        // audio_setup
inline constexpr LONG SerialSetup = 2;       // serial_setup
inline constexpr LONG TimelineAnswer = 3;    // set: the recorder's timeline answer
inline constexpr LONG Language = 4;          // set: the whole current language document
inline constexpr LONG RecordState = 5;       // set: recording-state document
inline constexpr LONG Presets = 6;           // PTZ presets
inline constexpr LONG Privileges = 7;        // set: privileges document
inline constexpr LONG Holidays = 8;          // set: holidays
inline constexpr LONG Schedules = 9;         // general schedules of the file-play sessions
inline constexpr LONG ControlData = 10;      // set: the recorder's control data block
inline constexpr LONG MpegTsTargets = 11;    // MPEG-TS destination list
inline constexpr LONG SettingsDocument = 13; // get: the whole settings document (xmldata)
inline constexpr LONG BeforeSetup = 15;      // get: asked before the setup dialog opens
}  // namespace LiveXmlKind

// Actions of slot 21 that the client sends.
namespace LiveAction {
inline constexpr LONG StatPlacement = 21;    // param: placement of the statistics overlay
inline constexpr LONG AspectRatio = 25;      // param: keep aspect ratio 0/1
inline constexpr LONG ArrowKey = 26;         // param: key code of an arrow key
inline constexpr LONG Closing = 100;         // the client closes
inline constexpr LONG RecorderState = 202;   // param: 0 the recorder list (text), 3 connecting
                                             // to "address:port" (text), 2 up, 5 session down,
                                             // 1 disconnected by the client
inline constexpr LONG ExclusiveText = 205;   // text: the exclusive-mode text (param -1)
inline constexpr LONG VideoMemory = 207;     // answer: the monitor's video-memory value (double)
}  // namespace LiveAction

struct IRavelLiveCtl : IDispatch {
    // slot 7: the camera list document (root xmldata, one server element per
    // camera). flag: 1 to apply it now; kind: what the document carries (bit 0
    // and 2 the stream group, bit 1 connect_state). The result is handed back to
    // whoever asked for the push.
    virtual HRESULT SetServersXML(const QString& xml, LONG flag, LONG kind) = 0;
    // slot 8: reserved.
    virtual HRESULT Reserved8() { return E_NOTIMPL; }
    // slot 9: sets a configuration document of the given kind (LiveXmlKind).
    virtual HRESULT SetConfigXML(LONG kind, const QString& xml) = 0;
    // slot 10: gets a configuration document of the given kind (LiveXmlKind)
    // into *xml. Any result but 0 is a failure.
    virtual HRESULT GetConfigXML(LONG kind, QString* xml) = 0;
    // slot 11: sets a value. id 0: -1 stop (closing), 0 the Esc key;
    // 5 the on-screen-display mode; 7 display option (128 on creation);
    // 8 the "disable lack of display memory message" setting; 9 the host's role
    // text ("Manager"); 11 1 in live mode, 0 otherwise.
    virtual HRESULT SetProperty(LONG id, const VARIANT& value) = 0;
    // slot 12: gets a value into *value. id 1: sequencing enabled (integer).
    virtual HRESULT GetProperty(LONG id, VARIANT* value) = 0;
    // slot 13: reserved.
    virtual HRESULT Reserved13() { return E_NOTIMPL; }
    // slot 14: a camera's PTZ document into *xml: kind 0 its presets (preset
    // elements with index and name), kind 1 its tours (tour elements with name).
    virtual HRESULT GetPtzXML(LONG cameraKey, LONG kind, QString* xml) = 0;
    // slot 15: reserved.
    virtual HRESULT Reserved15() { return E_NOTIMPL; }
    // slot 16: a per-camera value into *value (a 32-bit integer): kind 0 the PTZ
    // speed, kind 2 the PTZ special value; saved with the camera.
    virtual HRESULT GetCameraValue(LONG cameraKey, LONG kind, VARIANT* value) = 0;
    // slot 17: shows or hides a panel. panel 0 camera list (0/1), 1 camera tree,
    // 2 storage, 3 PTZ, 4 audio, 5 colour, 6 system status (3 show, 1 hide),
    // 7 alarms (0/1). value: a 32-bit integer.
    virtual HRESULT SetPanel(LONG panel, const VARIANT& value) = 0;
    // slot 18: a panel's state into *state (an integer): bit 0 available,
    // bit 1 shown. Panels as slot 17.
    virtual HRESULT GetPanel(LONG panel, VARIANT* state) = 0;
    // slot 19: modal state of the host: 4 a modal set-up dialog opens over the
    // live view, 5 it closed; 1 the main window ended a move or size loop.
    virtual HRESULT SetModalState(LONG state) = 0;
    // slot 20: a settings document of kind 0 or 1 that another control
    // reported, to share it; ("all", 0) when a secondary monitor closes.
    virtual HRESULT SetSharedSettingsXML(const QString& xml, LONG kind) = 0;
    // slot 21: an action (LiveAction, or an event handler's action).
    // cameraKey: the camera, -1 all; param and dwell: the action's values;
    // text: its text (null when it has none). Actions that answer (207) write
    // into *answer; every other action leaves it alone and accepts null.
    virtual HRESULT MakeAction(LONG cameraKey, LONG action, LONG param, LONG dwell, const QString& text,
                               VARIANT* answer) = 0;
    // slot 22: one display-monitor rectangle; index: its number in enumeration
    // order, -1 for the first rectangle given to a secondary monitor's control.
    virtual HRESULT SetMonitorRect(LONG left, LONG top, LONG right, LONG bottom, LONG index) = 0;
    // slots 23, 24: reserved.
    virtual HRESULT Reserved23() { return E_NOTIMPL; }
    virtual HRESULT Reserved24() { return E_NOTIMPL; }
    // slot 25: the main window's view mode (0 record, 1 live, 2 search, 3 monitor).
    virtual HRESULT SetViewMode(LONG mode) = 0;
    // slot 26: the serial relay's byte counters, transmitted and received.
    // reserved: 0.
    virtual HRESULT GetSerialCounters(double* transmitted, double* received, LONG reserved) = 0;
    // slot 27: a pair of values handed through to every live control; no
    // command of the client sends one today.
    virtual HRESULT SetPair(LONG a, LONG b) = 0;
    // slot 28: reserved.
    virtual HRESULT Reserved28() { return E_NOTIMPL; }
    // slot 29: a tour or schedule command for the camera at cameraAddress that
    // a recorder notification asked for. (a, b, c, d, e, text):
    //   select a tour:       0, 0, 8, 0, 0, the tour's name
    //   deselect the tour:   0, 0, 8, 1, 0, ""
    //   select the schedule: 0, 0, 8, 0, 1, ""
    virtual HRESULT TourCommand(const QString& cameraAddress, LONG a, LONG b, LONG c, LONG d, LONG e,
                                const QString& text) = 0;
    // slots 30, 31, 32: reserved.
    virtual HRESULT Reserved30() { return E_NOTIMPL; }
    virtual HRESULT Reserved31() { return E_NOTIMPL; }
    virtual HRESULT Reserved32() { return E_NOTIMPL; }
    // slot 33: sets a display value. id 7: the display buffer (integer);
    // 43: the window title text ("Ravel Manager", "Oriel" on a secondary
    // monitor); 46: the monitor's video memory limit (double).
    virtual HRESULT SetDisplayProperty(LONG id, const VARIANT& value) = 0;
    // slot 34: reserved.
    virtual HRESULT Reserved34() { return E_NOTIMPL; }
    // slot 35: the display settings document (screen modes and layout;
    // root xmldata). kind: 3; flags: 0.
    virtual HRESULT SetSettingsXML(const QString& xml, LONG kind, LONG flags) = 0;
    // slot 36: asks a camera for the encoder settings of one stream (0..3).
    // *reply: an XML document whose root element holds algorithm, preference,
    // resolution, framerate, quality, bitrate, iframe, usertsp and the
    // capabilities capresolution, capresolution_ext1..3, capframerateMin/Max,
    // capqualityMin/Max, capbitrateMin/Max, capiframeMin/Max, each a decimal
    // integer text. 0 is success; the reply is used only then.
    virtual HRESULT QueryStreamSettings(LONG cameraKey, LONG stream, QString* reply) = 0;
};

// Events of DIID__IRavelLiveCtlEvents. Each is an Invoke on the host's sink
// with the arguments in call order (first argument first); the sink's answer
// comes back in the call's result value as a 32-bit integer.
//
// (text, kind): the control changed a settings document of that kind; the
// host shares kinds 0 and 1 with its other live controls and sends the text to
// the recorder (kind 7 is kept by the host).
inline constexpr DISPID DISPID_LIVE_CONTROL_SETTINGS = 11;
// (request id: integer, context: text, value: integer): the control wants
// timeline data for a context.
inline constexpr DISPID DISPID_LIVE_TIMELINE_REQUEST = 12;
// (type, a, b, reserved: integers): a connection request (ConnectionRequest).
inline constexpr DISPID DISPID_LIVE_CONNECTION_STATE = 13;
// (no arguments read): acknowledged with S_OK.
inline constexpr DISPID DISPID_LIVE_ACKNOWLEDGE = 14;
// (camera key: integer, camera data: any value, not read): show the
// camera's information window.
inline constexpr DISPID DISPID_LIVE_CAMERA_INFO = 15;
// (code, a, b: integers): a notice (ControlNotice). The answer matters for
// code 3.
inline constexpr DISPID DISPID_LIVE_NOTICE = 16;
