/*
 * Plays an ONVIF camera over HTTP on the loopback interface, with faults that can be switched
 * while it runs. Start opens the stop pipe and the listening socket and launches the accept
 * thread, which gives an accepted connection a thread of its own. That thread reads one request,
 * lets Answer check it and build the reply, records it, sends the reply and closes. The threads
 * share the request list, the used nonces and the open connections under lock_, while the fault
 * bits are atomic. Stop writes one byte that stays in the pipe, so that the waits on it end, and
 * then joins the threads before it closes what they use.
 */
#include "tools/OnvifDevice.h"

#include "tools/WaitReadable.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QString>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pugixml.hpp>
#include <sys/socket.h>
#include <unistd.h>

namespace tools {
namespace {

constexpr char kSoapNs[] = "http://www.w3.org/2003/05/soap-envelope";
constexpr char kDigestType[] = "#PasswordDigest";
// Checked only while the blank line that ends the head has not been found, so the buffer can pass
// this by up to one read.
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxBody = 1 << 20;
constexpr int kReadTimeoutMs = 10000;
// Largest distance, in either direction, between a token's Created time and the device's clock.
constexpr int kCreatedWindowSeconds = 300;
constexpr const char* kRealm = "onvif-device";

// Ties a fault bit to the name used in control lines. The values are combined with bitwise or, so
// each fault needs a bit of its own.
struct FaultName {
    OnvifFault fault;
    const char* name;
};
constexpr FaultName kFaultNames[] = {
    {kFaultWrongPassword, "wrong-password"}, {kFaultOnly401, "only-401"},
    {kFaultSilent, "silent"},                {kFaultSlow, "slow"},
    {kFaultMalformed, "malformed"},          {kFaultOversized, "oversized"},
    {kFaultNoProfiles, "no-profiles"},       {kFaultClockSkew, "clock-skew"},
    {kFaultForeignMedia, "foreign-media"},   {kFaultDigest, "digest"},
};

// Drops the namespace prefix, so that "tds:GetProfiles" and "GetProfiles" compare equal whatever
// prefix the client chose. The namespace URI is not looked at. The result points into the node's
// name and lives no longer than the document.
const char* LocalName(const pugi::xml_node& node)
{
    const char* colon = std::strrchr(node.name(), ':');
    return colon ? colon + 1 : node.name();
}

// Finds the first direct child element with this local name. Without one it returns a null node,
// which pugixml lets callers query like an empty one, so nested Child calls need no checks in
// between.
pugi::xml_node Child(const pugi::xml_node& node, const char* local)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && std::strcmp(LocalName(c), local) == 0)
            return c;
    }
    return {};
}

