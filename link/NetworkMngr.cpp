/*
 * Keeps two logged-in sessions, control and second, to one recorder and carries requests, queued
 * writes and notifications over them. A connection attempt copies target and generation under
 * lock_, connects and logs in without that lock, and publishes its peer handle if the generation
 * still holds; EndSessions raises the number to void attempts under way. One thread repairs the
 * pair periodically, another sends queued writes over the control session, and library callbacks
 * post losses and notifications to the owner. connectLock_ serialises attempts, instLock_ keeps
 * the library instances alive during calls, stateLock_ guards the status shown. Locks nest as
 * connectLock_, lock_, stateLock_; instLock_ is taken with lock_ released.
 */
#include "link/NetworkMngr.h"

#include <QByteArray>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "common/ConfigFiles.h"
#include "common/Language.h"
#include "common/XmlHelpers.h"
#include "link/CommandCodes.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/TextCodec.h"

namespace {

// Index into the per-session arrays (inst_, peer_, pending_, status_). GetSessionStatus casts its
// Session value to the same index, so the enum and these two constants must keep the same
// numbering.
constexpr int kControl = 0;
constexpr int kSecond = 1;
constexpr int kMaxHostBytes = 254;        // the host in the legacy code page
constexpr int kMaxConnectText = 259;      // connect address, login and password
constexpr int kMaxMonitorAddress = 254;   // the monitor's fixed address
// The longest Shutdown waits for the reconnect thread. RequestStop has cut its connect or login
// short by then, so the thread normally needs far less.
constexpr std::uint32_t kReconnectStopWaitMs = 5000;

const char* SessionName(int session) { return session == kControl ? "control" : "second"; }

// Words in messages are little-endian whatever the host's byte order, and the pointer needs no
// alignment. The caller must have checked that four bytes are there.
std::uint32_t ReadWord(const unsigned char* p) { return qFromLittleEndian<std::uint32_t>(p); }
void WriteWord(unsigned char* p, std::uint32_t v) { qToLittleEndian(v, p); }

// A request in the message format: no text gives the 20-byte header, all zero;
// a text gives {-1, 0, 0, n, 0} and the UTF-8 text with its NUL (n counts it).
bool BuildMessage(const QString* text, std::vector<unsigned char>& out)
{
    // A null pointer and an empty text differ: null gives the bare 20-byte header, an empty text
    // gives 21 bytes with n = 1 for its NUL.
    if (!text) {
        out.assign(CNetworkMngr::kMessageHeaderSize, 0);
        return true;
    }
    const QByteArray utf8 = text->toUtf8();
    // For "abc" n is 4 and the whole message has 24 bytes. The count is of UTF-8 bytes, so a text
    // with accents counts more than its characters.
    const std::size_t length = static_cast<std::size_t>(utf8.size()) + 1;
    // A message must fit into one library frame together with its header; a longer one is refused
    // here, before anything is sent.
    if (length + CNetworkMngr::kMessageHeaderSize > KELMC_MAX_FRAME_PAYLOAD)
        return false;
    // The zero fill supplies the header's unused words and the text's closing NUL, which the copy
    // below leaves out.
    out.assign(CNetworkMngr::kMessageHeaderSize + length, 0);
    WriteWord(out.data(), 0xFFFFFFFFu);
    WriteWord(out.data() + 12, static_cast<std::uint32_t>(length));
    std::memcpy(out.data() + CNetworkMngr::kMessageHeaderSize, utf8.constData(), static_cast<std::size_t>(utf8.size()));
    return true;
}

// The text of a reply or notification: from offset 20, at most `length` bytes
// and never beyond the payload, up to its NUL.
QString MessageText(const unsigned char* payload, std::uint32_t size)
{
    // Also keeps the subtraction below from wrapping round: a size under 20 would otherwise give a
    // huge unsigned count of available bytes.
    if (size <= CNetworkMngr::kMessageHeaderSize)
        return QString();
    const std::uint32_t length = ReadWord(payload + 12);
    const std::uint32_t available = size - CNetworkMngr::kMessageHeaderSize;
    // The sender's count is not relied on alone. With a size of 30 and a count of 50, 10 bytes are
    // available and 10 is the limit; a count of -1 reads as a very large number and is brought
    // down the same way.
    const std::uint32_t limit = std::min(length, available);
    const char* text = reinterpret_cast<const char*>(payload + CNetworkMngr::kMessageHeaderSize);
    // strnlen ends the text at its NUL, or at the limit when the sender left the NUL out.
    return QString::fromUtf8(text, static_cast<qsizetype>(strnlen(text, limit)));
}

QString ServiceErrorText(int code, const QString& detail = QString())
{
    // A time-out has a sentence of its own and leaves out the detail; any other code goes through
    // the general text below.
    if (code == CNetworkMngr::kStopTimeoutError)
        return QStringLiteral("The service did not stop in time (error %1).").arg(code);
    QString text = QStringLiteral("The service could not be stopped (error %1).").arg(code);
    if (!detail.isEmpty())
        text += QChar('\n') + detail;
    return text;
}

}  // namespace

// ---- Options -----------------------------------------------------------------------

NetworkMngrOptions NetworkMngrOptions::Client()
{
    return NetworkMngrOptions{};
}

NetworkMngrOptions NetworkMngrOptions::Monitor()
{
    // Starts from the client's defaults and changes what a monitor needs otherwise. An empty
    // localService makes StopNVRS return at once, and commandThreadOnDemand leaves the command
    // thread unstarted until the first queued write.
    NetworkMngrOptions o;
    o.reconnectPeriodMs = kMonitorReconnectPeriodMs;
    o.controlLoginTimeoutS = kMonitorControlLoginTimeoutS;
    o.readClientSettings = false;
    o.relayNotifications = false;
    o.localService.clear();
    o.commandThreadOnDemand = true;
    o.spreadFirstAttempt = true;
    return o;
}

// ---- Construction and destruction ----------------------------------------------------

CNetworkMngr::CNetworkMngr(platform::MessageTarget* notifyWindow, QObject* owner, NetworkMngrOptions options)
    : options_(std::move(options)), notify_(notifyWindow), owner_(owner)
{
    // No target_ is set here, so the reconnect thread runs but attempts nothing until
    // SetConnectParams or ConnectTo supplies one.
    host_ = QStringLiteral("localhost");
    if (options_.readClientSettings)
        ReadSettings();
    Start();
}

// Takes the connection data from its arguments and does not read the settings file, whatever
// readClientSettings says. target_ must be set before Start, because the reconnect thread may use
// it as soon as it runs and then connects without any further call.
CNetworkMngr::CNetworkMngr(platform::MessageTarget* notifyWindow, QObject* owner, const QString& address, int port,
                           const QString& login, const QString& password, NetworkMngrOptions options)
    : options_(std::move(options)), notify_(notifyWindow), owner_(owner)
{
    host_ = address.isEmpty() ? QStringLiteral("localhost") : address.left(kMaxMonitorAddress);
    target_ = MakeTarget(host_, port, login, password);
    Start();
}

CNetworkMngr::~CNetworkMngr()
{
    // First the threads and library instances that call into this object must end, while its
    // members still exist. Stopping the service comes afterwards and can take up to the service
    // stop wait.
    Shutdown();
    StopNVRS(true);
}

