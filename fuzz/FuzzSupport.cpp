/*
 * Sets up the process-wide surroundings of the fuzz targets and hands them input as files. Init
 * has to run first: it fills the path behind FolderPath, which WriteFile and Folder use and which
 * is empty until then.
 */
#include "fuzz/FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace fuzz {
namespace {

QString& FolderPath()
{
    static QString path;
    return path;
}

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

void Init()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Static, because QTemporaryDir removes its folder when it is destroyed.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/wardwell-fuzz-XXXXXX"));
    FolderPath() = dir.path();
    const QByteArray home = dir.path().toLocal8Bit();
    setenv("HOME", home.constData(), 1);
    setenv("ALLUSERSPROFILE", home.constData(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").constData(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").constData(), 1);
    qInstallMessageHandler(Quiet);
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so neither
    // may be a local.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    // Kept for the whole process and never destroyed: the fuzzer ends the
    // process with exit(), after Qt's own statics may already be gone.
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

void Split(const std::uint8_t* data, std::size_t size, QByteArray* first, QByteArray* second)
{
    const QByteArray all = Bytes(data, size);
    // 0xFF never occurs in valid UTF-8, so it cannot cut a valid text. The bytes 61 FF 62 FF give
    // 61 and 62 FF.
    const qsizetype at = all.indexOf('\xFF');
    if (at < 0) {
        *first = all;
        *second = QByteArray();
        return;
    }
    *first = all.left(at);
    *second = all.mid(at + 1);
}

QString WriteFile(const QString& name, const QByteArray& bytes)
{
    const QString path = FolderPath() + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}

QString Folder() { return FolderPath(); }

}  // namespace fuzz
