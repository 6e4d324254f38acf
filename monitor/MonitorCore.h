#pragma once
// The monitor without its face: the recorder list, one connection manager per
// recorder address and port, the monitor thread that polls every connected
// recorder's storage state, and the grid timer that turns what the thread
// found into the grids' rows and log rows. Everything but the thread runs on
// the GUI thread; the widget (MonitorWidget) only shows the two models.
//
// The GUI thread never waits for a recorder: the monitor thread copies what it
// needs under short locks, talks to the recorder with no lock held and writes
// its results back by recorder key (dropped when the record went meanwhile);
// managers are made, and shut down when a new list no longer needs them, by
// background threads (BackgroundJobs): a row shows its manager's state from
// the moment the manager exists. The monitor thread sees a stop request
// between recorders, and a request in progress ends when its manager is shut
// down, so Stop() returns promptly even while a recorder stays silent. Stop()
// tells every manager to stop before it joins any, so that a long list of
// recorders that cannot be reached costs no more than one.
//
// The storage requests of a cycle run side by side on a few threads of their
// own (BackgroundJobs with slow jobs making room): a recorder that does not
// answer holds one thread, at most for its request's time-out, never the
// requests to the others. A recorder is asked again only when its last request
// has ended; one that left it unanswered (it failed only after a long wait)
// gets its sessions dropped, so that it is asked again once it has logged in
// anew (until then its row shows it as not connected), and then behind every
// recorder that answered. The request threads are bounded: when all of them
// are taken and requests to recorders that answered their last one wait for
// a thread, the requests that have waited for an answer a few seconds are
// given up as after their time-out (the recorder's sessions dropped), the
// longest waiting first, one for each request that waits.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringView>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "monitor/BackgroundJobs.h"
#include "monitor/MonitorLink.h"
#include "monitor/MonitorModels.h"
#include "monitor/MonitorRecord.h"
#include "platform/Thread.h"

struct MonitorTiming {
    std::uint32_t firstWaitMs = 10000;  // from the start, and before every cycle
    std::uint32_t pauseMs = 1000;       // after every cycle
    int timerMs = 1000;                 // the grid timer
    std::uint32_t stopWaitMs = 5000;    // after which a thread that has not ended is logged
    int requestThreads = 8;             // storage requests side by side
    int requestThreadsMost = 64;        // with the requests that wait long, each on a thread of its own
    std::uint32_t slowRequestMs = 1000;  // a request waiting this long makes room for the others;
                                         // failing after this long, it drops the recorder's sessions
    // With every request thread taken and a recorder that answered waiting, a
    // request unanswered this long is given up (a recorder answers in
    // milliseconds; this is well past the time after which one makes room).
    std::uint32_t giveUpRequestMs = 3000;
};

class MonitorCore : public QObject {
    Q_OBJECT
public:
    explicit MonitorCore(MonitorLinkFactory factory, MonitorTiming timing = {}, QObject* parent = nullptr);
    ~MonitorCore() override;  // Stop()

    // Starts the monitor thread (the control's window exists). No effect while it runs.
    void Start();
    // Stops the monitor thread and every manager (all of them told first,
    // then joined), waits for both, and empties the list, the grids and the log.
    void Stop();
    bool IsRunning() const { return thread_.IsRunning(); }

    // Takes a recorder list: new managers for new address and port pairs and
    // the managers of vanished pairs shut down, both in the background; the
    // list and the status rows replaced, the grid timer restarted. E_FAIL
    // (nothing changed) when the text is not XML.
    HRESULT SetNvrConfigXML(QStringView xml);
    // The grid titles from the current texts.
    void Retitle();

    // The grid timer's work: the connection column from the managers, the
    // other columns from the records, a log row per change.
    void Tick();

    // The recorder identifier of a status row; no value for a row that does
    // not exist.
    std::optional<std::int64_t> RecorderIdOfRow(int row) const;

    StatusModel* Status() { return &status_; }
    LogModel* Log() { return &log_; }
    bool TimerActive() const { return timer_.isActive(); }

    // For tests and diagnostics.
    std::vector<RavelMonitorRecord> Records() const;
    // The managers that exist, in the order they were made.
    std::vector<RecorderKey> ManagerKeys() const;
    // Managers being made or shut down.
    std::size_t BackgroundWork() const { return jobs_.Pending(); }
    void WaitForBackgroundWork() { jobs_.Drain(); }
    // Threads started for storage requests so far.
    std::size_t RequestThreads() const { return requests_.Threads(); }
    int CyclesDone() const { return cycles_.load(); }

private:
    struct Managed {
        RecorderKey key;
        std::shared_ptr<MonitorLink> link;
    };

    void ThreadBody(platform::Event& stop);
    void RunCycle(platform::Event& stop);
    // The connection step of one recorder: true when it is to be asked for
    // its storage state.
    bool VisitConnection(const Managed& m);
    // A request job: asks the recorder, writes the reply into its records.
    // False when the recorder left the request unanswered (it waited long, or
    // was given up); `end` decides between the request's own end and a give-up.
    bool RequestStorage(const Managed& m, std::atomic<int>& end);
    // Calls visit(record) for each record of a pair; recordLock_ held.
    template <typename Visit>
    void ForEachRecordOf(const RecorderKey& key, Visit&& visit);
    // What a manager is made from: the pair and the login of its first record.
    struct ManagerParams {
        RecorderKey key;
        QString login;
        QString password;
    };
    void MakeManager(const ManagerParams& p);
    std::vector<std::shared_ptr<const Managed>> ManagerSnapshot() const;
    using ManagerIndex = QHash<RecorderKey, const MonitorLink*>;
    static ManagerIndex ManagersByKey(const std::vector<std::shared_ptr<const Managed>>& managers);
    StatusModel::Row BuildRow(int index, const RavelMonitorRecord& r, const ManagerIndex& managers) const;

    const MonitorLinkFactory factory_;
    const MonitorTiming timing_;

    // The record list; rows of the status grid share its order. The index
    // gives the records of each address and port, so that the monitor thread
    // finds a recorder's records without walking the list under the lock the
    // grid timer needs too; both are replaced together.
    using RecordIndex = QHash<RecorderKey, std::vector<std::size_t>>;
    mutable std::mutex recordLock_;
    std::vector<RavelMonitorRecord> records_;
    RecordIndex recordsByKey_;
    // The managers, in creation order; the pairs of the current list; the
    // pairs whose manager is being made.
    mutable std::mutex managerLock_;
    std::vector<std::shared_ptr<const Managed>> managers_;
    QSet<RecorderKey> wanted_;
    QSet<RecorderKey> making_;

    std::vector<RecorderKey> rowKeys_;  // GUI thread: the key of every status row
    StatusModel status_;
    LogModel log_;
    QTimer timer_;
    BackgroundJobs jobs_;
    BackgroundJobs requests_;
    std::mutex flightLock_;
    QSet<RecorderKey> inFlight_;    // recorders whose request has not ended
    QSet<RecorderKey> unanswered_;  // recorders whose last request got no answer
    std::atomic<bool> stopping_{false};  // Stop() ends the requests: their failures say nothing
    std::atomic<int> cycles_{0};
    platform::StoppableThread thread_;
};
