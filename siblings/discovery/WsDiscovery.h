#pragma once
// WS-Discovery as the discovery library speaks it: the Probe for ONVIF video
// transmitters and the reading of the ProbeMatches that devices send back.
//
// Replies are outside input. ReadProbeMatches is a plain function over bytes
// (no sockets, no state) so that a fuzzing driver can call it: it reads the
// XML with the DOM (no entity expansion, no document type), takes only a
// ProbeMatches whose RelatesTo is our probe's message id, and drops service
// addresses that are empty, hold control characters or do not fit the
// device record.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/libraries/discovery.h"

namespace wsd {

inline constexpr char kMulticastAddress[] = "239.255.255.250";
inline constexpr std::uint16_t kPort = 3702;
inline constexpr std::size_t kMaxDatagram = 65536;  // one UDP datagram at most
inline constexpr std::size_t kMaxMatchesPerReply = 64;
inline constexpr std::size_t kMaxEndpointChars = 129;  // what the record's endpoint field holds
inline constexpr std::size_t kMaxXAddrsChars = 1023;   // what the record's address field holds
inline constexpr std::size_t kMaxEndpointsPerProbe = 4096;

// A Probe for dn:NetworkVideoTransmitter with the given message id ("uuid:...").
std::string BuildProbe(std::string_view messageId);
// A new message id "uuid:<random UUID>".
std::string NewMessageId();

struct ProbeMatch {
    std::u16string endpoint;  // endpoint reference address, cut to kMaxEndpointChars
    std::u16string xaddrs;    // service addresses separated by single blanks
};

enum class ReplyVerdict {
    Matches,         // a ProbeMatches for our probe (it may list no usable device)
    NotXml,          // the bytes are not a well-formed XML document
    NotProbeMatches, // no SOAP envelope with a ProbeMatches body
    OtherProbe,      // RelatesTo missing or naming another message
};

struct ProbeReply {
    ReplyVerdict verdict = ReplyVerdict::NotXml;
    std::vector<ProbeMatch> matches;  // at most kMaxMatchesPerReply
    int droppedMatches = 0;           // matches without usable service addresses, or past the cap
};

ProbeReply ReadProbeMatches(const std::uint8_t* data, std::size_t length, std::string_view messageId);

// The devices one probe has found, across all the replies it gathers: each
// endpoint once (a device without an endpoint reference by its service
// addresses), at most kMaxEndpointsPerProbe.
class FoundDevices {
public:
    enum class Added {
        New,      // not found before: report it
        Again,    // found before
        Full,     // the probe has found as many as it keeps: gather no more
    };
    Added Add(const ProbeMatch& match);
    std::size_t Count() const { return seen_.size(); }

private:
    std::set<std::u16string> seen_;
};

// The record handed to the caller for a match: both texts cut to their
// fields and NUL-terminated, the rest of the record zero.
void FillRecord(const ProbeMatch& match, discovery_device_t* record);

}  // namespace wsd
