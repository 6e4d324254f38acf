#pragma once
// Libraries loaded by name from a folder at run time ("LoadLibrary" of the
// sibling libraries). A library is opened only by an absolute path, never
// through the search path or the working folder. Its code stays mapped for
// the rest of the process (a thread still inside it can never run into freed
// code); dropping the last handle only gives up the reference.

#include <QString>
#include <memory>

namespace platform {

class SharedLibrary {
public:
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens the library at an absolute path. Nothing, with the system error
    // number in *error, when it cannot: ENOENT the file is not there, EINVAL
    // the path is not absolute, EACCES it may not be read, ENOEXEC it is not
    // a library that loads.
    static std::shared_ptr<SharedLibrary> Open(const QString& absolutePath, int* error = nullptr);

    // The address of an exported name; null (and ENOSYS in *error) when the
    // library does not export it.
    void* Resolve(const char* name, int* error = nullptr) const;
    // Resolve() into a function pointer of the caller's type; false when missing.
    template <class Fn>
    bool ResolveInto(const char* name, Fn* out, int* error = nullptr) const
    {
        *out = reinterpret_cast<Fn>(Resolve(name, error));
        return *out != nullptr;
    }

    const QString& Path() const { return path_; }

private:
    SharedLibrary(void* handle, QString path) : handle_(handle), path_(std::move(path)) {}
    void* handle_;
    QString path_;
};

// The file that stands for a library name of the Windows design in `folder`:
// "<folder>/libStrand10.so" for "Strand10.dll".
QString LibraryPathIn(const QString& folder, const QString& dllName);

}  // namespace platform
