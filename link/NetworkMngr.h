#pragma once
// CNetworkMngr: the road to one recorder. It holds two kelm sessions to the
// recorder, each a library instance with at most one peer: the control session
// (most commands, and the recorder's notifications) and the second session
// (status and bulk requests; it refuses incoming commands). It logs each session
// in, wraps XML texts into the message format (a 20-byte header of five
// little-endian words {status, 0, 0, length, 0}, then the UTF-8 text and its
// NUL), sends commands at once or through a queue served by its own thread,
// reconnects lost sessions from a thread of its own, and tells its notify
// window about notifications and connection changes by posted messages.
//
// One class serves the client and the monitor library; their differences are
// the options given to the constructor (NetworkMngrOptions::Client(),
// NetworkMngrOptions::Monitor()).
//
// Threads. Every operation may be called from any thread. No operation holds
// the manager's lock while it talks to the recorder: a caller never waits for
// the reconnect thread's login or for another thread's round trip. Connection
// attempts of ConnectTo and of the reconnect thread are serialised; Disconnect,
// DropSessions and Shutdown cancel an attempt in progress (its login ends at
// once) instead of waiting for it. Shutdown ends every wait on the recorder (a
// connect under way included) and joins both threads, so it returns at once
// also while a recorder stays silent or cannot be reached. RequestStop is its
// first half, which waits for nothing: an owner of many managers (and the
// program at its close) tells them all to stop before it joins any of them.
//
// Secrets. Login IDs and passwords are kept only as long as needed to log in
// again; they are never logged.

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "link/KelmcInstance.h"
#include "link/RecorderWrite.h"
#include "platform/Com.h"
#include "platform/Event.h"
#include "platform/Messages.h"
#include "platform/Service.h"
#include "platform/Thread.h"
#include "platform/WinTypes.h"

class QObject;

// ---- Messages posted to the notify window --------------------------------------

// Connection change. wParam: one of the kSession* values below; lParam: -1 when
// the library reported it (a lost peer), 0 when the reconnect thread did (a
// session back up, a half-open pair ended, or a login it tried refused: the
// control session "down" again, with GetLoginStatus telling the refusal).
inline constexpr UINT WM_NVR_CONNECTION = WM_USER + 666;
inline constexpr WPARAM kControlSessionUp = 0;
inline constexpr WPARAM kControlSessionDown = 1;
inline constexpr WPARAM kSecondSessionUp = 16;
inline constexpr WPARAM kSecondSessionDown = 17;
inline constexpr LPARAM kFromLibrary = -1;
inline constexpr LPARAM kFromReconnect = 0;

// Recorder notifications 2832 to 2835. wParam: a QString* with the
// notification's XML, owned by the receiver from the moment it is posted (take
// it with TakeNotificationText); lParam 0.
inline constexpr UINT WM_NVR_SERVER_EVENT = WM_APP + 1;  // 2832
inline constexpr UINT WM_NVR_LOCAL_EVENT = WM_APP + 2;   // 2833
inline constexpr UINT WM_NVR_TOUR_COMMAND = WM_APP + 3;  // 2834
inline constexpr UINT WM_NVR_SYSTEM_EVENT = WM_APP + 4;  // 2835

// SetCmd's answer for a command taken into the queue while the control
// session is down: a success, but not "sent". The command waits and goes out
// once the session is back, unless the queue is emptied first (a disconnect,
// a drop of the sessions, a connection to another recorder, the manager's
// stop); its caller tells its user that it waits for the recorder.
inline constexpr HRESULT kQueuedUntilConnected = 2;

// Takes ownership of the text of a notification message (null for wParam 0).
inline std::unique_ptr<QString> TakeNotificationText(WPARAM wParam)
{
    return std::unique_ptr<QString>(reinterpret_cast<QString*>(wParam));
}

// A queued command as the manager's owner may see it: what it is and which
// recorder it was queued for, never its text (texts can carry passwords).
struct PendingCommand {
    int code = 0;
    QString host;  // the recorder's address as given to the manager
    int port = 0;
    QString name;  // the settings it carries as the owner named them (RecorderWrite::Name); may be empty
    bool operator==(const PendingCommand&) const = default;
};