std::string Trim(std::string_view s)
{
    // The cast matters: isspace is undefined for a negative char, which a byte above 127 can be.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return std::string(s);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Collects pugixml's output, which can arrive in several pieces, hence the append.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

std::string Save(const pugi::xml_document& doc)
{
    StringWriter w;
    // Raw format adds no indentation or line breaks between the elements.
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return w.out;
}

// An envelope with the namespaces of the answers; returns s:Body.
pugi::xml_node NewEnvelope(pugi::xml_document& doc)
{
    pugi::xml_node env = doc.append_child("s:Envelope");
    // The prefixes are plain text to pugixml, which does not check them. A new prefix in an answer
    // must therefore be declared here too, or the client gets XML with an unbound prefix.
    env.append_attribute("xmlns:s") = kSoapNs;
    env.append_attribute("xmlns:tds") = "http://www.onvif.org/ver10/device/wsdl";
    env.append_attribute("xmlns:trt") = "http://www.onvif.org/ver10/media/wsdl";
    env.append_attribute("xmlns:tt") = "http://www.onvif.org/ver10/schema";
    env.append_attribute("xmlns:ter") = "http://www.onvif.org/ver10/error";
    return env.append_child("s:Body");
}

// Takes the text unescaped: pugixml escapes markup characters when the document is saved, so a
// profile name with < or & needs no preparation.
void AddText(pugi::xml_node parent, const char* name, const std::string& text)
{
    parent.append_child(name).text().set(text.c_str());
}

// Builds a whole response. extraHeaders goes in verbatim, so each header in it must end with CRLF,
// as the digest challenge does. An empty body gets no Content-Type but still a Content-Length of
// 0.
std::string HttpResponse(int status, const char* reason, const std::string& body,
                         const std::string& extraHeaders = {})
{
    std::string r = "HTTP/1.1 " + std::to_string(status) + ' ' + reason + "\r\n";
    r += "Server: onvif-device\r\n";
    if (!body.empty())
        r += "Content-Type: application/soap+xml; charset=utf-8\r\n";
    r += extraHeaders;
    r += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return r + body;
}

// Sends every SOAP fault with HTTP status 400. The code and subcode are qualified names, so their
// prefixes have to be among those that NewEnvelope declares.
std::string SoapFault(const char* code, const char* subcode, const char* text)
{
    pugi::xml_document doc;
    pugi::xml_node fault = NewEnvelope(doc).append_child("s:Fault");
    pugi::xml_node c = fault.append_child("s:Code");
    AddText(c, "s:Value", code);
    pugi::xml_node sub = c.append_child("s:Subcode");
    AddText(sub, "s:Value", subcode);
    pugi::xml_node reason = fault.append_child("s:Reason").append_child("s:Text");
    reason.append_attribute("xml:lang") = "en";
    reason.text().set(text);
    return HttpResponse(400, "Bad Request", Save(doc));
}

// The refusal for missing or wrong WS-Security credentials: a SOAP fault with status 400, unlike
// the HTTP digest refusal, which is a 401 with a challenge.
std::string NotAuthorized()
{
    return SoapFault("s:Sender", "ter:NotAuthorized", "The action requested requires authorization");
}

// Gives lower-case hex. The digest scheme hashes this text again and Answer compares the result as
// text, so the case matters.
std::string Md5Hex(const std::string& s)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Md5).toHex().toStdString();
}

// name=value pairs of an Authorization: Digest header (quotes removed).
std::map<std::string, std::string> DigestFields(std::string_view value)
{
    std::map<std::string, std::string> fields;
    // The seven characters are the scheme name and its space, matched in any case. Another scheme
    // or an absent header yields an empty map, which Answer treats as no credentials.
    if (Lower(std::string(value.substr(0, 7))) != "digest ")
        return fields;
    value.remove_prefix(7);
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && (value[i] == ' ' || value[i] == ','))
            ++i;
        // Text without a further equals sign ends the parse, and the pairs found so far are kept.
        const std::size_t eq = value.find('=', i);
        if (eq == std::string_view::npos)
            break;
        const std::string name = Lower(Trim(value.substr(i, eq - i)));
        i = eq + 1;
        std::string v;
        if (i < value.size() && value[i] == '"') {
            ++i;
            while (i < value.size() && value[i] != '"') {
                // A backslash in a quoted value is dropped and the character after it taken
                // literally, so an escaped quote does not end the value.
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                v += value[i++];
            }
            // Steps over the closing quote. If the quote is missing, i ends up beyond the end,
            // which the loop conditions handle.
            ++i;
        } else {
            while (i < value.size() && value[i] != ',')
                v += value[i++];
            v = Trim(v);
        }
        // A repeated name keeps its last value.
        fields[name] = v;
    }
    return fields;
}

// Each byte becomes two hex digits, so 16 bytes give 32 characters.
std::string RandomHex(int bytes)
{
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b += static_cast<char>(QRandomGenerator::system()->bounded(256));
    return b.toHex().toStdString();
}

// The clock and the capabilities stay open, so that a client can read the device's time before it
// has to put a matching Created time in a token. The HTTP-level faults in Answer come earlier and
// apply to every operation.
bool IsAuthenticatedOperation(const std::string& op)
{
    return op == "GetDeviceInformation" || op == "GetProfiles" || op == "GetStreamUri";
}

}  // namespace

