#pragma once
// A recorder simulator speaking kelm on 127.0.0.1, built on the library's
// accepting mode. It answers the login command, answers every other command
// from a folder of canned XML replies, logs what it receives, and on request
// pushes notifications, drops peers or stops answering. What a client writes
// it remembers: the matching read answers it from then on (see
// RememberedWrites.h), and the other peers are told cfg_modify. Control lines
// (see Execute and tools/README.md) come from the command-line tool's
// standard input or from a test in the same process.

#include "link/KelmcInstance.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tools {

struct RecorderOptions {
    int port = 0;             // 0: any free port (see Port())
    std::string replyDir;     // "<code>.xml" per command code, "default.xml" for the rest
    std::string logPath;      // empty or "-": standard output
    int loginStatus = 0;      // word 0 of the login reply: 0 accepts
    int keepalive = 60;       // seconds; 0: no keep-alive and no loss detection
    int timeout = 10;         // seconds per receive and send of a command and its reply
    std::string logPrefix;    // put before every log line (several recorders in one log)
    int firmwareRestartMs = 0;  // after a firmware image (2673): away this long (0: stays up)
    bool cfgNotify = true;      // after a remembered write the other peers are told cfg_modify
};

class RecorderSim {
public:
    static constexpr std::uint32_t kLoginCode = 2570;
    static constexpr std::uint32_t kFirmwareCode = 2673;  // a raw firmware image
    static constexpr std::uint32_t kLoginBlockSize = 356;
    static constexpr std::size_t kLoginIdOffset = 104;
    static constexpr std::size_t kLoginFieldSize = 64;
    static constexpr std::size_t kMessageHeaderSize = 20;
    static constexpr std::size_t kMaxReply = 0x200000;  // what one reply area holds
    static constexpr std::uint32_t kLocalEventCode = 2833;
    static constexpr std::string_view kCfgModifyText = "<local_event><cfg_modify>1</cfg_modify></local_event>";

    explicit RecorderSim(RecorderOptions options);
    ~RecorderSim();
    RecorderSim(const RecorderSim&) = delete;
    RecorderSim& operator=(const RecorderSim&) = delete;

    // Listens on 127.0.0.1; false with a message when it cannot.
    bool Start(std::string* error);
    // Drops every peer and stops listening.
    void Stop();
    int Port() const { return port_; }

    // Runs one control line and returns its answer: "ok ..." or "error ...";
    // an empty or comment line gives an empty answer.
    std::string Execute(std::string_view line);
    bool QuitRequested() const { return quit_.load(); }

    void SetLoginStatus(int status) { loginStatus_.store(status); }
    void SetAnswering(bool on) { answering_.store(on); }
    void SetReplyStatus(std::uint32_t code, std::int32_t status);
    // How long the recorder is away after it took a firmware image: every
    // peer dropped, connections refused meanwhile; 0: it stays up.
    void SetFirmwareRestart(int ms) { firmwareRestartMs_.store(ms < 0 ? 0 : ms); }
    bool IsRestarting() const;
    // Pushes a notification (message header and text) to every peer but
    // `except`; returns the peers reached. Each send waits at most the
    // time-out: a peer that does not read fails it (and is ended when its
    // frame went out in part).
    int Notify(std::uint32_t code, std::string_view text, int except = 0);
    // Whether the other peers are told cfg_modify after a remembered write.
    void SetCfgNotify(bool on) { cfgNotify_.store(on); }
    // Drops every document remembered from writes; returns how many.
    int Forget();
    // Ends the peers a notification is being sent to now, so that a send that
    // waits on a peer that does not read ends at once (used when quitting).
    int AbortSends();
    // True for the control line "quit".
    static bool IsQuitLine(std::string_view line);
    // Drops one peer, or every peer for 0; returns how many were dropped.
    int Drop(int peer);
    // Drops every peer and refuses connections for ms (0: takes them again
    // now); returns how many were dropped.
    int GoAway(int ms);
    std::vector<int> Peers() const;

    // Writes a line to standard output (control answers), in step with the log.
    void Say(const std::string& line);

private:
    static int OnCommand(void* self, int peer, int reserved, std::uint32_t id, const void* payload,
                         std::uint32_t size, void* response, std::uint32_t* responseSize);
    static int OnNotify(void* self, int peer, int reserved, int event, int, int, int, int);
    int HandleCommand(int peer, std::uint32_t id, const unsigned char* payload, std::uint32_t size,
                      unsigned char* area, std::uint32_t* areaSize);
    bool BuildReply(int peer, std::uint32_t id, const unsigned char* payload, std::uint32_t size,
                    std::vector<unsigned char>& reply);
    bool LoadReplyText(std::uint32_t code, std::string& text, std::string& error);
    void Log(const std::string& line);

