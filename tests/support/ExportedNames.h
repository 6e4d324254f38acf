#pragma once
// The names a shared library exports (defined dynamic symbols, without the
// linker's markers), read with nm; nothing when nm is not installed.

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <optional>

namespace testsupport {

inline std::optional<QStringList> ExportedNames(const QString& library)
{
    const QString nm = QStandardPaths::findExecutable(QStringLiteral("nm"));
    if (nm.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(nm, {QStringLiteral("-D"), QStringLiteral("--defined-only"), library});
    if (!process.waitForFinished(30000))
        return QStringList{QStringLiteral("(nm did not finish)")};
    QStringList names;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 3 && fields[1] != "A")  // A: linker-made markers
            names << QString::fromLatin1(fields[2]);
    }
    names.sort();
    return names;
}

}  // namespace testsupport
