// By-hand benchmark of the monitor control (not run by CTest):
//
//   build/default/bin/bench_monitor [--count 1000] [--silent 1] [--drip] [--up-only]
//
// Starts kelm-recorder with count + silent recorders on 127.0.0.1, loads
// libRavelMonitor.so as the client does, shows the control offscreen and hands
// it every recorder. The silent recorders head the list and stop answering
// once they are logged in, so that each of their storage requests waits its
// full 20 s; with --drip a recorder of the benchmark's own heads the list,
// whose replies come a byte every 5 s. Reported:
//   - refresh: after the silent ones stopped answering, the recorders' storage
//     reply changes; the time until every healthy row shows the new value
//     (goal: within two cycles of the monitor thread, about 22 s);
//   - memory: growth of the resident set per recorder once every recorder is
//     up and a whole cycle is done (goal: below 200 KiB), and the threads;
//   - with --up-only, only the configure phase: the list handed over until
//     every recorder is up (quick to repeat);
//   - the GUI thread: the worst lateness of a 10 ms timer in each phase
//     (configure, refresh, cycle, drop-all, empty list) next to a silent
//     recorder's 20 s request (goal: worst / 20 s <= 0.01), and the longest
//     stretch of processor time the thread worked without returning to its
//     event loop's wait (what the control held it for). The same over an
//     idle phase before the list (no recorders) is reported apart: the
//     lateness the machine gives any GUI thread. The simulator's answers are
//     awaited in the event loop, so that its own time is not counted.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <sys/wait.h>
#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KelmTestSupport.h"
#include "platform/controls/RavelMonitorControl.h"
#include "platform/Com.h"

namespace {

constexpr double kSilentRequestMs = 20000.0;

long StatusField(const char* name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(static_cast<int>(std::strlen(name))).trimmed().split(' ').first().toLong();
    return -1;
}

class Simulator {
public:
    bool Start(int count, const QString& replies)
    {
        const std::string replyDir = replies.toStdString();
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return false;
        pid_ = fork();
        if (pid_ == 0) {
            // a session of its own at the lowest priority: the recorders stand
            // for other machines and do not take the monitor's share of the
            // processors (where sessions are not scheduled apart, the priority
            // keeps them behind the GUI thread)
            setsid();
            errno = 0;
            if (nice(19) == -1 && errno != 0)
                _exit(126);
            // where the kernel schedules each session as a group, the
            // group's own weight is the one that counts against the monitor
            // (plain system calls: nothing that allocates after the fork)
            const int group = open("/proc/self/autogroup", O_WRONLY);
            if (group >= 0) {
                (void)!write(group, "19", 2);
                close(group);
            }
            dup2(in[0], 0);
            dup2(out[1], 1);
            const std::string n = std::to_string(count);
            execl(KELM_RECORDER_PATH, KELM_RECORDER_PATH, "--port", "0", "--count", n.c_str(), "--replies",
                  replyDir.c_str(), "--log", "/dev/null", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
        while (static_cast<int>(ports.size()) < count) {
            const std::string line = ReadLine(30000);
            int port = 0;
            if (line.empty() || std::sscanf(line.c_str(), "listening 127.0.0.1 %d", &port) != 1)
                return false;
            ports.push_back(port);
        }
        return true;
    }
    // A command and its answer. The answer is awaited in the event loop: the
    // GUI thread the probe measures goes on serving its timers meanwhile, so
    // the simulator's own time (it may take seconds to drop a thousand
    // recorders' connections on a loaded machine) is not counted as the
    // monitor's lateness. lastRunMs tells how long the answer took.
    std::string Run(const std::string& line)
    {
        QElapsedTimer t;
        t.start();
        const std::string text = line + "\n";
        if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return {};
        std::string answer = ReadLine(10000, true);
        lastRunMs = t.elapsed();
        return answer;
    }
    ~Simulator()
    {
        if (in_ >= 0)
            close(in_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
    }
    std::vector<int> ports;
    qint64 lastRunMs = 0;

private:
    std::string ReadLine(int timeoutMs, bool serveEvents = false)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            const auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            const qint64 left = timeoutMs - t.elapsed();
            if (left < 0)
                return {};
            if (serveEvents) {
                QEventLoop loop;
                QSocketNotifier readable(out_, QSocketNotifier::Read);
                QObject::connect(&readable, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
                QTimer::singleShot(static_cast<int>(left) + 1, &loop, &QEventLoop::quit);
                loop.exec();
            }
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, serveEvents ? 0 : 50) == 1) {
                char buf[4096];
                const ssize_t n = read(out_, buf, sizeof buf);
                if (n <= 0)
                    return {};
                buffer_.append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
};

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Per phase: the worst lateness of a 10 ms timer on the GUI thread, and the
// longest stretch the GUI thread worked between two waits of its event loop
// (from waking to blocking again), as processor time of the thread: what the
// control itself held the thread for, whatever the machine's load adds.
class LatenessProbe : public QObject {
public:
    LatenessProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const double late = static_cast<double>(clock_.nsecsElapsed()) / 1e6 - 10.0;
            if (late > worst_[phase_]) {
                worst_[phase_] = late;
                worstAt_[phase_] = static_cast<double>(phaseClock_.elapsed()) / 1000.0;
            }
            clock_.restart();
        });
        auto* dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { awakeCpuMs_ = ThreadCpuMs(); });
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (awakeCpuMs_ >= 0)
                busiest_[phase_] = std::max(busiest_[phase_], ThreadCpuMs() - awakeCpuMs_);
            awakeCpuMs_ = -1;
        });
        clock_.start();
        phaseClock_.start();
        timer_.start();
    }
    void Phase(const std::string& name)
    {
        phase_ = name;
        phaseClock_.restart();
        worst_[name] = 0;
        worstAt_[name] = 0;
        busiest_[name] = 0;
        clock_.restart();
    }
    const std::map<std::string, double>& Worst() const { return worst_; }
    const std::map<std::string, double>& Busiest() const { return busiest_; }
    // seconds into the phase of its worst lateness
    const std::map<std::string, double>& WorstAt() const { return worstAt_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double awakeCpuMs_ = -1;
    std::string phase_ = "start";
    QElapsedTimer phaseClock_;
    std::map<std::string, double> worst_;
    std::map<std::string, double> worstAt_;
    std::map<std::string, double> busiest_;
};