// Reads the host and the default port from the local settings file. A missing file, unreadable XML
// or an absent host node leaves both as they were. It has to run before Start, which hands the
// port to the library instances.
void CNetworkMngr::ReadSettings()
{
    QString path;
    BuildConfigFilePath(&path, ConfigLocal);
    if (path.isEmpty() || !FileExists(path))
        return;
    XmlDocument doc;
    if (LoadXmlFile(path, &doc) != S_OK)
        return;
    XmlNode host;
    if (SelectSingleNode(doc, u"/xmldata/settings/ip_ss", &host) != S_OK)
        return;
    const QString text = host.Text();
    if (!text.isEmpty())
        host_ = text;
    QString port;
    // A port that does not parse as a number keeps the default, while the host read above still
    // counts.
    if (GetNodeTextByXPath(doc, u"/xmldata/settings/port_control", &port) == S_OK && !port.isNull()) {
        if (auto value = platform::ParseInt32(port.trimmed()))
            options_.defaultPort = *value;
    }
}

// Makes the two library instances first and the threads second, since the threads use the
// instances at their first pass.
void CNetworkMngr::Start()
{
    const auto now = std::chrono::steady_clock::now();
    status_[kControl].since = now;
    status_[kSecond].since = now;

    kelmc_params_t params{};
    params.keepalive = options_.keepaliveS;
    params.port = options_.defaultPort;
    params.client_only = 1;
    params.timeout = options_.sessionTimeoutS;
    for (int s : {kControl, kSecond}) {
        int error = 0;
        // The library gets this object as the context of its callbacks, so the object must outlive
        // both instances; Shutdown sees to that. An instance that could not be made stays null,
        // and calls on its session then end with KELMC_ENOINSTANCE.
        inst_[s].reset(kelmc_create(&params, s == kControl ? &CNetworkMngr::OnControlSessionNotify
                                                            : &CNetworkMngr::OnSecondSessionNotify,
                                    this, &error));
        if (!inst_[s])
            qCWarning(lcLink) << "The" << SessionName(s) << "session's library instance could not be made, error"
                              << error;
        else if (options_.connectWaitMs > 0)
            kelmc_set_connect_wait(inst_[s].get(), options_.connectWaitMs);
    }
    // The threadStarted hook runs on the new thread itself, ahead of its loop, so it can set up
    // things that belong to that thread.
    reconnectThread_.Start("&ThreadForReconnect", [this](platform::Event& stop) {
        if (options_.threadStarted)
            options_.threadStarted();
        ReconnectProc(stop);
    });
    if (!options_.commandThreadOnDemand) {
        std::lock_guard lock(lock_);
        StartCommandThreadLocked();
    }
}

// Called with lock_ held. The flag is not cleared again, so the thread starts at most once, and a
// write that arrives during a stop starts none that Shutdown would then miss.
void CNetworkMngr::StartCommandThreadLocked()
{
    if (commandThreadStarted_ || stopping_)
        return;
    commandThreadStarted_ = true;
    commandThread_.Start("&ThreadForSetCmd", [this](platform::Event& stop) {
        if (options_.threadStarted)
            options_.threadStarted();
        SetCmdProc(stop);
    });
}

// Signals the stop and cuts off whatever blocks, but does not wait for the threads; Shutdown does
// that. It can be called ahead of Shutdown, for instance to stop several managers at the same
// time, and repeated calls do nothing.
void CNetworkMngr::RequestStop()
{
    std::call_once(stopOnce_, [this] {
        queueEvent_.ResetEvent();
        reconnectThread_.StopEvent().Set();
        {
            // with the lock that a start of the command thread on demand takes
            std::lock_guard lock(lock_);
            // From here on ConnectSession publishes no peer, QueueWrite refuses, and a command
            // that comes back from a failed send is recorded in unsentAtStop_ instead of being
            // queued again.
            stopping_ = true;
            commandThread_.StopEvent().Set();
            WakeQueueWaitsLocked();
        }
        // ends every login and command in progress, so that both threads see their stop at once
        EndSessions(false, true, "the manager stopped");
        {
            // and a connect under way, or one that waits for the process's
            // connect limit or for another pair to the same recorder
            std::shared_lock il(instLock_);
            // The lock above is shared on purpose: a connect under way holds it shared for its
            // whole duration, so asking for it exclusively would wait for the very call that is to
            // be cut off here.
            for (const KelmcInstancePtr& inst : inst_)
                kelmc_stop(inst.get());
        }
    });
}

void CNetworkMngr::Shutdown()
{
    // Order matters: signal, wait for both threads, end the sessions, then release the instances.
    // Later calls, such as the destructor's after an explicit Shutdown, find the work done.
    std::call_once(shutdownOnce_, [this] {
        RequestStop();
        reconnectThread_.Stop(kReconnectStopWaitMs);
        commandThread_.Stop(platform::StoppableThread::kDefaultStopWaitMs);
        EndSessions(false, true, "the manager stopped");
        {
            // library calls of other threads have ended (their peers are gone); then the instances
            std::unique_lock il(instLock_);
            // Releasing an instance joins the library's threads, and their callbacks may be
            // waiting for lock_ in OnSessionNotify. lock_ must therefore not be held here, or both
            // sides would wait for each other.
            inst_[kControl].reset();
            inst_[kSecond].reset();
        }
        SetState(kControl, SessionState::Down);
        SetState(kSecond, SessionState::Down);
    });
}

// ---- Connection data -----------------------------------------------------------------

CNetworkMngr::Target CNetworkMngr::MakeTarget(const QString& address, int port, const QString& login,
                                              const QString& password)
{
    // Cuts and converts the texts once, so that comparisons in SetConnectParams and the login
    // block work on the same form. Login and password become code page bytes here; ConnectSession
    // cuts them further to the size of the block's fields.
    Target t;
    t.host = address.left(kMaxConnectText);
    t.port = port;
    t.login = platform::ToAnsi(login).left(kMaxConnectText);
    t.password = platform::ToAnsi(password).left(kMaxConnectText);
    return t;
}

void CNetworkMngr::SetLoginInfo(const QString& login, const QString& password)
{
    // Leaves target_ alone: the reconnect thread goes on with the login it was given by
    // SetConnectParams, ConnectTo or the constructor.
    std::lock_guard lock(lock_);
    storedLogin_ = login;
    storedPassword_ = password;
}

QString CNetworkMngr::GetAddress() const
{
    std::lock_guard lock(lock_);
    return host_;
}

void CNetworkMngr::SetConnectParams(const QString& address, int port, const QString& login, const QString& password)
{
    // Changes what the next attempt uses; sessions that are up stay up with the old data. host_ is
    // not touched, so after Disconnect has cleared it this call alone does not make the reconnect
    // thread try again.
    Target t = MakeTarget(address, port, login, password);
    std::lock_guard lock(lock_);
    const bool changed = !target_ || target_->host != t.host || target_->port != t.port || target_->login != t.login ||
                         target_->password != t.password;
    if (changed)
        EndRefusalWaitLocked();  // other connection data deserve a login at once
    target_ = std::move(t);
}

void CNetworkMngr::NoteRefusalLocked()
{
    // Called with lock_ held, once for each refused login. It counts the refusal and sets the time
    // before which ReconnectPass attempts no login.
    const auto now = std::chrono::steady_clock::now();
    // For example, ConnectTo lets the second session try after a refused control login. If the
    // first refusal set the wait to end some seconds ahead, the second one falls inside that wait
    // and is not counted, so one attempt of the pair counts once.
    if (now < retryAfter_)
        return;  // the other session of the same attempt
    // This count grows for the life of the manager and is what WaitForQueue compares with its
    // mark. refusals_ below counts refusals in a row and goes back to 0 after a login succeeds.
    ++refusedCount_;
    WakeQueueWaitsLocked();
    ++refusals_;
    // The first refusal in a row gets the first delay, the second and later ones the later delay.
    // A negative option counts as no delay.
    const int delay = refusals_ == 1 ? options_.refusedRetryFirstMs : options_.refusedRetryLaterMs;
    retryAfter_ = now + std::chrono::milliseconds(std::max(0, delay));
}

