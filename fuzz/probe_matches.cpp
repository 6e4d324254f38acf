// A WS-Discovery reply as the discovery library reads it for its probe: what
// it keeps must fit the device record (counts and lengths capped, no control
// characters in the service addresses).

#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "siblings/discovery/WsDiscovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string kMessageId = "uuid:9f1c2e7a-5d43-4b8e-a0f1-3c6d2b7e8a90";
    const wsd::ProbeReply reply = wsd::ReadProbeMatches(data, size, kMessageId);
    if (reply.matches.size() > wsd::kMaxMatchesPerReply)
        std::abort();
    if (reply.verdict != wsd::ReplyVerdict::Matches && !reply.matches.empty())
        std::abort();
    for (const wsd::ProbeMatch& match : reply.matches) {
        if (match.endpoint.size() > wsd::kMaxEndpointChars || match.xaddrs.size() > wsd::kMaxXAddrsChars ||
            match.xaddrs.empty())
            std::abort();
        for (char16_t c : match.xaddrs) {
            if (c < 0x20 || c == 0x7F)
                std::abort();
        }
    }
    return 0;
}
