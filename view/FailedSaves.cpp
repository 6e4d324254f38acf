#include "view/FailedSaves.h"

#include <QDir>
#include <QStringList>
#include <algorithm>

void FailedSaves::Open()
{
    open_ = true;
    failed_.clear();
}

void FailedSaves::Note(const QString& path, const QString& cause)
{
    if (!open_)
        return;
    auto same = std::find_if(failed_.begin(), failed_.end(), [&](const FailedSave& f) { return f.path == path; });
    if (same != failed_.end())
        same->cause = cause;
    else
        failed_.push_back({path, cause});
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