void CNetworkMngr::EndRefusalWaitLocked()
{
    // With the count back at 0 the next refusal is a first one again and gets the first delay.
    refusals_ = 0;
    retryAfter_ = {};
}

void CNetworkMngr::RetryLoginNow()
{
    // The count of refusals in a row stays: a further refusal waits longer.
    std::lock_guard lock(lock_);
    retryAfter_ = {};
}

bool CNetworkMngr::IsRetryAfterRefusal() const
{
    std::lock_guard lock(lock_);
    return std::chrono::steady_clock::now() < retryAfter_;
}

CNetworkMngr::SessionStatus CNetworkMngr::GetSessionStatus(Session session) const
{
    std::lock_guard lock(stateLock_);
    return status_[static_cast<int>(session)];
}

void CNetworkMngr::SetState(int session, SessionState state)
{
    std::lock_guard lock(stateLock_);
    // An unchanged state keeps its start time, so `since` tells when the state began and not when
    // it was last confirmed. A failed attempt passes through Connecting, so it does start the time
    // of Down anew.
    if (status_[session].state == state)
        return;
    status_[session].state = state;
    status_[session].since = std::chrono::steady_clock::now();
}

std::size_t CNetworkMngr::QueuedCommandCount() const
{
    // Leaves out the command being sent at the moment; PendingCommands includes it.
    std::lock_guard lock(lock_);
    return queue_.size();
}

std::vector<PendingCommand> CNetworkMngr::PendingCommands() const
{
    std::lock_guard lock(lock_);
    std::vector<PendingCommand> pending;
    pending.reserve(queue_.size() + 1);
    // The command in flight left the queue first, so it leads the list and the order stays that of
    // sending.
    if (inFlight_)
        pending.push_back(*inFlight_);
    for (const QueuedCommand& c : queue_) {
        pending.push_back(c.what);
        // The name is asked anew, since a write that has absorbed an older one may describe itself
        // differently by now. Name() runs under lock_ here and must not call back into the
        // manager.
        pending.back().name = c.write->Name();
    }
    return pending;
}

std::vector<PendingCommand> CNetworkMngr::UnsentAtStop() const
{
    std::lock_guard lock(lock_);
    return unsentAtStop_;
}

void CNetworkMngr::WakeQueueWaitsLocked()
{
    // The events are locals of the WaitForQueue calls in progress. Holding lock_ while going
    // through the list keeps them from disappearing meanwhile, because each waiter takes its event
    // off the list under the same lock.
    for (platform::Event* wait : queueWaits_)
        wait->Set();
}

// Records a command that will not be sent. Returns true when the owner is to be told, and false
// during a stop, when the command goes into unsentAtStop_ for the owner to fetch.
bool CNetworkMngr::NoteUnsentLocked(const PendingCommand& command, bool oldest)
{
    // The counts change after this wake-up, which is no race: a woken waiter needs lock_ to look
    // at them, and the caller still holds it.
    WakeQueueWaitsLocked();
    if (stopping_) {
        // the one in flight was queued before those the stop took from the queue
        unsentAtStop_.insert(oldest ? unsentAtStop_.begin() : unsentAtStop_.end(), command);
        return false;
    }
    ++droppedCount_;
    return true;
}

CNetworkMngr::QueueMark CNetworkMngr::MarkQueue() const
{
    // To be taken before the write is queued. A drop or refusal that happens between queuing and
    // waiting then still differs from the mark and is noticed.
    std::lock_guard lock(lock_);
    return QueueMark{droppedCount_, refusedCount_};
}

// Waits until the queue has been sent, or until something tells that it will not be soon. The mark
// separates drops and refusals that came after it from earlier ones; `cancel` holds the caller's
// own events, and boundMs may be kInfinite.
CNetworkMngr::QueueWaitEnd CNetworkMngr::WaitForQueue(const QueueMark& since,
                                                      std::initializer_list<platform::Event*> cancel,
                                                      std::uint32_t boundMs)
{
    const auto started = std::chrono::steady_clock::now();
    platform::Event woken(platform::Event::Reset::Auto);
    std::vector<platform::Event*> events(cancel.begin(), cancel.end());
    events.push_back(&woken);
    const std::uint64_t dropped = since.dropped;
    const std::uint64_t refused = since.refused;
    {
        std::lock_guard lock(lock_);
        // Registered before the first look at the queue, so a change between that look and the
        // wait leaves the event set and is not lost.
        queueWaits_.push_back(&woken);
    }
    for (;;) {
        std::optional<QueueWaitEnd> end;
        {
            std::lock_guard lock(lock_);
            // The order of the tests decides. A drop empties the queue too, so it must be tested
            // before Sent: with a mark of 3 and a count now of 4, an empty queue means Dropped. A
            // refusal comes last, because a queue already sent needs no further login.
            if (stopping_)
                end = QueueWaitEnd::Stopped;
            else if (droppedCount_ != dropped)
                end = QueueWaitEnd::Dropped;
            else if (queue_.empty() && !inFlight_)
                end = QueueWaitEnd::Sent;
            else if (refusedCount_ != refused)
                end = QueueWaitEnd::Refused;
            // Taken off the list under the same lock as the decision; after the return the event
            // no longer exists and nobody may set it.
            if (end)
                std::erase(queueWaits_, &woken);
        }
        if (end)
            return *end;
        std::uint32_t left = platform::kInfinite;
        if (boundMs != platform::kInfinite) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - started)
                                    .count();
            // With a bound of 500 ms and 480 ms gone, 20 ms are left; at 500 or more it is 0. A
            // wake-up that settles nothing therefore does not extend the bound.
            left = waited >= boundMs ? 0 : boundMs - static_cast<std::uint32_t>(waited);
        }
        // With nothing left the wait is skipped and counts as timed out. The queue has still been
        // looked at once more just before, so a bound of 0 simply asks for the present state.
        const int which = left == 0 ? platform::kWaitTimeout
                                    : platform::WaitForAny(std::span<platform::Event* const>(events), left);
        // The caller's events come first in the list, so an index below their number is a
        // cancellation. The last index is the manager's own wake-up and leads back to the tests
        // above.
        if (which == platform::kWaitTimeout || (which >= 0 && static_cast<std::size_t>(which) < cancel.size())) {
            std::lock_guard lock(lock_);
            std::erase(queueWaits_, &woken);
            return which == platform::kWaitTimeout ? QueueWaitEnd::TimedOut : QueueWaitEnd::Cancelled;
        }
    }
}

void CNetworkMngr::ReportDropped(const PendingCommand& dropped) const
{
    // Called with lock_ released, so that the owner's function may call the manager, for instance
    // to queue the write again.
    if (options_.reportDropped)
        options_.reportDropped(dropped);
}

void CNetworkMngr::TellEnded(const QueuedCommand& command, RecorderWrite::End end)
{
    // Tells the write how its time in the queue ended. Callers have released lock_ by then,
    // because Ended is foreign code and might call back into the manager.
    if (command.write)
        command.write->Ended(end);
}

