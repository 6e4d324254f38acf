#pragma once
// The built programs as processes of their own, for the tests that run the
// client against the recorder simulator end to end: the simulator
// (kelm-recorder) with its control lines and its command log, the client
// (wardwell) with its output, and the environment that keeps everything the
// client reads or writes below a test's folder.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <chrono>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/RecorderReplies.h"
#include "support/TestEnv.h"

namespace testsupport {

// The client's environment: the offscreen platform, its diagnostics on
// standard error, and its data folder, home, XDG folders and run folder below
// `profile` (made here). `lsanSuppressions`: the leak checker's file, for a
// client built with it.
inline QProcessEnvironment ProgramEnvironment(const QString& profile, const QString& lsanSuppressions)
{
    for (const char* sub : {"/home", "/config", "/cache", "/run"})
        QDir().mkpath(profile + QLatin1String(sub));
    QFile::setPermissions(profile + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("wardwell.*.info=true"));
    env.insert(QStringLiteral("ALLUSERSPROFILE"), profile);
    env.insert(QStringLiteral("HOME"), profile + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), profile + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), profile + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), profile + QStringLiteral("/run"));
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + lsanSuppressions +
                                                   QStringLiteral(":print_suppressions=0"));
    return env;
}

// The recorder simulator on a free port of 127.0.0.1, logging every command
// to a file.
class RecorderProcess {
public:
    RecorderProcess() = default;
    // The simulator ends at the end of its input, so that its status is
    // noted; it is killed only when it does not end within the bound.
    ~RecorderProcess()
    {
        child_.CloseInput();
        child_.ReadToEnd(std::chrono::seconds(30));
        child_.Wait(std::chrono::seconds(5));
    }
    RecorderProcess(const RecorderProcess&) = delete;
    RecorderProcess& operator=(const RecorderProcess&) = delete;

    // `replies`: its reply folder. False with the reason in *why.
    bool Start(const std::string& program, const QString& replies, const QString& logPath, std::string* why,
               const std::vector<std::string>& options = {}, std::chrono::milliseconds startWait = std::chrono::seconds(60))
    {
        logPath_ = logPath;
        std::vector<std::string> args{"--port", "0", "--replies", QFile::encodeName(replies).toStdString(), "--log",
                                      QFile::encodeName(logPath).toStdString()};
        args.insert(args.end(), options.begin(), options.end());
        if (!child_.Start(program, args)) {
            *why = "the simulator did not start";
            return false;
        }
        if (!child_.ReadUntil("\n", startWait)) {
            *why = "the simulator printed no port: " + child_.output;
            return false;
        }
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("listening 127\\.0\\.0\\.1 (\\d+)"))
                                              .match(QString::fromStdString(child_.output));
        port_ = m.hasMatch() ? m.captured(1).toInt() : 0;
        if (port_ <= 0)
            *why = "no port in: " + child_.output;
        return port_ > 0;
    }
    int Port() const { return port_; }

    // One control line; true when the simulator answers "ok <its first word>".
    bool Control(const std::string& line) { return !Answer(line).empty(); }
    // The same, with the answer's line ("ok peers 2 3 4"); empty when it
    // answered otherwise or not at all.
    std::string Answer(const std::string& line)
    {
        const std::string ok = "ok " + line.substr(0, line.find(' '));
        child_.output.clear();
        if (!child_.Write(line + "\n") || !child_.ReadUntil(ok, std::chrono::seconds(30)))
            return {};
        const std::size_t from = child_.output.find(ok);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (child_.output.find('\n', from) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= until)
                return {};
            // the rest of the line
            child_.ReadUntil(child_.output.substr(from) + "\n", std::chrono::milliseconds(200));
        }
        return child_.output.substr(from, child_.output.find('\n', from) - from);
    }

    // The peers the simulator holds now ("peers"), in the order they joined.
    std::vector<int> Peers()
    {
        std::vector<int> peers;
        if (!Control("peers"))
            return peers;
        const std::size_t at = child_.output.find("ok peers");
        if (child_.output.find('\n', at) == std::string::npos)
            child_.ReadUntil("\n", std::chrono::seconds(30));
        const std::size_t end = child_.output.find('\n', at);
        const QStringList words = QString::fromStdString(child_.output.substr(at, end - at)).split(QChar(' '));
        for (qsizetype i = 3; i < words.size(); ++i)  // "ok peers <n> <peer>..."
            peers.push_back(words[i].toInt());
        return peers;
    }

    // The log's whole lines (none that the simulator is still writing).
    QStringList LogLines() const { return WholeLogLines(logPath_); }
    // How many commands of that code were logged (every peer).
    qsizetype Count(int code) const
    {
        return LogLines().filter(QRegularExpression(QStringLiteral("^command \\d+ %1 ").arg(code))).size();
    }
    QString LogPath() const { return logPath_; }

private:
    ChildProcess child_;
    QString logPath_;
    int port_ = 0;
};

// The client program with its standard output and error as one text.
class ProgramProcess {
public:
    ~ProgramProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

    bool Start(const QString& program, const QProcessEnvironment& env) { return Start(program, {}, env); }
    bool Start(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
    {
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setProgram(program);
        process_.setArguments(arguments);
        process_.start();
        if (!process_.waitForStarted(30000))
            return false;
        pid_ = process_.processId();
        NoteProcessStarted(pid_);
        return true;
    }

    // Reads output until `text` occurs `times` times (or the program ends or
    // the time passes).
    bool WaitFor(const QString& text, int times, std::chrono::milliseconds timeout)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (output_.count(text) < times) {
            if (std::chrono::steady_clock::now() >= until || process_.state() == QProcess::NotRunning)
                return false;
            process_.waitForReadyRead(200);
            output_ += QString::fromLocal8Bit(process_.readAll());
        }
        return true;
    }

    // SIGTERM, then the exit code (-1: still running after the wait, or ended
    // by a signal).
    int Terminate(int waitMs)
    {
        process_.terminate();
        return WaitForEnd(waitMs);
    }
    // The exit code once it ends by itself (-1: still running after the
    // wait, or ended by a signal).
    int WaitForEnd(int waitMs)
    {
        if (!process_.waitForFinished(waitMs))
            return -1;
        output_ += QString::fromLocal8Bit(process_.readAll());
        if (process_.exitStatus() != QProcess::NormalExit)
            return -1;
        NoteProcessEnded(pid_, process_.exitCode());
        return process_.exitCode();
    }
    // SIGTERM, without waiting.
    void AskToEnd() { process_.terminate(); }
    // SIGKILL; true once it has ended.
    bool Kill(int waitMs)
    {
        process_.kill();
        const bool ended = process_.waitForFinished(waitMs);
        output_ += QString::fromLocal8Bit(process_.readAll());
        return ended;
    }

    qint64 Pid() const { return process_.processId(); }
    const QString& Output() const { return output_; }

private:
    QProcess process_;
    QString output_;
    qint64 pid_ = 0;
};

}  // namespace testsupport
