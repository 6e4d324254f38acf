#pragma once
// Named objects shared between processes of one user: a lock file in the user's
// runtime folder when that folder is private to the user, else in an
// owner-only folder of the user's cache ($XDG_CACHE_HOME or ~/.cache). Never in
// a folder other users can write to. A lock held by a process that has died is
// taken over.

#include <QLockFile>
#include <QString>
#include <memory>

namespace platform {

class NamedMutex {
public:
    explicit NamedMutex(const QString& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Takes the object; false when another live process holds it. When no
    // private folder can be had at all the object is not enforced (logged) and
    // this gives true.
    bool TryAcquire();
    bool IsHeld() const { return held_; }
    void Release();

    // True when some live process holds the named object (without taking it).
    static bool ExistsElsewhere(const QString& name);

    // The lock file's path; empty when no private folder can be had.
    static QString LockFilePath(const QString& name);

private:
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
};

}  // namespace platform