void CNetworkMngr::LogDropped(int code, const char* why) const
{
    // the code only: texts can carry passwords
    qCWarning(lcLink).noquote() << QStringLiteral("Queued command %1 dropped: %2").arg(code).arg(QLatin1String(why));
}

// ---- Sessions ---------------------------------------------------------------------------

void CNetworkMngr::DisconnectPeer(int session, int peer)
{
    // Callers pass their handles without looking: 0 stands for a slot that held no peer.
    if (peer <= 0)
        return;
    // The shared lock keeps Shutdown from releasing the instance between the test and the call.
    std::shared_lock il(instLock_);
    if (inst_[session])
        kelmc_disconnect(inst_[session].get(), peer);
}

// Ends both sessions and any login under way. clearHost also stops further reconnecting, and
// clearQueue drops the queued writes. State changes under lock_; log lines, callbacks and library
// calls follow once it is released.
void CNetworkMngr::EndSessions(bool clearHost, bool clearQueue, const char* why)
{
    std::deque<QueuedCommand> dropped;
    int peers[2][2];
    bool report = false;  // dropped while the manager runs on: the owner is told
    {
        std::lock_guard lock(lock_);
        if (clearHost)
            host_.clear();
        // An attempt under way compares this number with the one it started from and gives up,
        // even if its login is accepted a moment later.
        ++generation_;
        if (clearQueue) {
            // Reaches the command in flight, which is no longer in the queue: SendQueued sees the
            // changed number and does not put its command back.
            ++queueGeneration_;
            dropped.swap(queue_);
            for (QueuedCommand& c : dropped) {
                c.what.name = c.write->Name();
                // The answer is the same for all commands of this pass, since stopping_ cannot
                // change while lock_ is held; one flag is enough.
                report = NoteUnsentLocked(c.what);
            }
        }
        for (int s : {kControl, kSecond}) {
            // Each session can have a peer that is still logging in besides the published one.
            // Taking both handles out under the lock makes this call the one that disconnects
            // them.
            peers[s][0] = pending_[s];
            pending_[s] = 0;
            // published under this lock, so no attempt can publish after this point
            peers[s][1] = peer_[s].exchange(0);
        }
    }
    for (const QueuedCommand& c : dropped) {
        LogDropped(c.what.code, why);
        TellEnded(c, RecorderWrite::End::Dropped);
        if (report)
            ReportDropped(c.what);
    }
    for (int s : {kControl, kSecond}) {
        DisconnectPeer(s, peers[s][0]);
        DisconnectPeer(s, peers[s][1]);
        SetState(s, SessionState::Down);
    }
}

void CNetworkMngr::Disconnect()
{
    // With host_ empty ReconnectPass returns at once, so the sessions stay down until ConnectTo
    // names a recorder again.
    EndSessions(true, true, "the recorder was disconnected");
}

void CNetworkMngr::DropSessions()
{
    // The host is kept, so the reconnect thread brings the sessions back at one of its next
    // passes. The queued writes do not survive.
    EndSessions(false, true, "the sessions were dropped");
}

// Connects one session and logs it in. Returns its peer handle, 0 when it failed.
int CNetworkMngr::ConnectSession(int session, const Target& target, std::uint64_t generation)
{
    if (int up = peer_[session].load(); up > 0)
        return up;  // an attempt of the same generation got there first
    {
        std::lock_guard lock(lock_);
        if (generation_ != generation || stopping_)
            return 0;  // ended meanwhile (Disconnect, DropSessions, Shutdown)
    }

    SetState(session, SessionState::Connecting);
    // -1 means no answer yet. settledStatus_ keeps the result of the previous attempt until this
    // one has finished, so a reader of it does not see the gap.
    loginStatus_.store(-1);

    // The library receives a zeroed buffer of fixed size, 254 + 2 = 256 bytes, so at least two
    // zero bytes follow even the longest host.
    std::array<char, kMaxHostBytes + 2> host{};
    const QByteArray narrow = platform::ToAnsi(target.host).left(kMaxHostBytes);
    std::memcpy(host.data(), narrow.constData(), static_cast<std::size_t>(narrow.size()));

    int peer = 0;
    int rc = KELMC_ENOINSTANCE;
    {
        std::shared_lock il(instLock_);
        if (inst_[session])
            rc = kelmc_connect(inst_[session].get(), host.data(), host.size(), target.port, &peer,
                               session == kControl ? &CNetworkMngr::OnControlSessionCommand
                                                   : &CNetworkMngr::OnSecondSessionCommand,
                               this);
    }
    if (rc != 0 || peer <= 0) {
        qCDebug(lcLink) << "The" << SessionName(session) << "session could not connect to" << target.host
                        << target.port << "error" << rc;
        settledStatus_.store(-1);
        SetState(session, SessionState::Down);
        return 0;
    }

    bool current;
    {
        std::lock_guard lock(lock_);
        // The number is compared a second time because connecting can take long, and a Disconnect
        // during it could not end a peer whose handle was not yet known here.
        current = generation_ == generation && !stopping_;
        if (current) {
            pending_[session] = peer;  // a Disconnect from now on ends the login at once
            lostPending_[session] = 0;
        }
    }
    if (!current) {
        DisconnectPeer(session, peer);
        SetState(session, SessionState::Down);
        return 0;
    }

    SetState(session, SessionState::LoggingIn);
    // The block is zeroed and each field filled with at most its size less one byte, so login and
    // password both end in a NUL even when they are cut.
    std::array<unsigned char, kLoginBlockSize> block{};
    std::memcpy(block.data() + kLoginIdOffset, target.login.constData(),
                std::min<std::size_t>(static_cast<std::size_t>(target.login.size()), kLoginFieldSize - 1));
    std::memcpy(block.data() + kPasswordOffset, target.password.constData(),
                std::min<std::size_t>(static_cast<std::size_t>(target.password.size()), kLoginFieldSize - 1));
    std::array<unsigned char, kLoginBlockSize> reply{};
    std::uint32_t replyLen = kLoginBlockSize;
    const int timeout = session == kControl ? options_.controlLoginTimeoutS : options_.secondLoginTimeoutS;
    rc = LibraryCommand(session, peer, kelm::kCmdLogin, block.data(), kLoginBlockSize, reply.data(), &replyLen,
                        timeout);
    std::fill(block.begin(), block.end(), 0);

    // only a whole login block is a reply; a shorter one counts as none
    const bool answered = rc == 0 && replyLen == kLoginBlockSize;
    const std::int32_t status = answered ? LoginReplyStatus(reply.data(), replyLen) : -1;
    bool published = false;
    bool lost = false;
    {
        // Everything about the outcome is decided in one hold of the lock. EndSessions and the
        // loss notice take the same lock, so each comes wholly before, and is seen here, or wholly
        // after, and finds the published peer.
        std::lock_guard lock(lock_);
        if (pending_[session] == peer)
            pending_[session] = 0;
        current = generation_ == generation && !stopping_;
        loginStatus_.store(status);
        settledStatus_.store(status);
        // a peer lost while it logged in is never shown as up
        lost = lostPending_[session] == peer;
        lostPending_[session] = 0;
        // Up needs all four: the attempt still wanted, a whole reply, status 0 and a peer not lost
        // meanwhile.
        if (current && answered && status == 0 && !lost) {
            peer_[session].store(peer);
            SetState(session, SessionState::Up);
            EndRefusalWaitLocked();
            published = true;
        } else if (current && answered && status != 0) {
            // Reached with a whole login block and a status other than 0. A missing or short reply
            // is no refusal and starts no wait, so the next pass may try again.
            NoteRefusalLocked();
        }
    }
    if (published) {
        qCInfo(lcLink) << "The" << SessionName(session) << "session is logged in to" << target.host << target.port;
        return peer;
    }
    // The attempt was not published, so its peer is released here, outside lock_.
    DisconnectPeer(session, peer);
    // An attempt that was ended shows Down whatever the recorder answered; otherwise a loss comes
    // before a missing answer, and a refusal is what remains.
    if (!current) {
        SetState(session, SessionState::Down);
    } else if (lost) {
        qCInfo(lcLink) << "The" << SessionName(session) << "session's peer was lost while it logged in";
        SetState(session, SessionState::Lost);
    } else if (!answered) {
        if (rc == 0)
            qCInfo(lcLink) << "The" << SessionName(session) << "session's login to" << target.host << target.port
                           << "got a reply of" << replyLen << "bytes, not a login block";
        else
            qCInfo(lcLink) << "The" << SessionName(session) << "session's login to" << target.host << target.port
                           << "got no reply";
        SetState(session, SessionState::Down);
    } else {
        qCInfo(lcLink) << "The" << SessionName(session) << "session's login to" << target.host << target.port
                       << "was refused with status" << status;
        SetState(session, SessionState::Refused);
    }
    return 0;
}

