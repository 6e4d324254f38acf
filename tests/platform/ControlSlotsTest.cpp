// Every operation of the hosted controls' interfaces sits at the slot the
// client and the controls agree on, whatever the declarations look like.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "FakeLiveControl.h"
#include "platform/controls/LumoLiveControl.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelMonitorControl.h"
#include "platform/controls/RavelRecordCtl.h"
#include "platform/controls/RavelSearchCtl.h"
#include "platform/controls/Slots.h"

using namespace platform;

namespace {

// Pairs the slot written in a table with the one measured from the declaration, so a mismatch can
// be reported by name.
struct SlotCase {
    std::string name;
    int expected;
    int actual;
};

template <class I, class F>
SlotCase At(int expected, const char* name, F I::*op)
{
    // The interface type is deduced from the member pointer, and the slot is taken from the
    // declaration itself. Moving an operation in a header therefore changes actual while expected
    // stays as written.
    return SlotCase{name, expected, VirtualSlotOf(op)};
}

// One row of a slot table: the slot an operation must sit at.
#define SLOT_AT(Iface, slot, op) At(slot, #op, &Iface::op)

// Checks the table and that it names every slot from 7 to the highest one
// exactly once, so that no slot is missing or doubled.
void ExpectSlots(const char* control, const std::vector<SlotCase>& table)
{
    // Collects the expected slots, not the measured ones. A gap or a double is thus a mistake in
    // the table, while the comparison in the loop ties each row to the declaration.
    std::set<int> seen;
    int highest = 0;
    for (const auto& c : table) {
        EXPECT_EQ(c.actual, c.expected) << control << "::" << c.name;
        EXPECT_TRUE(seen.insert(c.expected).second) << control << ": slot " << c.expected << " twice";
        highest = std::max(highest, c.expected);
    }
    // Counting starts at 0, so a table must also hold the seven rows of IDispatch that With puts
    // in front; rows 7 to 36 alone would report 0 to 6 as not declared. Nothing past the highest
    // row is looked at, so an operation added at the end needs a new row here.
    for (int slot = 0; slot <= highest; ++slot)
        EXPECT_TRUE(seen.count(slot)) << control << ": slot " << slot << " not declared";
}

std::vector<SlotCase> DispatchSlots()
{
    // Slots 0 to 2 belong to IUnknown and 3 to 6 to IDispatch. Each control interface builds on
    // these seven, which is why its own operations start at 7.
    return {SLOT_AT(IDispatch, 0, QueryInterface), SLOT_AT(IDispatch, 1, AddRef),
            SLOT_AT(IDispatch, 2, Release),        SLOT_AT(IDispatch, 3, GetTypeInfoCount),
            SLOT_AT(IDispatch, 4, GetTypeInfo),    SLOT_AT(IDispatch, 5, GetIDsOfNames),
            SLOT_AT(IDispatch, 6, Invoke)};
}

template <class I>
std::vector<SlotCase> With(std::vector<SlotCase> own)
{
    // The shared rows are measured on IDispatch itself; the control's own rows follow them.
    auto all = DispatchSlots();
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

}  // namespace

TEST(ControlSlots, LiveControl)
{
    using L = IRavelLiveCtl;
    // The reserved operations hold places in the table. Deleting one, say Reserved13, would move
    // GetPtzXML and everything behind it down by one, and callers that go by position would reach
    // the wrong operation. A new operation can take over a reserved place or go after 36.
    ExpectSlots("live", With<L>({
                            SLOT_AT(L, 7, SetServersXML),
                            SLOT_AT(L, 8, Reserved8),
                            SLOT_AT(L, 9, SetConfigXML),
                            SLOT_AT(L, 10, GetConfigXML),
                            SLOT_AT(L, 11, SetProperty),
                            SLOT_AT(L, 12, GetProperty),
                            SLOT_AT(L, 13, Reserved13),
                            SLOT_AT(L, 14, GetPtzXML),
                            SLOT_AT(L, 15, Reserved15),
                            SLOT_AT(L, 16, GetCameraValue),
                            SLOT_AT(L, 17, SetPanel),
                            SLOT_AT(L, 18, GetPanel),
                            SLOT_AT(L, 19, SetModalState),
                            SLOT_AT(L, 20, SetSharedSettingsXML),
                            SLOT_AT(L, 21, MakeAction),
                            SLOT_AT(L, 22, SetMonitorRect),
                            SLOT_AT(L, 23, Reserved23),
                            SLOT_AT(L, 24, Reserved24),
                            SLOT_AT(L, 25, SetViewMode),
                            SLOT_AT(L, 26, GetSerialCounters),
                            SLOT_AT(L, 27, SetPair),
                            SLOT_AT(L, 28, Reserved28),
                            SLOT_AT(L, 29, TourCommand),
                            SLOT_AT(L, 30, Reserved30),
                            SLOT_AT(L, 31, Reserved31),
                            SLOT_AT(L, 32, Reserved32),
                            SLOT_AT(L, 33, SetDisplayProperty),
                            SLOT_AT(L, 34, Reserved34),
                            SLOT_AT(L, 35, SetSettingsXML),
                            SLOT_AT(L, 36, QueryStreamSettings),
                        }));
}

TEST(ControlSlots, RecordControl)
{
    using R = IRavelRecordCtl;
    // Slots differ between controls even for equal names: SetProperty is at 12 here and at 11 in
    // the live control, so a number must not be carried over from one table to another.
    ExpectSlots("record", With<R>({
                              SLOT_AT(R, 7, SetRecordStateXML),
                              SLOT_AT(R, 8, SetTimelineXML),
                              SLOT_AT(R, 9, SetServerListXML),
                              SLOT_AT(R, 10, SetStorageState),
                              SLOT_AT(R, 11, SetPrivilegesXML),
                              SLOT_AT(R, 12, SetProperty),
                              SLOT_AT(R, 13, GetProperty),
                              SLOT_AT(R, 14, SetLanguageXML),
                              SLOT_AT(R, 15, SetContextAnswers),
                              SLOT_AT(R, 16, SetOption),
                              SLOT_AT(R, 17, SetControlData),
                          }));
}

TEST(ControlSlots, SearchControl)
{
    using S = IRavelSearchCtl;
    // Places 7, 8, 11 and 14 are kept by reserved operations, so the first named operation is at
    // 9.
    ExpectSlots("search", With<S>({
                              SLOT_AT(S, 7, Reserved7),
                              SLOT_AT(S, 8, Reserved8),
                              SLOT_AT(S, 9, GetSettings),
                              SLOT_AT(S, 10, SetSettings),
                              SLOT_AT(S, 11, Reserved11),
                              SLOT_AT(S, 12, SetProperty),
                              SLOT_AT(S, 13, SetMonitorRect),
                              SLOT_AT(S, 14, Reserved14),
                              SLOT_AT(S, 15, GetBackupProgress),
                              SLOT_AT(S, 16, ShowBackup),
                          }));
}

TEST(ControlSlots, MonitorControl)
{
    using M = ICRavelMonitorControl;
    // Four operations without reserved places between them; the table ends at 10.
    ExpectSlots("monitor", With<M>({
                               SLOT_AT(M, 7, SetNvrConfigXML),
                               SLOT_AT(M, 8, SetLocalization),
                               SLOT_AT(M, 9, StartMonitoring),
                               SLOT_AT(M, 10, StopMonitoring),
                           }));
}

TEST(ControlSlots, CameraLiveControl)
{
    using C = ILumoLiveControl;
    // This control's channel object is an interface of its own with its own numbering. It gets a
    // separate table below, where its single operation is again at 7.
    ExpectSlots("lumo", With<C>({
                            SLOT_AT(C, 7, SetProperty),
                            SLOT_AT(C, 8, GetChannelObject),
                            SLOT_AT(C, 9, GetSecondObject),
                            SLOT_AT(C, 10, Connect),
                            SLOT_AT(C, 11, ConnectRelay),
                            SLOT_AT(C, 12, SetChannelSetting),
                            SLOT_AT(C, 13, SwitchChannel),
                            SLOT_AT(C, 14, DisconnectChannel),
                        }));
    using O = ILumoChannelObject;
    ExpectSlots("lumo channels", With<O>({SLOT_AT(O, 7, ChannelOperation)}));
}

namespace {

// Calls the function at a slot of obj's table the way a caller compiled apart
// from the control does: by position, with the operation's signature.
template <class I, class... P, class... A>
HRESULT CallSlot(I* obj, int slot, HRESULT (I::*)(P...), A&&... args)
{
    using Fn = HRESULT (*)(I*, P...);
    // An object with virtual functions starts with the address of its table. That holds for obj
    // only as a pointer to the interface, as another base of the same object may have a different
    // table.
    void** table = *reinterpret_cast<void***>(obj);
    // The object goes in as the first argument, the way a member function receives this. The
    // parameter types come from the operation given as op, not from the arguments, so a literal is
    // converted just as in a normal call. The operation named in op serves for its signature
    // alone; the slot decides what runs.
    return reinterpret_cast<Fn>(table[slot])(obj, std::forward<A>(args)...);
}

}  // namespace

TEST(ControlSlots, ACallBySlotReachesTheNamedOperation)
{
    auto fake = ComPtr<testcontrols::FakeLiveControl>::Attach(new testcontrols::FakeLiveControl);
    // The conversion to the interface picks the part of the fake whose table CallSlot reads.
    // Passing the fake's own type would not match the operation's class.
    IRavelLiveCtl* live = fake.Get();
    QString text;
    VARIANT answer;
    ASSERT_EQ(CallSlot(live, 7, &IRavelLiveCtl::SetServersXML, QStringLiteral("<xmldata/>"), 1, 0), S_OK);
    ASSERT_EQ(CallSlot(live, 10, &IRavelLiveCtl::GetConfigXML, LONG(9), &text), S_OK);
    ASSERT_EQ(CallSlot(live, 21, &IRavelLiveCtl::MakeAction, -1, LiveAction::VideoMemory, 0, 1, QString(), &answer),
              S_OK);
    ASSERT_EQ(CallSlot(live, 29, &IRavelLiveCtl::TourCommand, QStringLiteral("10.0.0.5"), 0, 0, 8, 0, 1, QString()),
              S_OK);
    ASSERT_EQ(CallSlot(live, 36, &IRavelLiveCtl::QueryStreamSettings, 77, 2, &text), S_OK);
    // The sixth call by slot, but the fake does not record reserved operations, so five entries
    // are expected below.
    EXPECT_EQ(CallSlot(live, 13, &IRavelLiveCtl::Reserved13), E_NOTIMPL) << "a reserved slot answers E_NOTIMPL";

    ASSERT_EQ(fake->calls.size(), 5u);
    std::vector<int> order;
    for (const auto& c : fake->calls)
        order.push_back(c.slot);
    // The fake notes the slot of the operation that really ran. Equal lists mean that each
    // position led to the operation meant for it.
    EXPECT_EQ(order, (std::vector<int>{7, 10, 21, 29, 36}));
    EXPECT_EQ(fake->calls[0].text, QStringLiteral("<xmldata/>"));
    EXPECT_EQ(fake->calls[3].text, QStringLiteral("10.0.0.5|"));
    EXPECT_EQ(fake->calls[3].b, 1) << "the schedule flag arrives as the sixth argument";
    EXPECT_EQ(answer, Variant(512.5)) << "action 207 answers through its out value";
    EXPECT_EQ(text, QStringLiteral("<answer/>"));
}

TEST(ControlSlots, IdentifiersAreDistinct)
{
    // Controls are told apart by these identifiers alone. If two were equal, a request for one
    // interface could be answered with a pointer to another, and calls would go by the wrong
    // table. The system interfaces are listed too, so that a control's identifier cannot collide
    // with them.
    const GUID ids[] = {CLSID_RavelRecordCtl,       IID_IRavelRecordCtl,        DIID__IRavelRecordCtlEvents,
                        CLSID_RavelLiveCtl,         IID_IRavelLiveCtl,          DIID__IRavelLiveCtlEvents,
                        CLSID_RavelSearchCtl,       IID_IRavelSearchCtl,        DIID__IRavelSearchCtlEvents,
                        CLSID_CRavelMonitorControl, IID_ICRavelMonitorControl,  DIID__ICRavelMonitorControlEvents,
                        LIBID_RavelMonitorLib,      APPID_RavelMonitor,         IID_IUnknown,
                        IID_IDispatch,              IID_IConnectionPointContainer, IID_IControlWidget,
                        CLSID_LumoLiveControl,      IID_ILumoLiveControl,       IID_ILumoChannelObject,
                        DIID__ILumoLiveControlEvents};
    // Insertion reports false for a text already present, so the failure names the second of two
    // equal identifiers.
    std::set<QString> texts;
    for (const GUID& id : ids)
        EXPECT_TRUE(texts.insert(id.ToString()).second) << id.ToString().toStdString();
}
