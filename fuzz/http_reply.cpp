// An ONVIF device's HTTP reply as the helper library reads it off the
// socket: the status line, the headers, a sized, chunked or closed-off body,
// fed all at once and in pieces (the reader must come to the same reply
// however the bytes arrive), then the end of the connection; a whole reply's
// Digest challenge answered and its body read as a SOAP envelope.

#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "siblings/strand10/Http.h"
#include "siblings/strand10/Soap.h"

namespace {

using strand::HttpReplyReader;
using State = HttpReplyReader::State;

struct Outcome {
    State fed;       // after the last byte
    State finished;  // after the end of the connection
    strand::HttpReply reply;
};

Outcome Read(const QByteArray& bytes, qsizetype step)
{
    HttpReplyReader reader;
    for (qsizetype at = 0; at < bytes.size() && reader.Current() == State::NeedMore; at += step)
        reader.Feed(QByteArrayView(bytes).sliced(at, std::min(step, bytes.size() - at)));
    if (bytes.isEmpty())
        reader.Feed({});
    Outcome out{reader.Current(), reader.Finish(), {}};
    if (out.finished == State::Done)
        out.reply = reader.TakeReply();
    return out;
}

bool Same(const Outcome& a, const Outcome& b)
{
    return a.fed == b.fed && a.finished == b.finished && a.reply.status == b.reply.status &&
           a.reply.headers == b.reply.headers && a.reply.body == b.reply.body;
}

void Check(const strand::HttpReply& reply)
{
    // An interim reply (1xx) is never the reply.
    if (reply.status < 0 || reply.status > 999 || (reply.status >= 100 && reply.status < 200) ||
        reply.body.size() > strand::kMaxBody)
        std::abort();
    for (const auto& [name, value] : reply.headers) {
        if (name.isEmpty() || name != name.toLower())
            std::abort();
        for (char c : name) {
            if (c <= 0x20 || c >= 0x7F)
                std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    const Outcome whole = Read(bytes, std::max<qsizetype>(bytes.size(), 1));
    // Pieces of one byte for short replies (every boundary), else of a size
    // that changes with the input.
    const qsizetype step = bytes.size() <= 4096 ? 1 : 2 + static_cast<qsizetype>(size % 61);
    if (!Same(whole, Read(bytes, step)))
        std::abort();
    if (whole.finished != State::Done)
        return 0;
    Check(whole.reply);

    const auto challenge = strand::FindDigestChallenge(whole.reply.Values("www-authenticate"));
    if (challenge) {
        const auto answer =
            strand::DigestAuthorization(*challenge, "admin", "secret", "POST", "/onvif/device_service", "0a4f113b");
        // The answer goes into the next request's headers as it is.
        if (answer && (answer->contains('\n') || answer->contains('\r')))
            std::abort();
    }
    strand::SoapReply soap;
    strand::ReadReply(whole.reply, "GetDeviceInformationResponse", &soap);
    return 0;
}
