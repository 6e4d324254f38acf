// A timed run, not a test: 100,000 device replies from 5,000 devices into an
// open discovery dialog on 127.0.0.1. It prints how late a 10 ms GUI timer
// ran at worst in an idle second and while the replies came, the rows listed
// and the replies dropped, and fails when the GUI fell more than 20 ms behind
// its idle worst or the list went past its cap. On a busy machine the
// lateness also holds the time the GUI thread waited for a processor; the
// longest stretch of processor time it used between two ticks is printed
// beside it, which is the dialog's own share.
//
//   build/default/bin/bench_discovery_dialog

#include <arpa/inet.h>
#include <time.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "DiscoveryTestSupport.h"
#include "common/Language.h"
#include "platform/Prompt.h"
#include "registration/DiscoveryDlg.h"
#include "registration/IpDiscovery.h"
#include "support/TestEnv.h"
#include "tools/DiscoveryResponder.h"

namespace {

constexpr int kReplies = 100000;
constexpr int kDevices = 5000;
constexpr qint64 kAllowedExtraMs = 20;

qint64 ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The longest processor time the GUI thread used between two ticks.
qint64 g_worstBusy = 0;

// Worst lateness of a 10 ms timer while the event loop runs for `ms`.
qint64 WorstLateness(int ms, const std::function<bool()>& done = nullptr)
{
    g_worstBusy = 0;
    qint64 cpu = ThreadCpuMs();
    QElapsedTimer clock;
    clock.start();
    qint64 expected = 10;
    qint64 worst = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(10);
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - expected);
        const qint64 cpuNow = ThreadCpuMs();
        g_worstBusy = std::max(g_worstBusy, cpuNow - cpu);
        cpu = cpuNow;
        expected = now + 10;
        if (now >= ms && (!done || done()))
            loop.quit();
    });
    timer.start();
    loop.exec();
    return worst;
}

}  // namespace

int main(int argc, char** argv)
{
    testsupport::PrepareEnvironment();
    QApplication app(argc, argv);
    CreateLanguage();
    platform::SetPromptService(std::make_unique<platform::ScriptedPromptService>());
    auto& prompts = static_cast<platform::ScriptedPromptService&>(platform::Prompt());

    tools::DiscoveryResponder responder;  // a place to send requests to
    std::string error;
    if (!responder.Start("127.0.0.1", 0, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    discoverytest::AimListenerAt(responder.Port());

    int failed = 0;
    CDiscoveryDlg dlg;
    prompts.QueueDialog([&](QDialog& d) {
        d.show();
        WorstLateness(300);  // the first layout and paint
        const qint64 idle = WorstLateness(1000);
        const qint64 idleBusy = g_worstBusy;
        const int port = IpDiscovery::BoundPort();
        std::atomic<bool> sent{false};
        std::thread blaster([&] {
            const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to.sin_port = htons(std::uint16_t(port));
            for (int i = 0; i < kReplies; ++i) {
                tools::DiscoveryDevice device;
                const int n = i % kDevices;
                device.mac = {0x02, 0x00, 0x00, 0x00, std::uint8_t(n >> 8), std::uint8_t(n)};
                device.ip = "10.0." + std::to_string(n >> 8) + "." + std::to_string(n & 255);
                device.model = "CAM-" + std::to_string(n);
                const auto datagram = tools::DiscoveryResponder::ReplyFor(device);
                ::sendto(s, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
                if (i % 100 == 99)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            ::close(s);
            sent = true;
        });
        QElapsedTimer took;
        took.start();
        const qint64 loaded = WorstLateness(500, [&] { return sent.load(); });
        const qint64 loadedBusy = g_worstBusy;
        blaster.join();
        WorstLateness(300);  // the rest of the queue
        const auto counters = IpDiscovery::GetCounters();
        const int rows = d.findChild<QTreeWidget*>(QStringLiteral("1051"))->topLevelItemCount();
        std::printf("replies sent %d, received %llu, delivered %llu, dropped by the dialog %llu\n", kReplies,
                    static_cast<unsigned long long>(counters.received),
                    static_cast<unsigned long long>(counters.delivered),
                    static_cast<unsigned long long>(dlg.DroppedReplies()));
        std::printf("rows %d (cap %zu), devices %d, in %lld ms\n", rows, CDiscoveryDlg::kMaxRows, kDevices,
                    static_cast<long long>(took.elapsed()));
        std::printf("worst timer lateness: idle %lld ms, loaded %lld ms (allowed %lld ms more)\n",
                    static_cast<long long>(idle), static_cast<long long>(loaded),
                    static_cast<long long>(kAllowedExtraMs));
        std::printf("longest GUI processor time between ticks: idle %lld ms, loaded %lld ms\n",
                    static_cast<long long>(idleBusy), static_cast<long long>(loadedBusy));
        if (loaded - idle > kAllowedExtraMs || std::size_t(rows) > CDiscoveryDlg::kMaxRows)
            failed = 1;
        d.reject();
        return d.result();
    });
    dlg.DoModal(nullptr);
    responder.Stop();
    std::printf("%s\n", failed ? "FAILED" : "ok");
    return failed;
}
