/*
 * Queries and stops systemd services by running systemctl as a child process, blocking the calling
 * thread meanwhile and keeping no state between calls. StopService first asks QueryService for the
 * state, then sends a stop request that only queues the job, and polls QueryService until the
 * service is down or the time is up. The name is checked in QueryService alone, so that first
 * query has to stay ahead of the stop request.
 */
#include "platform/Service.h"

#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <chrono>
#include <optional>

#include "platform/Log.h"

namespace platform {
namespace {

QString Systemctl() { return QStandardPaths::findExecutable(QStringLiteral("systemctl")); }

struct RunResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs systemctl; nothing when it is missing, cannot start or does not end in time.
std::optional<RunResult> Run(const QStringList& args, int timeoutMs)
{
    QString exe = Systemctl();
    if (exe.isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(exe, args);
    // The time limit counts for the start and for the run separately, so a call can take up to
    // twice timeoutMs, and 1 s more after a kill.
    if (!p.waitForStarted(timeoutMs))
        return std::nullopt;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return std::nullopt;
    }
    // After a crash the exit code has no meaning, so it is not passed on.
    if (p.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return RunResult{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// systemctl's exit codes (those of LSB init scripts).
constexpr int kExitNoPermission = 4;
constexpr int kExitNotInstalled = 5;

// What a stop request's exit code and message mean.
ServiceStop StopOutcomeOf(int exitCode, const QByteArray& errorText)
{
    // The exit code decides before the words do: output on stderr does not turn a 0 into a
    // failure.
    if (exitCode == 0)
        return ServiceStop::Stopped;
    const QByteArray lower = errorText.toLower();
    // A user without the right gets "Access denied" or, without a password
    // prompt, "Interactive authentication required".
    if (exitCode == kExitNoPermission || lower.contains("access denied") ||
        lower.contains("authentication required") || lower.contains("not authorized") ||
        lower.contains("permission denied"))
        return ServiceStop::AccessDenied;
    if (exitCode == kExitNotInstalled || lower.contains("not loaded") || lower.contains("not found"))
        return ServiceStop::NotInstalled;
    return ServiceStop::Failed;
}

}  // namespace

// isLetterOrNumber accepts letters of any script; the limit of 128 narrows them to ASCII. Spaces
// and '/' are refused, but a leading '-' passes, which is why the commands below put "--" before
// the name.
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
    // The name comes without its suffix: "cron" is asked for as "cron.service". The exit code is
    // not looked at; the answer is taken from the two printed properties.
    const std::optional<RunResult> shown =
        Run({QStringLiteral("show"), QStringLiteral("--property=LoadState,ActiveState"), QStringLiteral("--"),
             name + QStringLiteral(".service")},
            5000);
    if (!shown)
        return ServiceState::NotInstalled;
    QString load, active;
    for (const QByteArray& line : shown->out.split('\n')) {
        // 10 and 12 are the lengths of "LoadState=" and "ActiveState=". The properties are found
        // by name, so their order does not matter.
        if (line.startsWith("LoadState="))
            load = QString::fromUtf8(line.mid(10)).trimmed();
        else if (line.startsWith("ActiveState="))
            active = QString::fromUtf8(line.mid(12)).trimmed();
    }
    if (load.isEmpty() || load == QLatin1String("not-found"))
        return ServiceState::NotInstalled;
    // A service that reloads its configuration is still up.
    if (active == QLatin1String("active") || active == QLatin1String("reloading"))
        return ServiceState::Running;
    if (active == QLatin1String("activating"))
        return ServiceState::StartPending;
    if (active == QLatin1String("deactivating"))
        return ServiceState::StopPending;
    // A failed service has no work left to stop, so it counts as stopped.
    if (active == QLatin1String("inactive") || active == QLatin1String("failed"))
        return ServiceState::Stopped;
    return ServiceState::Unknown;
}

ServiceStop StopService(const QString& name, std::uint32_t waitMs, QString* detail)
{
    ServiceState s = QueryService(name);
    if (s == ServiceState::NotInstalled)
        return ServiceStop::NotInstalled;
    // Pending and unknown states go on to the request; only a service known to be down is left
    // alone.
    if (s == ServiceState::Stopped)
        return ServiceStop::NotRunning;
    // With --no-block an exit code of 0 means that the job was accepted, not that the service is
    // down, hence the polling below. --no-ask-password makes a missing right fail at once instead
    // of prompting.
    const std::optional<RunResult> asked =
        Run({QStringLiteral("stop"), QStringLiteral("--no-block"), QStringLiteral("--no-ask-password"),
             QStringLiteral("--"), name + QStringLiteral(".service")},
            5000);
    if (!asked)
        return ServiceStop::Failed;
    const ServiceStop outcome = StopOutcomeOf(asked->exitCode, asked->err);
    if (outcome != ServiceStop::Stopped) {
        const QString words = QString::fromLocal8Bit(asked->err).trimmed().left(255);
        // `detail` may be null, and is written only when the request was refused or failed, not on
        // a timeout.
        if (detail)
            *detail = words;
        if (outcome == ServiceStop::AccessDenied)
            qCInfo(lcPlatform).noquote() << "Service" << name << "may not be stopped by this user:" << words;
        else
            qCWarning(lcPlatform).noquote() << "Service" << name << "was not stopped:" << words;
        return outcome;
    }
    // The steady clock is not moved by changes of the system time. The wait begins after the
    // request, and the state is read once even when waitMs is 0.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        s = QueryService(name);
        if (s == ServiceState::NotInstalled || s == ServiceState::Stopped)
            return ServiceStop::Stopped;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        // With waitMs 1000 and quick answers this makes about five queries. A slow query can carry
        // the wait past the deadline, as the time is checked only between queries.
        QThread::msleep(250);
    }
    qCWarning(lcPlatform) << "Service" << name << "did not stop within" << waitMs << "ms";
    return ServiceStop::TimedOut;
}

}  // namespace platform
