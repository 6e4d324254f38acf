/*
 * Converts class and interface identifiers between text and binary form, and creates component
 * objects out of shared libraries. Parse relies on FromString, which checks the layout and leaves
 * the digits to ParseHex. CreateObjectFromLibrary goes from library name to loaded file, to class
 * factory, to instance, and gives up at the first step that yields nothing.
 */
#include "platform/Com.h"

#include <QDir>
#include <QFileInfo>
#include <cctype>
#include <charconv>
#include <dlfcn.h>
#include <stdexcept>

#include "platform/Log.h"

// These constants are built during static initialization, so initializers in other source files
// cannot count on them being set. A malformed text would throw there and end the program.
const IID IID_IUnknown = GUID::Parse("{00000000-0000-0000-C000-000000000046}");
const IID IID_IDispatch = GUID::Parse("{00020400-0000-0000-C000-000000000046}");
const IID IID_IClassFactory = GUID::Parse("{00000001-0000-0000-C000-000000000046}");
const IID IID_IConnectionPoint = GUID::Parse("{B196B286-BAB4-101A-B69C-00AA00341D07}");
const IID IID_IConnectionPointContainer = GUID::Parse("{B196B284-BAB4-101A-B69C-00AA00341D07}");
const IID IID_IControlWidget = GUID::Parse("{6C1F3E52-0B7A-4D0E-9A61-2F4E7C55A0D1}");

namespace {

template <class T>
bool ParseHex(std::string_view s, T& out)
{
    // Two digits per byte, no more and no fewer, so the value cannot overflow T: a 16-bit field
    // takes four digits.
    if (s.size() != sizeof(T) * 2)
        return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out, 16);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

std::optional<GUID> GUID::FromString(std::string_view t)
{
    if (t.size() == 38) {
        if (t.front() != '{' || t.back() != '}')
            return std::nullopt;
        t = t.substr(1, 36);
    }
    if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-')
        return std::nullopt;
    GUID g;
    if (!ParseHex(t.substr(0, 8), g.Data1) || !ParseHex(t.substr(9, 4), g.Data2) ||
        !ParseHex(t.substr(14, 4), g.Data3))
        return std::nullopt;
    for (int i = 0; i < 8; ++i) {
        // The first two bytes stand at 19 and 21, then a hyphen at 23; the other six run from 24
        // (i = 2) to 34 (i = 7).
        std::size_t pos = i < 2 ? 19 + i * 2 : 24 + (i - 2) * 2;
        if (!ParseHex(t.substr(pos, 2), g.Data4[i]))
            return std::nullopt;
    }
    return g;
}

GUID GUID::Parse(std::string_view text)
{
    auto g = FromString(text);
    if (!g)
        throw std::invalid_argument("malformed class or interface identifier");
    return *g;
}

QString GUID::ToString() const
{
    // Padding with zeros keeps each field at its full width, as FromString requires when the text
    // is read back.
    QString s = QStringLiteral("{%1-%2-%3-").arg(Data1, 8, 16, QChar('0')).arg(Data2, 4, 16, QChar('0')).arg(
        Data3, 4, 16, QChar('0'));
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            s += QChar('-');
        s += QStringLiteral("%1").arg(Data4[i], 2, 16, QChar('0'));
    }
    s += QChar('}');
    return s.toUpper();
}

namespace platform {

QString SharedLibraryFileName(const QString& dllName)
{
    if (dllName.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        return QStringLiteral("lib") + dllName.left(dllName.size() - 4) + QStringLiteral(".so");
    return dllName;
}

HRESULT CreateObjectFromLibrary(const CLSID& clsid, const QString& folder, const QString& dllName, IUnknown** out)
{
    if (!out || dllName.isEmpty())
        return E_POINTER;
    // Refused so that a reference the caller still holds is not overwritten and lost.
    if (*out)
        return E_INVALIDARG;

    QString fileName = SharedLibraryFileName(dllName);
    QString path = folder.isEmpty() ? fileName : QDir(folder).filePath(fileName);
    // RTLD_NODELETE: the library is never unloaded, whatever happens to the handle.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        qCWarning(lcPlatform) << "Cannot load" << path << ":" << dlerror();
        return CO_E_DLLNOTFOUND;
    }
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    if (!getClassObject) {
        qCWarning(lcPlatform) << path << "exports no DllGetClassObject";
        return CO_E_ERRORINDLL;
    }
    IClassFactory* factory = nullptr;
    // The returned code is not used; the pointer, null beforehand, decides whether there is a
    // factory.
    getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (!factory)
        return CO_E_ERRORINDLL;
    IUnknown* instance = nullptr;
    factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&instance));
    // Released before the instance is checked, so the failure path drops the factory too. The
    // instance's own reference passes to the caller, who must release it.
    factory->Release();
    if (!instance)
        return CO_E_ERRORINDLL;
    *out = instance;
    return S_OK;
}

}  // namespace platform