// The set covers the cases a client has to handle: a profile with audio, one without (an empty
// encoding leaves the audio element out), and one whose token and name hold XML markup characters.
// That last token must come back unescaped and re-escaped correctly, or GetStreamUri does not find
// it.
std::vector<OnvifProfileFixture> DefaultOnvifProfiles()
{
    return {
        {"main", "MainStream", "H264", 1920, 1080, "G711", 8},
        {"sub", "SubStream", "H264", 640, 360, "", 0},
        {"tok<&\"3", "Mobile <&\"", "JPEG", 352, 288, "AAC", 16},
    };
}

// The match is exact, including case; an unknown name gives nullopt.
std::optional<OnvifFault> OnvifFaultByName(std::string_view name)
{
    for (const FaultName& f : kFaultNames) {
        if (name == f.name)
            return f.fault;
    }
    return std::nullopt;
}

std::vector<std::string> OnvifFaultNames()
{
    std::vector<std::string> names;
    for (const FaultName& f : kFaultNames)
        names.emplace_back(f.name);
    return names;
}

// Shared between the accept thread, which owns it through open_, and its own thread, which holds a
// bare pointer. It may be destroyed only after that thread has been joined.
struct OnvifDevice::Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
};

// faults_ is read from options_, not from the moved argument, so options_ must be declared before
// it. The digest nonce is drawn once and stays valid for the object's whole life, across
// connections.
OnvifDevice::OnvifDevice(OnvifDeviceOptions options) : options_(std::move(options)), faults_(options_.faults)
{
    digestNonce_ = RandomHex(16);
}

// Stop comes first because connection threads still write to the log. stdout is left open, since
// ownLog_ is set only for a file opened here.
OnvifDevice::~OnvifDevice()
{
    Stop();
    if (ownLog_ && log_)
        std::fclose(log_);
}

// Useful only after Start, which stores the port actually bound.
std::string OnvifDevice::ServiceAddress() const
{
    return "http://127.0.0.1:" + std::to_string(port_) + kDevicePath;
}

// Changes one bit atomically, so concurrent changes to other faults are not lost. Requests load
// the bits as they are handled, so no restart is needed.
void OnvifDevice::SetFault(OnvifFault fault, bool on)
{
    if (on)
        faults_.fetch_or(fault);
    else
        faults_.fetch_and(~static_cast<unsigned>(fault));
}

// Returns a copy made under the lock, since connection threads may append at any time.
std::vector<OnvifRequest> OnvifDevice::Requests() const
{
    std::lock_guard lock(lock_);
    return requests_;
}

// Clears the record only. The used nonces are kept, so a token accepted before this call is still
// refused as a replay.
void OnvifDevice::ClearRequests()
{
    std::lock_guard lock(lock_);
    requests_.clear();
}

bool OnvifDevice::Start(std::string* error)
{
    auto fail = [&](const std::string& what) {
        // The message is built before Stop runs, because the calls in Stop may overwrite errno.
        if (error)
            *error = what + ": " + std::strerror(errno);
        Stop();
        return false;
    };
    if (!options_.logPath.empty()) {
        if (options_.logPath == "-") {
            log_ = stdout;
        } else {
            // Appends to an existing log; a new one is readable and writable by its owner alone.
            const int fd = ::open(options_.logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            log_ = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
            if (!log_)
                return fail("cannot open the log " + options_.logPath);
            ownLog_ = true;
        }
    }
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0)
        return fail("pipe");
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return fail("socket");
    // Lets a restarted device bind the same port while old connections linger in TIME_WAIT.
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(options_.port));
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
        return fail("cannot listen on 127.0.0.1:" + std::to_string(options_.port));
    if (::listen(listenFd_, 16) != 0)
        return fail("listen");
    // With port 0 the kernel picks a free port; reading the address back gives the real one for
    // ServiceAddress and the capabilities.
    socklen_t len = sizeof(addr);
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Reset before the thread starts, or a later Stop would skip the wake-up byte and wait for
    // good in join.
    stopping_ = false;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

