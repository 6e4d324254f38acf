// libdiscovery.so: the ONVIF discovery library over WS-Discovery
// (platform/libraries/discovery.h).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/Registry.h"
#include "siblings/discovery/WsDiscovery.h"
#include "platform/libraries/discovery.h"

#define DISCOVERY_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Ten minutes, 600000 ms: the longest wait for replies that a caller's timeout can ask for.
constexpr int kMaxTimeoutMs = 10 * 60 * 1000;
constexpr std::size_t kMaxAddressChars = 64;  // of the local address text

// A running probe: its wake pipe lets discovery_prove2_exit end its wait.
struct Run {
    int wake[2] = {-1, -1};
    std::atomic<bool> exit{false};
};

// The running probes. Never destroyed: a probe may still run on a thread
// its caller left behind while the process ends.
struct Runs {
    std::mutex lock;
    std::set<Run*> set;
};
Runs& RunningProbes()
{
    static Runs* runs = new Runs;
    return *runs;
}

// Keeps a Run in the shared set for exactly as long as this object lives, so each return path of
// discovery_prove2 takes the Run out again before its stack frame goes.
class Registration {
public:
    explicit Registration(Run& run) : run_(run)
    {
        std::lock_guard lock(RunningProbes().lock);
        RunningProbes().set.insert(&run_);
    }
    ~Registration()
    {
        std::lock_guard lock(RunningProbes().lock);
        RunningProbes().set.erase(&run_);
    }

private:
    Run& run_;
};

// Owns one descriptor and closes it at scope end; a negative value means there is nothing to
// close. Copying is deleted because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Turns the caller's UTF-16 dotted address into network byte order. Null, overlong or non-IPv4
// text gives false.
bool ReadLocalAddress(const uint16_t* text, in_addr* out)
{
    if (!text)
        return false;
    std::size_t n = 0;
    // Reads no further than text[64]: 64 characters followed by a NUL are accepted, while a 65th
    // character makes n 65 and the text is refused, so an unterminated buffer cannot keep the scan
    // going.
    while (n <= kMaxAddressChars && text[n])
        ++n;
    if (n > kMaxAddressChars)
        return false;
    const QByteArray latin = QString::fromUtf16(reinterpret_cast<const char16_t*>(text), qsizetype(n)).toLatin1();
    return ::inet_pton(AF_INET, latin.constData(), out) == 1;
}

// Where the probe goes: the WS-Discovery group, or a port on 127.0.0.1 that
// the setting "ProbeLoopbackPort" names (used by tests).
sockaddr_in ProbeTarget()
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    bool ok = false;
    const int port =
        platform::ReadRegistryValue(QStringLiteral("Software\\Halden\\Discovery"), QStringLiteral("ProbeLoopbackPort"))
            .toInt(&ok);
    // A missing, non-numeric or out-of-range setting falls through to the multicast group; 70000,
    // for example, converts but exceeds 65535.
    if (ok && port > 0 && port <= 65535) {
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(port));
    } else {
        ::inet_pton(AF_INET, wsd::kMulticastAddress, &to.sin_addr);
        to.sin_port = htons(wsd::kPort);
    }
    return to;
}

}  // namespace

// Sends one Probe and reports each device through found, on the calling thread, until the timeout
// or discovery_prove2_exit. Returns -1 when the setup or the send fails, and 0 once the probe is
// out, even if nothing answers.
DISCOVERY_EXPORT int discovery_prove2(const uint16_t* local_address, int timeout_ms, discovery_found_fn found)
{
    Run run;
    if (::pipe2(run.wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    Fd wakeRead(run.wake[0]);
    Fd wakeWrite(run.wake[1]);
    // Declared after the two pipe ends so that it is destroyed before them: the Run leaves the set
    // while its write end is still open, and discovery_prove2_exit never writes to a closed or
    // reused descriptor.
    Registration registration(run);

    in_addr local{};
    if (!ReadLocalAddress(local_address, &local))
        return -1;
    Fd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (sock.get() < 0)
        return -1;
    // The port stays zero, so the system picks a free one at bind; devices answer to that source
    // port.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr = local;
    if (::bind(sock.get(), reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
        return -1;
    // The probe stays on the local segment and leaves through the local address.
    const unsigned char ttl = 1;
    const unsigned char loop = 1;
    ::setsockopt(sock.get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    ::setsockopt(sock.get(), IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    ::setsockopt(sock.get(), IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local);

    const std::string messageId = wsd::NewMessageId();
    const std::string probe = wsd::BuildProbe(messageId);
    const sockaddr_in to = ProbeTarget();
    if (::sendto(sock.get(), probe.data(), probe.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to) <= 0)
        return -1;

    // The deadline uses the steady clock, so changes to the system time do not stretch or cut the
    // wait. A negative timeout becomes 0: the probe is sent, but no reply is awaited.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::clamp(timeout_ms, 0, kMaxTimeoutMs));
    wsd::FoundDevices devices;
    std::vector<std::uint8_t> buffer(wsd::kMaxDatagram);
    discovery_device_t record;
    while (!run.exit.load()) {
        // The cast drops fractions, so less than one whole millisecond left counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        // Waiting on the pipe together with the socket lets an exit request end a long poll at
        // once.
        pollfd fds[2] = {{sock.get(), POLLIN, 0}, {wakeRead.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, int(std::min<long long>(left.count(), kMaxTimeoutMs)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0 || fds[1].revents)
            continue;  // the loop test sees the exit flag or the deadline
        // Non-blocking, because poll can report a datagram that the kernel then discards; a
        // blocking read would outlast both the deadline and an exit request.
        const ssize_t n = ::recv(sock.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n <= 0)
            continue;
        const wsd::ProbeReply reply = wsd::ReadProbeMatches(buffer.data(), std::size_t(n), messageId);
        for (const wsd::ProbeMatch& match : reply.matches) {
            if (run.exit.load())
                break;
            // One report per endpoint, also when it answers again.
            const wsd::FoundDevices::Added added = devices.Add(match);
            if (added == wsd::FoundDevices::Added::Full)
                break;
            if (added == wsd::FoundDevices::Added::Again)
                continue;
            // The one record is refilled for each device, so the pointer given to found holds this
            // device's data only during the call.
            wsd::FillRecord(match, &record);
            if (found)
                found(&record);
        }
    }
    return 0;
}

// Ends the probes registered at this moment; a probe started later has its own flag and is not
// affected. The lock keeps each Run alive while it is touched, as its owner needs the same lock to
// unregister.
DISCOVERY_EXPORT void discovery_prove2_exit(void)
{
    std::lock_guard lock(RunningProbes().lock);
    for (Run* run : RunningProbes().set) {
        // The flag is set before the byte is written, so a probe woken by the pipe finds it at its
        // next loop test.
        run->exit.store(true);
        const char wake = 1;
        [[maybe_unused]] ssize_t ignored = ::write(run->wake[1], &wake, 1);
    }
}

// These entry points keep no state: the count is 0, so no index is valid, and discovery_get_item
// answers -1 without touching its record.
DISCOVERY_EXPORT int discovery_init(void) { return 0; }
DISCOVERY_EXPORT int discovery_prove(const uint16_t*, int) { return 0; }
DISCOVERY_EXPORT int discovery_get_count(void) { return 0; }
DISCOVERY_EXPORT int discovery_get_item(int, discovery_device_t*) { return -1; }
DISCOVERY_EXPORT void discovery_term(void) {}
