// libRAVELCTL.so: the stand-in record control.
#include "siblings/RecordStandIn.h"
#include "siblings/StandInFactory.h"

// Binds RecordStandIn to CLSID_RavelRecordCtl in the shared factory template and returns its
// result unchanged.
STANDIN_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** out)
{
    return standin::GetClassObject<standin::RecordStandIn>(CLSID_RavelRecordCtl, clsid, iid, out);
}
