/*
 * Receives discovery datagrams on a thread of its own and sends requests from the same socket.
 * Start opens the socket and a wake pipe, then starts ReceiveLoop, which waits on both, classifies
 * each datagram through ParseDatagram, counts it and passes device replies to the callback. Stop
 * takes the Listener out of the shared state and destroys it, which wakes and joins the thread
 * before the descriptors are closed. g_lock serialises the public calls on that state; the
 * counters are atomics, since the receive thread updates them without the lock.
 */
#include "registration/IpDiscovery.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/Log.h"
#include "platform/Thread.h"

namespace IpDiscovery {

namespace {

struct AtomicCounters {
    std::atomic<std::uint64_t> received{0}, delivered{0}, tooShort{0}, requests{0}, foreignMagic{0},
        wrongCommand{0}, shortRecord{0}, truncated{0}, receiveErrors{0};

    // Start calls this before the receive thread exists, so no increment can fall between the
    // single stores.
    void Reset()
    {
        for (auto* c : {&received, &delivered, &tooShort, &requests, &foreignMagic, &wrongCommand, &shortRecord,
                        &truncated, &receiveErrors})
            c->store(0);
    }
};

// What the receive thread uses; it lives until the thread has been joined.
struct Listener {
    // -1 means not opened. The destructor closes only what is 0 or above, so a Listener that
    // OpenListener left half made is cleaned up the same way.
    int socket = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::uint16_t port = 0;
    ReplyCallback callback;
    platform::StoppableThread thread;

    // Wakes the receive thread and joins it (the callback never blocks),
    // then closes the socket and the pipe.
    ~Listener()
    {
        // The loop polls without a timeout, so the stop event alone would not end its wait; the
        // byte in the pipe does. The loop never reads that byte, so the pipe stays readable and
        // the next poll returns at once even if the thread was in the callback.
        if (wakeWrite >= 0) {
            const char wake = 1;
            [[maybe_unused]] ssize_t ignored = ::write(wakeWrite, &wake, 1);
        }
        // The join has to come before the closing: a closed descriptor number can be given out
        // again while the thread still polls it.
        thread.Stop();
        for (int fd : {socket, wakeRead, wakeWrite})
            if (fd >= 0)
                ::close(fd);
    }
};

std::mutex g_lock;  // guards everything below but the counters
Options g_options;
// Set from a good Start until Stop takes it out; the running checks test this pointer.
std::unique_ptr<Listener> g_listener;
QString g_lastError;
AtomicCounters g_counters;

QString ErrnoText(const char* what, int error)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(error)));
}

sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return a;
}

// Counts each dropped kind once. A device reply adds only to shortRecord, and a short one is still
// delivered, so once a datagram is fully handled, received equals delivered plus the four dropped
// kinds.
void Count(const discovery::ParsedDatagram& parsed)
{
    using discovery::DatagramKind;
    switch (parsed.kind) {
    case DatagramKind::DeviceReply:
        if (parsed.recordShort)
            ++g_counters.shortRecord;
        break;
    case DatagramKind::TooShort: ++g_counters.tooShort; break;
    case DatagramKind::Request: ++g_counters.requests; break;
    case DatagramKind::ForeignMagic: ++g_counters.foreignMagic; break;
    case DatagramKind::WrongCommand: ++g_counters.wrongCommand; break;
    }
}

void ReceiveLoop(Listener& listener, platform::Event& stop)
{
    qCDebug(lcRegistration).noquote() << QString(53, QLatin1Char('#')) + QStringLiteral("IP Discovery ThreadFunc Start");
    std::array<std::uint8_t, discovery::kReceiveBufferSize> buffer{};
    while (!stop.IsSet()) {
        // Rebuilt on every pass, with the socket first and the wake pipe second. The pipe is
        // checked first below, so a stop wins over datagrams still waiting.
        pollfd fds[2] = {{listener.socket, POLLIN, 0}, {listener.wakeRead, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            qCWarning(lcRegistration) << "IP discovery: poll failed:" << std::strerror(errno);
            break;
        }
        if (fds[1].revents)
            break;  // woken by Stop
        // An error without readable data ends the loop, since polling again could return at once
        // over and over.
        if (!(fds[0].revents & POLLIN)) {
            if (fds[0].revents & (POLLERR | POLLNVAL))
                break;
            continue;
        }
        // Zeroed on every pass, so a short datagram is not followed by bytes of the one before.
        buffer.fill(0);
        sockaddr_in from{};
        // recvfrom overwrites this length, so it is set again for each call.
        socklen_t fromLength = sizeof from;
        // MSG_TRUNC: the result is the datagram's real length, also when it was cut.
        const ssize_t n = ::recvfrom(listener.socket, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            // Linux may report a socket readable and then find nothing to read, for instance after
            // dropping a datagram with a bad checksum. With MSG_DONTWAIT that gives EAGAIN, which
            // is not counted as an error.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                ++g_counters.receiveErrors;
            continue;
        }
        ++g_counters.received;
        std::size_t length = static_cast<std::size_t>(n);
        // A 300-byte datagram gives n = 300 with 256 bytes stored, so the length is brought down
        // to 256 before parsing. The record ends at byte 96 and is not touched by the cut.
        if (length > buffer.size()) {
            ++g_counters.truncated;
            length = buffer.size();
        }
        const discovery::ParsedDatagram parsed = discovery::ParseDatagram(buffer.data(), length);
        Count(parsed);
        if (parsed.kind != discovery::DatagramKind::DeviceReply)
            continue;
        ++g_counters.delivered;
        if (listener.callback) {
                // Runs without g_lock held. The buffer is used again for the next datagram, so the
                // pointer is good only during the call. A 60-byte reply arrives here with length
                // 60.
                listener.callback(buffer.data(), length, Sender{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)});
            }
    }
}