int CNetworkMngr::ConnectTo(const QString& address, int port, const QString& login, const QString& password)
{
    // Done before connectLock_ is asked for: an attempt of the reconnect thread may hold that
    // lock, and ending its login makes it let go soon.
    Disconnect();
    Target target = MakeTarget(address, port, login, password);
    std::uint64_t generation;
    {
        std::lock_guard lock(lock_);
        if (stopping_)
            return 0;
        host_ = address;
        target_ = target;
        // Read in the same hold of the lock as target_ is set, so number and target belong
        // together. A Disconnect after this point makes both attempts below return 0.
        generation = generation_;
        EndRefusalWaitLocked();  // the operator connects anew: no wait after an earlier refusal
    }
    std::lock_guard connecting(connectLock_);
    // a refused control login still lets the second session try; the login
    // status afterwards is the second attempt's
    ConnectSession(kControl, target, generation);
    // The result speaks for the second session alone. If it is up while the control session is
    // not, the reconnect thread finds a half-open pair at its next pass and rebuilds both.
    return ConnectSession(kSecond, target, generation);
}

// ---- Reconnect thread -------------------------------------------------------------------

void CNetworkMngr::ReconnectProc(platform::Event& stop)
{
    // At least 1 ms, since a period of 0 would make the loop below run without pause.
    const auto period = static_cast<std::uint32_t>(std::max(1, options_.reconnectPeriodMs));
    std::uint32_t wait = period;
    if (options_.spreadFirstAttempt) {
        thread_local std::minstd_rand random(std::random_device{}());
        // With a period of 10000 the first attempt comes after 1 to 10000 ms, so managers started
        // together do not all log in at the same moment. Later waits have the full period.
        wait = std::uniform_int_distribution<std::uint32_t>(1, period)(random);
    }
    while (!stop.Wait(wait)) {
        ReconnectPass();
        wait = period;
    }
}

void CNetworkMngr::ReconnectPass()
{
    {
        std::lock_guard lock(lock_);
        // Checked before connectLock_ is asked for, so an idle manager does not wait behind a
        // ConnectTo. It is checked again below, because the answer may have changed by the time
        // the lock is held.
        if (stopping_ || host_.isEmpty() || !target_)
            return;
    }
    bool dropped = false;
    bool connected = false;
    bool refused = false;
    {
        // also while checking for a half-open pair: a ConnectTo in progress is not one
        std::lock_guard connecting(connectLock_);
        // One session without the other is of no use as a pair. With the control handle 7 and the
        // second 0, both are ended and built anew in this pass, unless a refusal wait is running.
        if ((peer_[kControl].load() > 0) != (peer_[kSecond].load() > 0)) {
            // a repair of the link: the queued commands wait for the sessions to come back
            EndSessions(false, false, "");
            dropped = true;
        }
        Target target;
        std::uint64_t generation;
        bool attempt = false;
        {
            std::lock_guard lock(lock_);
            if (stopping_ || host_.isEmpty() || !target_)
                return;
            // after a refused login the next one waits its turn
            attempt = std::chrono::steady_clock::now() >= retryAfter_;
            target = *target_;
            // Has to be read after the EndSessions above, which raises it; an older value would
            // void this pass's own attempts.
            generation = generation_;
        }
        if (attempt && peer_[kControl].load() <= 0) {
            if (ConnectSession(kControl, target, generation) > 0) {
                connected = true;
            } else if (GetSessionStatus(Session::Control).state == SessionState::Refused) {
                // Skipping the second login also spares the recorder another refusal. A control
                // session that failed without a refusal does not stop the second from trying.
                attempt = false;  // the second session would be refused the same login
                refused = true;
            }
        }
        if (attempt && peer_[kSecond].load() <= 0) {
            if (ConnectSession(kSecond, target, generation) > 0)
                connected = true;
            else if (GetSessionStatus(Session::Second).state == SessionState::Refused)
                refused = true;  // the control session could not connect yet: the refusal is the recorder's word
        }
    }
    // A refusal is news too: the owner tells the operator why the sessions
    // stay down (the loss was reported before the recorder said why).
    if (peer_[kControl].load() > 0 && connected)
        Post(WM_NVR_CONNECTION, kControlSessionUp, kFromReconnect);
    else if (dropped || refused)
        Post(WM_NVR_CONNECTION, kControlSessionDown, kFromReconnect);
}

// ---- Commands ---------------------------------------------------------------------------

int CNetworkMngr::LibraryCommand(int session, int peer, std::uint32_t code, const void* request,
                                 std::uint32_t requestSize, void* reply, std::uint32_t* replyLen, int timeoutS)
{
    // Held for the whole command, up to its time-out. Shutdown asks for this lock exclusively and
    // so waits for commands in progress, which it has ended beforehand by disconnecting their
    // peers.
    std::shared_lock il(instLock_);
    if (!inst_[session])
        return KELMC_ENOINSTANCE;
    return kelmc_command(inst_[session].get(), peer, 0, code, request, requestSize, reply, replyLen, timeoutS);
}

