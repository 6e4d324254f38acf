#pragma once
// Recorders that cannot be reached: listeners on 127.0.0.1 whose accept
// queues are full (listen with a backlog of 0, filled with connections that
// are never accepted), so the system drops every further connection request
// to them and a connect neither completes nor fails until its own time runs
// out, as with a recorder behind a network that swallows packets. Linux only.
//
//   testsupport::UnreachableListeners unreachable(100);
//   ASSERT_TRUE(unreachable.Ready());
//   ... connect to 127.0.0.1:unreachable.Port(i) ...

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class UnreachableListeners {
public:
    explicit UnreachableListeners(int count)
    {
        listeners_.resize(static_cast<std::size_t>(count));
        for (Listener& l : listeners_) {
            l.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a = Address(0);
            socklen_t len = sizeof a;
            if (l.fd < 0 || ::bind(l.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(l.fd, 0) != 0 ||
                ::getsockname(l.fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
                return;
            l.port = ntohs(a.sin_port);
        }
        // In rounds, a connection to every listener not yet full: one that
        // completes fills its queue; one still pending a while later shows the
        // queue full (it is let go again).
        for (int round = 0; round < 8 && !Ready(); ++round) {
            std::vector<std::pair<Listener*, int>> probes;
            for (Listener& l : listeners_) {
                if (l.full)
                    continue;
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                if (fd < 0)
                    return;
                sockaddr_in a = Address(l.port);
                ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
                probes.emplace_back(&l, fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            for (auto [l, fd] : probes) {
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, 0) == 1) {
                    l->fillers.push_back(fd);
                } else {
                    ::close(fd);
                    l->full = true;
                }
            }
        }
        // A connection in the queue stays there, closed or not, until it is
        // accepted: the queue stays full with one descriptor per listener.
        for (Listener& l : listeners_) {
            for (int fd : l.fillers)
                ::close(fd);
            l.fillers.clear();
        }
    }
    ~UnreachableListeners()
    {
        for (Listener& l : listeners_)
            if (l.fd >= 0)
                ::close(l.fd);
    }
    UnreachableListeners(const UnreachableListeners&) = delete;
    UnreachableListeners& operator=(const UnreachableListeners&) = delete;

    // True when connects to every port are left pending.
    bool Ready() const
    {
        for (const Listener& l : listeners_)
            if (!l.full)
                return false;
        return true;
    }
    int Count() const { return static_cast<int>(listeners_.size()); }
    int Port(int index = 0) const { return listeners_.at(static_cast<std::size_t>(index)).port; }

    // The connects to these listeners under way now: the system's sockets
    // that sent their connection request to one of the ports and wait
    // (SYN_SENT in /proc/net/tcp).
    int PendingConnects() const
    {
        std::set<int> ports;
        for (const Listener& l : listeners_)
            ports.insert(l.port);
        std::ifstream table("/proc/net/tcp");
        std::string line;
        std::getline(table, line);  // the titles
        int pending = 0;
        while (std::getline(table, line)) {
            // "  12: 0100007F:A1B2 0100007F:8C3D 02 ...": slot, local and remote address, state
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            if (!(fields >> slot >> local >> remote >> state) || state != "02")
                continue;
            const std::size_t colon = remote.find(':');
            if (colon == std::string::npos)
                continue;
            // the address as the kernel holds it (network order), printed as a number
            const auto address = static_cast<std::uint32_t>(std::stoul(remote.substr(0, colon), nullptr, 16));
            const int port = std::stoi(remote.substr(colon + 1), nullptr, 16);
            if (address == htonl(INADDR_LOOPBACK) && ports.count(port))
                ++pending;
        }
        return pending;
    }

private:
    struct Listener {
        int fd = -1;
        int port = 0;
        bool full = false;
        std::vector<int> fillers;
    };
    static sockaddr_in Address(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        return a;
    }

    std::vector<Listener> listeners_;
};

// One of them.
class UnreachableListener : public UnreachableListeners {
public:
    UnreachableListener() : UnreachableListeners(1) {}
};

}  // namespace testsupport
