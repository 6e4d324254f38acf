/*
 * Supplies both ends of a connection for the kelm tests: helpers that build and parse frames,
 * scripted far sides on plain loopback sockets, and wrappers that run the library itself with
 * recording callbacks. Bytes built by Header, Frame or Message go out whole through WriteAll or
 * trickle from a thread, and ReadFrame takes them back through ReadExact and Word. The scripted
 * recorders expect two connections per peer, the command one first, with CMD_ACCEPT_ME as its
 * first frame. Client and Server give the library pointers into themselves, so they must stay at
 * one address while their instance lives.
 */
#include "KelmTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace kelmtest {

// Appends v lowest byte first, whatever the machine's byte order: 0x0A0B0C0D goes out as 0D 0C 0B
// 0A. Word is the inverse.
static void PutWord(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

std::uint32_t Word(const unsigned char* p)
{
    // Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more
    // shifted by 24 would not fit a signed int.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Gives the 12 bytes that start a frame: mark, id, size. The size is taken as told and not tied to
// any payload, so a test can announce more bytes than it sends.
Bytes Header(std::uint32_t id, std::uint32_t size, std::uint32_t mark)
{
    Bytes out;
    PutWord(out, mark);
    PutWord(out, id);
    PutWord(out, size);
    return out;
}

Bytes Frame(std::uint32_t id, const Bytes& payload, std::uint32_t mark)
{
    Bytes out = Header(id, static_cast<std::uint32_t>(payload.size()), mark);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Message(const std::string& text, std::uint32_t status)
{
    Bytes out;
    // The count includes the NUL: "<q/>" gives n = 5 and a payload of 20 + 5 = 25 bytes.
    const std::uint32_t n = text.empty() ? 0 : static_cast<std::uint32_t>(text.size() + 1);
    PutWord(out, status);
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, n);
    PutWord(out, 0);
    if (n) {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    return out;
}

// The time-out applies to each wait for more bytes, not to the whole read, so a far side that
// trickles can stretch the call well beyond timeout_ms. After a failure the bytes already received
// are gone from the socket, and the stream is no longer at a frame boundary.
bool ReadExact(int fd, unsigned char* buf, std::size_t n, int timeout_ms)
{
    std::size_t done = 0;
    while (done < n) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) != 1)
            return false;
        ssize_t r = recv(fd, buf + done, n - done, 0);
        if (r <= 0)
            return false;
        done += static_cast<std::size_t>(r);
    }
    return true;
}

Dripper::Dripper(int fd, Bytes bytes, std::chrono::milliseconds pause)
{
    // The thread owns its copy of the bytes but only borrows fd, so the caller must keep the
    // socket open until the thread has ended.
    thread_ = std::thread([this, fd, bytes = std::move(bytes), pause] {
        for (unsigned char b : bytes) {
            {
                std::unique_lock lock(lock_);
                // The pause is a wait on the stop flag, so Stop cuts it short instead of sitting
                // out a long pause. The lock is released before the send, which lets Stop set the
                // flag while a send blocks.
                if (wake_.wait_for(lock, pause, [this] { return stop_; }))
                    return;
            }
            if (send(fd, &b, 1, MSG_NOSIGNAL) != 1)
                return;
            sent_.fetch_add(1);
        }
    });
}

Dripper::~Dripper() { Stop(); }

void Dripper::Stop()
{
    {
        std::lock_guard lock(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    // A second call finds the thread already joined and does nothing, so an explicit Stop followed
    // by the destructor is fine.
    if (thread_.joinable())
        thread_.join();
}

std::optional<RawFrame> ReadFrame(int fd, int timeout_ms)
{
    unsigned char h[12];
    if (!ReadExact(fd, h, sizeof h, timeout_ms))
        return std::nullopt;
    RawFrame f;
    f.mark = Word(h);
    f.id = Word(h + 4);
    std::uint32_t size = Word(h + 8);
    // Checked before the resize, so a nonsense size from the wire costs no memory: the limit is
    // 2^26 = 67108864 bytes, and 0x7FFFFFFF is refused with its payload unread.
    if (size > (1u << 26))
        return std::nullopt;
    f.payload.resize(size);
    if (size && !ReadExact(fd, f.payload.data(), size, timeout_ms))
        return std::nullopt;
    return f;
}

bool WriteAll(int fd, const Bytes& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error return instead of a SIGPIPE that would end the test
        // process.
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Data that arrives before the close is read and thrown away, so nothing useful can be read from
// fd afterwards. A reset makes recv return -1 and counts as a close too.
bool SeesClose(int fd, int timeout_ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    unsigned char buf[4096];
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) != 1)
            continue;
        ssize_t r = recv(fd, buf, sizeof buf, 0);
        if (r <= 0)
            return true;
    }
    return false;
}

FakeRecorder::FakeRecorder()
{
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in sa is still 0 here, so the system picks a free one, and getsockname below is
    // what tells which.
    bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    listen(listen_, 16);
    socklen_t len = sizeof sa;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
}

FakeRecorder::~FakeRecorder()
{
    Close();
    if (listen_ >= 0)
        close(listen_);
}

