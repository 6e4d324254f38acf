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