// Makes the bound socket and the wake pipe; an error text on failure.
QString OpenListener(Listener& listener, const Options& options)
{
    listener.socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    // Failures simply return; the caller's Listener owns whatever is open by then and closes it in
    // its destructor.
    if (listener.socket < 0)
        return ErrnoText("Cannot create the UDP socket", errno);
    const int on = 1;
    // Address reuse for the fixed port only: with it, a port the system
    // picks (port 0) may be one another socket holds, which then takes the
    // replies meant for this one.
    if ((options.port != 0 && ::setsockopt(listener.socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) ||
        ::setsockopt(listener.socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        return ErrnoText("Cannot set up the UDP socket", errno);
    const sockaddr_in local = MakeAddress(options.bindAddress, options.port);
    if (::bind(listener.socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // Saved first, because building the message may change errno.
        const int error = errno;
        return QStringLiteral("Cannot listen on UDP %1:%2: %3")
            .arg(discovery::AddressText(options.bindAddress))
            .arg(options.port)
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    // With port 0 the system picks the port, and only this call tells which; BoundPort reports it.
    if (::getsockname(listener.socket, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0)
        listener.port = ntohs(bound.sin_port);
    int wake[2];
    // The non-blocking pipe keeps the destructor's write from ever waiting.
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return ErrnoText("Cannot create the wake pipe", errno);
    listener.wakeRead = wake[0];
    listener.wakeWrite = wake[1];
    return {};
}

}  // namespace

// The bind address and port are read by Start, but Send reads the destination on each call, so a
// changed destination already applies to the next request.
void SetOptions(const Options& options)
{
    std::lock_guard lock(g_lock);
    g_options = options;
}

Options GetOptions()
{
    std::lock_guard lock(g_lock);
    return g_options;
}

// Holds the lock throughout, so two callers cannot both open a listener. On each failure path the
// local unique_ptr destroys the half-made one.
int Start(ReplyCallback callback)
{
    std::lock_guard lock(g_lock);
    if (g_listener)
        return 0;
    auto listener = std::make_unique<Listener>();
    QString error = OpenListener(*listener, g_options);
    if (!error.isEmpty()) {
        qCWarning(lcRegistration).noquote() << "IP discovery:" << error;
        g_lastError = error;
        return -1;
    }
    listener->callback = std::move(callback);
    g_counters.Reset();
    // The thread may run before g_listener is set, so it gets the object's address, which stays
    // the same when the unique_ptr is moved.
    Listener* raw = listener.get();
    if (!listener->thread.Start("IpDiscovery::ThreadProc", [raw](platform::Event& stop) { ReceiveLoop(*raw, stop); })) {
        g_lastError = QStringLiteral("Cannot start the receive thread");
        return -1;
    }
    g_lastError.clear();
    g_listener = std::move(listener);
    return 1;
}

// Once this returns the thread has ended and the callback will not be called again. Joining under
// g_lock could deadlock with a callback that waits for the lock in Send or IsRunning. With no
// listener it does nothing.
void Stop()
{
    std::unique_ptr<Listener> listener;
    {
        std::lock_guard lock(g_lock);
        listener = std::move(g_listener);
    }
    listener.reset();  // outside the lock: joins the receive thread
}

// Keeps the lock while sending, so Stop cannot take the socket away in between. The request leaves
// from the listener's bound port.
bool Send(std::uint32_t command, const discovery::DiscoveryDeviceRecord* record)
{
    std::lock_guard lock(g_lock);
    if (!g_listener || g_listener->socket < 0)
        return false;
    const QByteArray request = discovery::BuildRequest(command, record);
    const sockaddr_in to = MakeAddress(g_options.destination, g_options.destinationPort);
    const ssize_t sent = ::sendto(g_listener->socket, request.constData(), static_cast<std::size_t>(request.size()),
                                  MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent <= 0) {
        qCWarning(lcRegistration) << "IP discovery: sending request" << command
                                  << "failed:" << std::strerror(errno);
        return false;
    }
    return true;
}

bool IsRunning()
{
    std::lock_guard lock(g_lock);
    return g_listener != nullptr;
}

QString LastError()
{
    std::lock_guard lock(g_lock);
    return g_lastError;
}

std::uint16_t BoundPort()
{
    std::lock_guard lock(g_lock);
    return g_listener ? g_listener->port : 0;
}

// Loads each counter separately and without the lock, so the values are not one snapshot while
// datagrams arrive. They stay readable after Stop, until a later Start has opened its socket.
Counters GetCounters()
{
    Counters c;
    c.received = g_counters.received;
    c.delivered = g_counters.delivered;
    c.tooShort = g_counters.tooShort;
    c.requests = g_counters.requests;
    c.foreignMagic = g_counters.foreignMagic;
    c.wrongCommand = g_counters.wrongCommand;
    c.shortRecord = g_counters.shortRecord;
    c.truncated = g_counters.truncated;
    c.receiveErrors = g_counters.receiveErrors;
    return c;
}

}  // namespace IpDiscovery
