#pragma once
// A sibling library of the maker, loaded by its file name ("Strand10.dll",
// "discovery.dll": here libStrand10.so, libdiscovery.so) from one folder by
// absolute path, never from the loader's search path. It is shared: whoever
// may still call into it (a worker thread) keeps it loaded.

#include <QString>
#include <memory>

class SiblingLibrary {
public:
    // Error numbers reported when loading fails: the system's error for a
    // missing or unreadable file, kErrorProcNotFound for a missing function.
    static constexpr int kErrorProcNotFound = 127;

    // Loads "<folder>/<file>" for the name; null and *error set when it does not load.
    static std::shared_ptr<SiblingLibrary> Load(const QString& dllName, const QString& folder, int* error);
    ~SiblingLibrary();
    SiblingLibrary(const SiblingLibrary&) = delete;
    SiblingLibrary& operator=(const SiblingLibrary&) = delete;

    // The exported function of that name, null when there is none.
    void* Resolve(const char* name) const;
    template <class Fn>
    Fn Function(const char* name) const
    {
        return reinterpret_cast<Fn>(Resolve(name));
    }
    const QString& Path() const { return path_; }

    // The message shown when a library is missing: "<name> is not found. <error>".
    static QString NotFoundText(const QString& dllName, int error);
    // Its caption.
    static QString WarningCaption();

private:
    SiblingLibrary(void* handle, QString path) : handle_(handle), path_(std::move(path)) {}
    void* handle_;
    QString path_;
};
