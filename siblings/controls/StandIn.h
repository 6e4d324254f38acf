#pragma once
// The test interface of the stand-in controls (libRAVELCTL.so, libRavelLive.so,
// libRavelSearch.so). Every stand-in instance answers QueryInterface for
// IID_IStandInControl besides its control interface, so that a test that
// hosts it (through the control loader, a ControlHost or directly) can read
// the calls the control received, script its answers and failures, and raise
// its events.
//
//   platform::ComPtr<IStandInControl> live = standin::Of(liveHost.Get());
//   live->SetAnswer(10, Variant(QStringLiteral("<audio_setup/>")), LiveXmlKind::AudioSetup);
//   live->SetResult(36, E_FAIL, cameraKey);                    // that camera fails
//   ... the code under test calls the control ...
//   auto calls = standin::CallsOf(live.Get(), 9);              // every SetConfigXML
//   EXPECT_EQ(live->Raise(DISPID_LIVE_NOTICE, {3, cameraKey, 2}).value, Variant(1));
//
// Keys. Scripted results and answers are chosen by the call's slot and its
// first two integer arguments in call order (a LONG, or a VARIANT that holds
// an integer), called key and key2; kAnyKey matches every value. The most
// specific entry wins: (key, key2), then (key, any), (any, key2), (any, any).
// Examples: live 10 GetConfigXML(kind) key = kind; live 14/16 (camera key,
// kind); live 21 MakeAction(camera key, action); live 36
// QueryStreamSettings(camera key, stream); record 13 GetProperty(id); search 9
// GetSettings(kind). Exception: live 26 GetSerialCounters has no integer
// selector: its answer for key 0 is the transmitted count, for key 1 the
// received count (doubles).
//
// A scripted failure (a failing HRESULT) makes the call return it without
// doing anything: a set stores nothing, a get writes no out value. A scripted
// success code is returned in place of the control's own result after the
// call did its work. A scripted answer replaces what a get would give.
//
// Threads: the journal and the script may be used from any thread. Raise()
// works on the GUI thread only, as a control raises its events there.

#include <QString>
#include <QStringList>
#include <thread>
#include <vector>

#include "platform/Com.h"
#include "platform/ConnectionPoint.h"
#include "platform/Variant.h"

class QWidget;

inline constexpr IID IID_IStandInControl = GUID::Literal("{8D3F0E6A-52C1-4B7E-9A0D-6E2B51C4F7A3}");

// One call the control received.
struct StandInCall {
    int slot = 0;                          // place of the operation in the control's interface
    QString operation;                     // its name, e.g. "SetConfigXML"
    std::vector<platform::Variant> args;   // every argument in call order; texts as VT_BSTR, a null
                                           // text as VT_NULL, out arguments as VT_EMPTY
    HRESULT result = S_OK;                 // what the call returned
    bool onGuiThread = false;              // made on the application object's thread
    std::thread::id thread;

    // The argument at index as an integer (0 when missing or not a number)
    // and as a text ("" when missing).
    LONG Int(std::size_t index) const
    {
        return index < args.size() ? args[index].ToInt32().value_or(0) : 0;
    }
    QString Text(std::size_t index) const { return index < args.size() ? args[index].ToText() : QString(); }
};

inline constexpr LONG kAnyKey = static_cast<LONG>(0x80000000u);

struct IStandInControl : IUnknown {
    // slot 3: the control's short name: "record", "live" or "search".
    virtual QString Name() = 0;
    // slot 4: the calls received so far, oldest first (the latest 10,000).
    virtual std::vector<StandInCall> Calls() = 0;
    // slot 5: forgets the calls received so far.
    virtual void ClearCalls() = 0;
    // slot 6: from now on, calls of slot with these keys return hr (see above).
    virtual void SetResult(int slot, HRESULT hr, LONG key = kAnyKey, LONG key2 = kAnyKey) = 0;
    // slot 7: from now on, a get of slot with these keys answers answer: a text
    // for document getters, an integer or double for value getters.
    virtual void SetAnswer(int slot, const platform::Variant& answer, LONG key = kAnyKey,
                           LONG key2 = kAnyKey) = 0;
    // slot 8: forgets every scripted result and answer.
    virtual void ClearScript() = 0;
    // slot 9: raises event id with args (in call order) on every advised sink
    // and gives back what the sinks answered (ConnectionPoint::Fire). Off the
    // GUI thread: nothing is raised, hr is RPC_E_WRONG_THREAD.
    virtual platform::FireResult Raise(DISPID id, std::vector<platform::Variant> args) = 0;
    // slot 10: the camera names of the last camera list the control was given.
    virtual QStringList CameraNames() = 0;
    // slot 11: the control's widget; null until its container asked for it.
    virtual QWidget* Widget() = 0;
};

namespace standin {

// The test interface of a stand-in reached through any of its interfaces;
// null for an object that is no stand-in.
inline platform::ComPtr<IStandInControl> Of(IUnknown* control)
{
    platform::ComPtr<IStandInControl> out;
    if (control)
        control->QueryInterface(IID_IStandInControl, out.PutVoid());
    return out;
}

// The calls of one slot, oldest first.
inline std::vector<StandInCall> CallsOf(IStandInControl* control, int slot)
{
    std::vector<StandInCall> out;
    for (auto& c : control->Calls())
        if (c.slot == slot)
            out.push_back(std::move(c));
    return out;
}

// The slots called, in order.
inline std::vector<int> SlotsCalled(IStandInControl* control)
{
    std::vector<int> out;
    for (const auto& c : control->Calls())
        out.push_back(c.slot);
    return out;
}

}  // namespace standin
