#pragma once
// An ONVIF device responder (tools/OnvifDevice.h) started for one test, and a
// loopback port on which nothing listens. Suites that include this link
// onvif_device_core.

#include <gtest/gtest.h>

#include <QString>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/OnvifDevice.h"

namespace testsupport {

class OnvifTestDevice {
public:
    explicit OnvifTestDevice(tools::OnvifDeviceOptions options = {}) : device_(std::move(options))
    {
        std::string error;
        started_ = device_.Start(&error);
        EXPECT_TRUE(started_) << error;
    }
    tools::OnvifDevice& operator*() { return device_; }
    tools::OnvifDevice* operator->() { return &device_; }
    // "http://127.0.0.1:<port>/onvif/device_service"
    QString Address() const { return QString::fromStdString(device_.ServiceAddress()); }

private:
    tools::OnvifDevice device_;
    bool started_ = false;
};

// A port of 127.0.0.1 that was free a moment ago and on which nothing listens.
inline int ClosedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace testsupport
