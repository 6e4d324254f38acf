#pragma once
// UDP ports of 127.0.0.1 that other sockets hold with address reuse, as the
// sockets of other programs on the machine may (a second test run beside
// this one): for the tests of sockets that let the system pick their port.

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <vector>

namespace testsupport {

class ReusedPorts {
public:
    // As many as `most`, or as the process's descriptors allow with room to spare.
    explicit ReusedPorts(std::size_t most)
    {
        rlimit files{};
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
            most = std::min<std::size_t>(most, files.rlim_cur > 256 ? files.rlim_cur - 256 : 0);
        for (std::size_t i = 0; i < most; ++i) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            const int on = 1;
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof local;
            if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
                ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
                ::close(fd);
                break;
            }
            fds_.push_back(fd);
            ports_.insert(ntohs(local.sin_port));
        }
    }
    ~ReusedPorts()
    {
        for (int fd : fds_)
            ::close(fd);
    }
    ReusedPorts(const ReusedPorts&) = delete;
    ReusedPorts& operator=(const ReusedPorts&) = delete;

    std::size_t Count() const { return ports_.size(); }
    bool Holds(int port) const { return ports_.count(port) != 0; }

private:
    std::vector<int> fds_;
    std::set<int> ports_;
};

}  // namespace testsupport