// ---- Options -------------------------------------------------------------------

// How the manager reaches the local service manager (replaceable in tests).
struct LocalServiceControl {
    std::function<platform::ServiceState(const QString& name)> query = &platform::QueryService;
    std::function<platform::ServiceStop(const QString& name, std::uint32_t waitMs, QString* detail)> stop =
        &platform::StopService;
};

struct NetworkMngrOptions {
    static constexpr int kClientReconnectPeriodMs = 1000;
    static constexpr int kMonitorReconnectPeriodMs = 5000;
    static constexpr int kMonitorControlLoginTimeoutS = 5;
    static constexpr int kDefaultPort = 2220;
    static constexpr int kKeepaliveS = 60;
    static constexpr int kSessionTimeoutS = 10;
    static constexpr int kQueuedSendTries = 5;
    static constexpr int kQueuedRetryDelayMs = 10;
    static constexpr int kCommandWaitMs = 1000;
    static constexpr std::uint32_t kServiceStopWaitMs = 10000;
    static constexpr int kRefusedRetryFirstMs = 10000;
    static constexpr int kRefusedRetryLaterMs = 60000;

    int reconnectPeriodMs = kClientReconnectPeriodMs;  // the reconnect thread's period
    int controlLoginTimeoutS = 100;                    // login reply on the control session
    int secondLoginTimeoutS = 5;                       // login reply on the second session
    int defaultPort = kDefaultPort;                    // the instances' port (client: port_control)
    int keepaliveS = kKeepaliveS;                      // library keep-alive period; no frame for this long = lost
    int sessionTimeoutS = kSessionTimeoutS;            // library time-out per receive/send of incoming commands
    int queuedSendTimeoutS = 20;                       // time-out of each send of a queued command
    int queuedSendTries = kQueuedSendTries;            // sends of a queued command before it is dropped
    int queuedRetryDelayMs = kQueuedRetryDelayMs;      // pause after each queued send
    int commandWaitMs = kCommandWaitMs;                // command thread: wait for work; pause while the control session is down
    int connectWaitMs = 0;                             // how long a connect may take to complete (0: the library's second)
    // After the recorder refused a login, the reconnect thread waits this long
    // before it logs in again (the first refusal, every later one in a row),
    // until a login is accepted or the owner connects anew (ConnectTo, other
    // connection data): a wrong password stays wrong, and a recorder may lock
    // an account after failed logins. An unreachable recorder or a login
    // without a reply keeps the reconnect period.
    int refusedRetryFirstMs = kRefusedRetryFirstMs;
    int refusedRetryLaterMs = kRefusedRetryLaterMs;

    // Client: the host (ip_ss) and default port (port_control) come from the
    // client settings file. Monitor: from the constructor's arguments.
    bool readClientSettings = true;
    // The reconnect thread's first attempt comes at a random moment within the
    // first period instead of at its end, so that the managers of many
    // recorders made at once (monitor) do not all connect in the same instant,
    // then and at every later period: a thousand logins at once would take
    // every processor.
    bool spreadFirstAttempt = false;
    // The command thread starts with the first queued command instead of with
    // the manager (monitor: its owner queues none, so the thread would only
    // wait).
    bool commandThreadOnDemand = false;
    // Client: notifications 2832 to 2835 are posted as WM_NVR_*_EVENT. Monitor:
    // 2832 to 2834 are accepted and dropped, everything else is refused.
    bool relayNotifications = true;

