#include "platform/NamedMutex.h"

#include <QDir>
#include <QFile>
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

NamedMutex::NamedMutex(const QString& name)
{
    const QString path = LockFilePath(name);
    if (path.isEmpty()) {
        qCWarning(lcPlatform).noquote() << "No private folder for the lock" << name
                                        << "can be found; it is not held";
        return;
    }
    lock_ = std::make_unique<QLockFile>(path);
    lock_->setStaleLockTime(0);  // stale only when its owner process is gone
}

NamedMutex::~NamedMutex() { Release(); }

bool NamedMutex::TryAcquire()
{
    if (held_)
        return true;
    if (!lock_)
        return true;  // nowhere safe to keep it: one copy is not enforced rather than none allowed
    held_ = lock_->tryLock(0);
    return held_;
}

void NamedMutex::Release()
{
    if (held_ && lock_) {
        lock_->unlock();
        held_ = false;
    }
}

bool NamedMutex::ExistsElsewhere(const QString& name)
{
    const QString path = LockFilePath(name);
    if (path.isEmpty())
        return false;
    QLockFile probe(path);
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}

}  // namespace platform