// Can be called again: by then the descriptors are -1 and no thread is joinable, so each step does
// nothing.
void OnvifDevice::Stop()
{
    if (stopPipe_[1] >= 0 && !stopping_.exchange(true)) {
        const char b = 1;
        [[maybe_unused]] const ssize_t n = ::write(stopPipe_[1], &b, 1);  // never drained: wakes every wait
    }
    // The accept thread goes first, as it alone adds to open_; afterwards the list cannot grow.
    if (acceptThread_.joinable())
        acceptThread_.join();
    // The list is moved out under the lock but joined without it. Serve takes lock_ to record its
    // request, so joining with the lock held could deadlock.
    std::vector<std::unique_ptr<Connection>> open;
    {
        std::lock_guard lock(lock_);
        open.swap(open_);
    }
    for (auto& c : open) {
        if (c->thread.joinable())
            c->thread.join();
    }
    // The descriptors are closed only now that no thread polls them; an earlier close could let
    // their numbers be reused under a running thread.
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
    for (int& fd : stopPipe_) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

// Sleeps up to ms milliseconds and returns true as soon as Stop has written its byte, false when
// the time runs out.
bool OnvifDevice::WaitForStop(int ms) const
{
    pollfd p{stopPipe_[0], POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

void OnvifDevice::AcceptLoop()
{
    while (WaitReadable(listenFd_, stopPipe_[0])) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Counts every accepted connection, including those dropped below for exceeding the limit.
        ++connections_;
        std::lock_guard lock(lock_);
        // Reap the connections that ended.
        for (auto it = open_.begin(); it != open_.end();) {
            // done is the thread's last store and it takes no lock afterwards, so joining here
            // under lock_ is brief and cannot deadlock.
            if ((*it)->done) {
                (*it)->thread.join();
                it = open_.erase(it);
            } else {
                ++it;
            }
        }
        // Over the limit the client sees its connection closed without an answer.
        if (open_.size() >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        // The Connection stays at this address when the unique_ptr moves into the vector or the
        // vector grows, so the thread can keep the pointer.
        Connection* raw = c.get();
        c->thread = std::thread([this, raw] {
            Serve(raw);
            ::close(raw->fd);
            // Must stay last: once it is set, the accept thread may join this thread and free the
            // Connection.
            raw->done = true;
        });
        open_.push_back(std::move(c));
    }
}

// Handles one request per connection. An oversized, incomplete or late request ends in a plain
// return, so it is neither answered nor recorded.
void OnvifDevice::Serve(Connection* connection)
{
    const int fd = connection->fd;
    std::string data;
    std::size_t headEnd = std::string::npos;
    std::size_t need = 0;
    char buffer[16 * 1024];
    // One deadline for the whole request rather than per read, so a client sending a byte at a
    // time is cut off as well.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
    for (;;) {
        if (headEnd == std::string::npos) {
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                // need is the full request size. With a head of 200 bytes and a Content-Length of
                // 500 it is 200 + 4 + 500 = 704; without that header the body counts as empty.
                need = headEnd + 4;
                const std::string head = Lower(data.substr(0, headEnd));
                // The leading CRLF pins the match to the start of a header line. The whole pattern
                // is 17 characters long, hence the offset to the number, and strtoul skips the
                // space before it.
                const std::size_t at = head.find("\r\ncontent-length:");
                if (at != std::string::npos) {
                    const std::size_t length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
                    if (length > kMaxBody)
                        return;
                    need += length;
                }
            } else if (data.size() > kMaxHead) {
                return;
            }
        }
        if (headEnd != std::string::npos && data.size() >= need)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, static_cast<int>(left.count())) <= 0 || fds[1].revents)
            return;
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    // Drops bytes received beyond the declared length.
    data.resize(need);

    const unsigned faults = faults_.load();
    if (faults & kFaultSilent) {
        // Read, never answered: wait until the client gives up or we stop.
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno == EINTR)
                continue;
            if (fds[1].revents)
                return;
            if (::recv(fd, buffer, sizeof(buffer), 0) <= 0)
                return;
        }
    }
    // Waits on the stop pipe instead of sleeping, so a long delay does not hold up Stop.
    if ((faults & kFaultSlow) && WaitForStop(options_.slowMs))
        return;

    OnvifRequest record;
    const std::string response = Answer(data, record);
    {
        std::lock_guard lock(lock_);
        // Recorded before anything is sent, so a client that has its answer will find the request
        // in Requests().
        requests_.push_back(record);
    }
    Log("request " + record.operation + " " + record.path + (record.refused ? " refused" : " answered"));
    std::size_t sent = 0;
    while (sent < response.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    // Let the client read everything before the socket closes.
    pollfd p{fd, POLLIN, 0};
    // Waits at most a second for the client to close or send something.
    if (::poll(&p, 1, 1000) > 0)
        [[maybe_unused]] const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
}

