// A SOAP reply of an ONVIF device as the helper library reads it: the body of
// an HTTP reply (status 200, and a 500 for the fault path) read as the
// envelope of each operation the library calls, and each answer read into
// what the library keeps (clock, device texts, media service path, profiles,
// stream address).

#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/libraries/Strand10.h"
#include "siblings/strand10/OnvifSession.h"

namespace {

int Read(const QByteArray& body, int status, const char* expected, strand::SoapReply* reply)
{
    strand::HttpReply http;
    http.status = status;
    http.body = body;
    const int rc = strand::ReadReply(http, expected, reply);
    if (rc != STRAND_OK && rc != STRAND_NOT_AUTHORIZED && rc != STRAND_E_FAULT && rc != STRAND_E_HTTP &&
        rc != STRAND_E_REPLY)
        std::abort();
    if ((rc == STRAND_OK) != bool(reply->content) || (rc == STRAND_OK && status != 200))
        std::abort();
    // An answer never comes from a document that declares a type (and so could define entities).
    for (pugi::xml_node n = reply->document.first_child(); rc == STRAND_OK && n; n = n.next_sibling()) {
        if (n.type() == pugi::node_doctype)
            std::abort();
    }
    return rc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body = fuzz::Bytes(data, size);
    {
        strand::SoapReply reply;
        if (Read(body, 200, "GetSystemDateAndTimeResponse", &reply) == STRAND_OK) {
            if (const auto clock = strand::ReadDeviceClock(reply.content); clock && !clock->isValid())
                std::abort();
        }
    }
    {
        strand::SoapReply reply;
        if (Read(body, 200, "GetDeviceInformationResponse", &reply) == STRAND_OK)
            strand::ReadDeviceInformation(reply.content);
    }
    {
        strand::SoapReply reply;
        if (Read(body, 200, "GetCapabilitiesResponse", &reply) == STRAND_OK) {
            // The path goes into the request line as it is.
            if (const auto path = strand::ReadMediaServicePath(reply.content)) {
                if (!path->startsWith('/'))
                    std::abort();
                for (char c : *path) {
                    if (c <= 0x20 || c >= 0x7F || c == '#')
                        std::abort();
                }
            }
        }
    }
    {
        strand::SoapReply reply;
        if (Read(body, 200, "GetProfilesResponse", &reply) == STRAND_OK) {
            if (strand::ReadProfiles(reply.content).size() > STRAND_MAX_PROFILES)
                std::abort();
        }
    }
    {
        strand::SoapReply reply;
        if (Read(body, 200, "GetStreamUriResponse", &reply) == STRAND_OK)
            strand::ReadStreamUri(reply.content);
    }
    strand::SoapReply fault;
    Read(body, 500, "GetProfilesResponse", &fault);
    return 0;
}