int FakeRecorder::AcceptOne(int timeout_ms)
{
    pollfd p{listen_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) != 1)
        return -1;
    return accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
}

bool FakeRecorder::AcceptPeer(int timeout_ms)
{
    Close();
    cmd = AcceptOne(timeout_ms);
    // The second accept is skipped when the first failed, so an absent client costs one time-out
    // rather than two.
    push = cmd >= 0 ? AcceptOne(timeout_ms) : -1;
    if (cmd < 0 || push < 0)
        return false;
    auto hello = ReadFrame(cmd, timeout_ms);
    if (!hello || hello->id != CMD_ACCEPT_ME || hello->payload.size() != 8)
        return false;
    token = Word(hello->payload.data());
    tokenTail = Word(hello->payload.data() + 4);
    return true;
}

void FakeRecorder::Close()
{
    if (cmd >= 0)
        close(cmd);
    if (push >= 0)
        close(push);
    // Marking both as closed makes a repeated Close harmless; otherwise it could close an
    // unrelated socket that was since given the same number.
    cmd = push = -1;
}

DripRecorder::DripRecorder(std::chrono::milliseconds pause, std::uint32_t payloadSize)
    : pause_(pause), payloadSize_(payloadSize)
{
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

DripRecorder::~DripRecorder()
{
    {
        std::lock_guard lock(lock_);
        stop_ = true;
        // Shutting the sockets down wakes Serve threads blocked in poll, recv or send. They are
        // closed only after the joins, so no thread can touch a number that has been reused.
        for (int fd : fds_)
            shutdown(fd, SHUT_RDWR);
    }
    wake_.notify_all();
    // The acceptor is joined first because it is the thread that adds to threads_ and fds_; after
    // that both lists can be walked without the lock.
    acceptor_.join();
    for (std::thread& t : threads_)
        t.join();
    for (int fd : fds_)
        close(fd);
}

bool DripRecorder::Wait(std::chrono::milliseconds ms)
{
    std::unique_lock lock(lock_);
    // True means the whole time passed without a stop; a wait of 0 ms simply tests the flag.
    return !wake_.wait_for(lock, ms, [this] { return stop_; });
}

void DripRecorder::AcceptLoop()
{
    while (Wait(std::chrono::milliseconds(0))) {
        const int cmd = listener_.AcceptOne(200);
        if (cmd < 0)
            continue;
        const int push = listener_.AcceptOne(3000);
        // Storing the sockets and testing stop_ under one lock leaves no gap: either the
        // destructor finds them in fds_ and shuts them down, or this loop sees the stop and starts
        // no thread.
        std::lock_guard lock(lock_);
        fds_.push_back(cmd);
        if (push >= 0)
            fds_.push_back(push);
        if (push < 0 || stop_)
            continue;
        threads_.emplace_back([this, cmd, push] { Serve(cmd, push); });
    }
}

void DripRecorder::Serve(int cmd, int push)
{
    auto hello = ReadFrame(cmd, 3000);
    if (!hello || hello->id != CMD_ACCEPT_ME)
        return;
    peers_.fetch_add(1);
    const Bytes keepAlive = Header(CMD_KEEP_ALIVE, 0);
    auto lastKeepAlive = std::chrono::steady_clock::now();
    // Returns false only when a keep-alive was due and could not be written; true also covers the
    // case where less than a second has passed and nothing was sent.
    auto keepAliveDue = [&] {
        if (std::chrono::steady_clock::now() - lastKeepAlive < std::chrono::seconds(1))
            return true;
        lastKeepAlive = std::chrono::steady_clock::now();
        return WriteAll(push, keepAlive);
    };
    while (Wait(std::chrono::milliseconds(0)) && keepAliveDue()) {
        pollfd p{cmd, POLLIN, 0};
        if (poll(&p, 1, 200) != 1)
            continue;
        auto frame = ReadFrame(cmd, 3000);
        if (!frame)
            return;
        if (frame->id == CMD_KEEP_ALIVE)
            continue;
        // This command is answered at once with its own payload, the first four bytes set to zero,
        // or fewer when the payload is shorter.
        if (frame->id == 2570) {
            Bytes block = frame->payload;
            std::fill(block.begin(), block.begin() + std::min<std::size_t>(4, block.size()), 0);
            if (!WriteAll(cmd, Frame(frame->id, block)))
                return;
            continue;
        }
        replies_.fetch_add(1);
        // The 21 bytes are the 20-byte message header and the NUL: a payloadSize_ of 200 gives 179
        // letters and 200 bytes in all. At 21 or less there is no text and the payload is the bare
        // 20-byte header.
        const Bytes payload = Message(std::string(payloadSize_ > 21 ? payloadSize_ - 21 : 0, 'd'), 0);
        if (!WriteAll(cmd, Header(frame->id, static_cast<std::uint32_t>(payload.size()))))
            return;
        for (unsigned char b : payload) {
            // Keep-alives are checked between bytes as well, so the push connection stays alive
            // through a long reply. Further commands from this peer are not read until the last
            // byte is out.
            if (!Wait(pause_) || !keepAliveDue() || send(cmd, &b, 1, MSG_NOSIGNAL) != 1)
                return;
        }
    }
}

bool RawClient::Connect(int port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    send = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    recv = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return connect(send, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
           connect(recv, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

RawClient::~RawClient()
{
    if (send >= 0)
        close(send);
    if (recv >= 0)
        close(recv);
}

int NotifyLog::Callback(void* self, int peer, int, int event, int, int, int, int)
{
    auto* log = static_cast<NotifyLog*>(self);
    std::lock_guard<std::mutex> lock(log->lock_);
    log->events_.emplace_back(peer, event);
    // The event is logged even when it is then refused, so a test can still count it.
    return log->refuse.load() == event ? 1 : 0;
}

int NotifyLog::Count(int event, int peer) const
{
    std::lock_guard<std::mutex> lock(lock_);
    int n = 0;
    for (auto& [p, e] : events_)
        n += e == event && (peer == 0 || p == peer);
    return n;
}

std::vector<int> NotifyLog::Peers(int event) const
{
    std::lock_guard<std::mutex> lock(lock_);
    std::vector<int> out;
    for (auto& [p, e] : events_)
        if (e == event)
            out.push_back(p);
    return out;
}

int CommandLog::Callback(void* self, int peer, int, std::uint32_t id, const void* payload, std::uint32_t size,
                         void* response, std::uint32_t* responseSize)
{
    auto* log = static_cast<CommandLog*>(self);
    std::lock_guard<std::mutex> lock(log->lock_);
    const auto* p = static_cast<const unsigned char*>(payload);
    // the library's second call, with an area above the first 1012 bytes, is the same command
    if (!response || !responseSize || *responseSize <= 1012)
        log->entries_.push_back({peer, id, Bytes(p, p + size), response != nullptr});
    if (!response || !responseSize)
        return -1;
    // With a reply of 5000 bytes and an area of 1012, nothing is copied and responseSize becomes
    // 5000, the size a second call has to offer.
    if (log->reply_.size() > *responseSize) {
        *responseSize = static_cast<std::uint32_t>(log->reply_.size());
        return KELMC_ETOOBIG;
    }
    if (!log->reply_.empty())
        std::memcpy(response, log->reply_.data(), log->reply_.size());
    *responseSize = static_cast<std::uint32_t>(log->reply_.size());
    return 0;
}

void CommandLog::SetReply(Bytes reply)
{
    std::lock_guard<std::mutex> lock(lock_);
    reply_ = std::move(reply);
}

std::vector<CommandLog::Entry> CommandLog::Entries() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return entries_;
}

std::size_t CommandLog::Size() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return entries_.size();
}

kelmc_params_t ClientParams(int keepalive, int timeout)
{
    kelmc_params_t p{};
    p.keepalive = keepalive;
    p.client_only = 1;
    p.timeout = timeout;
    return p;
}

kelmc_params_t ServerParams(int keepalive, int timeout)
{
    kelmc_params_t p{};
    std::strcpy(p.localaddr, "127.0.0.1");
    p.keepalive = keepalive;
    p.port = 0;
    p.client_only = 0;
    p.timeout = timeout;
    return p;
}

Client::Client(kelmc_params_t params, kelmc_cmd_rcv_t callback, void* userData) : cb(callback), user(userData)
{
    inst.reset(kelmc_create(&params, &NotifyLog::Callback, &notes, nullptr));
}

int Client::Connect(int port, const char* to)
{
    // The library may write the dialled address back into the host text, so it gets a writable
    // copy with a NUL kept at the end.
    char host[64] = {};
    std::strncpy(host, to, sizeof host - 1);
    return kelmc_connect(inst.get(), host, sizeof host, port, &peer, cb, user);
}

Server::Server(kelmc_params_t params)
{
    inst.reset(kelmc_create(&params, &Server::Notify, this, nullptr));
    if (inst)
        kelmc_get_listen_port(inst.get(), &port);
    // Notify refuses any join until this store, since it needs the instance to bind the command
    // callback.
    raw.store(inst.get());
}

int Server::Notify(void* self, int peer, int reserved, int event, int a, int b, int c, int d)
{
    auto* server = static_cast<Server*>(self);
    // Binding comes before logging, so a test that has seen the join through WaitPeer or Count
    // knows that commands are already being recorded. A failed bind refuses the peer and logs
    // nothing.
    if (event == LNC_CLIENTJOINED) {
        kelmc_instance_t* inst = server->raw.load();
        if (!inst || kelmc_bind_notify(inst, peer, 0, &CommandLog::Callback, &server->commands) != 0)
            return 1;
    }
    return NotifyLog::Callback(&server->notes, peer, reserved, event, a, b, c, d);
}

int Server::WaitPeer(std::chrono::milliseconds timeout)
{
    auto until = std::chrono::steady_clock::now() + timeout;
    // The list is looked at once even with a time-out of zero.
    do {
        std::vector<int> peers = notes.Peers(LNC_CLIENTJOINED);
        if (!peers.empty())
            return peers.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < until);
    return 0;
}

}  // namespace kelmtest
