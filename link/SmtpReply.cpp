/*
 * Cuts the bytes of a mail server into whole replies and searches the extension list of an EHLO
 * reply, all in memory. Appended bytes wait in the reader until Take finds a reply's last line;
 * Extensions then splits such a reply into upper-case lines for Offers and OffersAuth.
 */
#include "link/SmtpReply.h"

#include <cctype>

namespace smtp {

ReplyCut ReplyReader::Take(std::string* reply)
{
    for (;;) {
        const std::size_t start = checked_;
        const std::size_t end = received_.find('\n', start);
        if (end == std::string::npos)
            return received_.size() > kMaxReply ? ReplyCut::TooLong : ReplyCut::NeedMore;
        const std::size_t next = end + 1;
        if (next > kMaxReply)
            return ReplyCut::TooLong;
        // "250-SIZE" goes on to another line; "250 OK" ends the reply.
        if (next - start < 4 || received_[start + 3] != '-') {
            reply->assign(received_, 0, next);
            // Bytes after the reply stay for the next Take, which starts again at the front.
            received_.erase(0, next);
            checked_ = 0;
            return ReplyCut::Whole;
        }
        checked_ = next;
    }
}

void ReplyReader::Clear()
{
    received_.clear();
    checked_ = 0;
}

std::vector<std::string> Extensions(const std::string& reply)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    bool first = true;
    while (start < reply.size()) {
        std::size_t end = reply.find('\n', start);
        if (end == std::string::npos)
            end = reply.size();
        std::string line = reply.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (first) {  // the greeting line names the server
            first = false;
            continue;
        }
        if (line.size() > 4) {
            std::string ext = line.substr(4);
            for (char& c : ext)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            out.push_back(ext);
        }
    }
    return out;
}

bool Offers(const std::vector<std::string>& extensions, const std::string& name)
{
    for (const std::string& e : extensions) {
        // The added blank keeps "STARTTLSX" from matching "STARTTLS". Names must be given in upper
        // case.
        if (e == name || e.rfind(name + " ", 0) == 0)
            return true;
    }
    return false;
}

bool OffersAuth(const std::vector<std::string>& extensions, const std::string& mechanism, bool* anyAuth)
{
    for (const std::string& e : extensions) {
        if (e.rfind("AUTH ", 0) != 0 && e.rfind("AUTH=", 0) != 0)
            continue;
        *anyAuth = true;
        // Blanks at both ends let the first and last mechanism match as whole words; both prefixes
        // are 5 characters long.
        const std::string list = " " + e.substr(5) + " ";
        if (list.find(" " + mechanism + " ") != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace smtp
