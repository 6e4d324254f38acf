#pragma once
// The wait of the simulated devices' threads: until their socket can be read
// or their stop pipe is written.

#include <poll.h>

#include <cerrno>

namespace tools {

// True when `fd` can be read; false when `stopFd` was written (or the wait failed).
inline bool WaitReadable(int fd, int stopFd)
{
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (fds[1].revents)
            return false;
        if (fds[0].revents & POLLIN)
            return true;
    }
}

}  // namespace tools
