#pragma once
// What a mail server sends, read apart from the connection: whole replies cut
// from the bytes as they are received, and the extensions an EHLO reply
// lists. SendSmtpMail reads the server through these, and so does the
// fuzzing driver; they do no I/O.

#include <cstddef>
#include <string>
#include <vector>

namespace smtp {

inline constexpr std::size_t kMaxReply = 16 * 1024;  // one reply, all its lines

enum class ReplyCut {
    NeedMore,  // no whole reply yet: read more and ask again
    Whole,     // a whole reply was taken
    TooLong,   // the reply (whole or not) is longer than kMaxReply: the server is not read further
};

// The bytes received and not yet taken as replies. A reply is its lines up to
// the first one whose code is not followed by '-' (a line shorter than four
// bytes ends the reply too), each with its line end. Lines already seen to go
// on are not looked at again, so a server that sends a byte at a time costs
// no more than one that sends its reply at once.
class ReplyReader {
public:
    void Append(const char* bytes, std::size_t size) { received_.append(bytes, size); }
    // Whole: the first whole reply is in `reply` and no longer received.
    ReplyCut Take(std::string* reply);
    // Forgets what was received (nothing sent before TLS is read after it).
    void Clear();
    const std::string& Received() const { return received_; }

private:
    std::string received_;
    std::size_t checked_ = 0;  // bytes at the front that are whole lines going on
};

// The extensions an EHLO reply lists (every line after the first, without its
// code and line end), in upper case.
std::vector<std::string> Extensions(const std::string& reply);

// True when the extension is listed, alone or with parameters.
bool Offers(const std::vector<std::string>& extensions, const std::string& name);

// True when an AUTH line ("AUTH" or "AUTH=") lists the mechanism; `anyAuth`
// is set when there is any AUTH line at all.
bool OffersAuth(const std::vector<std::string>& extensions, const std::string& mechanism, bool* anyAuth);

}  // namespace smtp
