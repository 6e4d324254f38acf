#include "WsDiscoveryResponder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <pugixml.hpp>

namespace wsdtest {

namespace {

std::string MessageIdOf(const std::string& probe)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(probe.data(), probe.size()))
        return {};
    pugi::xpath_query query("/*[local-name()='Envelope']/*[local-name()='Header']/*[local-name()='MessageID']");
    return query.evaluate_string(doc);
}

std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string ProbeMatches(const std::string& relatesTo, const std::vector<Endpoint>& endpoints)
{
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
        "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
        "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\">"
        "<SOAP-ENV:Header><wsa:MessageID>uuid:2f9c0a44-0000-4000-8000-000000000001</wsa:MessageID>"
        "<wsa:RelatesTo>" +
        Escaped(relatesTo) +
        "</wsa:RelatesTo>"
        "<wsa:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:To>"
        "<wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action>"
        "</SOAP-ENV:Header><SOAP-ENV:Body><d:ProbeMatches>";
    for (const Endpoint& e : endpoints)
        out += "<d:ProbeMatch><wsa:EndpointReference><wsa:Address>" + Escaped(e.address) +
               "</wsa:Address></wsa:EndpointReference><d:Types>dn:NetworkVideoTransmitter</d:Types>"
               "<d:Scopes>onvif://www.onvif.org/type/video_encoder</d:Scopes><d:XAddrs>" +
               Escaped(e.xaddrs) + "</d:XAddrs><d:MetadataVersion>1</d:MetadataVersion></d:ProbeMatch>";
    out += "</d:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return out;
}

WsDiscoveryResponder::~WsDiscoveryResponder() { Stop(); }

bool WsDiscoveryResponder::Start(const std::string& address, int port, bool joinGroup, std::string* error)
{
    auto fail = [&](const std::string& what) {
        if (error)
            *error = what + ": " + std::strerror(errno);
        Stop();
        return false;
    };
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (socket_ < 0)
        return fail("socket");
    const int on = 1;
    ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return fail("bind");
    socklen_t length = sizeof local;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
    if (joinGroup) {
        ip_mreq group{};
        ::inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
        ::inet_pton(AF_INET, "127.0.0.1", &group.imr_interface);
        if (::setsockopt(socket_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0)
            return fail("join the discovery group");
    }
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail("pipe");
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void WsDiscoveryResponder::Stop()
{
    if (thread_.joinable()) {
        const char b = 1;
        [[maybe_unused]] ssize_t ignored = ::write(wake_[1], &b, 1);
        thread_.join();
    }
    for (int* fd : {&socket_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void WsDiscoveryResponder::SetScript(Script script)
{
    std::lock_guard l(lock_);
    script_ = std::move(script);
}

void WsDiscoveryResponder::Answer(std::vector<Endpoint> endpoints)
{
    SetScript([endpoints](const std::string& id) { return std::vector<std::string>{ProbeMatches(id, endpoints)}; });
}

std::vector<std::string> WsDiscoveryResponder::ProbeTexts() const
{
    std::lock_guard l(lock_);
    return probeTexts_;
}

std::string WsDiscoveryResponder::LastMessageId() const
{
    std::lock_guard l(lock_);
    return lastMessageId_;
}

bool WsDiscoveryResponder::SendToLastProber(const std::string& datagram)
{
    std::vector<unsigned char> to;
    {
        std::lock_guard l(lock_);
        to = lastProber_;
    }
    if (to.size() != sizeof(sockaddr_in))
        return false;
    return ::sendto(socket_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(to.data()), sizeof(sockaddr_in)) > 0;
}

void WsDiscoveryResponder::Loop()
{
    std::vector<char> buffer(65536);
    for (;;) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0)
            continue;
        const std::string probe(buffer.data(), std::size_t(n));
        const std::string id = MessageIdOf(probe);
        Script script;
        {
            std::lock_guard l(lock_);
            probeTexts_.push_back(probe);
            lastMessageId_ = id;
            const auto* p = reinterpret_cast<const unsigned char*>(&from);
            lastProber_.assign(p, p + sizeof from);
            script = script_;
        }
        ++probes_;
        if (!script)
            continue;
        for (const std::string& reply : script(id))
            ::sendto(socket_, reply.data(), reply.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from),
                     sizeof from);
    }
}

}  // namespace wsdtest
