// libRavelSearch.so: the stand-in search control.
#include "siblings/controls/SearchStandIn.h"
#include "siblings/controls/StandInFactory.h"

// The template argument and the class id must name the same control, since both are fixed here.
STANDIN_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** out)
{
    return standin::GetClassObject<standin::SearchStandIn>(CLSID_RavelSearchCtl, clsid, iid, out);
}
