#include "platform/controls/ControlLibrary.h"

#include <QDir>

#include "platform/Files.h"
#include "platform/Log.h"

namespace {

// A file name that stays inside the folder it is joined to.
bool IsPlainFileName(const QString& name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

}  // namespace

HRESULT CreateObjectFromDll(const CLSID& clsid, const QString& dllName, const QString& moduleFolder, IUnknown** out)
{
    if (!out || dllName.isEmpty())
        return E_POINTER;
    if (*out)
        return E_INVALIDARG;
    if (moduleFolder.isEmpty() || !QDir::isAbsolutePath(moduleFolder) || !IsPlainFileName(dllName)) {
        qCWarning(lcPlatform).nospace() << "Control library \"" << dllName << "\" in \"" << moduleFolder
                                        << "\" refused: only a plain file name in an absolute folder is loaded";
        return E_INVALIDARG;
    }
    return platform::CreateObjectFromLibrary(clsid, QDir::cleanPath(moduleFolder), dllName, out);
}

HRESULT CreateObjectFromDll(const CLSID& clsid, const QString& dllName, IUnknown** out)
{
    return CreateObjectFromDll(clsid, dllName, platform::ProgramFolder(), out);
}