    // A reply file as read, and what is kept of it to see it change.
    struct ReplyFile {
        std::string name;
        std::string bytes;
    };
    struct ReplyFileMark {
        std::string name;
        std::size_t size = 0;
        std::size_t hash = 0;
        bool operator==(const ReplyFileMark&) const = default;
    };
    std::optional<ReplyFile> ReadReplyFile(std::uint32_t code) const;
    static std::optional<ReplyFileMark> MarkOf(const std::optional<ReplyFile>& file);
    // A document remembered from a write, with the read's reply file as it
    // was then: once the file changes (or comes or goes), the file wins.
    struct Remembered {
        std::string text;
        std::optional<ReplyFileMark> file;
    };
    // Holds a write the recorder took, then logs its command `line`, then
    // what it holds from now on (and tells the other peers when asked to).
    void RememberWrite(int peer, std::uint32_t code, std::string_view text, const std::string& line);
    // The read's document as the recorder holds it now (memoryLock_ held).
    std::optional<std::string> HeldDocumentLocked(std::uint32_t read) const;
    // cfg_modify to every peer but the writer, sent from a thread of its own
    // so that the writer's reply never waits for the other peers.
    void TellOthers(int writer);
    void TellLoop();
    void StopTelling();

    RecorderOptions options_;
    KelmcInstancePtr inst_;
    std::atomic<kelmc_instance_t*> ready_{nullptr};  // what the library's threads may use
    int port_ = 0;
    std::atomic<int> loginStatus_;
    std::atomic<bool> answering_{true};
    std::atomic<bool> quit_{false};
    std::mutex sendingLock_;
    std::vector<int> sending_;  // peers a notification is being sent to
    mutable std::mutex statusLock_;
    std::map<std::uint32_t, std::int32_t> replyStatus_;
    std::mutex outputLock_;
    // The restart after a firmware image: until when connections are refused
    // (steady clock, ms), and the thread that drops the peers.
    std::atomic<int> firmwareRestartMs_{0};
    std::atomic<long long> awayUntilMs_{0};
    std::mutex restartLock_;
    std::thread restarter_;
    void Restart();
    mutable std::mutex memoryLock_;
    std::map<std::uint32_t, Remembered> remembered_;  // by read code
    std::atomic<bool> cfgNotify_;
    std::mutex tellLock_;
    std::condition_variable tellWake_;
    std::vector<int> tellQueue_;  // writers whose other peers are to be told
    bool tellStop_ = false;       // from Stop until the next Start
    bool tellEnded_ = false;
    std::thread teller_;
    std::FILE* log_ = nullptr;
    bool ownLog_ = false;
};

// Several recorders on consecutive ports of 127.0.0.1, driven by one stream of
// control lines. A line "at K <line>" runs the line on the K-th recorder
// (1 to Count()); any other line runs on every recorder, and its answer is the
// common answer when all recorders give the same one, else their answers in
// order joined by " | ". With more than one recorder every log line starts
// with "@K ".
class RecorderGroup {
public:
    static constexpr int kMaxCount = 2000;

    RecorderGroup(RecorderOptions options, int count);
    ~RecorderGroup();
    RecorderGroup(const RecorderGroup&) = delete;
    RecorderGroup& operator=(const RecorderGroup&) = delete;

    // Listens on options.port and the following ports; with port 0, on a
    // free range of ports (several recorders: below the system's range of
    // connection ports). False with a message when it cannot.
    bool Start(std::string* error);
    void Stop();

    int Count() const { return static_cast<int>(recorders_.size()); }
    RecorderSim& At(int index) { return *recorders_[static_cast<std::size_t>(index)]; }
    std::string Execute(std::string_view line);
    bool QuitRequested() const;
    void Say(const std::string& line);
    // Cuts short the sends of every recorder that wait on a peer that does not read.
    void AbortSends();

private:
    bool StartAt(int firstPort, std::string* error);

    RecorderOptions options_;
    int count_;
    std::vector<std::unique_ptr<RecorderSim>> recorders_;
};

// What a canned reply may name that only the running recorder knows: the
// markers ${port} (its own listening port) and ${year}, ${month}, ${day},
// ${hour}, ${min}, ${sec} (its local clock when it answers, as decimal
// numbers without leading zeros) are replaced; any other text, other "${"
// included, stays as it is.
struct ReplyValues {
    int port = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The values of now on the local clock.
    static ReplyValues Now(int port);
};
std::string ExpandReplyText(std::string_view text, const ReplyValues& values);

// The text of a command or notification as the log shows it: backslash,
// line breaks, tabs and other control bytes escaped, so that one frame is one line.
std::string EscapeForLog(std::string_view text);

}  // namespace tools
