#pragma once
// The settings store's lock held as another program holds it (a writer
// stopped in its write, a frozen network home): an flock on the store's
// folder, on a descriptor of its own, so that it holds this process's own
// writers off too. Let go by Release (from any thread) or at the end.

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace testsupport {

class HeldSettingsLock {
public:
    // The folder of the store this process uses (the user's configuration
    // folder's "Halden"), made when missing.
    HeldSettingsLock()
        : HeldSettingsLock(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/Halden"))
    {
    }
    explicit HeldSettingsLock(const QString& folder)
    {
        QDir().mkpath(folder);
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            fd_ = fd;
        else if (fd >= 0)
            ::close(fd);
    }
    ~HeldSettingsLock() { Release(); }
    HeldSettingsLock(const HeldSettingsLock&) = delete;
    HeldSettingsLock& operator=(const HeldSettingsLock&) = delete;

    bool Held() const { return fd_.load() >= 0; }
    void Release()
    {
        const int fd = fd_.exchange(-1);
        if (fd >= 0)
            ::close(fd);  // and the lock with it
    }

private:
    std::atomic<int> fd_{-1};
};

}  // namespace testsupport
