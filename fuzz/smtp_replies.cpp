// What a mail server sends, as the SMTP sender reads it: whole replies cut
// from the bytes as they arrive (in reads as the connection makes them, and
// in pieces whose size changes with the input), each checked for the codes the dialogue expects and read as an
// EHLO reply's extensions. The replies must not depend on the pieces, must
// stay within the cap, and must be the received bytes in order.

#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "link/SmtpMail.h"
#include "link/SmtpReply.h"

namespace {

struct Taken {
    std::vector<std::string> replies;
    smtp::ReplyCut last = smtp::ReplyCut::NeedMore;
};

// As the sender's connection reads: take replies while there are whole ones,
// read a piece more when it needs more, stop at a reply too long.
Taken TakeAll(const std::string& bytes, std::size_t step)
{
    Taken out;
    smtp::ReplyReader reader;
    std::size_t given = 0;
    for (;;) {
        std::string reply;
        out.last = reader.Take(&reply);
        if (out.last == smtp::ReplyCut::Whole) {
            out.replies.push_back(std::move(reply));
            continue;
        }
        if (out.last == smtp::ReplyCut::TooLong || given == bytes.size())
            return out;
        const std::size_t n = std::min(step, bytes.size() - given);
        reader.Append(bytes.data() + given, n);
        given += n;
    }
}

void CheckReply(const std::string& reply)
{
    if (reply.empty() || reply.size() > smtp::kMaxReply || reply.back() != '\n')
        std::abort();
    // Every line but the last goes on ("nnn-"); the last does not.
    std::size_t start = 0;
    while (start < reply.size()) {
        const std::size_t end = reply.find('\n', start);
        const bool last = end + 1 == reply.size();
        const bool goesOn = end - start >= 4 && reply[start + 3] == '-';
        if (goesOn == last)
            std::abort();
        start = end + 1;
    }
    for (const char* code : {"220", "250", "334", "235", "354"})
        SmtpReplyHasCode(reply.c_str(), code);
    const std::vector<std::string> extensions = smtp::Extensions(reply);
    smtp::Offers(extensions, "STARTTLS");
    bool anyAuth = false;
    const bool login = smtp::OffersAuth(extensions, "LOGIN", &anyAuth);
    const bool plain = smtp::OffersAuth(extensions, "PLAIN", &anyAuth);
    if ((login || plain) && !anyAuth)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Reads of at most 4096 bytes, as the connection makes them, and pieces
    // from single bytes up that change with the input.
    const Taken whole = TakeAll(bytes, 4096);
    const Taken pieces = TakeAll(bytes, 1 + size % 61);
    if (whole.replies != pieces.replies || whole.last != pieces.last)
        std::abort();
    std::string joined;
    for (const std::string& reply : whole.replies) {
        CheckReply(reply);
        joined += reply;
    }
    if (bytes.compare(0, joined.size(), joined) != 0)
        std::abort();
    return 0;
}
