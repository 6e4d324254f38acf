#pragma once
// A UDP socket with a thread that hands every datagram to its owner: the
// base of the simulated devices (UDP discovery, WS-Discovery). The socket
// reuses its address and may broadcast; the thread ends on Stop, which the
// owner calls before anything the handler uses goes away.

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace tools {

class UdpService {
public:
    UdpService() = default;
    virtual ~UdpService();
    UdpService(const UdpService&) = delete;
    UdpService& operator=(const UdpService&) = delete;

    // Binds address:port (port 0: any free port) and starts the thread.
    bool Open(const std::string& address, int port, std::string* error);
    // Ends the thread and closes the socket.
    void Stop();
    int Port() const { return port_; }
    bool SendTo(const void* data, std::size_t size, const sockaddr_in& to) const;

protected:
    int Socket() const { return socket_; }
    // On the service's thread: one datagram (at most `maxDatagram` bytes),
    // its sender, and whether it was sent to the limited broadcast address.
    virtual void OnDatagram(const std::uint8_t* data, std::size_t size, const sockaddr_in& from,
                            bool toBroadcast) = 0;
    std::size_t maxDatagram = 65536;

private:
    void Loop();

    int socket_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
};

}  // namespace tools
