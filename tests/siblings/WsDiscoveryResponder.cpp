/*
 * Plays the answering device in the discovery tests: it records each datagram that arrives and
 * sends its sender whatever the current script returns for the message id found in it. OnDatagram
 * reads that id from the envelope, and ProbeMatches builds replies that carry it back in
 * RelatesTo. Tests set the script and read the recorded probes through methods that take lock_, as
 * OnDatagram does. SendToLastProber has an address to send to only once a datagram has come in.
 */
#include "WsDiscoveryResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <pugixml.hpp>

namespace wsdtest {

namespace {

// Matches by local name, so the sender may use any namespace prefixes. The result is empty for
// text that does not parse and for an envelope without a MessageID.
std::string MessageIdOf(const std::string& probe)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(probe.data(), probe.size()))
        return {};
    pugi::xpath_query query("/*[local-name()='Envelope']/*[local-name()='Header']/*[local-name()='MessageID']");
    return query.evaluate_string(doc);
}

// Quotes stay as they are, because the results go only into element text, not into attributes.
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

// The envelope's own MessageID is the same in every reply, so replies differ only in relatesTo and
// the endpoints.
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

// Stops here because OnDatagram uses members that are already destroyed when the base destructor
// runs.
WsDiscoveryResponder::~WsDiscoveryResponder() { Stop(); }

bool WsDiscoveryResponder::Start(const std::string& address, int port, bool joinGroup, std::string* error)
{
    if (!Open(address, port, error))
        return false;
    if (joinGroup) {
        ip_mreq group{};
        ::inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
        ::inet_pton(AF_INET, "127.0.0.1", &group.imr_interface);
        if (::setsockopt(Socket(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
            if (error)
                *error = std::string("cannot join the discovery group: ") + std::strerror(errno);
            // Comes after the error text is built, since calls made while stopping may change
            // errno.
            Stop();
            return false;
        }
    }
    return true;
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
    sockaddr_in to{};
    {
        // The lock covers only the copy of the address, not the send.
        std::lock_guard l(lock_);
        if (!probed_)
            return false;
        to = lastProber_;
    }
    return SendTo(datagram.data(), datagram.size(), to);
}

void WsDiscoveryResponder::OnDatagram(const std::uint8_t* data, std::size_t size, const sockaddr_in& from, bool)
{
    const std::string probe(reinterpret_cast<const char*>(data), size);
    const std::string id = MessageIdOf(probe);
    Script script;
    {
        std::lock_guard l(lock_);
        probeTexts_.push_back(probe);
        lastMessageId_ = id;
        lastProber_ = from;
        probed_ = true;
        // The script is copied under the lock and called after its release, so a script may itself
        // call SetScript or ProbeTexts; lock_ is not recursive.
        script = script_;
    }
    // Counted after the probe is stored, so a test that sees Probes() at 1 can read
    // ProbeTexts().at(0).
    ++probes_;
    if (!script)
        return;
    for (const std::string& reply : script(id))
        SendTo(reply.data(), reply.size(), from);
}

}  // namespace wsdtest
