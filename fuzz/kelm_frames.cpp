// Frames as a recorder sends them: the first part of the input goes to the
// receive connection (commands and notifications, answered), the second to
// the send connection (late replies and stray frames). Each payload also goes
// through the network manager's decoding of notifications and login replies.

#include <csignal>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "fuzz/KelmFeed.h"
#include "link/NetworkMngr.h"

namespace {

int OnFrame(void*, int, int, std::uint32_t id, const void* payload, std::uint32_t size, void* response,
            std::uint32_t* responseSize)
{
    QString text;
    CNetworkMngr::DecodeNotification(id, payload, size, &text);
    CNetworkMngr::LoginReplyStatus(payload, size);
    if (!response || !responseSize)
        return 0;
    // A reply whose size the payload chooses, now and then larger than the
    // first area, so that the larger area is asked for.
    const auto* bytes = static_cast<const unsigned char*>(payload);
    const std::uint32_t want = size > 0 ? (bytes[0] * 263u) % 70000u : 0;
    if (want > *responseSize) {
        *responseSize = want;
        return KELMC_ETOOBIG;
    }
    std::memset(response, 0x5A, want);
    *responseSize = want;
    return 0;
}

kelmc_instance_t* Instance()
{
    static kelmc_instance_t* inst = [] {
        kelmc_params_t params{};
        params.client_only = 1;
        params.timeout = 1;
        return kelmc_create(&params, nullptr, nullptr, nullptr);
    }();
    return inst;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    std::signal(SIGPIPE, SIG_IGN);
    QByteArray incoming, stray;
    fuzz::Split(data, size, &incoming, &stray);
    kelm_feed(Instance(), reinterpret_cast<const unsigned char*>(incoming.constData()),
              static_cast<std::size_t>(incoming.size()), reinterpret_cast<const unsigned char*>(stray.constData()),
              static_cast<std::size_t>(stray.size()), &OnFrame, nullptr, 256);
    return 0;
}
