#pragma once
// The test interface of the camera live control stand-in (liblumo.so). The
// stand-in answers QueryInterface for IID_ILumoStandIn besides its control
// interfaces, so that a test that hosts it can read the calls it received,
// script failures and the outcome of each connect, and raise its events.
//
//   platform::ComPtr<ILumoStandIn> lumo = lumostandin::Of(control);
//   lumo->ScriptConnect(LumoConnectOutcome::Refuse(LumoReason::LoginRefused));
//   lumo->SetResult(LumoSlot::Connect, E_FAIL);      // every connect fails at once
//   ... the code under test connects ...
//   auto calls = lumostandin::CallsOf(lumo.Get(), LumoSlot::SetProperty);
//   lumo->Raise(DISPID_LUMO_CHANNEL_NOTIFY, {id, 0, LumoReason::ConnectionLost});  // any thread
//
// Channels. Connect and ConnectRelay return 0 and a fresh channel id, then,
// from the control's own thread after kConnectDelayMs, raise (id, 1, 0) and
// show a test picture (colour bars, the address without its user
// information, the origin name and a frame counter) while the channel is up
// and not held. A scripted outcome replaces that for one connect: a closing
// reason (id, 0, reason), or silence. A channel stays open (OpenChannels)
// until the host disconnects it, also after the camera closed it:
// DisconnectChannel closes it and raises (id, 0, 0) from the control's
// thread. The control joins its
// thread when it goes, so no event follows its last release.
//
// The journal never holds a password: password arguments are kept as
// "sha256:" and the hexadecimal SHA-256 of their UTF-8 bytes (PasswordMark).
// Everything here may be used from any thread, Widget() on the GUI thread.

#include <QCryptographicHash>
#include <QString>
#include <thread>
#include <vector>

#include "platform/Com.h"
#include "platform/ConnectionPoint.h"
#include "platform/Variant.h"
#include "platform/controls/LumoLiveControl.h"

class QWidget;

inline constexpr IID IID_ILumoStandIn = GUID::Literal("{59A36E2F-E341-4A35-9384-678C259B5213}");

// Slots of the control's operations, as the journal names them; the channel
// object's operation is journalled as kChannelOperation.
namespace LumoSlot {
inline constexpr int SetProperty = 7;
inline constexpr int GetChannelObject = 8;
inline constexpr int GetSecondObject = 9;
inline constexpr int Connect = 10;
inline constexpr int ConnectRelay = 11;
inline constexpr int SetChannelSetting = 12;
inline constexpr int SwitchChannel = 13;
inline constexpr int DisconnectChannel = 14;
inline constexpr int ChannelOperation = 107;  // slot 7 of the channel object
}  // namespace LumoSlot

inline constexpr int kConnectDelayMs = 200;

// What one connect does after it returned its channel id.
struct LumoConnectOutcome {
    enum class Kind { Up, Close, Silent } kind = Kind::Up;
    LONG reason = 0;

    static LumoConnectOutcome Up() { return {}; }
    static LumoConnectOutcome Close(LONG reason) { return {Kind::Close, reason}; }
    static LumoConnectOutcome Silent() { return {Kind::Silent, 0}; }
};

// One call the control received.
struct LumoCall {
    int slot = 0;
    QString operation;                    // e.g. "SetProperty"
    std::vector<platform::Variant> args;  // in call order; texts as VT_BSTR, out arguments VT_EMPTY,
                                          // passwords as PasswordMark, property 59's buffer as its text
    HRESULT result = S_OK;
    bool onGuiThread = false;
    std::thread::id thread;

    LONG Int(std::size_t index) const
    {
        return index < args.size() ? args[index].ToInt32().value_or(0) : 0;
    }
    QString Text(std::size_t index) const { return index < args.size() ? args[index].ToText() : QString(); }
};

struct ILumoStandIn : IUnknown {
    // slot 3: the calls received so far, oldest first (the latest 10,000).
    virtual std::vector<LumoCall> Calls() = 0;
    // slot 4: forgets them.
    virtual void ClearCalls() = 0;
    // slot 5: from now on calls of slot return hr without doing anything
    // (a failing code), or hr after doing their work (a success code);
    // S_OK restores the control's own answer.
    virtual void SetResult(int slot, HRESULT hr) = 0;
    // slot 6: the next connect that succeeds takes this outcome (queued in
    // order; unscripted connects come up).
    virtual void ScriptConnect(const LumoConnectOutcome& outcome) = 0;
    // slot 7: raises event id with args (in call order) on every advised
    // sink, on the calling thread; what the sinks answered.
    virtual platform::FireResult Raise(DISPID id, std::vector<platform::Variant> args) = 0;
    // slot 8: channels open now (not yet disconnected by the host).
    virtual int OpenChannels() = 0;
    // slot 9: the id of the last channel opened; 0 before the first.
    virtual LONG LastChannel() = 0;
    // slot 10: frames shown so far on the channel (0 for a closed one).
    virtual int FramesShown(LONG channelId) = 0;
    // slot 11: the sinks advised now.
    virtual int SinkCount() = 0;
    // slot 12: the control's widget; null until its host asked for it.
    virtual QWidget* Widget() = 0;
};

namespace lumostandin {

// The journal's form of a password.
inline QString PasswordMark(const QString& password)
{
    return QStringLiteral("sha256:") +
           QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The test interface of a stand-in reached through any of its interfaces;
// null for an object that is no stand-in.
inline platform::ComPtr<ILumoStandIn> Of(IUnknown* control)
{
    platform::ComPtr<ILumoStandIn> out;
    if (control)
        control->QueryInterface(IID_ILumoStandIn, out.PutVoid());
    return out;
}

inline std::vector<LumoCall> CallsOf(ILumoStandIn* control, int slot)
{
    std::vector<LumoCall> out;
    for (auto& c : control->Calls())
        if (c.slot == slot)
            out.push_back(std::move(c));
    return out;
}

inline std::vector<int> SlotsCalled(ILumoStandIn* control)
{
    std::vector<int> out;
    for (const auto& c : control->Calls())
        out.push_back(c.slot);
    return out;
}

}  // namespace lumostandin