    // The local recorder service stopped by StopNVRS (and at destruction);
    // empty: the manager never touches a local service (monitor).
    QString localService = QStringLiteral("nvrs");
    std::uint32_t serviceStopWaitMs = kServiceStopWaitMs;
    LocalServiceControl serviceControl;
    // Shows a failure of StopNVRS to the user (text, caption); called on the
    // thread that called StopNVRS. Without it the failure is only logged.
    std::function<void(const QString& text, const QString& caption)> reportServiceError;
    // Called first on each thread the manager starts (the reconnect and
    // command threads), e.g. to lower its priority; the kelm library's
    // receive threads, started by the reconnect thread, inherit what it set.
    std::function<void()> threadStarted;
    // Told of a queued command that is dropped unsent because every send
    // failed or the sessions were dropped (not when the manager stops: see
    // UnsentAtStop); called on the thread that dropped it (the command thread,
    // or the caller of Disconnect, DropSessions or ConnectTo).
    std::function<void(const PendingCommand& dropped)> reportDropped;
    // Told of a queued write that is not sent because its build refused it
    // (the recorder changed what the operator edited) or could not read the
    // values it rests on, with what the operator is to be told
    // (WriteBuild::reason); called on the command thread.
    std::function<void(const PendingCommand& refused, const QString& reason)> reportRefused;

    static NetworkMngrOptions Client();
    static NetworkMngrOptions Monitor();
};

class CNetworkMngr;

// The manager's reads as a write's build makes them (CNetworkMngr::ReadValues).
class ManagerReads final : public IRecorderReads {
public:
    explicit ManagerReads(CNetworkMngr& manager) : manager_(manager) {}
    bool Read(int code, QString* out) override;

private:
    CNetworkMngr& manager_;
};

// ---- The manager -------------------------------------------------------------------

class CNetworkMngr {
public:
    enum class Session { Control = 0, Second = 1 };
    enum class SessionState { Down, Connecting, LoggingIn, Up, Refused, Lost };
    struct SessionStatus {
        SessionState state = SessionState::Down;
        std::chrono::steady_clock::time_point since;  // time of the last change
    };

    static constexpr std::uint32_t kMessageHeaderSize = 20;
    static constexpr std::uint32_t kLoginBlockSize = 356;
    static constexpr std::uint32_t kLoginIdOffset = 104;
    static constexpr std::uint32_t kPasswordOffset = 168;
    static constexpr std::uint32_t kLoginFieldSize = 64;       // at most 63 bytes and the NUL
    static constexpr std::uint32_t kReplyAreaSize = 0x20000;   // first reply area of a request
    static constexpr std::uint32_t kStatusReplySize = 21;      // reply area of GetStatus
    static constexpr int kStopTimeoutError = 1460;             // the service did not stop in time
    static constexpr int kStopFailedError = 1061;              // the service manager refused the stop

    // A notification frame as the recorder sends it: false (refused) unless the
    // code is one of 2832-2835 and the payload holds its 20-byte header and a
    // positive text length; else its text (from offset 20, at most that
    // length, never beyond the payload, up to its NUL).
    static bool DecodeNotification(std::uint32_t id, const void* payload, std::uint32_t size, QString* text);
    // The status word of a login reply of replyLen bytes, or -1 when the reply
    // is too short to hold one.
    static std::int32_t LoginReplyStatus(const void* reply, std::uint32_t replyLen);

    // Client build: the host and port from the client settings file; idle
    // until ConnectTo.
    CNetworkMngr(platform::MessageTarget* notifyWindow, QObject* owner,
                 NetworkMngrOptions options = NetworkMngrOptions::Client());
    // Monitor build: a fixed recorder address ("localhost" when empty, at most
    // 254 characters) and the connection data; the reconnect thread connects
    // on its own from its first period on.
    CNetworkMngr(platform::MessageTarget* notifyWindow, QObject* owner, const QString& address, int port,
                 const QString& login, const QString& password,
                 NetworkMngrOptions options = NetworkMngrOptions::Monitor());
    // Shutdown (when not done yet), then StopNVRS(true).
    virtual ~CNetworkMngr();
    CNetworkMngr(const CNetworkMngr&) = delete;
    CNetworkMngr& operator=(const CNetworkMngr&) = delete;

