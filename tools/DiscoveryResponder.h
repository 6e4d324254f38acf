#pragma once
// A device on the UDP discovery protocol (port 64988): it answers every
// discover request with the replies of the devices it plays, and reports the
// set-IP-settings requests it receives. The recorder simulator uses it for
// its --discovery-port option; tests run it in process as well.
//
// A request that came by broadcast is answered by broadcast to the
// requester's port (so that clients sharing the port, or on another subnet,
// hear it), any other request by a datagram to the requester alone. Bind it
// to 127.0.0.1 (or run it in a network namespace of its own) in tests.
//
// The wire format is written out here byte by byte, apart from the client's
// code, so that each side checks the other.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tools/UdpService.h"

namespace tools {

// What the recorder simulator announces itself as.
inline constexpr char kSimulatorModel[] = "Corvane NVR-SIM";
inline constexpr char kSimulatorVersion[] = "2.0.0-sim";

using DiscoveryRecordBytes = std::array<std::uint8_t, 72>;

struct DiscoveryDevice {
    std::array<std::uint8_t, 6> mac{};
    std::uint32_t ipMode = 0;     // 0 fixed, 1 DHCP, 2 PPPoE
    std::string ip = "127.0.0.1"; // dotted addresses
    std::string gateway = "0.0.0.0";
    std::string mask = "255.0.0.0";
    std::int32_t basePort = 2220;
    std::int32_t httpPort = 80;
    std::string model;            // at most 16 bytes are sent
    std::string version;          // at most 16 bytes are sent
    std::array<std::uint8_t, 2> reserved1{};
    std::array<std::uint8_t, 8> reserved2{};
};

// The 72-byte record of a device; false for an address that is not dotted IPv4.
bool EncodeDiscoveryRecord(const DiscoveryDevice& device, DiscoveryRecordBytes* out);
// "MAC mode ip mask gateway base http" of a record, as the simulator prints it.
std::string DescribeDiscoveryRecord(const DiscoveryRecordBytes& record);

class DiscoveryResponder : public UdpService {
public:
    DiscoveryResponder();
    ~DiscoveryResponder() override;

    // Binds address:port (port 0: any free port) and starts answering.
    bool Start(const std::string& address, int port, std::string* error) { return Open(address, port, error); }

    // The replies given to each discover request, one datagram per entry
    // (normally the 24-byte reply header and a record; tests may set any bytes).
    void SetReplies(std::vector<std::vector<std::uint8_t>> datagrams);
    // One reply datagram for a device.
    static std::vector<std::uint8_t> ReplyFor(const DiscoveryDevice& device);

    // Called on the responder's thread for every set-IP-settings request.
    void OnSetIp(std::function<void(const DiscoveryRecordBytes& record)> callback);

    // Every datagram received, as received (up to 512 bytes each).
    std::vector<std::vector<std::uint8_t>> Received() const;
    int DiscoverRequests() const { return discoverRequests_.load(); }
    int SetIpRequests() const { return setIpRequests_.load(); }

    // Sends raw bytes to 127.0.0.1:port from the responder's socket.
    bool SendTo(int port, const std::vector<std::uint8_t>& bytes);

private:
    void OnDatagram(const std::uint8_t* data, std::size_t size, const sockaddr_in& from, bool toBroadcast) override;

    mutable std::mutex lock_;
    std::vector<std::vector<std::uint8_t>> replies_;
    std::vector<std::vector<std::uint8_t>> received_;
    std::function<void(const DiscoveryRecordBytes&)> onSetIp_;
    std::atomic<int> discoverRequests_{0};
    std::atomic<int> setIpRequests_{0};
};

}  // namespace tools
