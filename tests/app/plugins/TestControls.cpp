// Control libraries for the control loader's tests, built on the stand-ins:
//   TESTCONTROL_MONITOR       a monitor control that journals its calls;
//   TESTCONTROL_NO_WIDGET     a record control without a widget to attach;
//   TESTCONTROL_NULL_WIDGET   a record control whose widget never comes;
//   TESTCONTROL_NO_INTERFACE  a record control without its interface.
#include "platform/controls/RavelMonitorControl.h"
#include "siblings/controls/RecordStandIn.h"
#include "siblings/controls/StandInFactory.h"

namespace {

#if defined(TESTCONTROL_MONITOR)

class TestMonitor final : public standin::StandInObject<ICRavelMonitorControl> {
public:
    TestMonitor()
        : StandInObject(IID_ICRavelMonitorControl,
                        standin::Identity{QStringLiteral("monitor"), QStringLiteral("Monitor control (test)"),
                                          DIID__ICRavelMonitorControlEvents})
    {
        core_.SetEventMenu({{QStringLiteral("raise-19"), QStringLiteral("Recorder double-clicked"),
                             DISPID_MONITOR_ONREADY, [] { return std::vector<platform::Variant>{4, 0, 1}; }}});
    }
    HRESULT SetNvrConfigXML(const QString& bsData, LONG bRefrash) override
    {
        return core_.Run(7, "SetNvrConfigXML", {standin::TextArg(bsData), bRefrash}, [] { return S_OK; });
    }
    HRESULT SetLocalization(const QString& xmlData) override
    {
        return core_.Run(8, "SetLocalization", {standin::TextArg(xmlData)}, [] { return S_OK; });
    }
    HRESULT StartMonitoring() override { return core_.Run(9, "StartMonitoring", {}, [] { return S_OK; }); }
    HRESULT StopMonitoring() override { return core_.Run(10, "StopMonitoring", {}, [] { return S_OK; }); }

private:
    ~TestMonitor() override = default;
};
using Served = TestMonitor;
const CLSID& kServed = CLSID_CRavelMonitorControl;

#else

class OddRecord final : public standin::RecordStandIn {
public:
    OddRecord()
    {
#if defined(TESTCONTROL_NO_WIDGET)
        offerWidget_ = false;
#elif defined(TESTCONTROL_NULL_WIDGET)
        nullWidget_ = true;
#elif defined(TESTCONTROL_NO_INTERFACE)
        offerInterface_ = false;
#endif
    }

private:
    ~OddRecord() override = default;
};
using Served = OddRecord;
const CLSID& kServed = CLSID_RavelRecordCtl;

#endif

}  // namespace

STANDIN_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** out)
{
    return standin::GetClassObject<Served>(kServed, clsid, iid, out);
}
