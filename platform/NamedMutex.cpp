#include "platform/NamedMutex.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

QString NamedMutex::LockFilePath(const QString& name)
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::tempPath();
    QString safe;
    for (QChar c : name)
        safe += (c.isLetterOrNumber() || c == QChar('_') || c == QChar('-') || c == QChar('.')) ? c : QChar('_');
    return QDir(folder).filePath(QStringLiteral("halden-") + safe + QStringLiteral(".lock"));
}

NamedMutex::NamedMutex(const QString& name) : lock_(std::make_unique<QLockFile>(LockFilePath(name)))
{
    lock_->setStaleLockTime(0);  // stale only when its owner process is gone
}

NamedMutex::~NamedMutex() { Release(); }

bool NamedMutex::TryAcquire()
{
    if (held_)
        return true;
    held_ = lock_->tryLock(0);
    return held_;
}

void NamedMutex::Release()
{
    if (held_) {
        lock_->unlock();
        held_ = false;
    }
}

bool NamedMutex::ExistsElsewhere(const QString& name)
{
    QLockFile probe(LockFilePath(name));
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}

}  // namespace platform
