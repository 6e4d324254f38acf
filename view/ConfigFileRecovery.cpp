#include "view/ConfigFileRecovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "common/Language.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Log.h"

namespace {

constexpr int kMaxDamagedCopies = 1000;

// Renames without ever replacing an existing file (QFile::rename refuses an
// existing target; a name taken meanwhile makes the next one be tried).
QString MoveAside(const QString& path, QString* error)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString target = FreeDamagedFileName(path);
        if (target.isEmpty())
            break;
        QFile file(path);
        if (file.rename(target)) {
            platform::SyncFolderOf(path);
            return target;
        }
        *error = file.errorString();
        if (!QFileInfo::exists(path))
            break;
    }
    if (error->isEmpty())
        *error = QStringLiteral("no free name for the damaged file");
    return {};
}

// The backup copy of a file that is damaged or missing: put in place and
// loaded when it parses and its owner can use it (the outcome becomes
// Restored); otherwise kept aside in the backup's folder, so that no later
// backup is written over what it holds. A backup that cannot be read is
// left as it is.
template <class Parses>
void TakeBackupCopy(const QString& path, const QString& backupPath, const Parses& parses, ConfigLoadResult* result)
{
    const QFileInfo info(backupPath);
    if (backupPath.isEmpty() || (!info.exists() && !info.isSymLink()))
        return;
    platform::UserFileRead kind = platform::UserFileRead::OpenFailed;
    int openError = 0;
    {
        const platform::RegularFile probe(backupPath);
        kind = probe.State();
        openError = probe.OpenError();
    }
    if (kind == platform::UserFileRead::OpenFailed && openError != ENOENT) {
        qCWarning(lcView) << "Backup" << backupPath << "cannot be read (" << std::strerror(openError)
                          << "); it is left as it is";
        return;
    }
    QString backupError = QStringLiteral("not a file");
    XmlDocument backup = XmlDocument::Create();
    if (kind == platform::UserFileRead::Ok && parses(backup, backupPath, &backupError)) {
        // How old the copy is, before it is copied (a copy is written anew).
        result->copyTime = QFileInfo(backupPath).lastModified();
        QString copyError;
        if (!platform::CopyFileAtomically(backupPath, path, &copyError)) {
            // The backup's content is still used; the next save writes the file.
            qCWarning(lcView) << "Cannot put the backup in place of" << path << ":" << copyError;
        }
        result->outcome = ConfigLoadOutcome::Restored;
        result->document = backup;
        return;
    }
    qCWarning(lcView) << "Backup" << backupPath << "cannot be used either:" << backupError;
    QString moveError;
    result->backupKeptAs = MoveAside(backupPath, &moveError);
    if (result->backupKeptAs.isEmpty())
        qCWarning(lcView) << "The backup" << backupPath << "could not be kept aside:" << moveError;
    else
        qCWarning(lcView) << "Backup" << backupPath << "kept as" << result->backupKeptAs;
}

}  // namespace

QString FreeDamagedFileName(const QString& path)
{
    for (int n = 1; n <= kMaxDamagedCopies; ++n) {
        const QString name = n == 1 ? path + QStringLiteral(".bad") : path + QStringLiteral(".bad%1").arg(n);
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return name;
    }
    return {};
}

