#include "tools/RecorderSim.h"

#include "tools/RememberedWrites.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>

namespace tools {
namespace {

// Takes the whole text or nothing: from_chars must succeed and stop exactly at the end, so "12x",
// " 12", "+12" and a value too large for T all give no number. Callers rely on the empty case too,
// since a missing word arrives here as an empty string.
template <typename T>
std::optional<T> ParseNumber(std::string_view s)
{
    T value{};
    if (s.empty())
        return std::nullopt;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

// A command or notification code given by the operator: any 32-bit code but
// the two the protocol reserves.
std::optional<std::uint32_t> ParseCode(std::string_view s)
{
    // Parsed as unsigned, so "-1" is refused here, while the statuses given beside a code are
    // signed and may be negative.
    auto code = ParseNumber<std::uint32_t>(s);
    if (!code || *code == CMD_ACCEPT_ME || *code == CMD_KEEP_ALIVE)
        return std::nullopt;
    return code;
}

// Reads four bytes, lowest first, whatever the host's byte order or the pointer's alignment: 01 02
// 00 00 gives 0x0201, which is 513. The caller must have checked that four bytes are there.
std::uint32_t ReadWord(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The counterpart of ReadWord, lowest byte first; the caller provides room for four bytes.
void WriteWord(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Message header {status, 0, 0, length, 0} followed by the text and its NUL
// (no text: length 0, header only).
std::vector<unsigned char> BuildMessage(std::int32_t status, std::string_view text)
{
    // The length counts the closing NUL: "abc" gives 4, while an empty text gives 0 and no NUL at
    // all. Both the NUL and the unused header words come from the zero fill of the vector, so
    // nothing writes them later.
    const std::size_t length = text.empty() ? 0 : text.size() + 1;
    std::vector<unsigned char> out(RecorderSim::kMessageHeaderSize + length, 0);
    WriteWord(out.data(), static_cast<std::uint32_t>(status));
    WriteWord(out.data() + 12, static_cast<std::uint32_t>(length));
    std::memcpy(out.data() + RecorderSim::kMessageHeaderSize, text.data(), text.size());
    return out;
}

// Two lower-case digits per byte with single spaces between them: the bytes 0a ff become "0a ff".
std::string Hex(const unsigned char* p, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (i)
            out += ' ';
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Cuts the first word off rest and returns it, skipping the spaces before it but removing just one
// space after it. From "notify 5  hi" two calls take "notify" and "5" and leave " hi", so a
// notification text keeps its own leading spaces. Callers test rest for emptiness to refuse
// surplus words; with no word left, both the result and rest are empty.
std::string SplitWord(std::string_view& rest)
{
    std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    std::size_t end = rest.find(' ');
    std::string word(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return word;
}

// Per receive thread: a reply too large for the first response area is built
// once and handed over when the library asks again with a larger area.
struct PendingReply {
    // The reply is handed over just when peer, id and the size of the area all match what was
    // noted here; another call on the thread discards it.
    bool valid = false;
    int peer = 0;
    std::uint32_t id = 0;
    std::vector<unsigned char> bytes;
};
// One per thread, so no lock is needed; it works because the library repeats the call on the
// thread that made the first one.
thread_local PendingReply pending;

}  // namespace

// Keeps a logged text on one line and unambiguous: a line feed becomes the two characters \n, and
// a backslash is doubled so that a literal \n in the text looks different. Other control bytes
// become hexadecimal, 0x1b giving \x1b. Bytes from 0x80 up pass unchanged, which leaves UTF-8
// readable; the unsigned loop variable matters here, as a signed char would make them negative and
// catch them in the test below 0x20.
std::string EscapeForLog(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                static const char digits[] = "0123456789abcdef";
                out += "\\x";
                out += digits[c >> 4];
                out += digits[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

// The login status, restart time and announcement switch get members of their own because control
// lines change them while receive threads read them; options_ keeps the starting values.
RecorderSim::RecorderSim(RecorderOptions options)
    : options_(std::move(options)),
      loginStatus_(options_.loginStatus),
      firmwareRestartMs_(options_.firmwareRestartMs),
      cfgNotify_(options_.cfgNotify)
{
}

// Stop comes first because the callbacks and helper threads it ends still write to the log.
// Standard output is not ours to close, hence ownLog_.
RecorderSim::~RecorderSim()
{
    Stop();
    if (ownLog_ && log_)
        std::fclose(log_);
}

// Opens the log, creates the listening instance and, as the last step, lets peers in. A call while
// already listening returns true and changes nothing. The log stays open over Stop, so a later
// Start continues in the same file.
bool RecorderSim::Start(std::string* error)
{
    if (inst_)
        return true;
    if (!log_) {
        if (options_.logPath.empty() || options_.logPath == "-") {
            log_ = stdout;
        } else {
            // O_APPEND is what Log depends on when several recorders write to one file through
            // descriptors of their own.
            int fd = ::open(options_.logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            log_ = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
            if (!log_) {
                if (fd >= 0)
                    ::close(fd);
                if (error)
                    *error = "cannot open the log file " + options_.logPath;
                return false;
            }
            ownLog_ = true;
        }
    }
    kelmc_params_t params{};
    std::strcpy(params.localaddr, "127.0.0.1");
    params.keepalive = options_.keepalive;
    params.port = options_.port;
    params.client_only = 0;
    params.timeout = options_.timeout;
    int err = 0;
    inst_.reset(kelmc_create(&params, &RecorderSim::OnNotify, this, &err));
    // The port is asked back from the library because options_.port may be 0; port_ then holds the
    // real one, which RecorderGroup and the ${port} marker use.
    if (!inst_ || kelmc_get_listen_port(inst_.get(), &port_) != 0) {
        inst_.reset();
        if (error)
            *error = "cannot listen on 127.0.0.1:" + std::to_string(options_.port) + " (kelm error " +
                     std::to_string(err) + ")";
        return false;
    }
    {
        // Stop leaves tellStop_ set, and TellOthers ignores writers while it is, so a renewed
        // Start has to clear it.
        std::lock_guard<std::mutex> lock(tellLock_);
        tellStop_ = false;
    }
    // Publishing the instance is the last step: until then OnNotify finds a null pointer and turns
    // connections away, so no peer meets a recorder that is half set up.
    ready_.store(inst_.get());
    return true;
}

// The order matters. The restart thread and the telling thread both use inst_, so they are joined
// before it is reset, and ready_ is cleared ahead of the reset so that callbacks arriving
// meanwhile refuse new peers. A second call finds nothing left to end.
void RecorderSim::Stop()
{
    {
        std::lock_guard<std::mutex> lock(restartLock_);
        if (restarter_.joinable())
            restarter_.join();
    }
    StopTelling();
    ready_.store(nullptr);
    inst_.reset();
}

// Status 0 is what BuildReply uses for a code without an entry, so setting 0 removes the entry
// instead of storing it.
void RecorderSim::SetReplyStatus(std::uint32_t code, std::int32_t status)
{
    std::lock_guard<std::mutex> lock(statusLock_);
    if (status == 0)
        replyStatus_.erase(code);
    else
        replyStatus_[code] = status;
}

std::vector<int> RecorderSim::Peers() const
{
    std::vector<int> peers;
    if (!inst_)
        return peers;
    // Peers can join between asking for the count and fetching the list, so the list gets eight
    // spare places (a count of 3 asks with room for 11) and a failed fetch starts over with a
    // fresh count. After four tries, or when the count itself fails, the result is empty, which
    // callers treat like having no peers.
    for (int attempt = 0; attempt < 4; ++attempt) {
        int count = 0;
        if (kelmc_get_peer_count(inst_.get(), &count) != 0)
            return {};
        peers.assign(static_cast<std::size_t>(count) + 8, 0);
        if (kelmc_get_peer_list(inst_.get(), static_cast<int>(peers.size()), peers.data(), &count) == 0) {
            peers.resize(static_cast<std::size_t>(count));
            return peers;
        }
    }
    return {};
}

// Sends the text to the connected peers one after another, leaving out except, and returns how
// many sends succeeded. Each peer stands in sending_ just while its send runs, which is how
// AbortSends on another thread knows whom to cut off.
int RecorderSim::Notify(std::uint32_t code, std::string_view text, int except)
{
    const std::vector<unsigned char> message = BuildMessage(0, text);
    int reached = 0;
    for (int peer : Peers()) {
        if (peer == except)
            continue;
        {
            std::lock_guard<std::mutex> lock(sendingLock_);
            sending_.push_back(peer);
        }
        // no reply is awaited; the time-out bounds each send, so a peer that
        // does not read cannot hold the simulator
        const int rc = kelmc_command(inst_.get(), peer, 0, code, message.data(),
                                     static_cast<std::uint32_t>(message.size()), nullptr, nullptr,
                                     std::max(1, options_.timeout));
        {
            // One entry is removed, not all equal ones: two Notify calls on different threads can
            // be sending to the same peer, and each takes back its own.
            std::lock_guard<std::mutex> lock(sendingLock_);
            sending_.erase(std::find(sending_.begin(), sending_.end(), peer));
        }
        if (rc == 0)
            ++reached;
    }
    Log("notify " + std::to_string(code) + " " + std::to_string(reached) + " " + EscapeForLog(text));
    return reached;
}

// Frees Notify calls stuck on peers that do not read, by disconnecting those peers. The list is
// copied and the lock released before that, because a Notify whose send ends needs sendingLock_ to
// take its entry out.
int RecorderSim::AbortSends()
{
    std::vector<int> peers;
    {
        std::lock_guard<std::mutex> lock(sendingLock_);
        peers = sending_;
    }
    int ended = 0;
    for (int peer : peers) {
        if (inst_ && kelmc_disconnect(inst_.get(), peer) == 0) {
            ++ended;
            Log("dropped " + std::to_string(peer) + " (a send to it was waiting)");
        }
    }
    return ended;
}

// Recognises the quit line without running it, cutting the line the way Execute does. Just the
// first word counts, so "quit now" is a quit line in both places.
bool RecorderSim::IsQuitLine(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    std::string_view rest = line;
    return SplitWord(rest) == "quit";
}

namespace {

// A steady clock, so setting the system time neither shortens nor lengthens an absence.
long long SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Restart and GoAway share this one deadline; whichever stored it last decides when connections
// are accepted again.
bool RecorderSim::IsRestarting() const { return SteadyMs() < awayUntilMs_.load(); }

// Called on the peer's receive thread: the peers are dropped from a thread of
// their own, and connections are refused until the restart is over.
void RecorderSim::Restart()
{
    const int ms = firmwareRestartMs_.load();
    // The deadline is set before any peer is dropped; otherwise a client that reconnects at once
    // would be let in during the restart.
    awayUntilMs_.store(SteadyMs() + ms);
    Log("restarting " + std::to_string(ms) + " ms");
    // An earlier restart thread must be joined before its object is reused, as assigning to a
    // std::thread that is still joinable ends the program. Stop takes the same lock for its own
    // join.
    std::lock_guard<std::mutex> lock(restartLock_);
    if (restarter_.joinable())
        restarter_.join();
    restarter_ = std::thread([this] { Drop(0); });
}

// Like Restart, but for the operator and on the calling thread, so the number of dropped peers can
// be returned. A time of 0 ends an absence early and drops nobody.
int RecorderSim::GoAway(int ms)
{
    awayUntilMs_.store(ms > 0 ? SteadyMs() + ms : 0);
    Log("away " + std::to_string(ms) + " ms");
    return ms > 0 ? Drop(0) : 0;
}

// A positive number drops that peer, and 0 drops everyone connected. The result counts the
// disconnects that worked, so an unknown peer gives 0.
int RecorderSim::Drop(int peer)
{
    int dropped = 0;
    if (!inst_)
        return 0;
    std::vector<int> peers = peer > 0 ? std::vector<int>{peer} : Peers();
    for (int p : peers) {
        if (kelmc_disconnect(inst_.get(), p) == 0) {
            ++dropped;
            Log("dropped " + std::to_string(p));
        }
    }
    return dropped;
}

void RecorderSim::Log(const std::string& line)
{
    // One write(2) per line: a buffered stream hands a line longer than its
    // buffer to the file in parts, where the recorders of a group (each its
    // own descriptor on one file, opened to append) would mix their lines. A
    // write to a file opened to append lands whole at its end.
    const std::string text = options_.logPrefix + line + '\n';
    // Say takes the same lock, so an answer and a log line do not mix when both go to standard
    // output.
    std::lock_guard<std::mutex> lock(outputLock_);
    if (!log_)
        return;
    std::fflush(log_);  // what Say left in it, when the log is standard output
    const int fd = ::fileno(log_);
    // write may take part of the text or be interrupted by a signal, so the loop goes on from the
    // bytes already done and repeats after EINTR.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // a log that cannot be written is no reason to stop answering
        done += static_cast<std::size_t>(n);
    }
}

// For text meant for the operator: it goes to standard output without the log prefix, even when
// the log is a file, and is flushed at once so that a program reading through a pipe sees it.
void RecorderSim::Say(const std::string& line)
{
    const std::string text = line + '\n';
    std::lock_guard<std::mutex> lock(outputLock_);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// The library's event callback. For LNC_CLIENT_CAN_ACCEPT the result decides whether the peer gets
// in, 0 meaning yes. It reads ready_ and not inst_, because inst_ is a plain pointer that Start
// and Stop change on another thread.
int RecorderSim::OnNotify(void* self, int peer, int, int event, int, int, int, int)
{
    auto* sim = static_cast<RecorderSim*>(self);
    kelmc_instance_t* inst = sim->ready_.load();
    if (event == LNC_CLIENT_CAN_ACCEPT)
        return inst && !sim->IsRestarting() ? 0 : 1;  // not before Start has finished, nor while restarting
    if (event == LNC_CLIENTJOINED) {
        // Commands reach OnCommand through this binding, made anew for each peer that joins, with
        // the simulator as its context.
        if (!inst || kelmc_bind_notify(inst, peer, 0, &RecorderSim::OnCommand, sim) != 0)
            return 1;
        std::uint32_t address = 0;
        char text[INET_ADDRSTRLEN] = "?";
        if (kelmc_getpeeraddr(inst, peer, &address) == 0) {
            in_addr a{};
            a.s_addr = address;
            inet_ntop(AF_INET, &a, text, sizeof text);
        }
        sim->Log("joined " + std::to_string(peer) + " " + text);
    } else if (event == LNC_PEER_LOST) {
        sim->Log("lost " + std::to_string(peer));
    }
    return 0;
}

// The library takes a plain function and a context pointer; this turns them back into a member
// call.
int RecorderSim::OnCommand(void* self, int peer, int, std::uint32_t id, const void* payload, std::uint32_t size,
                           void* response, std::uint32_t* responseSize)
{
    return static_cast<RecorderSim*>(self)->HandleCommand(peer, id, static_cast<const unsigned char*>(payload), size,
                                                          static_cast<unsigned char*>(response), responseSize);
}

// Fills the library's response area, or asks for a larger one. A 5000-byte reply offered 1024
// bytes is kept in pending, *areaSize becomes 5000 and KELMC_ETOOBIG is returned; the library then
// calls again with 5000 bytes and gets the kept reply. A result of -1 means no reply.
int RecorderSim::HandleCommand(int peer, std::uint32_t id, const unsigned char* payload, std::uint32_t size,
                               unsigned char* area, std::uint32_t* areaSize)
{
    // Without a response area there is nowhere to put an answer, so the message is just logged.
    if (!area || !areaSize) {
        Log("stray " + std::to_string(peer) + " " + std::to_string(id) + " " + std::to_string(size));
        return -1;
    }
    // the library's second call, with the larger area asked for
    if (pending.valid && pending.peer == peer && pending.id == id && *areaSize == pending.bytes.size()) {
        // The second call must not reach BuildReply: that would log the command twice and apply a
        // write twice.
        pending.valid = false;
        if (pending.bytes.size() > *areaSize)
            return -1;
        std::memcpy(area, pending.bytes.data(), pending.bytes.size());
        *areaSize = static_cast<std::uint32_t>(pending.bytes.size());
        return 0;
    }
    // A reply that was never fetched is dropped here, so it cannot answer a later command.
    pending.valid = false;

    std::vector<unsigned char> reply;
    if (!BuildReply(peer, id, payload, size, reply))
        return -1;
    if (reply.size() <= *areaSize) {
        std::memcpy(area, reply.data(), reply.size());
        *areaSize = static_cast<std::uint32_t>(reply.size());
        return 0;
    }
    pending.valid = true;
    pending.peer = peer;
    pending.id = id;
    pending.bytes = std::move(reply);
    *areaSize = static_cast<std::uint32_t>(pending.bytes.size());
    return KELMC_ETOOBIG;
}

// Logs the command and builds its reply; false when it gets none.
bool RecorderSim::BuildReply(int peer, std::uint32_t id, const unsigned char* payload, std::uint32_t size,
                             std::vector<unsigned char>& reply)
{
    // The start of every log line about this command: the peer, the code and the payload size.
    const std::string head = "command " + std::to_string(peer) + " " + std::to_string(id) + " " +
                             std::to_string(size) + " ";
    const bool answering = answering_.load();

    // A login is a block of fixed size, not a message, so it is handled before the message test. A
    // block of any other size is refused before its fields are read.
    if (id == kLoginCode) {
        if (size != kLoginBlockSize) {
            Log(head + "bad-login-block");
            return false;
        }
        // the login ID is logged, the password never
        const char* login = reinterpret_cast<const char*>(payload + kLoginIdOffset);
        // An ID that fills its whole field has no closing NUL, so the search stops at the field's
        // size.
        std::string_view loginId(login, strnlen(login, kLoginFieldSize));
        Log(head + "login=" + EscapeForLog(loginId) + (answering ? "" : " (not answered)"));
        if (!answering)
            return false;
        // The answer has the layout of the request: status in the first word, the login ID at the
        // same offset, zeros elsewhere, so the password is not sent back.
        reply.assign(kLoginBlockSize, 0);
        WriteWord(reply.data(), static_cast<std::uint32_t>(loginStatus_.load()));
        std::memcpy(reply.data() + kLoginIdOffset, loginId.data(), loginId.size());
        return true;
    }

    // commands in the message format: header, then length bytes of text
    const bool message = size >= kMessageHeaderSize && ReadWord(payload + 12) == size - kMessageHeaderSize;
    // The size was compared with the header's before the length word was read, so a short payload
    // cannot be read past its end. The log shows 32 bytes at most, whatever the payload's size.
    if (!message) {
        // raw bytes (firmware, a drive name): logged, never answered
        Log(head + "raw=" + Hex(payload, size < 32 ? size : 32));
        // This happens even while answering is switched off, as raw commands get no reply in
        // either case.
        if (id == kFirmwareCode && firmwareRestartMs_.load() > 0)
            Restart();
        return false;
    }
    const std::int32_t requestStatus = static_cast<std::int32_t>(ReadWord(payload));
    const char* text = reinterpret_cast<const char*>(payload + kMessageHeaderSize);
    // The length includes the NUL, so the text ends at the first NUL, or at the end of the payload
    // if the client sent none.
    std::string_view body(text, strnlen(text, size - kMessageHeaderSize));
    const std::string line = head + "status=" + std::to_string(requestStatus) + " text=" + EscapeForLog(body) +
                             (answering ? "" : " (not answered)");
    // While answering is off a write is logged but not remembered, so later reads do not show it.
    if (!answering) {
        Log(line);
        return false;
    }

    std::string replyText;
    std::string error;
    // The reply is loaded before the write is remembered, so a write is answered with the text
    // held until then. If loading fails, the write is not remembered either.
    if (!LoadReplyText(id, replyText, error)) {
        Log(line);
        Log("error " + std::to_string(id) + " " + error);
        return false;
    }
    // A status set by the operator also decides about writes: with anything but 0 the recorder has
    // refused the command, and the text is not remembered below.
    std::int32_t status = 0;
    {
        std::lock_guard<std::mutex> lock(statusLock_);
        auto it = replyStatus_.find(id);
        if (it != replyStatus_.end())
            status = it->second;
    }
    reply = BuildMessage(status, replyText);
    // a write (status -1 with text) the recorder took: a read answers it from now on
    if (status == 0 && requestStatus == -1 && !body.empty() && ChangesARead(id))
        RememberWrite(peer, id, body, line);
    else
        Log(line);
    return true;
}

// The reply file of a code: "<code>.xml", else "default.xml", else none.
// Read on every command, so a test may change the files at run time.
std::optional<RecorderSim::ReplyFile> RecorderSim::ReadReplyFile(std::uint32_t code) const
{
    if (options_.replyDir.empty())
        return std::nullopt;
    for (const std::string& name : {std::to_string(code) + ".xml", std::string("default.xml")}) {
        std::ifstream in(options_.replyDir + "/" + name, std::ios::binary);
        if (!in)
            continue;
        std::ostringstream content;
        content << in.rdbuf();
        // The name goes along with the bytes so that MarkOf can tell a code's own file from
        // default.xml.
        return ReplyFile{name, content.str()};
    }
    return std::nullopt;
}

std::optional<RecorderSim::ReplyFileMark> RecorderSim::MarkOf(const std::optional<ReplyFile>& file)
{
    if (!file)
        return std::nullopt;
    return ReplyFileMark{file->name, file->bytes.size(), std::hash<std::string>{}(file->bytes)};
}

// The reply of a code: the document remembered from a write while its reply
// file stays as it was then, else the reply file, else no text.
bool RecorderSim::LoadReplyText(std::uint32_t code, std::string& text, std::string& error)
{
    text.clear();
    // The file is read even when a document is remembered, since comparing the two decides which
    // one is used.
    std::optional<ReplyFile> file = ReadReplyFile(code);
    std::string source;
    std::string name;
    bool remembered = false;
    bool forgot = false;
    {
        std::lock_guard<std::mutex> lock(memoryLock_);
        auto it = remembered_.find(code);
        if (it != remembered_.end()) {
            if (it->second.file == MarkOf(file)) {
                source = it->second.text;
                name = "the document remembered for " + std::to_string(code);
                remembered = true;
            } else {
                remembered_.erase(it);
                forgot = true;
            }
        }
    }
    // Logged after memoryLock_ is released, so no other thread waits for the log file to use the
    // memory.
    if (forgot)
        Log("forgot " + std::to_string(code) + " (its reply file changed)");
    if (!remembered) {
        // Neither memory nor file is no error: the empty text makes BuildMessage send a header
        // alone.
        if (!file)
            return true;
        source = std::move(file->bytes);
        name = file->name;
    }
    // Markers are replaced at each read, in remembered documents too, so a ${sec} written by a
    // client follows the clock. The size is tested afterwards because the replacement changes it.
    text = ExpandReplyText(source, ReplyValues::Now(port_));
    if (text.size() + 1 + kMessageHeaderSize > kMaxReply) {
        error = name + " is larger than a reply may be";
        text.clear();
        return false;
    }
    return true;
}

// ---- What clients write ------------------------------------------------------------------

std::optional<std::string> RecorderSim::HeldDocumentLocked(std::uint32_t read) const
{
    // The document a read would answer now, for ApplyWrite to build on; the caller holds
    // memoryLock_. Unlike LoadReplyText it leaves the markers as they are, so they are not frozen
    // into the remembered text as numbers, and it passes over an outdated entry without erasing
    // it.
    std::optional<ReplyFile> file = ReadReplyFile(read);
    auto it = remembered_.find(read);
    if (it != remembered_.end() && it->second.file == MarkOf(file))
        return it->second.text;
    if (!file)
        return std::nullopt;
    return std::move(file->bytes);
}

// Called on the writer's receive thread before its reply goes out, so that
// the writer's next read already answers what it wrote.
void RecorderSim::RememberWrite(int peer, std::uint32_t code, std::string_view text, const std::string& line)
{
    const std::string head = std::to_string(peer) + " " + std::to_string(code);
    WriteEffect effect;
    {
        // The lock spans both working out the new documents and storing them; two clients writing
        // at once would otherwise start from the same old document, and one change would be lost.
        std::lock_guard<std::mutex> lock(memoryLock_);
        effect = ApplyWrite(code, text, [this](std::uint32_t read) { return HeldDocumentLocked(read); });
        // A write is taken whole or not at all: one document that is too large empties the list,
        // and the reason goes to the log.
        for (const ReadDocument& document : effect.documents) {
            if (document.text.size() + 1 + kMessageHeaderSize > kMaxReply) {
                effect.refusal = "the document of " + std::to_string(document.read) + " is larger than a reply may be";
                effect.documents.clear();
                break;
            }
        }
        // Each document is stored with the mark of its reply file as it is now; editing that file
        // later makes LoadReplyText forget the document.
        for (ReadDocument& document : effect.documents)
            remembered_[document.read] = Remembered{std::move(document.text), MarkOf(ReadReplyFile(document.read))};
    }
    // The command's line comes once a read answers what it wrote: whoever
    // saw the line and reads gets the write.
    Log(line);
    if (effect.documents.empty()) {
        Log("not-remembered " + head + " " + EscapeForLog(effect.refusal));
        return;
    }
    std::string reads;
    // Just the texts were moved out above; the read codes are still there to be listed.
    for (const ReadDocument& document : effect.documents)
        reads += " " + std::to_string(document.read);
    Log("remembered " + head + reads);
    if (cfgNotify_.load())
        TellOthers(peer);
}

// After this, reads answer from the reply files again. Returns how many documents were remembered.
int RecorderSim::Forget()
{
    std::lock_guard<std::mutex> lock(memoryLock_);
    const int count = static_cast<int>(remembered_.size());
    remembered_.clear();
    return count;
}

// Queues the writer and returns, because the writer's receive thread still has its reply to
// deliver and should not wait for sends to other peers. The thread is started by the first write
// that needs it and then kept until StopTelling.
void RecorderSim::TellOthers(int writer)
{
    std::lock_guard<std::mutex> lock(tellLock_);
    if (tellStop_)
        return;
    tellQueue_.push_back(writer);
    if (!teller_.joinable()) {
        tellEnded_ = false;
        teller_ = std::thread([this] { TellLoop(); });
    }
    tellWake_.notify_all();
}

void RecorderSim::TellLoop()
{
    std::unique_lock<std::mutex> lock(tellLock_);
    for (;;) {
        tellWake_.wait(lock, [this] { return tellStop_ || !tellQueue_.empty(); });
        if (tellStop_)
            break;
        const int writer = tellQueue_.front();
        tellQueue_.erase(tellQueue_.begin());
        // Sending happens without the lock, so further writers can queue up and StopTelling can
        // set its flag while a peer is slow to read.
        lock.unlock();
        Notify(kLocalEventCode, kCfgModifyText, writer);
        lock.lock();
    }
    // Set under the lock as the last act of the loop; StopTelling waits for it, since a join has
    // no time limit.
    tellEnded_ = true;
    tellWake_.notify_all();
}

// Ends the thread that tells the other peers; a send of it that waits on a
// peer that does not read is cut short.
void RecorderSim::StopTelling()
{
    std::unique_lock<std::mutex> lock(tellLock_);
    tellStop_ = true;
    tellQueue_.clear();
    tellWake_.notify_all();
    if (!teller_.joinable())
        return;
    // Aborting once may not be enough: Notify goes on to its next peer, which can block as well.
    // So every 100 ms without an end the current sends are cut again. The lock is released for
    // this, as TellLoop needs it to get out.
    while (!tellWake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return tellEnded_; })) {
        lock.unlock();
        AbortSends();
        lock.lock();
    }
    lock.unlock();
    teller_.join();
}

// Takes the port and the local time in one go, so the markers of one reply agree with each other.
// C counts years from 1900 and months from 0, hence the corrections.
ReplyValues ReplyValues::Now(int port)
{
    ReplyValues v;
    v.port = port;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) {
        v.year = local.tm_year + 1900;
        v.month = local.tm_mon + 1;
        v.day = local.tm_mday;
        v.hour = local.tm_hour;
        v.minute = local.tm_min;
        v.second = local.tm_sec;
    }
    return v;
}

// Replaces the known markers in a single pass; inserted values are not searched again. Numbers are
// not padded, so "${hour}:${min}" at five past nine gives "9:5".
std::string ExpandReplyText(std::string_view text, const ReplyValues& values)
{
    const std::pair<std::string_view, int> markers[] = {
        {"${port}", values.port}, {"${year}", values.year}, {"${month}", values.month}, {"${day}", values.day},
        {"${hour}", values.hour}, {"${min}", values.minute}, {"${sec}", values.second},
    };
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t next = text.find("${", at);
        if (next == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, next - at));
        bool replaced = false;
        for (const auto& [marker, value] : markers) {
            if (text.substr(next, marker.size()) == marker) {
                out += std::to_string(value);
                at = next + marker.size();
                replaced = true;
                break;
            }
        }
        // Just the two characters "${" are copied for an unknown marker, and the search goes on
        // right behind them. With port 8000, "${x}" stays as it is and "${${port}" becomes
        // "${8000".
        if (!replaced) {
            out += "${";
            at = next + 2;
        }
    }
    return out;
}

// Runs one control line and returns its answer. Blank lines and lines starting with # give an
// empty answer, so a script may contain both. Most commands read their words with SplitWord and
// refuse the line if anything is left over.
std::string RecorderSim::Execute(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    std::string_view rest = line;
    const std::string word = SplitWord(rest);
    if (word.empty() || word[0] == '#')
        return {};
    // Quitting and help do not touch the instance, so they work before Start and after Stop as
    // well.
    if (!inst_ && word != "quit" && word != "help")
        return "error not listening";

    if (word == "notify" || word == "notify-file") {
        auto code = ParseCode(SplitWord(rest));
        if (!code)
            return "error notify needs a code (not 3840 or 4278255360)";
        // What follows the code is taken as it stands, inner spaces included; for notify-file it
        // is the path, which may therefore contain spaces.
        std::string text(rest);
        if (word == "notify-file") {
            std::ifstream in(text, std::ios::binary);
            if (!in)
                return "error cannot read " + text;
            std::ostringstream content;
            content << in.rdbuf();
            text = content.str();
        }
        // Checked here because the header and the closing NUL have to fit into the frame along
        // with the text.
        if (text.size() + 1 + kMessageHeaderSize > KELMC_MAX_FRAME_PAYLOAD)
            return "error text too large";
        return "ok notify " + std::to_string(Notify(*code, text));
    }
    if (word == "login") {
        auto status = ParseNumber<std::int32_t>(SplitWord(rest));
        if (!status || !rest.empty())
            return "error login needs a status";
        SetLoginStatus(*status);
        return "ok login " + std::to_string(*status);
    }
    if (word == "status") {
        auto code = ParseCode(SplitWord(rest));
        auto status = ParseNumber<std::int32_t>(SplitWord(rest));
        if (!code || !status || !rest.empty())
            return "error status needs a code and a status";
        SetReplyStatus(*code, *status);
        return "ok status " + std::to_string(*code) + " " + std::to_string(*status);
    }
    if (word == "answer" || word == "cfg-notify") {
        const std::string mode = SplitWord(rest);
        if ((mode != "on" && mode != "off") || !rest.empty())
            return "error " + word + " needs on or off";
        if (word == "answer")
            SetAnswering(mode == "on");
        else
            SetCfgNotify(mode == "on");
        return "ok " + word + " " + mode;
    }
    if (word == "drop") {
        // Without a number the peer stays 0, which Drop takes as everyone. A typed "drop 0" is
        // refused, so dropping all is not asked for by a mistaken number.
        const std::string which = SplitWord(rest);
        int peer = 0;
        if (!which.empty()) {
            auto p = ParseNumber<int>(which);
            if (!p || *p <= 0 || !rest.empty())
                return "error drop needs a peer number";
            peer = *p;
        }
        return "ok drop " + std::to_string(Drop(peer));
    }
    if (word == "away") {
        // The limit of 86400 is one day; it also keeps the product with 1000 at 86,400,000, well
        // inside an int. "away 0" ends an absence.
        auto seconds = ParseNumber<int>(SplitWord(rest));
        if (!seconds || *seconds < 0 || *seconds > 86400 || !rest.empty())
            return "error away needs seconds";
        return "ok away " + std::to_string(GoAway(*seconds * 1000));
    }
    if (word == "firmware-restart") {
        auto seconds = ParseNumber<int>(SplitWord(rest));
        if (!seconds || *seconds < 0 || *seconds > 86400 || !rest.empty())
            return "error firmware-restart needs seconds";
        // With 0 a firmware upload is just logged, as BuildReply restarts for a positive time
        // alone.
        SetFirmwareRestart(*seconds * 1000);
        return "ok firmware-restart " + std::to_string(*seconds);
    }
    if (word == "forget") {
        if (!rest.empty())
            return "error forget takes nothing";
        return "ok forget " + std::to_string(Forget());
    }
    if (word == "peers") {
        std::vector<int> peers = Peers();
        std::string out = "ok peers " + std::to_string(peers.size());
        for (int p : peers)
            out += " " + std::to_string(p);
        return out;
    }
    if (word == "quit") {
        // This sets a flag and stops nothing; whoever runs the simulator has to look at
        // QuitRequested.
        quit_.store(true);
        return "ok quit";
    }
    if (word == "help") {
        return "ok commands: notify <code> [text] | notify-file <code> <path> | login <status> | "
               "status <code> <status> | answer on|off | drop [peer] | away <seconds> | firmware-restart <seconds> | "
               "cfg-notify on|off | forget | peers | quit";
    }
    return "error unknown command " + word;
}

// ---- Several recorders -----------------------------------------------------------------

RecorderGroup::RecorderGroup(RecorderOptions options, int count)
    : options_(std::move(options)), count_(std::clamp(count, 1, kMaxCount))
{
}

RecorderGroup::~RecorderGroup() { Stop(); }

// Starts the recorders on consecutive ports, all or none: a failure stops those already running.
// It begins with Stop, so Start can call it again and again with other ports.
bool RecorderGroup::StartAt(int firstPort, std::string* error)
{
    Stop();
    for (int i = 0; i < count_; ++i) {
        RecorderOptions o = options_;
        // With first port 0 the system picks the first recorder's port and the others follow it:
        // if it gets 40000, the third one tries 40002.
        o.port = firstPort == 0 ? (i == 0 ? 0 : recorders_.front()->Port() + i) : firstPort + i;
        if (o.port > 65535) {
            if (error)
                *error = "no room for " + std::to_string(count_) + " ports";
            Stop();
            return false;
        }
        // The prefix tells the recorders apart in a shared log: "@2 " marks the second. The number
        // is the one the "at" command takes.
        if (count_ > 1)
            o.logPrefix = "@" + std::to_string(i + 1) + " ";
        auto sim = std::make_unique<RecorderSim>(std::move(o));
        if (!sim->Start(error)) {
            Stop();
            return false;
        }
        recorders_.push_back(std::move(sim));
    }
    return true;
}

// A configured port gets one try, and a single recorder lets the system choose. Several recorders
// need a run of free ports, so random starting points are tried, up to 50, until StartAt gets the
// whole run.
bool RecorderGroup::Start(std::string* error)
{
    if (options_.port != 0)
        return StartAt(options_.port, error);
    if (count_ == 1)
        return StartAt(0, error);
    // a free range below the ports the system hands out to connections, where
    // a long range is rarely crossed by one in use
    int ephemeralLow = 32768;
    if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range)
        range >> ephemeralLow;
    const int lowest = 10000;
    // Keeps the last port below the system's range: with 32768 and 100 recorders the highest start
    // is 32668, whose run ends at 32767. If that leaves no room above 10000, the first port is 0
    // and the system picks it.
    const int highest = ephemeralLow - count_;
    std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int first = highest > lowest ? std::uniform_int_distribution<int>(lowest, highest)(random) : 0;
        if (StartAt(first, error))
            return true;
    }
    return false;
}

void RecorderGroup::Stop()
{
    for (auto& r : recorders_)
        r->Stop();
    recorders_.clear();
}

// One recorder is enough, so "at 2 quit" ends the group just as "quit" does.
bool RecorderGroup::QuitRequested() const
{
    for (const auto& r : recorders_)
        if (r->QuitRequested())
            return true;
    return false;
}

void RecorderGroup::AbortSends()
{
    for (auto& recorder : recorders_)
        recorder->AbortSends();
}

// Spoken by the first recorder alone, so the operator sees the line once and not once per
// recorder.
void RecorderGroup::Say(const std::string& line)
{
    if (!recorders_.empty())
        recorders_.front()->Say(line);
}

// "at 2 drop" goes to the second recorder only; a line without "at" goes to all of them. The first
// word is tested on a copy, which leaves the line whole for that case.
std::string RecorderGroup::Execute(std::string_view line)
{
    if (recorders_.empty())
        return "error not listening";
    std::string_view rest = line;
    std::string_view probe = line;
    if (SplitWord(probe) == "at") {
        SplitWord(rest);
        auto index = ParseNumber<int>(SplitWord(rest));
        if (!index || *index < 1 || *index > Count())
            return "error at needs a recorder number from 1 to " + std::to_string(Count());
        // Operators count from 1, At from 0.
        return At(*index - 1).Execute(rest);
    }
    std::vector<std::string> answers;
    for (auto& r : recorders_)
        answers.push_back(r->Execute(line));
    // Equal answers are given once, so three recorders that all say "ok login 0" look like one.
    // Differing ones are joined in recorder order, as in "ok drop 1 | ok drop 0".
    bool same = true;
    for (const std::string& a : answers)
        same = same && a == answers.front();
    if (same)
        return answers.front();
    std::string joined;
    for (const std::string& a : answers) {
        if (!joined.empty())
            joined += " | ";
        joined += a;
    }
    return joined;
}

}  // namespace tools
