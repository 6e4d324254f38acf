#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <memory>

namespace testsupport {
namespace {
std::unique_ptr<QTemporaryDir>& Root()
{
    static std::unique_ptr<QTemporaryDir> root;
    return root;
}
}  // namespace

QString TestRoot() { return Root() ? Root()->path() : QString(); }

void PrepareEnvironment()
{
    Root() = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/wardwell-test-XXXXXX"));
    const QString root = Root()->path();
    auto setDir = [&](const char* var, const QString& sub) {
        QString p = root + sub;
        QDir().mkpath(p);
        qputenv(var, QFile::encodeName(p));
    };
    setDir("HOME", QStringLiteral("/home"));
    setDir("ALLUSERSPROFILE", QStringLiteral("/profile"));
    setDir("XDG_CONFIG_HOME", QStringLiteral("/home/.config"));
    setDir("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));  // the system's settings and class store
    setDir("XDG_DATA_HOME", QStringLiteral("/home/.local/share"));
    setDir("XDG_CACHE_HOME", QStringLiteral("/home/.cache"));
    setDir("XDG_RUNTIME_DIR", QStringLiteral("/run"));
    QFile::setPermissions(root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeout.count())
            return pred();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

ScopedLocale::ScopedLocale(const char* name)
{
    const char* prev = std::setlocale(LC_ALL, nullptr);
    previous_ = prev ? prev : "C";
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
    if (ok_)
        QLocale::setDefault(QLocale(QString::fromLatin1(name).section(QChar('.'), 0, 0)));
}

ScopedLocale::~ScopedLocale()
{
    std::setlocale(LC_ALL, previous_.c_str());
    QLocale::setDefault(QLocale::c());
}

}  // namespace testsupport
