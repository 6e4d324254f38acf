#pragma once
// Stand-in controls for tests of the code that hosts them: a new instance from
// its library in the program folder (where the build puts the libraries),
// held by a host wrapper as the frame holds the real controls.
//
//   platform::LiveControl live = standin::NewLive();
//   auto probe = standin::Of(live);   // its test interface (StandIn.h)
//
// Link platform_controls. GUI thread only.

#include "platform/Files.h"
#include "platform/controls/ControlHost.h"
#include "platform/controls/ControlLibrary.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelRecordCtl.h"
#include "platform/controls/RavelSearchCtl.h"
#include "siblings/controls/StandIn.h"

namespace standin {

// A new instance of clsid from dll in folder, held by out. The loader's or the
// query's failure otherwise.
template <class I>
HRESULT NewControl(const CLSID& clsid, const char* dll, const IID& iid, const char* name,
                   platform::ControlHost<I>& out, const QString& folder = platform::ProgramFolder())
{
    platform::ComPtr<IUnknown> instance;
    HRESULT hr = CreateObjectFromDll(clsid, QString::fromLatin1(dll), folder, instance.Put());
    if (FAILED(hr))
        return hr;
    return platform::ControlHost<I>::FromInstance(instance.Get(), iid, name, out);
}

// New stand-ins from the program folder; an empty handle when the library is missing.
inline platform::RecordControl NewRecord()
{
    platform::RecordControl c;
    NewControl(CLSID_RavelRecordCtl, "RAVELCTL.dll", IID_IRavelRecordCtl, "record", c);
    return c;
}
inline platform::LiveControl NewLive()
{
    platform::LiveControl c;
    NewControl(CLSID_RavelLiveCtl, "RavelLive.dll", IID_IRavelLiveCtl, "live", c);
    return c;
}
inline platform::SearchControl NewSearch()
{
    platform::SearchControl c;
    NewControl(CLSID_RavelSearchCtl, "RavelSearch.dll", IID_IRavelSearchCtl, "search", c);
    return c;
}

// The test interface of the control a host holds.
template <class I>
platform::ComPtr<IStandInControl> Of(const platform::ControlHost<I>& host)
{
    return Of(static_cast<IUnknown*>(host.Get()));
}

}  // namespace standin