// Builds the reply and fills in record as far as the request gets. The request must contain the
// blank line after the head, which Serve has made sure of. It takes lock_ itself for the nonces,
// so the caller must not hold it.
std::string OnvifDevice::Answer(const std::string& request, OnvifRequest& record)
{
    record.raw = request;
    const std::size_t lineEnd = request.find("\r\n");
    const std::string line = request.substr(0, lineEnd);
    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = line.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos || line.substr(0, sp1) != "POST")
        return HttpResponse(405, "Method Not Allowed", {});
    record.path = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::size_t headEnd = request.find("\r\n\r\n");
    const std::string head = request.substr(0, headEnd);
    const std::string content = request.substr(headEnd + 4);

    pugi::xml_document doc;
    if (!doc.load_buffer(content.data(), content.size()))
        return SoapFault("s:Sender", "ter:WellFormed", "The request is not well-formed XML");
    const pugi::xml_node envelope = doc.document_element();
    pugi::xml_node operation;
    // Takes the first element in the Body, passing over whitespace and comments. With none the
    // operation name stays empty and is refused further down as unsupported.
    for (pugi::xml_node c = Child(envelope, "Body").first_child(); c && !operation; c = c.next_sibling()) {
        if (c.type() == pugi::node_element)
            operation = c;
    }
    record.operation = operation ? LocalName(operation) : "";
    const unsigned faults = faults_.load();

    // HTTP authentication first.
    const std::string challenge = "WWW-Authenticate: Digest realm=\"" + std::string(kRealm) +
                                  "\", qop=\"auth\", nonce=\"" + digestNonce_ + "\", algorithm=MD5\r\n";
    // Refuses before looking at any credentials, so even correct ones get the challenge.
    if (faults & kFaultOnly401) {
        record.refused = true;
        return HttpResponse(401, "Unauthorized", {}, challenge);
    }
    bool digestOk = false;
    if (faults & kFaultDigest) {
        std::string authorization;
        std::size_t pos = 0;
        // Starting at the first CRLF skips the request line. The last header has no CRLF within
        // head, so the length computed below becomes huge and substr stops at the end of the
        // string.
        while ((pos = head.find("\r\n", pos)) != std::string::npos) {
            pos += 2;
            if (Lower(head.substr(pos, 14)) == "authorization:") {
                authorization = Trim(head.substr(pos + 14, head.find("\r\n", pos) - pos - 14));
                break;
            }
        }
        auto f = DigestFields(authorization);
        // A missing field reads as an empty string and fails its comparison. The uri has to equal
        // the request's path.
        if (!f.empty() && f["username"] == options_.user && f["nonce"] == digestNonce_ &&
            f["uri"] == record.path && f["qop"] == "auth" && !f["cnonce"].empty()) {
            // The digest formula with qop=auth: MD5 of HA1, nonce, nc, cnonce, qop and HA2 joined
            // by colons, where HA1 covers user, realm and password and HA2 the method and path.
            const std::string ha1 = Md5Hex(options_.user + ':' + kRealm + ':' + options_.password);
            const std::string ha2 = Md5Hex("POST:" + record.path);
            const std::string expected =
                Md5Hex(ha1 + ':' + digestNonce_ + ':' + f["nc"] + ':' + f["cnonce"] + ":auth:" + ha2);
            digestOk = f["response"] == expected && !(faults & kFaultWrongPassword);
        }
        if (!digestOk) {
            record.refused = true;
            return HttpResponse(401, "Unauthorized", {}, challenge);
        }
    }

    // Serves both the Created check and the reported time. Under a skew beyond 300 seconds, a
    // client that corrects by GetSystemDateAndTime still passes, while one that uses its own clock
    // is refused.
    const QDateTime deviceNow = QDateTime::currentDateTimeUtc().addSecs(
        (faults & kFaultClockSkew) ? options_.clockSkewSeconds : 0);

    // WS-Security.
    const pugi::xml_node token = Child(Child(Child(envelope, "Header"), "Security"), "UsernameToken");
    // Noted for any token, even one that is refused or not needed, so that tests can inspect what
    // the client sent. The nonce is measured after decoding.
    if (token) {
        const pugi::xml_node password = Child(token, "Password");
        record.passwordType = password.attribute("Type").value();
        const QByteArray nonce = QByteArray::fromBase64(QByteArray(Child(token, "Nonce").child_value()));
        record.nonceBytes = static_cast<int>(nonce.size());
    }
    // An empty user name in the options turns authentication off, and a good HTTP digest makes the
    // token unnecessary.
    bool authorized = digestOk || options_.user.empty();
    if (!authorized && token && !(faults & kFaultWrongPassword)) {
        const std::string user = Child(token, "Username").child_value();
        const std::string type = record.passwordType;
        const std::string nonceText = Child(token, "Nonce").child_value();
        const std::string created = Child(token, "Created").child_value();
        const QByteArray nonce = QByteArray::fromBase64(QByteArray::fromStdString(nonceText));
        const QDateTime createdTime = QDateTime::fromString(QString::fromStdString(created), Qt::ISODate);
        // Compares only the end of the Type attribute, which is normally a long URI; a plain-text
        // password type does not match.
        const bool digestType = type.size() >= std::strlen(kDigestType) &&
                                type.compare(type.size() - std::strlen(kDigestType), std::string::npos,
                                             kDigestType) == 0;
        // With Created at 12:00:00 the token passes until the device's clock reads 12:05:00 and
        // fails from 12:05:01.
        const bool fresh = createdTime.isValid() &&
                           std::llabs(createdTime.secsTo(deviceNow)) <= kCreatedWindowSeconds;
        // The password digest is Base64 of SHA-1 over nonce, Created and password. The nonce
        // enters as decoded bytes, but Created as the exact text received, since reformatting it
        // would change the hash.
        const QByteArray expected =
            QCryptographicHash::hash(nonce + QByteArray::fromStdString(created) +
                                         QByteArray::fromStdString(options_.password),
                                     QCryptographicHash::Sha1)
                .toBase64();
        bool replay = false;
        if (digestType && fresh && user == options_.user && !nonce.isEmpty() &&
            expected == QByteArray(Child(token, "Password").child_value())) {
            std::lock_guard lock(lock_);
            // insert reports false for a nonce already in the set, which marks a replay. Only a
            // token that passed every other check gets here, so a failed attempt does not use up
            // its nonce.
            replay = !nonces_.insert(nonceText).second;
            authorized = !replay;
        }
    }
    record.authorized = authorized;

    const std::string& op = record.operation;
    const bool deviceOp = op == "GetSystemDateAndTime" || op == "GetDeviceInformation" || op == "GetCapabilities";
    const bool mediaOp = op == "GetProfiles" || op == "GetStreamUri";
    // Comes before the authorization check, so an unknown operation or a wrong path gets this
    // fault with or without credentials.
    if ((deviceOp && record.path != kDevicePath) || (mediaOp && record.path != kMediaPath) ||
        (!deviceOp && !mediaOp))
        return SoapFault("s:Sender", "ter:ActionNotSupported", "No such operation at this address");
    if (IsAuthenticatedOperation(op) && !authorized) {
        record.refused = true;
        return NotAuthorized();
    }

    // These two faults replace the answer of any operation that passed the checks above. Here the
    // Content-Length is right and only the XML breaks off; if both are set, this one wins.
    if (faults & kFaultMalformed) {
        return HttpResponse(200, "OK",
                            "<s:Envelope xmlns:s=\"" + std::string(kSoapNs) +
                                "\"><s:Body><tds:GetDeviceInformationResponse><tds:Manufacturer>cut");
    }
    // Chunked encoding gives no total in advance, so the client has to enforce its limit while
    // reading.
    if (faults & kFaultOversized) {
        std::string r = "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; charset=utf-8\r\n"
                        "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        const std::string chunk(64 * 1024, ' ');
        for (int i = 0; i < 32; ++i) {  // 2 MiB
            char size[16];
            // Chunk sizes are written in hex: 65536 bytes become "10000".
            std::snprintf(size, sizeof(size), "%zx\r\n", chunk.size());
            r += size + chunk + "\r\n";
        }
        return r + "0\r\n\r\n";
    }

    pugi::xml_document answer;
    pugi::xml_node body = NewEnvelope(answer);
    if (op == "GetSystemDateAndTime") {
        pugi::xml_node sdt = body.append_child("tds:GetSystemDateAndTimeResponse").append_child("tds:SystemDateAndTime");
        AddText(sdt, "tt:DateTimeType", "Manual");
        AddText(sdt, "tt:DaylightSavings", "false");
        pugi::xml_node utc = sdt.append_child("tt:UTCDateTime");
        pugi::xml_node time = utc.append_child("tt:Time");
        AddText(time, "tt:Hour", std::to_string(deviceNow.time().hour()));
        AddText(time, "tt:Minute", std::to_string(deviceNow.time().minute()));
        AddText(time, "tt:Second", std::to_string(deviceNow.time().second()));
        pugi::xml_node date = utc.append_child("tt:Date");
        AddText(date, "tt:Year", std::to_string(deviceNow.date().year()));
        AddText(date, "tt:Month", std::to_string(deviceNow.date().month()));
        AddText(date, "tt:Day", std::to_string(deviceNow.date().day()));
    } else if (op == "GetDeviceInformation") {
        pugi::xml_node r = body.append_child("tds:GetDeviceInformationResponse");
        AddText(r, "tds:Manufacturer", options_.manufacturer);
        AddText(r, "tds:Model", options_.model);
        AddText(r, "tds:FirmwareVersion", options_.firmware);
        AddText(r, "tds:SerialNumber", "0000-4711");
        AddText(r, "tds:HardwareId", "1");
    } else if (op == "GetCapabilities") {
        // The foreign host is from a range reserved for documentation. Both service addresses use
        // it, so a client that follows them blindly leaves this device.
        const std::string host = (faults & kFaultForeignMedia) ? "192.0.2.55:8999"
                                                               : "127.0.0.1:" + std::to_string(port_);
        pugi::xml_node caps = body.append_child("tds:GetCapabilitiesResponse").append_child("tds:Capabilities");
        AddText(caps.append_child("tt:Device"), "tt:XAddr", "http://" + host + kDevicePath);
        AddText(caps.append_child("tt:Media"), "tt:XAddr", "http://" + host + kMediaPath);
    } else if (op == "GetProfiles") {
        pugi::xml_node r = body.append_child("trt:GetProfilesResponse");
        // With the fault on, the response is still valid but holds no profiles.
        if (!(faults & kFaultNoProfiles)) {
            int i = 0;
            for (const OnvifProfileFixture& p : options_.profiles) {
                pugi::xml_node profile = r.append_child("trt:Profiles");
                profile.append_attribute("token") = p.token.c_str();
                profile.append_attribute("fixed") = "true";
                AddText(profile, "tt:Name", p.name);
                pugi::xml_node video = profile.append_child("tt:VideoEncoderConfiguration");
                // pugixml copies the value, so the temporary string may go at the end of the
                // statement.
                video.append_attribute("token") = ("video" + std::to_string(i)).c_str();
                AddText(video, "tt:Name", "Video " + std::to_string(i));
                AddText(video, "tt:Encoding", p.videoEncoding);
                pugi::xml_node resolution = video.append_child("tt:Resolution");
                AddText(resolution, "tt:Width", std::to_string(p.width));
                AddText(resolution, "tt:Height", std::to_string(p.height));
                if (!p.audioEncoding.empty()) {
                    pugi::xml_node audio = profile.append_child("tt:AudioEncoderConfiguration");
                    audio.append_attribute("token") = ("audio" + std::to_string(i)).c_str();
                    AddText(audio, "tt:Encoding", p.audioEncoding);
                    AddText(audio, "tt:Bitrate", "64");
                    AddText(audio, "tt:SampleRate", std::to_string(p.sampleRate));
                }
                ++i;
            }
        }
    } else if (op == "GetStreamUri") {
        const pugi::xml_node setup = Child(operation, "StreamSetup");
        // Stored before validation, so a refused request also shows what the client asked for.
        record.stream = Trim(Child(setup, "Stream").child_value());
        record.protocol = Trim(Child(Child(setup, "Transport"), "Protocol").child_value());
        record.token = Child(operation, "ProfileToken").child_value();
        int index = -1;
        // The no-profiles fault skips the search, so index stays -1 and each token is unknown. If
        // two profiles share a token, the later one is used.
        for (std::size_t i = 0; i < options_.profiles.size() && !(faults & kFaultNoProfiles); ++i) {
            if (options_.profiles[i].token == record.token)
                index = static_cast<int>(i);
        }
        const bool streamOk = record.stream == "RTP-Unicast" || record.stream == "RTP-Multicast";
        const bool protocolOk = record.protocol == "RTSP" || record.protocol == "UDP" || record.protocol == "HTTP" ||
                                record.protocol == "TCP";
        if (index < 0 || !streamOk || !protocolOk)
            return SoapFault("s:Sender", "ter:InvalidArgVal", "No such profile or stream setup");
        // The path tells tests which choice was made: token "sub" with RTP-Multicast and UDP gives
        // /profile1/multicast/udp. The index stands in for the token, whose special characters
        // would not suit a URI.
        const std::string uri = "rtsp://127.0.0.1:8554/profile" + std::to_string(index) + '/' +
                                (record.stream == "RTP-Multicast" ? "multicast" : "unicast") + '/' +
                                Lower(record.protocol);
        AddText(body.append_child("trt:GetStreamUriResponse").append_child("trt:MediaUri"), "tt:Uri", uri);
    }
    return HttpResponse(200, "OK", Save(answer));
}

