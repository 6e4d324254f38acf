#pragma once
// An ONVIF device's WS-Discovery side for tests: it reads probes on UDP
// (bound to 127.0.0.1, or joined to the discovery group inside a test's own
// network namespace) and answers each from a script, to the prober alone.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tools/UdpService.h"

namespace wsdtest {

struct Endpoint {
    std::string address;  // endpoint reference, e.g. "urn:uuid:..."
    std::string xaddrs;   // service addresses, blank separated
};

// A ProbeMatches envelope relating to the message id.
std::string ProbeMatches(const std::string& relatesTo, const std::vector<Endpoint>& endpoints);

class WsDiscoveryResponder : public tools::UdpService {
public:
    // The datagrams to send back for a probe with this message id.
    using Script = std::function<std::vector<std::string>(const std::string& messageId)>;

    WsDiscoveryResponder() = default;
    ~WsDiscoveryResponder() override;

    // Binds address:port (0: any free port); with joinGroup also joins
    // 239.255.255.250 on the interface of 127.0.0.1.
    bool Start(const std::string& address, int port, bool joinGroup, std::string* error);

    void SetScript(Script script);
    // Answers every probe with these endpoints.
    void Answer(std::vector<Endpoint> endpoints);

    int Probes() const { return probes_.load(); }
    std::vector<std::string> ProbeTexts() const;
    std::string LastMessageId() const;
    // Sends a datagram to the last prober.
    bool SendToLastProber(const std::string& datagram);

private:
    void OnDatagram(const std::uint8_t* data, std::size_t size, const sockaddr_in& from, bool toBroadcast) override;

    mutable std::mutex lock_;
    Script script_;
    std::vector<std::string> probeTexts_;
    std::string lastMessageId_;
    sockaddr_in lastProber_{};
    bool probed_ = false;
    std::atomic<int> probes_{0};
};

}  // namespace wsdtest
