#pragma once
// Helpers of the kelm library tests: a scripted recorder on raw sockets that
// writes exactly the bytes a test wants, and recorders of library callbacks.

#include "link/KelmcInstance.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelmtest {

using Bytes = std::vector<unsigned char>;

Bytes Header(std::uint32_t id, std::uint32_t size, std::uint32_t mark = KELMC_MARK);
Bytes Frame(std::uint32_t id, const Bytes& payload, std::uint32_t mark = KELMC_MARK);
Bytes Text(const std::string& s);
std::uint32_t Word(const unsigned char* p);
// A payload in the message format: 20-byte header {status, 0, 0, n, 0} and
// the text with its NUL (n counts the NUL; no text: n = 0, header only).
Bytes Message(const std::string& text, std::uint32_t status = 0xFFFFFFFFu);

struct RawFrame {
    std::uint32_t mark = 0;
    std::uint32_t id = 0;
    Bytes payload;
};

// Reads and writes whole frames on a connected socket, each step bounded (by
// default generously: a test that expects nothing gives its own short wait).
std::optional<RawFrame> ReadFrame(int fd, int timeout_ms = 20000);
bool ReadExact(int fd, unsigned char* buf, std::size_t n, int timeout_ms);
bool WriteAll(int fd, const Bytes& bytes);
// True when the far side closed the connection (or reset it) within the time.
bool SeesClose(int fd, int timeout_ms = 20000);

// Writes bytes to a connected socket one at a time with a pause before each,
// on a thread of its own, until every byte went, a write failed or Stop():
// a far side whose frames trickle in.
class Dripper {
public:
    Dripper(int fd, Bytes bytes, std::chrono::milliseconds pause);
    ~Dripper();  // Stop()
    Dripper(const Dripper&) = delete;
    Dripper& operator=(const Dripper&) = delete;
    void Stop();
    std::size_t Sent() const { return sent_.load(); }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<std::size_t> sent_{0};
    std::thread thread_;
};

// A recorder on raw sockets, listening on 127.0.0.1 at a free port. After
// AcceptPeer, `cmd` is the connection the client sends its commands on (we
// reply there) and `push` the one we send our commands and keep-alives on.
class FakeRecorder {
public:
    FakeRecorder();
    ~FakeRecorder();
    int port() const { return port_; }
    // Accepts the two connections of one peer and reads its CMD_ACCEPT_ME.
    bool AcceptPeer(int timeout_ms = 20000);
    // Accepts one connection (returns its socket, -1 on time-out).
    int AcceptOne(int timeout_ms);
    void Close();
    std::uint32_t token = 0;
    std::uint32_t tokenTail = 0;
    int cmd = -1;
    int push = -1;

private:
    int listen_ = -1;
    int port_ = 0;
};

// A recorder on raw sockets whose replies never end: it takes every peer,
// accepts every login, and answers any other command with the reply's header
// and then its payload a byte per `pause`; it sends a keep-alive on each
// peer's push connection every second. Serves peers on threads of its own
// until it is destroyed.
class DripRecorder {
public:
    explicit DripRecorder(std::chrono::milliseconds pause, std::uint32_t payloadSize = 200);
    ~DripRecorder();
    DripRecorder(const DripRecorder&) = delete;
    DripRecorder& operator=(const DripRecorder&) = delete;
    int port() const { return listener_.port(); }
    int PeersTaken() const { return peers_.load(); }
    int RepliesStarted() const { return replies_.load(); }

private:
    void AcceptLoop();
    void Serve(int cmd, int push);
    bool Wait(std::chrono::milliseconds ms);  // false once stopping

    const std::chrono::milliseconds pause_;
    const std::uint32_t payloadSize_;
    FakeRecorder listener_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::vector<int> fds_;
    std::vector<std::thread> threads_;
    std::atomic<int> peers_{0};
    std::atomic<int> replies_{0};
    std::thread acceptor_;
};

// Connects a raw client to a listening kelm instance: two connections, the
// first being the one it sends commands on.
struct RawClient {
    bool Connect(int port);
    ~RawClient();
    int send = -1;
    int recv = -1;
};

// Collects the events of a notify callback.
class NotifyLog {
public:
    static int Callback(void* self, int peer, int reserved, int event, int, int, int, int);
    int Count(int event, int peer = 0) const;
    std::vector<int> Peers(int event) const;
    std::atomic<int> refuse{0};  // event whose callbacks answer "refused"

private:
    mutable std::mutex lock_;
    std::vector<std::pair<int, int>> events_;  // peer, event
};

// Collects incoming commands on the client side; answers with `reply` when set.
class CommandLog {
public:
    static int Callback(void* self, int peer, int reserved, std::uint32_t id, const void* payload,
                        std::uint32_t size, void* response, std::uint32_t* responseSize);
    struct Entry {
        int peer;
        std::uint32_t id;
        Bytes payload;
        bool hadArea;
    };
    std::vector<Entry> Entries() const;
    std::size_t Size() const;
    void SetReply(Bytes reply);

private:
    mutable std::mutex lock_;
    std::vector<Entry> entries_;
    Bytes reply_;
};

kelmc_params_t ClientParams(int keepalive = 0, int timeout = 10);
kelmc_params_t ServerParams(int keepalive = 0, int timeout = 10);

// A kelm instance that only connects, and a peer to the given port.
struct Client {
    explicit Client(kelmc_params_t params = ClientParams(), kelmc_cmd_rcv_t cb = nullptr, void* user = nullptr);
    int Connect(int port, const char* host = "127.0.0.1");  // a dotted address or a host name
    NotifyLog notes;
    kelmc_cmd_rcv_t cb;
    void* user;
    int peer = 0;
    KelmcInstancePtr inst;  // last: ends (and joins its threads) first
};

// A kelm instance in accepting mode on 127.0.0.1 at a free port; every peer
// that joins gets `commands` as its command callback.
struct Server {
    explicit Server(kelmc_params_t params = ServerParams());
    static int Notify(void* self, int peer, int reserved, int event, int, int, int, int);
    // The first peer that joined (0 when none within the time).
    int WaitPeer(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    NotifyLog notes;
    CommandLog commands;
    int port = 0;
    std::atomic<kelmc_instance_t*> raw{nullptr};
    KelmcInstancePtr inst;  // last: ends (and joins its threads) first
};

}  // namespace kelmtest