    // Stops both threads, ends both sessions and library instances and empties
    // the queue. Afterwards every operation fails. Idempotent.
    void Shutdown();
    // Shutdown's first half, which waits for no thread: tells both threads to
    // stop, empties the queue, ends both sessions and stops both library
    // instances, so that every wait on the recorder (a login, a command, a
    // connect under way, a wait for the process's connect limit) ends at once.
    // Afterwards every operation fails; Shutdown still joins and frees.
    // Idempotent.
    void RequestStop();

    // The recorder login the owner gives the manager (kept, never logged).
    void SetLoginInfo(const QString& login, const QString& password);
    // Client: the current host; empty after Disconnect. Monitor: its address.
    QString GetAddress() const;

    // Disconnects, then connects and logs in both sessions to address:port.
    // Returns the second session's peer handle, 0 when it failed; the login
    // status tells why (GetLoginStatus). Also makes the address the target of
    // the reconnect thread.
    int ConnectTo(const QString& address, int port, const QString& login, const QString& password);
    // Sets the target of the reconnect thread's next attempts without connecting.
    void SetConnectParams(const QString& address, int port, const QString& login, const QString& password);
    // Empties the host (no more reconnection) and the queue; ends both sessions.
    void Disconnect();
    // Empties the queue and ends both sessions; the reconnect thread reconnects.
    // (When the reconnect thread itself finds only one session up, it ends both
    // and reconnects them, but keeps the queue.)
    void DropSessions();

    // Control session. synchronous: sends at once and waits for the reply (S_OK
    // only when the reply's status word is 0, also for a reply longer than the
    // reply area, whose start is read; else E_FAIL; E_FAIL at once when the
    // session is down). Queued: S_FALSE for an empty text (nothing queued);
    // otherwise the text is queued as a FixedWrite (QueueWrite).
    HRESULT SetCmd(int code, const QString& text, bool synchronous, int timeoutS);

    // Queues a write that is built when it goes out: S_OK when the control
    // session is up; kQueuedUntilConnected while it is down (the write waits
    // for it); E_FAIL once the manager stops. The command thread builds it
    // (RecorderWrite::Build, reading through this manager) each time it is
    // about to send it, and sends what the build gives; a build that refuses
    // or cannot read what it rests on ends it unsent (reportRefused). A write
    // waiting in the queue (not in flight) that the new one absorbs
    // (RecorderWrite::Absorb) gives it its place.
    HRESULT QueueWrite(std::shared_ptr<RecorderWrite> write);
    // Builds the write now and sends it, waiting for the reply (control
    // session, `timeoutS` per send): S_OK when the recorder took it, S_FALSE
    // when there was nothing to send, E_FAIL otherwise (the session down, the
    // build refused or could not read, the send failed). *built tells what
    // the build gave (its reason for a refusal or a read that failed). The
    // write's Ended is not called.
    HRESULT SendWrite(RecorderWrite& write, int timeoutS, WriteBuild* built = nullptr);
    // A read of the recorder's values as writes make it: the code on the
    // session it is read on (GetData or GetData2). S_OK or E_FAIL.
    HRESULT ReadValues(int code, QString* out);
    // Control session: a request without text / with text. S_OK with the reply
    // text, or E_FAIL (session down, library failure, reply status not 0).
    HRESULT GetData(int code, QString* out, int timeoutS);
    HRESULT Request(int code, const QString& text, QString* out, int timeoutS);
    // Second session, 20 s (50 s for 2644).
    HRESULT GetData2(int code, QString* out);
    HRESULT Request2(int code, const QString& text, QString* out);
    // Second session: the bytes as the whole payload, no reply read. S_OK or E_FAIL.
    HRESULT SendRaw(int code, const void* bytes, std::uint32_t size, int timeoutS);
    // Second session, 20 s: clears *out; returns the reply's status word (-1 is
    // the recorder's "still running"), the library's code when the call failed
    // (4104: the reply is longer than 21 bytes), or E_FAIL when the session is
    // down or the exchange failed or timed out (never -1).
    HRESULT GetStatus(int code, QString* out = nullptr);

