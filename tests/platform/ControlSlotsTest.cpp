// Every operation of the hosted controls' interfaces sits at the slot the
// client and the controls agree on, whatever the declarations look like.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "FakeLiveControl.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelMonitorControl.h"
#include "platform/controls/RavelRecordCtl.h"
#include "platform/controls/RavelSearchCtl.h"
#include "platform/controls/Slots.h"

using namespace platform;

namespace {

struct SlotCase {
    std::string name;
    int expected;
    int actual;
};

template <class I, class F>
SlotCase At(int expected, const char* name, F I::*op)
{
    return SlotCase{name, expected, VirtualSlotOf(op)};
}

// Checks the table and that it names every slot from 7 to the highest one
// exactly once, so that no slot is missing or doubled.
void ExpectSlots(const char* control, const std::vector<SlotCase>& table)
{
    std::set<int> seen;
    int highest = 0;
    for (const auto& c : table) {
        EXPECT_EQ(c.actual, c.expected) << control << "::" << c.name;
        EXPECT_TRUE(seen.insert(c.expected).second) << control << ": slot " << c.expected << " twice";
        highest = std::max(highest, c.expected);
    }
    for (int slot = 0; slot <= highest; ++slot)
        EXPECT_TRUE(seen.count(slot)) << control << ": slot " << slot << " not declared";
}

std::vector<SlotCase> DispatchSlots()
{
    return {At(0, "QueryInterface", &IDispatch::QueryInterface), At(1, "AddRef", &IDispatch::AddRef),
            At(2, "Release", &IDispatch::Release),           At(3, "GetTypeInfoCount", &IDispatch::GetTypeInfoCount),
            At(4, "GetTypeInfo", &IDispatch::GetTypeInfo),   At(5, "GetIDsOfNames", &IDispatch::GetIDsOfNames),
            At(6, "Invoke", &IDispatch::Invoke)};
}

template <class I>
std::vector<SlotCase> With(std::vector<SlotCase> own)
{
    auto all = DispatchSlots();
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

}  // namespace

TEST(ControlSlots, LiveControl)
{
    using L = IRavelLiveCtl;
    ExpectSlots("live", With<L>({
                            At(7, "SetServersXML", &L::SetServersXML),
                            At(8, "Reserved8", &L::Reserved8),
                            At(9, "SetConfigXML", &L::SetConfigXML),
                            At(10, "GetConfigXML", &L::GetConfigXML),
                            At(11, "SetProperty", &L::SetProperty),
                            At(12, "GetProperty", &L::GetProperty),
                            At(13, "Reserved13", &L::Reserved13),
                            At(14, "GetPtzXML", &L::GetPtzXML),
                            At(15, "Reserved15", &L::Reserved15),
                            At(16, "GetCameraValue", &L::GetCameraValue),
                            At(17, "SetPanel", &L::SetPanel),
                            At(18, "GetPanel", &L::GetPanel),
                            At(19, "SetModalState", &L::SetModalState),
                            At(20, "SetSharedSettingsXML", &L::SetSharedSettingsXML),
                            At(21, "MakeAction", &L::MakeAction),
                            At(22, "SetMonitorRect", &L::SetMonitorRect),
                            At(23, "Reserved23", &L::Reserved23),
                            At(24, "Reserved24", &L::Reserved24),
                            At(25, "SetViewMode", &L::SetViewMode),
                            At(26, "GetSerialCounters", &L::GetSerialCounters),
                            At(27, "SetPair", &L::SetPair),
                            At(28, "Reserved28", &L::Reserved28),
                            At(29, "TourCommand", &L::TourCommand),
                            At(30, "Reserved30", &L::Reserved30),
                            At(31, "Reserved31", &L::Reserved31),
                            At(32, "Reserved32", &L::Reserved32),
                            At(33, "SetDisplayProperty", &L::SetDisplayProperty),
                            At(34, "Reserved34", &L::Reserved34),
                            At(35, "SetSettingsXML", &L::SetSettingsXML),
                            At(36, "QueryStreamSettings", &L::QueryStreamSettings),
                        }));
}

TEST(ControlSlots, RecordControl)
{
    using R = IRavelRecordCtl;
    ExpectSlots("record", With<R>({
                              At(7, "SetRecordStateXML", &R::SetRecordStateXML),
                              At(8, "SetTimelineXML", &R::SetTimelineXML),
                              At(9, "SetServerListXML", &R::SetServerListXML),
                              At(10, "SetStorageState", &R::SetStorageState),
                              At(11, "SetPrivilegesXML", &R::SetPrivilegesXML),
                              At(12, "SetProperty", &R::SetProperty),
                              At(13, "GetProperty", &R::GetProperty),
                              At(14, "SetLanguageXML", &R::SetLanguageXML),
                              At(15, "SetContextAnswers", &R::SetContextAnswers),
                              At(16, "SetOption", &R::SetOption),
                              At(17, "SetControlData", &R::SetControlData),
                          }));
}

TEST(ControlSlots, SearchControl)
{
    using S = IRavelSearchCtl;
    ExpectSlots("search", With<S>({
                              At(7, "Reserved7", &S::Reserved7),
                              At(8, "Reserved8", &S::Reserved8),
                              At(9, "GetSettings", &S::GetSettings),
                              At(10, "SetSettings", &S::SetSettings),
                              At(11, "Reserved11", &S::Reserved11),
                              At(12, "SetProperty", &S::SetProperty),
                              At(13, "SetMonitorRect", &S::SetMonitorRect),
                              At(14, "Reserved14", &S::Reserved14),
                              At(15, "GetBackupProgress", &S::GetBackupProgress),
                              At(16, "ShowBackup", &S::ShowBackup),
                          }));
}

TEST(ControlSlots, MonitorControl)
{
    using M = ICRavelMonitorControl;
    ExpectSlots("monitor", With<M>({
                               At(7, "SetNvrConfigXML", &M::SetNvrConfigXML),
                               At(8, "SetLocalization", &M::SetLocalization),
                               At(9, "StartMonitoring", &M::StartMonitoring),
                               At(10, "StopMonitoring", &M::StopMonitoring),
                           }));
}

namespace {

// Calls the function at a slot of obj's table the way a caller compiled apart
// from the control does: by position, with the operation's signature.
template <class I, class... P, class... A>
HRESULT CallSlot(I* obj, int slot, HRESULT (I::*)(P...), A&&... args)
{
    using Fn = HRESULT (*)(I*, P...);
    void** table = *reinterpret_cast<void***>(obj);
    return reinterpret_cast<Fn>(table[slot])(obj, std::forward<A>(args)...);
}

}  // namespace

TEST(ControlSlots, ACallBySlotReachesTheNamedOperation)
{
    auto fake = ComPtr<testcontrols::FakeLiveControl>::Attach(new testcontrols::FakeLiveControl);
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
    EXPECT_EQ(CallSlot(live, 13, &IRavelLiveCtl::Reserved13), E_NOTIMPL) << "a reserved slot answers E_NOTIMPL";

    ASSERT_EQ(fake->calls.size(), 5u);
    std::vector<int> order;
    for (const auto& c : fake->calls)
        order.push_back(c.slot);
    EXPECT_EQ(order, (std::vector<int>{7, 10, 21, 29, 36}));
    EXPECT_EQ(fake->calls[0].text, QStringLiteral("<xmldata/>"));
    EXPECT_EQ(fake->calls[3].text, QStringLiteral("10.0.0.5|"));
    EXPECT_EQ(fake->calls[3].b, 1) << "the schedule flag arrives as the sixth argument";
    EXPECT_EQ(answer, Variant(512.5)) << "action 207 answers through its out value";
    EXPECT_EQ(text, QStringLiteral("<answer/>"));
}

TEST(ControlSlots, IdentifiersAreDistinct)
{
    const GUID ids[] = {CLSID_RavelRecordCtl,       IID_IRavelRecordCtl,        DIID__IRavelRecordCtlEvents,
                        CLSID_RavelLiveCtl,         IID_IRavelLiveCtl,          DIID__IRavelLiveCtlEvents,
                        CLSID_RavelSearchCtl,       IID_IRavelSearchCtl,        DIID__IRavelSearchCtlEvents,
                        CLSID_CRavelMonitorControl, IID_ICRavelMonitorControl,  DIID__ICRavelMonitorControlEvents,
                        LIBID_RavelMonitorLib,      APPID_RavelMonitor,         IID_IUnknown,
                        IID_IDispatch,              IID_IConnectionPointContainer, IID_IControlWidget};
    std::set<QString> texts;
    for (const GUID& id : ids)
        EXPECT_TRUE(texts.insert(id.ToString()).second) << id.ToString().toStdString();
}
