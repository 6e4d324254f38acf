#include "platform/NamedMutex.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Log.h"

namespace platform {

namespace {

// True when the folder is a real folder (not a link) of this user that no one
// else may write to.
bool IsPrivateFolder(const QString& folder)
{
    struct stat st {};
    if (folder.isEmpty() || ::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Where this user's lock files live: the session's runtime folder when it is
// private to the user, else a folder of the user's own cache, made owner-only.
// Never a folder that other users share: there a lock of one user would shut
// out another, and anyone could make the lock file in advance.
QString LockFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (IsPrivateFolder(runtime))
        return runtime;
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    const QString folder = cache + QStringLiteral("/halden-locks");
    if (!QDir().mkpath(folder))
        return QString();
    ::chmod(QFile::encodeName(folder).constData(), 0700);  // ours: made private if it was not
    return IsPrivateFolder(folder) ? folder : QString();
}

}  // namespace

QString NamedMutex::LockFilePath(const QString& name)
{
    const QString folder = LockFolder();
    if (folder.isEmpty())
        return QString();
    QString safe;
    for (QChar c : name)
        safe += (c.isLetterOrNumber() || c == QChar('_') || c == QChar('-') || c == QChar('.')) ? c : QChar('_');
    return QDir(folder).filePath(QStringLiteral("halden-") + safe + QStringLiteral(".lock"));
}

NamedMutex::NamedMutex(const QString& name) : path_(LockFilePath(name))
{
    if (path_.isEmpty())
        qCWarning(lcPlatform).noquote() << "No private folder for the lock" << name << "can be found; it is not held";
}

NamedMutex::~NamedMutex() { Release(); }

bool NamedMutex::TryAcquire()
{
    if (held_ || path_.isEmpty())
        return true;  // nowhere safe to keep it: one copy is not enforced rather than none allowed
    // Never through a link, never waiting on whatever stands at the path, and
    // not handed to a program this process starts (that one would hold it on).
    const int fd = ::open(QFile::encodeName(path_).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        qCWarning(lcPlatform).noquote() << "Cannot open the lock file" << path_ << ":" << std::strerror(errno)
                                        << "; it is not held";
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return false;
        qCWarning(lcPlatform).noquote() << "Cannot lock" << path_ << ":" << std::strerror(error) << "; it is not held";
        return true;
    }
    ::fchmod(fd, 0600);  // a file an earlier version made is made owner-only as well
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), static_cast<size_t>(pid.size()), 0) != pid.size())
        qCDebug(lcPlatform).noquote() << "The lock file" << path_ << "does not name its holder";
    fd_ = fd;
    held_ = true;
    return true;
}

void NamedMutex::Release()
{
    if (!held_)
        return;
    if (fd_ >= 0) {
        // The file stays (removing it would let two holders lock two files of
        // one name); only the name of the holder goes.
        (void)::ftruncate(fd_, 0);
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
    held_ = false;
}

bool NamedMutex::ExistsElsewhere(const QString& name)
{
    const QString path = LockFilePath(name);
    if (path.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;  // no file: nobody ever held it here
    // A shared lock: two lookers do not see each other as holders.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // drops the look's own lock
    return held;
}

}  // namespace platform
