#include "platform/Service.h"

#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <chrono>

#include "platform/Log.h"

namespace platform {
namespace {

QString Systemctl() { return QStandardPaths::findExecutable(QStringLiteral("systemctl")); }

bool Run(const QStringList& args, QByteArray* out, int timeoutMs)
{
    QString exe = Systemctl();
    if (exe.isEmpty())
        return false;
    QProcess p;
    p.start(exe, args);
    if (!p.waitForStarted(timeoutMs))
        return false;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

}  // namespace

bool IsValidServiceName(const QString& name)
{
    if (name.isEmpty() || name.size() > 200)
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QChar('-') && c != QChar('_') && c != QChar('.') &&
            c != QChar('@'))
            return false;
    return true;
}

ServiceState QueryService(const QString& name)
{
    if (!IsValidServiceName(name))
        return ServiceState::NotInstalled;
    QByteArray out;
    if (!Run({QStringLiteral("show"), QStringLiteral("--property=LoadState,ActiveState"), QStringLiteral("--"),
              name + QStringLiteral(".service")},
             &out, 5000))
        return ServiceState::NotInstalled;
    QString load, active;
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("LoadState="))
            load = QString::fromUtf8(line.mid(10)).trimmed();
        else if (line.startsWith("ActiveState="))
            active = QString::fromUtf8(line.mid(12)).trimmed();
    }
    if (load.isEmpty() || load == QLatin1String("not-found"))
        return ServiceState::NotInstalled;
    if (active == QLatin1String("active") || active == QLatin1String("reloading"))
        return ServiceState::Running;
    if (active == QLatin1String("activating"))
        return ServiceState::StartPending;
    if (active == QLatin1String("deactivating"))
        return ServiceState::StopPending;
    if (active == QLatin1String("inactive") || active == QLatin1String("failed"))
        return ServiceState::Stopped;
    return ServiceState::Unknown;
}

bool StopService(const QString& name, std::uint32_t waitMs)
{
    ServiceState s = QueryService(name);
    if (s == ServiceState::NotInstalled || s == ServiceState::Stopped)
        return true;
    Run({QStringLiteral("stop"), QStringLiteral("--no-block"), QStringLiteral("--"), name + QStringLiteral(".service")},
        nullptr, 5000);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        s = QueryService(name);
        if (s == ServiceState::NotInstalled || s == ServiceState::Stopped)
            return true;
        QThread::msleep(250);
    }
    qCWarning(lcPlatform) << "Service" << name << "did not stop within" << waitMs << "ms";
    return false;
}

}  // namespace platform
