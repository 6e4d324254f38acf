#pragma once
// The camera live control (library "lumo.dll"): shows one camera's live
// picture on channels that it opens to a camera address, directly or through
// a relay server. The add/modify camera dialog previews a camera with it.
//
// A dual interface: operations in slot order, 0-2 IUnknown, 3-6 IDispatch, the
// control's own from slot 7. Argument conventions: see RavelLiveCtl.h.
//
// Channels: a connect operation returns 0 and a channel id at once; the
// channel's outcome arrives later as event 1 of _ILumoLiveControlEvents
// (channel id, new state, reason), raised on any thread of the control.

#include "platform/Com.h"
#include "platform/Variant.h"
#include "platform/controls/ControlEvents.h"

inline constexpr CLSID CLSID_LumoLiveControl = GUID::Literal("{06142192-C56A-48FB-A195-4D76EEACF976}");
inline constexpr IID IID_ILumoLiveControl = GUID::Literal("{B2AD4B49-188E-4B72-8439-B89B1FD204EE}");
inline constexpr IID IID_ILumoChannelObject = GUID::Literal("{37B09379-EAA5-4B8C-8C50-B91C0C542634}");
// The events the control raises (a dispatch interface).
inline constexpr IID DIID__ILumoLiveControlEvents = GUID::Literal("{0F650126-A68A-4A70-B365-44D053642253}");

// Event 1: a channel changed its state. Arguments (all VT_I4): channel id, new
// state (LumoChannelState bits), reason (LumoReason).
inline constexpr DISPID DISPID_LUMO_CHANNEL_NOTIFY = 1;

// Bits of a channel's new state. Bit 0: the channel shows pictures. 0: the
// channel is closed.
namespace LumoChannelState {
inline constexpr LONG Closed = 0;
inline constexpr LONG Up = 0x1;
}  // namespace LumoChannelState

// Why a channel changed its state.
namespace LumoReason {
inline constexpr LONG None = 0;             // asked for (connected, or closed by the host)
inline constexpr LONG Unreachable = 10;     // the camera did not answer
inline constexpr LONG LoginRefused = 12;    // the camera refused the login
inline constexpr LONG NotAuthorized = 14;   // the camera refused the login (its other answer)
inline constexpr LONG ConnectionLost = 18;  // the camera went away while showing
}  // namespace LumoReason

// Property numbers of slot 7 and the values a host sets. The meaning is the
// control's own; a host sets them in this order after creating the control.
namespace LumoProperty {
inline constexpr LONG StatusBar = 24;        // VT_I2 1
inline constexpr LONG KeepAspect = 9;        // VT_BOOL true
inline constexpr LONG ShowToolbar = 26;      // VT_BOOL false
inline constexpr LONG ShowMenu = 28;         // VT_BOOL false
inline constexpr LONG BufferFrames = 3;      // VT_I4 6
inline constexpr LONG Analytics = 23;        // VT_I4 0
inline constexpr LONG AutoReconnect = 18;    // VT_BOOL true
inline constexpr LONG SmoothScaling = 20;    // VT_BOOL true
inline constexpr LONG ChannelOrigin = 59;    // VT_BYREF | VT_I1: a buffer of kOriginBufferSize
                                             // bytes holding the origin name ("Local")
inline constexpr std::size_t kOriginBufferSize = 100;
}  // namespace LumoProperty

// An address as the control and its hosts show or log it: without the user
// information ("rtsp://user:password@host/x" -> "rtsp://host/x"), so that no
// password reaches a log line or the screen.
inline QString AddressWithoutCredentials(QStringView address)
{
    // Up to the last "@": a password may hold "/" or "@" of its own, and a
    // path with an "@" is rare enough to be shown short.
    const qsizetype scheme = address.indexOf(u"://");
    const qsizetype start = scheme < 0 ? 0 : scheme + 3;
    const qsizetype at = address.lastIndexOf(u'@');
    if (at < start)
        return address.toString();
    return address.first(start).toString() + address.mid(at + 1).toString();
}

// A second interface of the control: operations on channels by id.
struct ILumoChannelObject : IDispatch {
    // slot 7: a channel operation; the host calls (0, -1, channel id) when it
    // closes a channel.
    virtual HRESULT ChannelOperation(LONG operation, LONG argument, LONG channelId) = 0;
};

struct ILumoLiveControl : IDispatch {
    // slot 7: sets a property (LumoProperty) to a value.
    virtual HRESULT SetProperty(LONG id, const VARIANT& value) = 0;
    // slot 8: the control's channel object (a reference for the caller).
    virtual HRESULT GetChannelObject(ILumoChannelObject** out) = 0;
    // slot 9: the control's second object (a reference for the caller); the
    // host only holds it.
    virtual HRESULT GetSecondObject(IUnknown** out) = 0;
    // slot 10: opens a channel to the camera at address (an rtsp..., kelm...
    // or onvif... address) with its login. 0 and the new channel's id, whose
    // outcome follows as an event; a failure code otherwise (no event).
    virtual HRESULT Connect(const QString& address, const QString& login, const QString& password,
                            LONG* channelId) = 0;
    // slot 11: the same through a relay server ("address:port") with the
    // relay's own login.
    virtual HRESULT ConnectRelay(const QString& address, const QString& login, const QString& password,
                                 const QString& relay, const QString& relayLogin, const QString& relayPassword,
                                 LONG* channelId) = 0;
    // slot 12: a setting of one channel; the host gives 0 after connecting.
    virtual HRESULT SetChannelSetting(LONG channelId, LONG value) = 0;
    // slot 13: holds (VARIANT_TRUE) or releases (VARIANT_FALSE) a channel's
    // pictures; the host releases after connecting and holds before closing.
    virtual HRESULT SwitchChannel(LONG channelId, VARIANT_BOOL hold) = 0;
    // slot 14: closes a channel; its closing follows as an event.
    virtual HRESULT DisconnectChannel(LONG channelId) = 0;
};
