/*
 * Receives UDP datagrams on a thread of its own. Open makes the socket, a wake pipe and the
 * thread; Loop waits on both descriptors and passes each datagram to OnDatagram; Stop writes to
 * the pipe, joins the thread and closes the descriptors. The thread takes no lock, because the
 * descriptors are set before it starts and reset after it has ended. OnDatagram must not call
 * Stop, since a thread cannot join itself.
 */
#include "tools/UdpService.h"

#include "tools/WaitReadable.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tools {

UdpService::~UdpService() { Stop(); }

bool UdpService::Open(const std::string& address, int port, std::string* error)
{
    // The message is built before Stop, whose close calls may change errno. Stop also resets the
    // descriptors, so Open can be tried again after a failure.
    auto fail = [&](const std::string& what) {
        if (error)
            *error = what + ": " + std::strerror(errno);
        Stop();
        return false;
    };
    // An open service stays as it is: the new address and port are not looked at.
    if (socket_ >= 0)
        return true;
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (socket_ < 0)
        return fail("cannot create a UDP socket");
    const int on = 1;
    // Address reuse for a fixed port only: with it, a port the system picks
    // (port 0) may be one another socket holds, which then takes the
    // datagrams meant for this one.
    if (port != 0)
        ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    ::setsockopt(socket_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        // inet_pton returns 0 for malformed text without setting errno, and fail puts errno into
        // the message.
        errno = EINVAL;
        return fail("bad address " + address);
    }
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return fail("cannot bind " + address + ":" + std::to_string(port));
    // With port 0 the number is known only after bind, so it is read back.
    socklen_t length = sizeof local;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail("cannot create a pipe");
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void UdpService::Stop()
{
    if (thread_.joinable()) {
        const char b = 1;
        [[maybe_unused]] ssize_t ignored = ::write(wake_[1], &b, 1);
        thread_.join();
    }
    // After the join, so that the thread never polls a closed descriptor; the -1 lets Stop run
    // again harmlessly.
    for (int* fd : {&socket_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

bool UdpService::SendTo(const void* data, std::size_t size, const sockaddr_in& to) const
{
    return ::sendto(socket_, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(size);
}

void UdpService::Loop()
{
    std::vector<std::uint8_t> buffer(maxDatagram);
    while (WaitReadable(socket_, wake_[0])) {
        sockaddr_in from{};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        iovec iov{buffer.data(), buffer.size()};
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        // Readiness does not guarantee a datagram; a blocking read here would not notice the stop
        // pipe.
        const ssize_t n = ::recvmsg(socket_, &msg, MSG_DONTWAIT);
        if (n < 0)
            continue;
        bool toBroadcast = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                toBroadcast = info.ipi_addr.s_addr == htonl(INADDR_BROADCAST);
            }
        OnDatagram(buffer.data(), std::min(std::size_t(n), buffer.size()), from, toBroadcast);
    }
}

}  // namespace tools