ConfigLoadResult LoadConfigFileWithRecovery(const QString& path, const QString& backupPath,
                                            const ConfigDocumentCheck& usable, qint64 maxBytes)
{
    const auto parses = [&usable, maxBytes](XmlDocument& document, const QString& file, QString* error) {
        // Never read whole: a file past the limit holds nothing its owner can use.
        if (const qint64 size = QFileInfo(file).size(); maxBytes > 0 && size > maxBytes) {
            *error = QStringLiteral("it is larger than the program reads (%1 bytes)").arg(size);
            return false;
        }
        if (document.Load(file, error) != S_OK)
            return false;
        if (usable && !usable(document)) {
            *error = QStringLiteral("it holds nothing the program can use");
            return false;
        }
        return true;
    };
    ConfigLoadResult result;
    result.path = path;
    const QFileInfo info(path);
    if (path.isEmpty())
        return result;
    if (!info.exists() && !info.isSymLink()) {
        // A file gone while its backup is there comes back from the backup.
        result.outcome = ConfigLoadOutcome::Missing;
        TakeBackupCopy(path, backupPath, parses, &result);
        return result;
    }
    platform::UserFileRead kind = platform::UserFileRead::OpenFailed;
    int openError = 0;
    {
        const platform::RegularFile probe(path);
        kind = probe.State();
        openError = probe.OpenError();
    }
    if (kind == platform::UserFileRead::OpenFailed) {
        result.outcome = ConfigLoadOutcome::Unreadable;
        result.error = QString::fromLocal8Bit(std::strerror(openError));
        qCWarning(lcView) << "Cannot read" << path << ":" << result.error;
        return result;
    }
    // What is not a regular file (a FIFO, a folder, a link to a device) holds
    // nothing of ours: it is put aside like a file that does not parse.
    if (kind == platform::UserFileRead::NotRegular) {
        result.error = QStringLiteral("not a file");
    } else {
        XmlDocument document = XmlDocument::Create();
        if (parses(document, path, &result.error)) {
            result.outcome = ConfigLoadOutcome::Loaded;
            result.document = document;
            return result;
        }
    }
    QString moveError;
    result.keptAs = MoveAside(path, &moveError);
    if (result.keptAs.isEmpty()) {
        // The damaged file stays where it is; it is still not loaded.
        result.outcome = ConfigLoadOutcome::Unreadable;
        qCWarning(lcView) << "Damaged file" << path << "could not be kept aside:" << moveError;
        return result;
    }
    qCWarning(lcView) << "Damaged file" << path << "(" << result.error << ") kept as" << result.keptAs;
    result.outcome = ConfigLoadOutcome::Damaged;
    TakeBackupCopy(path, backupPath, parses, &result);
    return result;
}

QString ConfigLoadNotice(const ConfigLoadResult& result)
{
    const QString path = QDir::toNativeSeparators(result.path);
    // A backup that could not be used where it was needed, and where it is now.
    const QString backupKept =
        result.backupKeptAs.isEmpty()
            ? QString()
            : platform::FormatText(LangText(u"SERVSTATES", u"string-backup-kept-aside",
                                            QStringLiteral(" Its backup copy could not be used either; it was kept "
                                                           "as %s.")),
                                   {QDir::toNativeSeparators(result.backupKeptAs)});
    switch (result.outcome) {
    case ConfigLoadOutcome::Unreadable:
        return platform::FormatText(
            LangText(u"SERVSTATES", u"string-file-not-read",
                     QStringLiteral("The file %s cannot be read (%s). The program goes on without what it holds; the "
                                    "file is left as it is, and nothing is saved to it in this session.")),
            {path, result.error.isEmpty() ? QStringLiteral("?") : result.error});
    case ConfigLoadOutcome::Restored: {
        // The operator learns how old what came back is.
        const QString copyTime = result.copyTime.isValid()
                                     ? result.copyTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                     : QStringLiteral("?");
        if (result.RestoredMissing())
            return platform::FormatText(
                LangText(u"SERVSTATES", u"string-file-missing-restored",
                         QStringLiteral("The file %s was missing. Its backup copy of %s was restored.")),
                {path, copyTime});
        return platform::FormatText(
            LangText(u"SERVSTATES", u"string-file-restored-from-backup",
                     QStringLiteral("The file %s was damaged. It was kept as %s and its backup copy of %s was "
                                    "restored.")),
            {path, QDir::toNativeSeparators(result.keptAs), copyTime});
    }
    case ConfigLoadOutcome::Damaged:
        return platform::FormatText(
                   LangText(u"SERVSTATES", u"string-file-damaged-kept",
                            QStringLiteral("The file %s was damaged and there is no usable backup copy. It was kept "
                                           "as %s; the defaults are used.")),
                   {path, QDir::toNativeSeparators(result.keptAs)}) +
               backupKept;
    case ConfigLoadOutcome::Missing:
        if (!backupKept.isEmpty())
            return platform::FormatText(LangText(u"SERVSTATES", u"string-file-missing",
                                                 QStringLiteral("The file %s was missing; the defaults are used.")),
                                        {path}) +
                   backupKept;
        break;
    case ConfigLoadOutcome::Loaded: break;
    }
    return {};
}