    // Stops the local recorder service when it is installed and running. A
    // time-out or a refusal of the service manager is reported through the
    // options' reportServiceError; a user who may not stop services sees
    // nothing (nothing is stopped, as when it is not installed). Returns 1.
    int StopNVRS(bool force);

    // Read without the manager's lock: a peer handle above 0 means the session is up.
    int GetControlPeer() const { return peer_[0].load(); }
    int GetSecondPeer() const { return peer_[1].load(); }
    // 0 before the first attempt and after a login accepted; -1 while an
    // attempt has not got its login reply and after one that got none;
    // otherwise the recorder's refusal (12 wrong password, 15 unknown user).
    int GetLoginStatus() const { return loginStatus_.load(); }
    // The same for the last attempt that has ended: never the -1 of an attempt
    // still under way, so that a refusal (12, 15, ...) reads as a refusal and
    // -1 only as a recorder that could not be reached or gave no login reply.
    int GetSettledLoginStatus() const { return settledStatus_.load(); }
    // True while the reconnect thread waits after a refused login.
    bool IsRetryAfterRefusal() const;
    SessionStatus GetSessionStatus(Session session) const;
    std::size_t QueuedCommandCount() const;

    // The queue as its owner may see it. Every operation here may be called
    // from any thread.
    //
    // The queued commands not sent yet, oldest first: the one being sent (or
    // waiting for its retry) first, then the queue.
    std::vector<PendingCommand> PendingCommands() const;
    // How a wait for the queue ended.
    enum class QueueWaitEnd {
        Sent,       // every command pending at the start, and every one queued since, went out
        Dropped,    // a queued command was dropped unsent meanwhile (reportDropped told it)
        Refused,    // the recorder refused a login meanwhile
        Cancelled,  // one of the caller's events was set
        Stopped,    // the manager stops
        TimedOut,   // the wait's bound passed first
    };
    // Where the queue stands: what a wait counts from.
    struct QueueMark {
        std::uint64_t dropped = 0;
        std::uint64_t refused = 0;
    };
    QueueMark MarkQueue() const;
    // Waits until one of those, counting drops and refusals from `since`:
    // for as long as it takes (or `boundMs` at most), without polling.
    // Several threads may wait at once.
    QueueWaitEnd WaitForQueue(const QueueMark& since, std::initializer_list<platform::Event*> cancel,
                              std::uint32_t boundMs = platform::kInfinite);
    // After a refused login, the next attempt comes at the reconnect thread's
    // next pass instead of at the end of the wait after the refusal (for an
    // operator who waits for the recorder); a further refusal waits as any.
    void RetryLoginNow();
    // The queued commands the manager's own stop dropped (also the one it
    // ended in flight), oldest first; whole once Shutdown has returned.
    std::vector<PendingCommand> UnsentAtStop() const;

    platform::MessageTarget* GetNotifyWindow() const { return notify_; }
    QObject* GetOwner() const { return owner_; }
    const NetworkMngrOptions& Options() const { return options_; }

private:
    struct Target {
        QString host;         // as given, at most 259 characters
        int port = 0;
        QByteArray login;     // legacy 8-bit code page, at most 259 bytes
        QByteArray password;
    };
    struct QueuedCommand {
        PendingCommand what;
        std::shared_ptr<RecorderWrite> write;
    };

    void Start();
    void ReadSettings();
    static Target MakeTarget(const QString& address, int port, const QString& login, const QString& password);

    // Cancels connection attempts and ends both sessions; optionally empties
    // the host and the queue (each dropped command logged by its code).
    void EndSessions(bool clearHost, bool clearQueue, const char* why);
    void DisconnectPeer(int session, int peer);
    int ConnectSession(int session, const Target& target, std::uint64_t generation);
    void SetState(int session, SessionState state);
    // The refusal back-off (lock_ held): a refused login starts or lengthens
    // the wait; an accepted one, ConnectTo or new connection data end it.
    void NoteRefusalLocked();
    void EndRefusalWaitLocked();

