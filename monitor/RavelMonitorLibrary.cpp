// The entry points of libRavelMonitor.so: the only symbols the library
// exports (see exports.map); everything else in it, its own copies of the
// kelm library, the network manager, the language lookup and the XML helpers
// included, is private to it.

#include <QString>
#include <dlfcn.h>

#include "monitor/MonitorControl.h"
#include "monitor/MonitorRegistration.h"

#define MONITOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The full path of this library's file.
QString ModulePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) == 0 || !info.dli_fname)
        return QString();
    return QString::fromLocal8Bit(info.dli_fname);
}

}  // namespace

MONITOR_EXPORT HRESULT DllCanUnloadNow() { return MonitorModuleLockCount() == 0 ? S_OK : S_FALSE; }

MONITOR_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!(clsid == CLSID_CRavelMonitorControl))
        return CLASS_E_CLASSNOTAVAILABLE;
    return MonitorClassFactory()->QueryInterface(iid, out);
}

MONITOR_EXPORT HRESULT DllRegisterServer()
{
    return RegisterMonitorLibrary(platform::RegistrationScope::System, ModulePath());
}

MONITOR_EXPORT HRESULT DllUnregisterServer()
{
    return UnregisterMonitorLibrary(platform::RegistrationScope::System);
}

MONITOR_EXPORT HRESULT DllInstall(BOOL install, const char16_t* commandLine)
{
    return InstallMonitorLibrary(install != 0, commandLine, ModulePath());
}
