// Command round trips per second over loopback: the kelm library (a client
// instance against an accepting instance that answers from its callback)
// next to a plain blocking-socket ping-pong of the same bytes. Each kelm run
// also reports "vs_plain": its rate divided by the ping-pong's rate for the
// same reply size, measured right before and after it (1.0 would be no
// overhead).

#include "link/KelmcInstance.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t kRequestSize = 20;  // a request without text: the message header

struct Replier {
    std::vector<unsigned char> reply;
    std::atomic<kelmc_instance_t*> inst{nullptr};

    static int OnCommand(void* self, int, int, std::uint32_t, const void*, std::uint32_t, void* response,
                         std::uint32_t* size)
    {
        auto* r = static_cast<Replier*>(self);
        if (!response || !size)
            return -1;
        if (r->reply.size() > *size) {
            *size = static_cast<std::uint32_t>(r->reply.size());
            return KELMC_ETOOBIG;
        }
        std::memcpy(response, r->reply.data(), r->reply.size());
        *size = static_cast<std::uint32_t>(r->reply.size());
        return 0;
    }
    static int OnNotify(void* self, int peer, int, int event, int, int, int, int)
    {
        auto* r = static_cast<Replier*>(self);
        if (event == LNC_CLIENTJOINED)
            return kelmc_bind_notify(r->inst.load(), peer, 0, &Replier::OnCommand, r) == 0 ? 0 : 1;
        return 0;
    }
};

bool ReadAll(int fd, unsigned char* p, std::size_t n)
{
    while (n > 0) {
        ssize_t r = recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* p, std::size_t n)
{
    while (n > 0) {
        ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// A plain ping-pong over one connection: a server thread answers every
// 12 + kRequestSize bytes with 12 + replySize bytes.
class PingPong {
public:
    explicit PingPong(std::size_t replySize) : replySize_(replySize)
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        listen(listener_, 1);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len);
        server_ = std::thread([this] {
            int fd = accept(listener_, nullptr, nullptr);
            NoDelay(fd);
            std::vector<unsigned char> in(12 + kRequestSize);
            std::vector<unsigned char> out(12 + replySize_, 'r');
            while (ReadAll(fd, in.data(), in.size()) && WriteAll(fd, out.data(), out.size())) {
            }
            close(fd);
        });
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        NoDelay(fd_);
        request_.assign(12 + kRequestSize, 0);
        reply_.resize(12 + replySize_);
    }
    ~PingPong()
    {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        server_.join();
        close(listener_);
    }
    bool RoundTrip() { return WriteAll(fd_, request_.data(), request_.size()) && ReadAll(fd_, reply_.data(), reply_.size()); }

private:
    static void NoDelay(int fd)
    {
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    std::size_t replySize_;
    int listener_ = -1;
    int fd_ = -1;
    std::thread server_;
    std::vector<unsigned char> request_;
    std::vector<unsigned char> reply_;
};

// Round trips per second of the plain ping-pong for a reply size, measured
// for 0.3 s right where it is asked for: next to the kelm run it is compared
// with, so that a machine whose load changes during the whole benchmark
// still gives the two rates under the same load.
double PlainRate(std::size_t replySize)
{
    PingPong pingPong(replySize);
    for (int i = 0; i < 100; ++i)  // warm up
        pingPong.RoundTrip();
    const auto start = std::chrono::steady_clock::now();
    std::int64_t trips = 0;
    std::chrono::duration<double> elapsed{};
    do {
        for (int i = 0; i < 100; ++i)
            trips += pingPong.RoundTrip() ? 1 : 0;
        elapsed = std::chrono::steady_clock::now() - start;
    } while (elapsed.count() < 0.3);
    return static_cast<double>(trips) / elapsed.count();
}

void KelmRoundTrip(benchmark::State& state)
{
    const auto replySize = static_cast<std::size_t>(state.range(0));
    Replier replier;
    replier.reply.assign(replySize, 'r');
    kelmc_params_t sp{};
    std::strcpy(sp.localaddr, "127.0.0.1");
    sp.timeout = 10;
    KelmcInstancePtr server(kelmc_create(&sp, &Replier::OnNotify, &replier, nullptr));
    replier.inst.store(server.get());
    int port = 0;
    kelmc_get_listen_port(server.get(), &port);

    kelmc_params_t cp{};
    cp.client_only = 1;
    cp.timeout = 10;
    cp.keepalive = 60;
    KelmcInstancePtr client(kelmc_create(&cp, nullptr, nullptr, nullptr));
    char host[16] = "127.0.0.1";
    int peer = 0;
    if (!server || !client || kelmc_connect(client.get(), host, sizeof host, port, &peer, nullptr, nullptr) != 0) {
        state.SkipWithError("no connection");
        return;
    }
    const double plainBefore = PlainRate(replySize);
    std::vector<unsigned char> request(kRequestSize, 0);
    std::vector<unsigned char> reply(0x20000);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::uint32_t len = static_cast<std::uint32_t>(reply.size());
        if (kelmc_command(client.get(), peer, 0, 2608, request.data(), kRequestSize, reply.data(), &len, 10) != 0 ||
            len != replySize) {
            state.SkipWithError("command failed");
            break;
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double plain = (plainBefore + PlainRate(replySize)) / 2;  // before and after the kelm run
    state.SetItemsProcessed(state.iterations());
    if (elapsed.count() > 0 && plain > 0)
        state.counters["vs_plain"] = static_cast<double>(state.iterations()) / elapsed.count() / plain;
}

void PlainPingPong(benchmark::State& state)
{
    PingPong pingPong(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        if (!pingPong.RoundTrip()) {
            state.SkipWithError("ping-pong failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(KelmRoundTrip)->Arg(200)->Arg(64 * 1024)->UseRealTime();
BENCHMARK(PlainPingPong)->Arg(200)->Arg(64 * 1024)->UseRealTime();

BENCHMARK_MAIN();
