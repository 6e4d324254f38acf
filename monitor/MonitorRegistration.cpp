/*
 * Writes and removes the class store entries through which the control, its program ids and its
 * type library are found. Registering and unregistering follow the same course: load the store of
 * the scope, change the entries, save. A failed load ends the call before an entry is touched.
 * InstallMonitorLibrary() sits on top, picks the scope from the command line and undoes a
 * registration that failed. The key helpers are shared by both directions, so what is removed
 * matches what was written.
 */
#include "monitor/MonitorRegistration.h"

#include <QFileInfo>

#include "platform/controls/RavelMonitorControl.h"

namespace {

using platform::ClassStore;

const QString kAppName = QStringLiteral("RavelMonitor");
const QString kModuleKey = QStringLiteral("AppID\\RavelMonitor.DLL");
// The versioned program id. The independent one below leads to it through its CurVer key, so the
// two must change together.
const QString kProgId = QStringLiteral("RavelMonitor.CRavelMonitorControl.1");
const QString kIndependentProgId = QStringLiteral("RavelMonitor.CRavelMonitorControl");
const QString kClassName = QStringLiteral("CRavelMonitorControl Class");
const QString kLibraryName = QStringLiteral("RavelMonitorLib");
// Used as the class's Version, as the key below the type library and as the Version of each
// interface's TypeLib entry. These have to agree for COM to get from an interface to its library.
const QString kVersion = QStringLiteral("1.0");

QString AppIdKey() { return QStringLiteral("AppID\\") + APPID_RavelMonitor.ToString(); }
QString ClassKey() { return QStringLiteral("CLSID\\") + CLSID_CRavelMonitorControl.ToString(); }
QString TypeLibKey() { return QStringLiteral("TypeLib\\") + LIBID_RavelMonitorLib.ToString(); }
QString InterfaceKey(const IID& iid) { return QStringLiteral("Interface\\") + iid.ToString(); }

// The application is entered twice: under its id with the name, and under the module's file name
// with a value leading back to the id.
void WriteApplication(ClassStore& store)
{
    store.CreateKey(u"AppID");
    store.SetValue(AppIdKey(), {}, kAppName);
    store.SetValue(kModuleKey, u"AppID", APPID_RavelMonitor.ToString());
}

void WriteClass(ClassStore& store, const QString& modulePath)
{
    const QString clsid = CLSID_CRavelMonitorControl.ToString();
    store.SetValue(kProgId, {}, kClassName);
    store.SetValue(kProgId + QStringLiteral("\\CLSID"), {}, clsid);
    store.SetValue(kIndependentProgId, {}, kClassName);
    store.SetValue(kIndependentProgId + QStringLiteral("\\CLSID"), {}, clsid);
    store.SetValue(kIndependentProgId + QStringLiteral("\\CurVer"), {}, kProgId);

    // the class's own key is written afresh
    const QString key = ClassKey();
    // This has to come before the writes under the key, or it would take the new entries away
    // again. The program ids above are separate keys and are not affected.
    store.DeleteKey(key);
    store.SetValue(key, {}, kClassName);
    store.SetValue(key, u"AppID", APPID_RavelMonitor.ToString());
    store.SetValue(key + QStringLiteral("\\ProgID"), {}, kProgId);
    store.SetValue(key + QStringLiteral("\\VersionIndependentProgID"), {}, kIndependentProgId);
    store.CreateKey(key + QStringLiteral("\\Programmable"));
    store.SetValue(key + QStringLiteral("\\InprocServer32"), {}, modulePath);
    // In COM, "Apartment" means that the objects are created and called on a single-threaded
    // apartment's thread.
    store.SetValue(key + QStringLiteral("\\InprocServer32"), u"ThreadingModel", QStringLiteral("Apartment"));
    store.CreateKey(key + QStringLiteral("\\Control"));
    store.SetValue(key + QStringLiteral("\\ToolboxBitmap32"), {}, modulePath + QStringLiteral(", 102"));
    store.SetValue(key + QStringLiteral("\\MiscStatus"), {}, QStringLiteral("0"));
    // COM keeps these flags per drawing aspect: subkey 1 is the content aspect, and the value on
    // MiscStatus itself serves the aspects without a subkey.
    store.SetValue(key + QStringLiteral("\\MiscStatus\\1"), {}, QString::number(kMonitorMiscStatus));
    store.SetValue(key + QStringLiteral("\\TypeLib"), {}, LIBID_RavelMonitorLib.ToString());
    store.SetValue(key + QStringLiteral("\\Version"), {}, kVersion);
}

void WriteTypeLibrary(ClassStore& store, const QString& modulePath)
{
    const QString lib = TypeLibKey() + QStringLiteral("\\") + kVersion;
    store.SetValue(lib, {}, kLibraryName);
    // The path follows COM's layout of library id, version, locale and platform, giving
    // "TypeLib\<id>\1.0\0\linux".
    store.SetValue(lib + QStringLiteral("\\0\\linux"), {}, modulePath);
    store.SetValue(lib + QStringLiteral("\\FLAGS"), {}, QStringLiteral("0"));
    store.SetValue(lib + QStringLiteral("\\HELPDIR"), {}, QFileInfo(modulePath).absolutePath());
    const std::pair<const IID*, const char*> interfaces[] = {
        {&IID_ICRavelMonitorControl, "ICRavelMonitorControl"},
        {&DIID__ICRavelMonitorControlEvents, "_ICRavelMonitorControlEvents"}};
    for (const auto& [iid, name] : interfaces) {
        const QString key = InterfaceKey(*iid);
        store.SetValue(key, {}, QString::fromLatin1(name));
        store.SetValue(key + QStringLiteral("\\TypeLib"), {}, LIBID_RavelMonitorLib.ToString());
        store.SetValue(key + QStringLiteral("\\TypeLib"), u"Version", kVersion);
    }
}

}  // namespace

