// libRavelLive.so: the stand-in live control.
#include "siblings/controls/LiveStandIn.h"
#include "siblings/controls/StandInFactory.h"

// Hands the caller's ids and out pointer through untouched; only the class and its id are chosen
// here.
STANDIN_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** out)
{
    return standin::GetClassObject<standin::LiveStandIn>(CLSID_RavelLiveCtl, clsid, iid, out);
}
