// The replies one WS-Discovery probe gathers, as the discovery library reads
// them: the datagrams (the input split at each pair of bytes 0xFF 0xFF) read
// for our probe, each endpoint reported once, and the record handed to the
// caller filled from the match: both texts whole and NUL-terminated within
// their fields.

#include <cstdlib>
#include <set>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "siblings/discovery/WsDiscovery.h"

namespace {

std::u16string Field(const std::uint16_t* field, std::size_t chars)
{
    std::size_t n = 0;
    while (n < chars && field[n] != 0)
        ++n;
    if (n == chars)
        std::abort();  // no terminator within the field
    return std::u16string(reinterpret_cast<const char16_t*>(field), n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string kMessageId = "uuid:9f1c2e7a-5d43-4b8e-a0f1-3c6d2b7e8a90";
    const std::string input(reinterpret_cast<const char*>(data), size);
    wsd::FoundDevices devices;
    std::set<std::u16string> reported;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find("\xFF\xFF", start);
        if (end == std::string::npos)
            end = input.size();
        const wsd::ProbeReply reply = wsd::ReadProbeMatches(
            reinterpret_cast<const std::uint8_t*>(input.data() + start), end - start, kMessageId);
        start = end + 2;
        for (const wsd::ProbeMatch& match : reply.matches) {
            const wsd::FoundDevices::Added added = devices.Add(match);
            if (added == wsd::FoundDevices::Added::Full)
                break;
            const std::u16string& key = match.endpoint.empty() ? match.xaddrs : match.endpoint;
            if ((added == wsd::FoundDevices::Added::New) != (reported.count(key) == 0))
                std::abort();
            if (added != wsd::FoundDevices::Added::New)
                continue;
            reported.insert(key);
            discovery_device_t record;
            wsd::FillRecord(match, &record);
            if (Field(record.endpoint, DISCOVERY_ENDPOINT_CHARS) != match.endpoint ||
                Field(record.xaddrs, DISCOVERY_XADDRS_CHARS) != match.xaddrs)
                std::abort();
        }
    }
    if (devices.Count() != reported.size() || devices.Count() > wsd::kMaxEndpointsPerProbe)
        std::abort();
    return 0;
}