// Runs one control line and returns the reply, starting with "ok" or "error"; blank lines and
// comment lines return an empty string.
std::string OnvifDevice::Execute(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!word.empty())
                words.push_back(std::move(word));
            // A moved-from string has unspecified contents, so it is cleared before reuse.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    // Empty words are never stored, so the first character exists.
    if (words.empty() || words[0][0] == '#')
        return {};
    if (words[0] == "quit") {
        // Only raises the flag; the device goes on serving until Stop is called.
        quit_ = true;
        return "ok quit";
    }
    if (words[0] == "faults") {
        std::string out = "ok faults";
        for (const FaultName& f : kFaultNames) {
            if (faults_.load() & f.fault)
                out += std::string(" ") + f.name;
        }
        return out;
    }
    if (words[0] == "requests") {
        std::string out = "ok requests " + std::to_string(Requests().size());
        for (const OnvifRequest& r : Requests())
            out += ' ' + r.operation + (r.refused ? "(refused)" : "");
        return out;
    }
    if (words[0] == "fault" && words.size() == 2 && words[1] == "none") {
        // Clears every fault, including those set through the options.
        faults_ = 0;
        return "ok fault none";
    }
    if (words[0] == "fault" && words.size() == 3 && (words[2] == "on" || words[2] == "off")) {
        const auto fault = OnvifFaultByName(words[1]);
        if (!fault)
            return "error unknown fault " + words[1];
        SetFault(*fault, words[2] == "on");
        return "ok fault " + words[1] + ' ' + words[2];
    }
    // Also reached by a known command with the wrong number of words, or a fault line with
    // something other than on or off.
    return "error unknown line: " + std::string(line);
}

// Connection threads log concurrently; logLock_ keeps their lines from mixing, and the flush makes
// each line visible at once to whoever follows the log.
void OnvifDevice::Log(const std::string& line)
{
    if (!log_)
        return;
    std::lock_guard lock(logLock_);
    std::fprintf(log_, "%s\n", line.c_str());
    std::fflush(log_);
}

}  // namespace tools