// Sends one text on the control session and waits for its status. S_OK means that the recorder
// answered with status 0; a session that is down, a text too long for a frame, a failed exchange
// and any other status are all E_FAIL.
HRESULT CNetworkMngr::SendCmd(int code, const QString& text, int timeoutS)
{
    const int peer = peer_[kControl].load();
    if (peer <= 0)
        return E_FAIL;
    try {
        std::vector<unsigned char> request;
        if (!BuildMessage(&text, request))
            return E_FAIL;
        // room for a reply longer than the request, so its status is read
        std::vector<unsigned char> reply(std::max<std::size_t>(request.size(), kReplyAreaSize));
        // Filled with -1 beforehand, so that a reply area the library left untouched reads as a
        // failure and not as status 0.
        WriteWord(reply.data(), 0xFFFFFFFFu);
        std::uint32_t replyLen = static_cast<std::uint32_t>(reply.size());
        const int rc = LibraryCommand(kControl, peer, static_cast<std::uint32_t>(code), request.data(),
                                      static_cast<std::uint32_t>(request.size()), reply.data(), &replyLen, timeoutS);
        if (rc == KELMC_ETOOBIG) {
            // The recorder answered at length: the command is not sent again, but
            // its status, at the start of the reply, decides as for any reply.
            qCDebug(lcLink) << "Reply of" << replyLen << "bytes to command" << code << "read in part";
            return ReadWord(reply.data()) == 0 ? S_OK : E_FAIL;
        }
        // A reply too short for the status word says nothing about the command and counts as
        // failed.
        if (rc != 0 || replyLen < 4)
            return E_FAIL;
        return ReadWord(reply.data()) == 0 ? S_OK : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}

HRESULT CNetworkMngr::SetCmd(int code, const QString& text, bool synchronous, int timeoutS)
{
    // Sent directly, an empty text goes out as a message, and the time-out given applies. Queued,
    // an empty text gives S_FALSE and nothing is queued, and the time-out comes from
    // queuedSendTimeoutS instead.
    if (synchronous)
        return SendCmd(code, text, timeoutS);
    if (text.isEmpty())
        return S_FALSE;
    return QueueWrite(std::make_shared<FixedWrite>(code, text));
}

// Adds a write to the queue or merges it with an older one for the same recorder. The result tells
// which wait lies ahead: S_OK with the control session up, kQueuedUntilConnected otherwise, and
// E_FAIL once the manager is stopping.
HRESULT CNetworkMngr::QueueWrite(std::shared_ptr<RecorderWrite> write)
{
    if (!write)
        return E_POINTER;
    std::shared_ptr<RecorderWrite> absorbed;
    HRESULT result = E_FAIL;
    {
        std::lock_guard lock(lock_);
        if (stopping_)
            return E_FAIL;
        // queued for the recorder the manager is to reach now
        PendingCommand what{write->Code(), target_ ? target_->host : host_,
                            target_ ? target_->port : options_.defaultPort, {}};
        // Candidates carry the same command to the same host and port. The command in flight is
        // not in queue_, so a write that is being sent is not merged with.
        auto older = std::find_if(queue_.begin(), queue_.end(), [&](const QueuedCommand& c) {
            return c.what.code == what.code && c.what.host == what.host && c.what.port == what.port;
        });
        // Absorb decides whether the older write's edits can go into the new one. When it
        // declines, the search goes on behind that entry, and with no taker the new write goes to
        // the end.
        while (older != queue_.end() && !write->Absorb(*older->write)) {
            older = std::find_if(std::next(older), queue_.end(), [&](const QueuedCommand& c) {
                return c.what.code == what.code && c.what.host == what.host && c.what.port == what.port;
            });
        }
        if (older != queue_.end()) {
            // the new write carries the older one's edits: it takes its place
            absorbed = std::exchange(older->write, std::move(write));
        } else {
            queue_.push_back(QueuedCommand{std::move(what), std::move(write)});
        }
        StartCommandThreadLocked();
        // Set under lock_, under which the command thread resets it for an empty queue; a write
        // queued at that moment is therefore not overlooked.
        queueEvent_.Set();
        result = peer_[kControl].load() > 0 ? S_OK : kQueuedUntilConnected;
    }
    // the older write's edits go on in the new one
    if (absorbed)
        absorbed->Ended(RecorderWrite::End::Absorbed);
    return result;
}

bool ManagerReads::Read(int code, QString* out)
{
    // Lets a write read the recorder's present values while it is built. This exchange takes place
    // on the calling thread and blocks it for up to the read's time-out.
    return manager_.ReadValues(code, out) == S_OK;
}

HRESULT CNetworkMngr::ReadValues(int code, QString* out)
{
    // The command table chooses the session: 2640 belongs to the second and goes to GetData2.
    // Commands marked for both sessions, such as 2613, and codes not in the table go over the
    // control session.
    const kelm::CommandInfo* info = kelm::FindCommand(static_cast<std::uint32_t>(code));
    if (info && info->session == kelm::Session::Second)
        return GetData2(code, out);
    return GetData(code, out, kelm::kDefaultTimeoutS);
}

// Builds a write from the recorder's present values and sends it at once, past the queue. S_FALSE
// means there was nothing to send. On E_FAIL, `built` tells a refused or failed build from a
// failed send; with the session down it stays in its initial form.
HRESULT CNetworkMngr::SendWrite(RecorderWrite& write, int timeoutS, WriteBuild* built)
{
    WriteBuild build;
    HRESULT result = E_FAIL;
    if (peer_[kControl].load() > 0) {
        ManagerReads reads(*this);
        build = write.Build(reads);
        if (build.kind == WriteBuild::Kind::Send)
            result = SendCmd(write.Code(), build.text, timeoutS);
        else if (build.kind == WriteBuild::Kind::Nothing)
            result = S_FALSE;
    }
    if (built)
        *built = std::move(build);
    return result;
}

// Common path of GetData, Request, GetData2 and Request2: one request on the given session and the
// reply's text in `out`. A status other than 0 is a failure without text.
HRESULT CNetworkMngr::RequestOn(int session, int code, const QString* text, QString* out, int timeoutS,
                                int repeatTimeoutS)
{
    if (!out)
        return E_POINTER;
    // Cleared ahead of any other test, so a failure leaves an empty text and not that of an
    // earlier call.
    out->clear();
    const int peer = peer_[session].load();
    if (peer <= 0)
        return E_FAIL;
    try {
        std::vector<unsigned char> request;
        if (!BuildMessage(text, request))
            return E_FAIL;
        std::vector<unsigned char> reply(kReplyAreaSize);
        WriteWord(reply.data(), 0xFFFFFFFFu);
        std::uint32_t replyLen = kReplyAreaSize;
        int rc = LibraryCommand(session, peer, static_cast<std::uint32_t>(code), request.data(),
                                static_cast<std::uint32_t>(request.size()), reply.data(), &replyLen, timeoutS);
        if (rc == KELMC_ETOOBIG) {
            // the library told the size it needs (capped by its frame limit): ask once more
            if (replyLen == 0 || replyLen > KELMC_MAX_FRAME_PAYLOAD)
                return E_FAIL;
            // The request goes out a second time here, unlike in SendCmd, so this path suits
            // commands that ask for something and not ones that change the recorder. The second
            // reply must fit; there is no third try.
            reply.assign(replyLen, 0);
            WriteWord(reply.data(), 0xFFFFFFFFu);
            rc = LibraryCommand(session, peer, static_cast<std::uint32_t>(code), request.data(),
                                static_cast<std::uint32_t>(request.size()), reply.data(), &replyLen, repeatTimeoutS);
        }
        // The whole header must be there before MessageText reads the count in it, and the status
        // must be 0.
        if (rc != 0 || replyLen < kMessageHeaderSize || ReadWord(reply.data()) != 0)
            return E_FAIL;
        *out = MessageText(reply.data(), replyLen);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}

HRESULT CNetworkMngr::GetData(int code, QString* out, int timeoutS)
{
    return RequestOn(kControl, code, nullptr, out, timeoutS, timeoutS);
}

HRESULT CNetworkMngr::Request(int code, const QString& text, QString* out, int timeoutS)
{
    // The first exchange has the caller's time-out, the repeat after a too-large reply the
    // default: an event search may take 1800 s, its repeat 20 s.
    return RequestOn(kControl, code, &text, out, timeoutS, kelm::kDefaultTimeoutS);
}

HRESULT CNetworkMngr::GetData2(int code, QString* out)
{
    // 50 s for the recorded periods (2644), 20 s for other codes; the repeat gets the same time.
    const int timeout = kelm::SecondSessionTimeoutS(static_cast<std::uint32_t>(code));
    return RequestOn(kSecond, code, nullptr, out, timeout, timeout);
}

HRESULT CNetworkMngr::Request2(int code, const QString& text, QString* out)
{
    const int timeout = kelm::SecondSessionTimeoutS(static_cast<std::uint32_t>(code));
    return RequestOn(kSecond, code, &text, out, timeout, timeout);
}

HRESULT CNetworkMngr::SendRaw(int code, const void* bytes, std::uint32_t size, int timeoutS)
{
    // The bytes go out without a message header and no reply is read, so S_OK reports the
    // library's call and not what the recorder made of it. The progress of a disk format is asked
    // with GetStatus.
    const int peer = peer_[kSecond].load();
    if (peer <= 0 || (size > 0 && !bytes))
        return E_FAIL;
    const int rc = LibraryCommand(kSecond, peer, static_cast<std::uint32_t>(code), bytes, size, nullptr, nullptr,
                                  timeoutS);
    return rc == 0 ? S_OK : E_FAIL;
}

HRESULT CNetworkMngr::GetStatus(int code, QString* out)
{
    // The text stays empty in every case; the answer is the return value.
    if (out)
        out->clear();
    const int peer = peer_[kSecond].load();
    if (peer <= 0)
        return E_FAIL;
    std::array<unsigned char, kMessageHeaderSize> request{};
    std::array<unsigned char, kStatusReplySize> reply{};
    std::uint32_t replyLen = kStatusReplySize;
    const int rc = LibraryCommand(kSecond, peer, static_cast<std::uint32_t>(code), request.data(), kMessageHeaderSize,
                                  reply.data(), &replyLen, kelm::kDefaultTimeoutS);
    // A failed or timed-out exchange is a failure of its own: -1, the
    // library's code for it, is also the recorder's "still running".
    if (rc == KELMC_EIO)
        return E_FAIL;
    // Other library codes are returned as they are, in the same value as a status word would be,
    // so a result other than 0 can come from either side.
    if (rc != 0)
        return rc;
    if (replyLen < 4)
        return E_FAIL;
    // The recorder's own word: for a disk format -1 while it runs and 0 when it is done.
    return static_cast<HRESULT>(ReadWord(reply.data()));
}

// ---- Command thread ----------------------------------------------------------------------

void CNetworkMngr::SetCmdProc(platform::Event& stop)
{
    const auto wait = static_cast<std::uint32_t>(std::max(1, options_.commandWaitMs));
    for (;;) {
        // The stop event comes first in the list and has index 0. queueEvent_ stays set for as
        // long as the queue holds something, so the thread goes from one command to the next.
        const int which = platform::WaitForAny({&stop, &queueEvent_}, wait);
        if (which == 0)
            return;
        if (which == platform::kWaitTimeout)
            continue;
        if (peer_[kControl].load() <= 0) {
            // the queue waits for the session
            if (stop.Wait(wait))
                return;
            continue;
        }
        QueuedCommand command;
        std::uint64_t queueGeneration;
        {
            std::lock_guard lock(lock_);
            if (queue_.empty()) {
                // Reset under the lock that QueueWrite holds when it sets the event, so an entry
                // added just now cannot lose its wake-up.
                queueEvent_.ResetEvent();
                continue;
            }
            command = std::move(queue_.front());
            queue_.pop_front();
            // Copied in the same hold of the lock as the command is taken out, so any later
            // clearing of the queue shows as a different number in SendQueued.
            queueGeneration = queueGeneration_;
            command.what.name = command.write->Name();
            // Set before the lock is left; otherwise WaitForQueue could find an empty queue with
            // nothing in flight and report the command as sent.
            inFlight_ = command.what;
        }
        SendQueued(std::move(command), queueGeneration, stop);
        if (stop.Wait(static_cast<std::uint32_t>(std::max(0, options_.queuedRetryDelayMs))))
            return;
    }
}

// Brings one command to an end: sent, found unnecessary, refused, dropped, or put back at the
// front of the queue because the session was lost. It returns with inFlight_ cleared in each of
// these cases.
void CNetworkMngr::SendQueued(QueuedCommand command, std::uint64_t queueGeneration, platform::Event& stop)
{
    const int tries = std::max(1, options_.queuedSendTries);
    const auto delay = static_cast<std::uint32_t>(std::max(0, options_.queuedRetryDelayMs));
    const int code = command.what.code;
    // Ends the command's time in flight: sent, back into the queue, or unsent
    // (true: the owner is told).
    auto end = [this, &command](bool unsent) {
        bool report = false;
        {
            std::lock_guard lock(lock_);
            inFlight_.reset();
            if (unsent)
                report = NoteUnsentLocked(command.what, true);
            else
                WakeQueueWaitsLocked();
        }
        TellEnded(command, unsent ? RecorderWrite::End::Dropped : RecorderWrite::End::Sent);
        return report;
    };
    // A build that refused, or that could not read what it rests on while
    // the session stayed up through every try: unsent, and the owner told why.
    auto refuse = [this, &command](const QString& reason) {
        bool report = false;
        {
            std::lock_guard lock(lock_);
            inFlight_.reset();
            report = NoteUnsentLocked(command.what, true);
        }
        TellEnded(command, RecorderWrite::End::Refused);
        if (report && options_.reportRefused)
            options_.reportRefused(command.what, reason);
    };
    ManagerReads reads(*this);
    // With queuedSendTries at 3 the write is built and sent up to three times. A send whose reply
    // was lost counts as failed, though the recorder may have carried it out; building anew then
    // lets the write find that nothing is left to send.
    for (int attempt = 1;; ++attempt) {
        // built now, from the recorder's values as they are now
        const WriteBuild built = command.write->Build(reads);
        command.what.name = command.write->Name();
        if (built.kind == WriteBuild::Kind::Nothing) {
            qCInfo(lcLink) << "Queued command" << code << "not sent: the recorder holds its values already";
            end(false);
            return;
        }
        if (built.kind == WriteBuild::Kind::Refused) {
            qCWarning(lcLink) << "Queued command" << code << "refused as it was built";
            refuse(built.reason);
            return;
        }
        // A build that could not read its values does not send and falls through to the pause and
        // the next try, like a failed send.
        if (built.kind == WriteBuild::Kind::Send &&
            SendCmd(code, built.text, options_.queuedSendTimeoutS) == S_OK) {
            end(false);
            return;
        }
        // a loss is reported by the peer's receive thread: give it the pause to arrive
        const bool stopped = stop.Wait(delay);
        // The handle is 0 once the loss has been noted, so the failure came from the link and not
        // from the command. Such a try does not use up the command: after a reconnect it starts
        // again with the full number of tries.
        if (peer_[kControl].load() <= 0) {
            {
                std::lock_guard lock(lock_);
                // A repair by the reconnect thread leaves the queue's number alone, and the
                // command may go back. Disconnect and DropSessions raise it, and then this command
                // goes the way of the others they dropped.
                if (queueGeneration_ == queueGeneration && !stopping_) {
                    // sent first when the session is back, unless the sessions are dropped meanwhile
                    inFlight_.reset();
                    // It was queued before everything now waiting, so it goes to the front and the
                    // order of the writes holds.
                    queue_.push_front(std::move(command));
                    queueEvent_.Set();
                    return;
                }
            }
            LogDropped(code, stopped ? "the manager stopped" : "the sessions were dropped");
            if (end(true))
                ReportDropped(command.what);
            return;
        }
        if (stopped) {
            LogDropped(code, "the manager stopped");
            if (end(true))
                ReportDropped(command.what);
            return;
        }
        // Reached with the session still up: the recorder fails this one command, and giving up on
        // it lets those behind it be sent.
        if (attempt >= tries) {
            if (built.kind == WriteBuild::Kind::ReadFailed) {
                LogDropped(code, "what it rests on could not be read");
                refuse(built.reason);
                return;
            }
            LogDropped(code, "it failed every send");
            if (end(true))
                ReportDropped(command.what);
            return;
        }
    }
}

// ---- Library callbacks ------------------------------------------------------------------

void CNetworkMngr::Post(UINT msg, WPARAM wParam, LPARAM lParam) const
{
    // Without a window to notify, the message is left out silently.
    if (notify_)
        platform::PostMessage(notify_, msg, wParam, lParam);
}

int CNetworkMngr::OnControlSessionCommand(void* self, int, int, std::uint32_t id, const void* payload,
                                          std::uint32_t size, void*, std::uint32_t* responseSize)
{
    // the recorder's commands are never answered
    if (responseSize)
        *responseSize = 0;
    auto* mngr = static_cast<CNetworkMngr*>(self);
    // Anything but a notification with a payload beyond the header is turned down with -1.
    if (!kelm::IsNotificationCode(id) || size <= kMessageHeaderSize || !payload)
        return -1;
    // Without relaying, as in the monitor's options, nothing is posted: system events are answered
    // with -1, the other three kinds with 0.
    if (!mngr->options_.relayNotifications)
        return id == kelm::kNotifySystemEvent ? -1 : 0;
    auto text = std::make_unique<QString>();
    if (!DecodeNotification(id, payload, size, text.get()))
        return -1;
    // The four messages follow each other as the codes do: 2832 gives WM_NVR_SERVER_EVENT itself,
    // 2834 the one two further on. A change of either numbering must keep them parallel.
    const UINT msg = WM_NVR_SERVER_EVENT + (id - kelm::kNotifyServerEvent);
    // The text travels as a pointer in the message. If it cannot be posted, the unique_ptr still
    // owns the text and frees it.
    if (mngr->notify_ && platform::PostMessage(mngr->notify_, msg, reinterpret_cast<WPARAM>(text.get()), 0))
        text.release();  // the receiver owns it now
    return 0;
}

bool CNetworkMngr::DecodeNotification(std::uint32_t id, const void* payload, std::uint32_t size, QString* text)
{
    if (!kelm::IsNotificationCode(id) || size <= kMessageHeaderSize || !payload)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(payload);
    // Read as signed here: a count of 0 or below marks a notification without text and is
    // rejected, whereas MessageText alone would take -1 as a very large count.
    if (static_cast<std::int32_t>(ReadWord(bytes + 12)) <= 0)
        return false;
    if (text)
        *text = MessageText(bytes, size);
    return true;
}

std::int32_t CNetworkMngr::LoginReplyStatus(const void* reply, std::uint32_t replyLen)
{
    // A missing or short reply gives -1, the same value as for a login without an answer.
    return reply && replyLen >= 4 ? static_cast<std::int32_t>(ReadWord(static_cast<const unsigned char*>(reply))) : -1;
}

int CNetworkMngr::OnSecondSessionCommand(void*, int, int, std::uint32_t, const void*, std::uint32_t, void*,
                                         std::uint32_t* responseSize)
{
    // The second session carries the client's own requests; commands that arrive on it are turned
    // down without a response, and notifications are read on the control session alone.
    if (responseSize)
        *responseSize = 0;
    return -1;
}

int CNetworkMngr::OnControlSessionNotify(void* self, int peer, int, int event, int, int, int, int)
{
    // The library calls plain functions; `self` is the manager given to kelmc_create in Start, and
    // the session follows from which of the two functions was registered.
    return static_cast<CNetworkMngr*>(self)->OnSessionNotify(kControl, peer, event);
}

int CNetworkMngr::OnSecondSessionNotify(void* self, int peer, int, int event, int, int, int, int)
{
    return static_cast<CNetworkMngr*>(self)->OnSessionNotify(kSecond, peer, event);
}

// Runs on a library thread. Returns 0 for the two events it handles and -1 for others.
int CNetworkMngr::OnSessionNotify(int session, int peer, int event)
{
    if (event == LNC_PEER_LOST) {
        bool wasUp = false;
        {
            // ordered with the publication of a peer that has just logged in
            std::lock_guard lock(lock_);
            int expected = peer;
            // Clears the slot if it still holds this very peer. With peer 8 published, a late loss
            // notice for 7 changes nothing and is not reported.
            wasUp = peer > 0 && peer_[session].compare_exchange_strong(expected, 0);
            if (wasUp) {
                SetState(session, SessionState::Lost);
                // Posted before the lock is left: the reconnect thread, which
                // takes it before each attempt, reports what it does about the
                // loss (a pair ended, a login refused) only after the loss.
                Post(WM_NVR_CONNECTION, session == kControl ? kControlSessionDown : kSecondSessionDown,
                     kFromLibrary);
            } else if (peer > 0 && pending_[session] == peer) {
                lostPending_[session] = peer;  // its login fails instead
            }
        }
        if (wasUp)
            qCInfo(lcLink) << "The" << SessionName(session) << "session's peer was lost";
        return 0;
    }
    if (event == LNC_CLIENTJOINED) {
        // Passes on what the library reports and leaves the status alone; the state Up is set in
        // ConnectSession, after the login was accepted.
        Post(WM_NVR_CONNECTION, session == kControl ? kControlSessionUp : kSecondSessionUp, kFromLibrary);
        return 0;
    }
    return -1;
}

// ---- Local recorder service ---------------------------------------------------------------

int CNetworkMngr::StopNVRS(bool force)
{
    // the force flag concerns a recorder program started by the manager, which it never starts
    (void)force;
    // Each way out of this function returns 1, so the result tells nothing about the service; a
    // failure shows in the log and through reportServiceError.
    const QString& name = options_.localService;
    if (name.isEmpty() || !options_.serviceControl.query)
        return 1;
    if (options_.serviceControl.query(name) != platform::ServiceState::Running)
        return 1;  // not installed, or not running
    if (!options_.serviceControl.stop)
        return 1;
    QString detail;
    QString text;
    // Outcomes that leave nothing to report return at once. A time-out or a failure goes on to the
    // message below.
    switch (options_.serviceControl.stop(name, options_.serviceStopWaitMs, &detail)) {
    case platform::ServiceStop::Stopped:
    case platform::ServiceStop::NotInstalled:
    case platform::ServiceStop::NotRunning:
        return 1;
    case platform::ServiceStop::AccessDenied:
        // an ordinary user stops nothing and is not troubled with a box
        qCInfo(lcLink).noquote() << QStringLiteral("Local recorder service \"%1\" left running: this user may not "
                                                   "stop it")
                                        .arg(name);
        return 1;
    case platform::ServiceStop::TimedOut:
        text = ServiceErrorText(kStopTimeoutError);
        break;
    case platform::ServiceStop::Failed:
        text = ServiceErrorText(kStopFailedError, detail);
        break;
    }
    QString caption = QStringLiteral("StopNVRS");
    // The caption set above stands in when the language file has no entry for it.
    GetLangText(u"NETWORK_MNGR", u"msg_stop_nvrs_cap", &caption, 255);
    qCWarning(lcLink).noquote() << QStringLiteral("Local recorder service \"%1\": %2").arg(name, text);
    if (options_.reportServiceError)
        options_.reportServiceError(text, caption);
    return 1;
}