    int LibraryCommand(int session, int peer, std::uint32_t code, const void* request, std::uint32_t requestSize,
                       void* reply, std::uint32_t* replyLen, int timeoutS);
    HRESULT SendCmd(int code, const QString& text, int timeoutS);
    HRESULT RequestOn(int session, int code, const QString* text, QString* out, int timeoutS, int repeatTimeoutS);

    void ReconnectProc(platform::Event& stop);
    void ReconnectPass();
    void SetCmdProc(platform::Event& stop);
    void StartCommandThreadLocked();
    void SendQueued(QueuedCommand command, std::uint64_t queueGeneration, platform::Event& stop);
    void LogDropped(int code, const char* why) const;
    void ReportDropped(const PendingCommand& dropped) const;
    // The command's write is told how it ended (never under lock_).
    static void TellEnded(const QueuedCommand& command, RecorderWrite::End end);
    // A command ends unsent (lock_ held): counted for the waits, kept when the
    // manager stops (the one in flight as the oldest); true when the owner is
    // to be told (reportDropped).
    bool NoteUnsentLocked(const PendingCommand& command, bool oldest = false);
    // Wakes the waits of WaitForQueue (lock_ held).
    void WakeQueueWaitsLocked();

    void Post(UINT msg, WPARAM wParam, LPARAM lParam) const;

    static int OnControlSessionCommand(void* self, int peer, int reserved, std::uint32_t id, const void* payload,
                                       std::uint32_t size, void* response, std::uint32_t* responseSize);
    static int OnSecondSessionCommand(void* self, int peer, int reserved, std::uint32_t id, const void* payload,
                                      std::uint32_t size, void* response, std::uint32_t* responseSize);
    static int OnControlSessionNotify(void* self, int peer, int reserved, int event, int, int, int, int);
    static int OnSecondSessionNotify(void* self, int peer, int reserved, int event, int, int, int, int);
    int OnSessionNotify(int session, int peer, int event);

    NetworkMngrOptions options_;  // changed only by the constructor (the settings file's port)
    platform::MessageTarget* const notify_;
    QObject* const owner_;

    // Guards the queue, the host, the reconnect target, the generations,
    // the peers being logged in and the stored login. Never held across a
    // library call.
    mutable std::mutex lock_;
    std::deque<QueuedCommand> queue_;
    QString host_;
    std::optional<Target> target_;
    std::uint64_t generation_ = 0;       // advanced by every end of the sessions
    std::uint64_t queueGeneration_ = 0;  // advanced by every emptying of the queue
    int pending_[2] = {0, 0};       // peers connected and logging in
    int lostPending_[2] = {0, 0};   // a pending peer the library reported lost
    bool stopping_ = false;
    std::optional<PendingCommand> inFlight_;  // taken from the queue by the command thread, not yet ended
    std::vector<PendingCommand> unsentAtStop_;
    std::vector<platform::Event*> queueWaits_;  // the events of the waits of WaitForQueue
    std::uint64_t droppedCount_ = 0;           // queued commands dropped while the manager runs
    std::uint64_t refusedCount_ = 0;           // logins refused
    int refusals_ = 0;                                    // refused attempts in a row
    std::chrono::steady_clock::time_point retryAfter_{};  // no reconnect attempt before
    QString storedLogin_;
    QString storedPassword_;

    std::mutex connectLock_;            // one connection attempt at a time
    mutable std::shared_mutex instLock_;  // shared: library calls; exclusive: ending the instances
    KelmcInstancePtr inst_[2];

    std::atomic<int> peer_[2] = {0, 0};
    std::atomic<int> loginStatus_{0};
    std::atomic<int> settledStatus_{0};

    mutable std::mutex stateLock_;  // taken inside lock_, never the other way round
    SessionStatus status_[2];

    platform::Event queueEvent_{platform::Event::Reset::Manual};
    std::once_flag stopOnce_;
    std::once_flag shutdownOnce_;
    platform::StoppableThread reconnectThread_;
    platform::StoppableThread commandThread_;
    bool commandThreadStarted_ = false;  // guarded by lock_
};