HRESULT RegisterMonitorLibrary(platform::RegistrationScope scope, const QString& modulePath)
{
    ClassStore store(scope);
    if (HRESULT hr = store.Load(); FAILED(hr))
        return hr;
    WriteApplication(store);
    WriteClass(store, modulePath);
    WriteTypeLibrary(store, modulePath);
    return store.Save();
}

// The result comes from loading and saving; the single deletions do not influence it.
HRESULT UnregisterMonitorLibrary(platform::RegistrationScope scope)
{
    ClassStore store(scope);
    if (HRESULT hr = store.Load(); FAILED(hr))
        return hr;
    // "CLSID", "TypeLib", "Interface" and "AppID" themselves always stay
    store.DeleteKey(kProgId);
    store.DeleteKey(kIndependentProgId);
    store.DeleteKey(ClassKey());
    // Names the library's key without a version, one level above the "1.0" key that registration
    // fills.
    store.DeleteKey(TypeLibKey());
    store.DeleteKey(InterfaceKey(IID_ICRavelMonitorControl));
    store.DeleteKey(InterfaceKey(DIID__ICRavelMonitorControlEvents));
    store.DeleteKey(AppIdKey());
    store.DeleteKey(kModuleKey);
    return store.Save();
}

HRESULT InstallMonitorLibrary(bool install, const char16_t* commandLine, const QString& modulePath)
{
    // A null command line means the system scope. "USER" selects the user scope, but "user " with
    // a trailing blank does not, as the whole text is compared.
    const bool perUser =
        commandLine && QString::fromUtf16(commandLine).compare(QLatin1String("user"), Qt::CaseInsensitive) == 0;
    const auto scope = perUser ? platform::RegistrationScope::User : platform::RegistrationScope::System;
    if (!install)
        return UnregisterMonitorLibrary(scope);
    const HRESULT hr = RegisterMonitorLibrary(scope, modulePath);
    // The result of the cleanup is dropped so that the caller gets the reason why registering
    // failed.
    if (FAILED(hr))
        UnregisterMonitorLibrary(scope);
    return hr;
}
