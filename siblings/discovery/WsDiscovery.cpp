/*
 * Builds the WS-Discovery Probe and turns the datagrams that come back into device records. A
 * caller makes a message id, sends the Probe built from it and passes the same id to
 * ReadProbeMatches with each reply, which is how answers to other probes are told apart. The
 * matches then go through one FoundDevices for the whole probe, and FillRecord copies a new one
 * into the fixed-size record. Apart from the set inside FoundDevices, no state is kept between
 * calls.
 */
#include "siblings/discovery/WsDiscovery.h"

#include <QString>
#include <QUuid>
#include <algorithm>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>

namespace wsd {

namespace {

constexpr char kSoapNs[] = "http://www.w3.org/2003/05/soap-envelope";
constexpr char kAddressingNs[] = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
constexpr char kDiscoveryNs[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
constexpr char kOnvifNetworkNs[] = "http://www.onvif.org/ver10/network/wsdl";

// Drops the namespace prefix, as each device picks its own: "SOAP-ENV:Envelope" and "s:Envelope"
// both give "Envelope". The view points into the node's name and lasts only as long as the
// document.
std::string_view LocalName(const pugi::xml_node& node)
{
    std::string_view name = node.name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Returns the first element child with that local name, or a null node. A null parent has no
// children, so lookups can be chained without checking each step.
pugi::xml_node Child(const pugi::xml_node& parent, std::string_view localName)
{
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && LocalName(n) == localName)
            return n;
    return {};
}

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The list's items separated by single blanks; false when an item holds a
// control character.
bool NormaliseList(std::string_view text, std::string* out)
{
    // Leading, trailing and repeated blanks vanish: "  a \t b\n" becomes "a b". Empty text gives
    // an empty list and true.
    out->clear();
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsXmlBlank(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !IsXmlBlank(text[i])) {
            // Without the unsigned cast, the bytes of multi-byte UTF-8 characters could be
            // negative and be refused as control characters.
            const auto c = static_cast<unsigned char>(text[i]);
            if (c < 0x20 || c == 0x7F)
                return false;
            ++i;
        }
        if (i > start) {
            if (!out->empty())
                out->push_back(' ');
            out->append(text.substr(start, i - start));
        }
    }
    return true;
}

std::u16string ToUtf16(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toStdU16String();
}

}  // namespace

std::string NewMessageId()
{
    return "uuid:" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

std::string BuildProbe(std::string_view messageId)
{
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    auto envelope = doc.append_child("s:Envelope");
    envelope.append_attribute("xmlns:s") = kSoapNs;
    envelope.append_attribute("xmlns:wsa") = kAddressingNs;
    envelope.append_attribute("xmlns:d") = kDiscoveryNs;
    envelope.append_attribute("xmlns:dn") = kOnvifNetworkNs;
    auto header = envelope.append_child("s:Header");
    auto action = header.append_child("wsa:Action");
    action.append_attribute("s:mustUnderstand") = "1";
    action.text() = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe";
    // The view need not end in a NUL, hence the temporary string; pugixml copies the text before
    // the temporary goes.
    header.append_child("wsa:MessageID").text() = std::string(messageId).c_str();
    header.append_child("wsa:ReplyTo").append_child("wsa:Address").text() =
        "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";
    auto to = header.append_child("wsa:To");
    to.append_attribute("s:mustUnderstand") = "1";
    to.text() = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
    envelope.append_child("s:Body").append_child("d:Probe").append_child("d:Types").text() =
        "dn:NetworkVideoTransmitter";
    std::ostringstream out;
    // Raw format adds no indentation or line breaks, which keeps the datagram small.
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

// Applies its checks from the outside in: size, XML, envelope, message id, then each match. The
// verdict names the first check that failed; empty or oversized input keeps the initial NotXml.
ProbeReply ReadProbeMatches(const std::uint8_t* data, std::size_t length, std::string_view messageId)
{
    ProbeReply reply;
    if (!data || length == 0 || length > kMaxDatagram)
        return reply;
    pugi::xml_document doc;
    // Predefined entities and character references only; a document type is skipped.
    if (!doc.load_buffer(data, length, pugi::parse_default, pugi::encoding_auto))
        return reply;
    const pugi::xml_node envelope = doc.document_element();
    const pugi::xml_node body = Child(envelope, "Body");
    const pugi::xml_node matches = Child(body, "ProbeMatches");
    if (LocalName(envelope) != "Envelope" || !matches) {
        reply.verdict = ReplyVerdict::NotProbeMatches;
        return reply;
    }
    std::string relatesTo;
    NormaliseList(Child(Child(envelope, "Header"), "RelatesTo").text().as_string(), &relatesTo);
    // The test for an empty id matters: a reply without RelatesTo normalises to an empty string
    // and would otherwise equal it.
    if (messageId.empty() || relatesTo != messageId) {
        reply.verdict = ReplyVerdict::OtherProbe;
        return reply;
    }
    reply.verdict = ReplyVerdict::Matches;
    for (pugi::xml_node m = matches.first_child(); m; m = m.next_sibling()) {
        if (m.type() != pugi::node_element || LocalName(m) != "ProbeMatch")
            continue;
        // Only kept matches count toward the cap. With 70 usable entries, 64 are kept and 6 are
        // counted as dropped.
        if (reply.matches.size() >= kMaxMatchesPerReply) {
            ++reply.droppedMatches;
            continue;
        }
        std::string xaddrs;
        if (!NormaliseList(Child(m, "XAddrs").text().as_string(), &xaddrs) || xaddrs.empty()) {
            ++reply.droppedMatches;
            continue;
        }
        ProbeMatch match;
        match.xaddrs = ToUtf16(xaddrs);
        // An overlong address list is dropped whole, since cutting it could leave half an address.
        // The limit counts UTF-16 units, so it is tested after the conversion.
        if (match.xaddrs.size() > kMaxXAddrsChars) {
            ++reply.droppedMatches;
            continue;
        }
        std::string endpoint;
        // A control character here leaves the endpoint empty but keeps the match, which
        // FoundDevices then identifies by its service addresses.
        if (NormaliseList(Child(Child(m, "EndpointReference"), "Address").text().as_string(), &endpoint)) {
            match.endpoint = ToUtf16(endpoint);
            if (match.endpoint.size() > kMaxEndpointChars) {
                // If units 129 and 130 form a surrogate pair, the cut leaves its first half at the
                // end; removing that leaves 128 units.
                match.endpoint.resize(kMaxEndpointChars);
                if (QChar::isHighSurrogate(match.endpoint.back()))  // never half a pair
                    match.endpoint.pop_back();
            }
        }
        reply.matches.push_back(std::move(match));
    }
    return reply;
}

FoundDevices::Added FoundDevices::Add(const ProbeMatch& match)
{
    // Tested before the lookup, so once the set is full even a known endpoint yields Full.
    if (seen_.size() >= kMaxEndpointsPerProbe)
        return Added::Full;
    const std::u16string& key = match.endpoint.empty() ? match.xaddrs : match.endpoint;
    return seen_.insert(key).second ? Added::New : Added::Again;
}

void FillRecord(const ProbeMatch& match, discovery_device_t* record)
{
    // Zeroing first supplies the terminators, as each copy below stops at least one unit short of
    // its field, and it clears what an earlier device left in a reused record.
    std::memset(record, 0, sizeof *record);
    const std::size_t endpointChars = std::min(match.endpoint.size(), std::size_t(DISCOVERY_ENDPOINT_CHARS - 1));
    std::copy_n(match.endpoint.data(), endpointChars, record->endpoint);
    const std::size_t xaddrChars = std::min(match.xaddrs.size(), std::size_t(DISCOVERY_XADDRS_CHARS - 1));
    std::copy_n(match.xaddrs.data(), xaddrChars, record->xaddrs);
}

}  // namespace wsd
