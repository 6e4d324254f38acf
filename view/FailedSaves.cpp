#include "view/FailedSaves.h"

#include <QDir>
#include <QStringList>
#include <algorithm>

#include "platform/Format.h"

void FailedSaves::Open()
{
    open_ = true;
    failed_.clear();
}

void FailedSaves::Note(const QString& path, const QString& cause) { Add(path, cause, false); }

void FailedSaves::NoteBackup(const QString& path, const QString& cause) { Add(path, cause, true); }

void FailedSaves::Add(const QString& path, const QString& cause, bool backup)
{
    if (!open_)
        return;
    auto same = std::find_if(failed_.begin(), failed_.end(),
                             [&](const FailedSave& f) { return f.path == path && f.backup == backup; });
    if (same != failed_.end())
        same->cause = cause;
    else
        failed_.push_back({path, cause, backup});
}

std::vector<FailedSave> FailedSaves::Close()
{
    open_ = false;
    std::vector<FailedSave> failed;
    failed.swap(failed_);
    return failed;
}

QString FailedSavesList(const std::vector<FailedSave>& failed)
{
    QStringList lines;
    for (const FailedSave& f : failed)
        lines << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(f.path),
                                              f.cause.isEmpty() ? QStringLiteral("not written") : f.cause);
    return lines.join(QChar(u'\n'));
}

QString FailedSavesText(const std::vector<FailedSave>& failed, const QString& filesHeading,
                        const QString& backupsHeading)
{
    std::vector<FailedSave> files;
    std::vector<FailedSave> backups;
    for (const FailedSave& f : failed)
        (f.backup ? backups : files).push_back(f);
    QStringList parts;
    if (!files.empty())
        parts << platform::FormatText(filesHeading, {FailedSavesList(files)});
    if (!backups.empty())
        parts << platform::FormatText(backupsHeading, {FailedSavesList(backups)});
    return parts.join(QStringLiteral("\n\n"));
}
