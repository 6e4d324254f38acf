/*
 * Loads shared libraries with dlopen and looks up their exports with dlsym. Open checks the path
 * before loading and returns a shared_ptr, so the handle is closed when its last owner lets go.
 * LibraryPathIn builds a path that can be given to Open if the folder is absolute.
 */
#include "platform/Library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <dlfcn.h>
#include <unistd.h>

#include "platform/Com.h"
#include "platform/Log.h"

namespace platform {

SharedLibrary::~SharedLibrary()
{
    // RTLD_NODELETE keeps the code mapped; this only drops our reference.
    dlclose(handle_);
}

std::shared_ptr<SharedLibrary> SharedLibrary::Open(const QString& absolutePath, int* error)
{
    auto fail = [&](int code) {
        if (error)
            *error = code;
        return std::shared_ptr<SharedLibrary>();
    };
    if (absolutePath.isEmpty() || !QDir::isAbsolutePath(absolutePath))
        return fail(EINVAL);
    const QByteArray path = QFile::encodeName(QDir::cleanPath(absolutePath));
    // The separate checks tell a missing file from an unreadable one; dlopen reports failures only
    // as text, so whatever fails there becomes ENOEXEC.
    if (::access(path.constData(), F_OK) != 0)
        return fail(errno ? errno : ENOENT);
    if (::access(path.constData(), R_OK) != 0)
        return fail(errno ? errno : EACCES);
    void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        qCWarning(lcPlatform) << "Cannot load" << absolutePath << ":" << dlerror();
        return fail(ENOEXEC);
    }
    if (error)
        *error = 0;
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<SharedLibrary>(new SharedLibrary(handle, QString::fromLocal8Bit(path)));
}

void* SharedLibrary::Resolve(const char* name, int* error) const
{
    dlerror();
    // A null name takes the same failure path as an unknown export.
    void* address = name ? dlsym(handle_, name) : nullptr;
    if (!address) {
        qCWarning(lcPlatform) << path_ << "exports no" << name;
        if (error)
            *error = ENOSYS;
        return nullptr;
    }
    if (error)
        *error = 0;
    return address;
}

QString LibraryPathIn(const QString& folder, const QString& dllName)
{
    return QDir(folder).filePath(SharedLibraryFileName(dllName));
}

}  // namespace platform
