/*
 * Opens a shared library from a given folder with dlopen and ties its handle to a shared object
 * whose destructor closes it. Function pointers resolved through it must not be used after the
 * last holder lets go.
 */
#include "registration/SiblingLibrary.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "platform/Com.h"
#include "platform/Format.h"
#include "platform/Log.h"

std::shared_ptr<SiblingLibrary> SiblingLibrary::Load(const QString& dllName, const QString& folder, int* error)
{
    const QString path = QDir(folder).absoluteFilePath(platform::SharedLibraryFileName(dllName));
    int code = 0;
    if (!QFileInfo::exists(path)) {
        code = ENOENT;
    } else {
        // Cleared first so that a stale value is not reported; if dlopen fails and leaves it at 0,
        // the code becomes ENOEXEC.
        errno = 0;
        void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle)
            return std::shared_ptr<SiblingLibrary>(new SiblingLibrary(handle, path));
        code = errno ? errno : ENOEXEC;
        qCWarning(lcRegistration) << "Cannot load" << path << ":" << ::dlerror();
    }
    // Reached only on failure: a successful load returns earlier and leaves *error as it was.
    if (error)
        *error = code;
    return nullptr;
}

SiblingLibrary::~SiblingLibrary()
{
    if (handle_)
        ::dlclose(handle_);
}

void* SiblingLibrary::Resolve(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

QString SiblingLibrary::NotFoundText(const QString& dllName, int error)
{
    return platform::FormatText(u"%s is not found. %d", {dllName, error});
}

QString SiblingLibrary::WarningCaption() { return QStringLiteral("Wardwell. Warning!"); }
