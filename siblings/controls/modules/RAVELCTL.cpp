// libRAVELCTL.so: the stand-in record control.
#include "siblings/controls/RecordStandIn.h"
#include "siblings/controls/StandInFactory.h"

// Passes this library's own class id beside the requested one and returns the shared template's
// HRESULT unchanged.
STANDIN_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** out)
{
    return standin::GetClassObject<standin::RecordStandIn>(CLSID_RavelRecordCtl, clsid, iid, out);
}
