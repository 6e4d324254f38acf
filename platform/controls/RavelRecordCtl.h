#pragma once
// The record control (library "RAVELCTL.dll"): the recording view with camera
// tree, storage, alarms, timeline and system information panels.
//
// A dual interface: operations in slot order, 0-2 IUnknown, 3-6 IDispatch, the
// control's own from slot 7. Argument conventions: see RavelLiveCtl.h.

#include "platform/Com.h"
#include "platform/Variant.h"
#include "platform/controls/ControlEvents.h"

inline constexpr CLSID CLSID_RavelRecordCtl = GUID::Literal("{13296052-2F96-4254-8A62-8BE8F78A3283}");
inline constexpr IID IID_IRavelRecordCtl = GUID::Literal("{1546B0C2-EF3E-4085-BFCB-BC4E3AA807A8}");
// The events the record control raises (a dispatch interface; see the DISPIDs below).
inline constexpr IID DIID__IRavelRecordCtlEvents = GUID::Literal("{37127F50-1532-4081-B08E-713CD91ECAD9}");

// Property ids of slots 12 (set) and 13 (get); values are 32-bit integers.
namespace RecordProperty {
inline constexpr LONG LeftPanel = 0;       // left panel shown (bit 0); 4 too
inline constexpr LONG ShowAlarms = 1;
inline constexpr LONG ShowStorage = 2;     // bit 0 of the storage-panel flag
inline constexpr LONG ShowTimeline = 3;
inline constexpr LONG LeftPanelShown = 4;
inline constexpr LONG TimeFormat = 5;      // 1: 24-hour clock
inline constexpr LONG DateFormat = 6;
inline constexpr LONG CameraTree = 8;      // panels 8 to 10: 3 show, 1 hide; get: bit 0
inline constexpr LONG StoragePanel = 9;    // available, bit 1 shown
inline constexpr LONG SystemInfo = 10;
inline constexpr LONG RecordTreeHeight = 11;
}  // namespace RecordProperty

// Option ids of slot 16.
namespace RecordOption {
inline constexpr LONG TimelineType = 1;    // integer
inline constexpr LONG TimelinePeriod = 2;  // integer
inline constexpr LONG Connection = 3;      // integer 4 session down, 3 up, 2 disconnected by
                                           // the client; a null text on start-up; or the
                                           // recorder list document (text)
inline constexpr LONG CurrentRecorder = 4; // text "address:port" of the recorder connected to
inline constexpr LONG ExclusiveMode = 6;   // integer
inline constexpr LONG ExclusiveText = 7;   // text
}  // namespace RecordOption

struct IRavelRecordCtl : IDispatch {
    // slot 7: the recording-state document (the recorder's server_list with
    // unique_id, rec_mode names and event_record_on per camera).
    virtual HRESULT SetRecordStateXML(const QString& xml) = 0;
    // slot 8: the recorder's timeline answer.
    virtual HRESULT SetTimelineXML(const QString& xml) = 0;
    // slot 9: the server list (root server_list, one server per camera with
    // alarms, sensors and privileges). flag: 1 on first delivery, else 0.
    virtual HRESULT SetServerListXML(const QString& xml, LONG flag) = 0;
    // slot 10: the recorder's storage state text; an empty text when the
    // storage request failed while disconnected.
    virtual HRESULT SetStorageState(const QString& state) = 0;
    // slot 11: the privileges document (user_privileges without its cameras
    // child) as a text value.
    virtual HRESULT SetPrivilegesXML(const VARIANT& xml) = 0;
    // slot 12: sets a display value (RecordProperty) to a 32-bit integer.
    virtual HRESULT SetProperty(LONG id, const VARIANT& value) = 0;
    // slot 13: gets a display value (RecordProperty) into *value (an integer).
    virtual HRESULT GetProperty(LONG id, VARIANT* value) = 0;
    // slot 14: the whole current language document.
    virtual HRESULT SetLanguageXML(const QString& xml) = 0;
    // slot 15: the answers to a context request (the control's event 4): the
    // recorder's reply to the first and to the second context command; empty
    // where a request failed.
    virtual HRESULT SetContextAnswers(const QString& first, const QString& second) = 0;
    // slot 16: sets an option (RecordOption); the value is an integer or a text
    // as the option needs, or a null text.
    virtual HRESULT SetOption(LONG id, const VARIANT& value) = 0;
    // slot 17: the recorder's control data block.
    virtual HRESULT SetControlData(const QString& data) = 0;
};

// Events of DIID__IRavelRecordCtlEvents, in call order; the sink's answer
// comes back in the call's result value (see ControlEvents.h).
//
// (request id: integer, context: text, value: integer): the control wants
// timeline data for a context.
inline constexpr DISPID DISPID_RECORD_TIMELINE_REQUEST = 1;
// (text, kind): the control changed a settings document of that kind; the
// host shares kinds 0 and 1 with its live controls and sends the text to the
// recorder.
inline constexpr DISPID DISPID_RECORD_CONTROL_SETTINGS = 2;
// (type, a, b, reserved: integers): a connection request (ConnectionRequest).
inline constexpr DISPID DISPID_RECORD_CONNECTION_STATE = 3;
// (context: text): the control wants the recorder's data for a context; the
// host answers later through slot 15.
inline constexpr DISPID DISPID_RECORD_CONTEXT_REQUEST = 4;
// (camera key: integer, camera data: any value, not read): show the camera's
// information window.
inline constexpr DISPID DISPID_RECORD_CAMERA_INFO = 5;