// Runs the event loop until pred() holds (looked at every 100 ms, so that the
// looking costs the GUI thread next to nothing) or the time is up.
bool RunUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void RunFor(int ms)
{
    RunUntil([] { return false; }, ms);
}

}  // namespace

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    int count = 1000;
    int silent = 1;
    bool drip = false;
    bool upOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc)
            count = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--silent") == 0 && i + 1 < argc)
            silent = std::max(0, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--drip") == 0)
            drip = true;
        else if (std::strcmp(argv[i], "--up-only") == 0)
            upOnly = true;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // the replies in a folder of the benchmark's own, so that it can change them
    QTemporaryDir replies;
    const QString storageReply = replies.filePath(QStringLiteral("2642.xml"));
    if (!replies.isValid() ||
        !QFile::copy(QStringLiteral(REPLIES_DIR "/recording/2642.xml"), storageReply)) {
        std::fprintf(stderr, "no reply folder\n");
        return 1;
    }
    Simulator sim;
    if (!sim.Start(count + silent, replies.path())) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    std::unique_ptr<kelmtest::DripRecorder> dripper;
    if (drip)
        dripper = std::make_unique<kelmtest::DripRecorder>(std::chrono::milliseconds(5000));
    const int head = silent + (drip ? 1 : 0);  // the rows ahead of the healthy ones
    IUnknown* unknown = nullptr;
    if (platform::CreateObjectFromLibrary(CLSID_CRavelMonitorControl, QCoreApplication::applicationDirPath(),
                                          QStringLiteral("RavelMonitor.dll"), &unknown) != S_OK) {
        std::fprintf(stderr, "libRavelMonitor.so did not load\n");
        return 1;
    }
    ICRavelMonitorControl* monitor = nullptr;
    IControlWidget* hosted = nullptr;
    unknown->QueryInterface(IID_ICRavelMonitorControl, reinterpret_cast<void**>(&monitor));
    unknown->QueryInterface(IID_IControlWidget, reinterpret_cast<void**>(&hosted));
    unknown->Release();
    if (!monitor || !hosted)
        return 1;
    QWidget host;
    host.resize(1600, 1000);
    QWidget* widget = hosted->GetWidget(&host);
    widget->setGeometry(0, 0, 1600, 1000);
    host.show();
    auto* status = widget->findChild<QTableView*>(QStringLiteral("202"));
    auto cell = [&](int row, int column) { return status->model()->index(row, column).data().toString(); };
    auto allRows = [&](const std::function<bool(int)>& pred, int from) {
        for (int r = from; r < status->model()->rowCount(); ++r)
            if (!pred(r))
                return false;
        return true;
    };
    auto countRows = [&](const std::function<bool(int)>& pred, int from) {
        int n = 0;
        for (int r = from; r < status->model()->rowCount(); ++r)
            n += pred(r) ? 1 : 0;
        return n;
    };
    RunFor(500);

    // the list, made before the probe watches: the dripping and silent
    // recorders first, so that every cycle begins with their requests
    QString xml = QStringLiteral("<xmldata>");
    auto addRow = [&](int i, int port) {
        xml += QStringLiteral("<nvr><name>NVR %1</name><ip>127.0.0.1</ip><port>%2</port><login>admin</login>"
                              "<password>pw</password><nvr_chid>%1</nvr_chid></nvr>")
                   .arg(i)
                   .arg(port);
    };
    int row = 0;
    if (dripper)
        addRow(row++, dripper->port());
    for (int j = 0; j < silent; ++j)
        addRow(row++, sim.ports[static_cast<std::size_t>(count + j)]);
    for (int j = 0; j < count; ++j)
        addRow(row++, sim.ports[static_cast<std::size_t>(j)]);
    xml += QStringLiteral("</xmldata>");
    const long rssBefore = StatusField("VmRSS:");
    const long threadsBefore = StatusField("Threads:");
    LatenessProbe probe;

    // idle: the control shown without a list, the simulator waiting. What the
    // timer is late here is the machine's own (other processes, the
    // scheduler), not the monitor's; it is reported apart from the phases.
    probe.Phase("idle");
    RunFor(upOnly ? 3000 : 15000);

    probe.Phase("configure");
    QElapsedTimer phase;
    phase.start();
    monitor->SetNvrConfigXML(xml, 1);
    const qint64 configureMs = phase.elapsed();
    if (!RunUntil([&] { return allRows([&](int r) { return cell(r, 4) == QLatin1String("Connected"); }, 0); },
                  120000)) {
        std::fprintf(stderr, "not every recorder came up\n");
        return 1;
    }
    const qint64 upMs = phase.elapsed();
    if (upOnly) {
        std::printf("configure call            %lld ms; all up after %lld ms\n", static_cast<long long>(configureMs),
                    static_cast<long long>(upMs));
        std::printf("GUI timer, worst late     configure  %8.1f ms   (longest work without a wait: %.1f ms)\n",
                    probe.Worst().at("configure"), probe.Busiest().at("configure"));
        std::printf("GUI timer, worst late     idle       %8.1f ms   (the machine's own, not counted)\n",
                    probe.Worst().at("idle"));
        hosted->Release();
        monitor->Release();
        return 0;
    }
    // every healthy row has its storage state before the silence begins (a
    // dripping recorder may keep them from it: then counted)
    auto hasState = [&](int r) { return cell(r, 8) != QLatin1String("-"); };
    phase.restart();
    const bool allStated = RunUntil([&] { return allRows(hasState, head); }, 60000);
    const qint64 statedMs = phase.elapsed();
    const int statedRows = countRows(hasState, head);
    for (int j = 0; j < silent; ++j)
        sim.Run("at " + std::to_string(count + j + 1) + " answer off");

    // refresh: the storage reply changes; how long until every healthy row shows it
    probe.Phase("refresh");
    const QString oldTotal = cell(head, 8);
    {
        QFile f(storageReply);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        QByteArray text = f.readAll();
        f.close();
        text.replace("<total_size>953869</total_size>", "<total_size>964109</total_size>");  // 10 GB more
        QFile out(storageReply + QStringLiteral(".new"));
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
            return 1;
        out.close();
        ::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(storageReply).constData());
    }
    phase.restart();
    constexpr int kRefreshLimitMs = 150000;
    auto refreshed = [&](int r) { return cell(r, 8) != oldTotal && cell(r, 8) != QLatin1String("-"); };
    const bool allRefreshed = RunUntil([&] { return allRows(refreshed, head); }, kRefreshLimitMs);
    const qint64 refreshMs = phase.elapsed();
    const int refreshedRows = countRows(refreshed, head);

    // a whole cycle that begins with the silent recorders: the next cycle
    // starts within 11 s, a request to a silent one takes 20 s
    probe.Phase("cycle");
    phase.restart();
    RunFor(34000);
    const int cycledRows = countRows(hasState, head);
    const qint64 cycleMs = phase.elapsed();
    const long rssUp = StatusField("VmRSS:");
    const long threadsUp = StatusField("Threads:");

    probe.Phase("drop-all");
    sim.Run("drop");
    const qint64 dropMs = sim.lastRunMs;
    RunFor(15000);

    probe.Phase("empty list");
    phase.restart();
    monitor->SetNvrConfigXML(QStringLiteral("<xmldata/>"), 1);
    const qint64 emptyMs = phase.elapsed();
    RunFor(8000);
    const long threadsEmpty = StatusField("Threads:");

    phase.restart();
    hosted->Release();
    monitor->Release();
    const qint64 releaseMs = phase.elapsed();
    const int all = count + head;

    std::printf("recorders                 %d healthy, %d silent%s ahead of them\n", count, silent,
                dripper ? ", 1 dripping" : "");
    std::printf("configure call            %lld ms; all up after %lld ms; cycle phase %lld ms (%d of %d rows with "
                "a storage state)\n",
                static_cast<long long>(configureMs), static_cast<long long>(upMs), static_cast<long long>(cycleMs),
                cycledRows, count);
    if (allStated)
        std::printf("first storage state       every healthy one %.1f s after all were up\n",
                    static_cast<double>(statedMs) / 1000.0);
    else
        std::printf("first storage state       %d of %d healthy within 60 s after all were up\n", statedRows, count);
    if (allRefreshed)
        std::printf("healthy refreshed         every one %.1f s after the reply changed (two cycles: 22 s)\n",
                    static_cast<double>(refreshMs) / 1000.0);
    else
        std::printf("healthy refreshed         %d of %d within %d s (two cycles: 22 s)\n", refreshedRows, count,
                    kRefreshLimitMs / 1000);
    if (dripper)
        std::printf("dripping recorder         %d replies begun, %d peers taken\n", dripper->RepliesStarted(),
                    dripper->PeersTaken());
    std::printf("resident set              %ld KiB before, %ld KiB up: %.1f KiB per recorder (goal < 200)\n",
                rssBefore, rssUp, static_cast<double>(rssUp - rssBefore) / all);
    std::printf("threads                   %ld before, %ld up (%.1f per recorder), %ld after the empty list\n",
                threadsBefore, threadsUp, static_cast<double>(threadsUp - threadsBefore) / all, threadsEmpty);
    double worst = 0;
    for (const auto& [name, ms] : probe.Worst()) {
        if (name == "start" || name == "idle")
            continue;
        std::printf("GUI timer, worst late     %-10s %8.1f ms   (at %.1f s; longest work without a wait: %.1f ms)\n",
                    name.c_str(), ms, probe.WorstAt().at(name), probe.Busiest().at(name));
        worst = std::max(worst, ms);
    }
    std::printf("GUI timer, worst late     idle       %8.1f ms   (longest work without a wait: %.1f ms; no list: "
                "the machine's own, not counted)\n",
                probe.Worst().at("idle"), probe.Busiest().at("idle"));
    std::printf("simulator's drop          answered after %lld ms\n", static_cast<long long>(dropMs));
    std::printf("empty-list call           %lld ms; release of the control %lld ms\n",
                static_cast<long long>(emptyMs), static_cast<long long>(releaseMs));
    std::printf("worst / silent request    %.1f / %.0f ms = %.4f (goal <= 0.01)\n", worst, kSilentRequestMs,
                worst / kSilentRequestMs);
    return 0;
}
