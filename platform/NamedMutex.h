#pragma once
// Named objects shared between processes of one user: a lock file in the user's
// runtime folder when that folder is private to the user, else in an
// owner-only folder of the user's cache ($XDG_CACHE_HOME or ~/.cache). Never in
// a folder other users can write to.
//
// The object is an flock(2) lock on an open descriptor of that file, which the
// kernel drops when the process ends, however it ends (kill -9, a crash, the
// out-of-memory killer): nothing a dead holder leaves behind can keep it held,
// whatever process id a later process gets. The file itself stays; the holder
// writes its process id into it for the reader's information only, and clears
// it when it lets go.

#include <QString>

namespace platform {

class NamedMutex {
public:
    explicit NamedMutex(const QString& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Takes the object; false when another holder has it (another process, or
    // another NamedMutex of this one). When no private folder can be had or the
    // lock file cannot be opened, the object is not enforced (logged) and this
    // gives true.
    bool TryAcquire();
    bool IsHeld() const { return held_; }
    void Release();

    // True when some holder has the named object (without taking it).
    static bool ExistsElsewhere(const QString& name);

    // The lock file's path; empty when no private folder can be had.
    static QString LockFilePath(const QString& name);

private:
    QString path_;
    int fd_ = -1;
    bool held_ = false;
};

}  // namespace platform
