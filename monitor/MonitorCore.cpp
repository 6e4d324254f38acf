#include "monitor/MonitorCore.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>

#include "common/FixedText.h"
#include "link/CommandCodes.h"
#include "monitor/MonitorTexts.h"
#include "monitor/StorageStatus.h"
#include "platform/Log.h"

namespace {

// Login statuses shown as a password mismatch (wrong password, unknown user).
constexpr int kWrongPassword = 12;
constexpr int kUnknownUser = 15;

// Fields of two texts are cut as the record's buffers cut them.
constexpr int kSpanWidth = 100;   // at most 99 characters
constexpr int kTextWidth = 256;   // at most 255 characters

QString Joined(const QString& a, QStringView separator, const QString& b, QStringView end = {})
{
    QString text = a;
    text += separator;
    text += b;
    text += end;
    return text;
}

QString NowText()
{
    return LocalTimeText(static_cast<std::int64_t>(std::time(nullptr)));
}

// How a storage request ended, decided once: by itself (answered or failed),
// or given up to make way for the requests waiting behind it.
constexpr int kRequestOpen = 0;
constexpr int kRequestEnded = 1;
constexpr int kRequestGivenUp = 2;

}  // namespace

MonitorCore::MonitorCore(MonitorLinkFactory factory, MonitorTiming timing, QObject* parent)
    : QObject(parent),
      factory_(std::move(factory)),
      timing_(timing),
      requests_(timing_.requestThreads, timing_.requestThreadsMost, std::chrono::milliseconds(timing_.slowRequestMs),
                std::chrono::milliseconds(timing_.giveUpRequestMs))
{
    timer_.setInterval(timing_.timerMs);
    connect(&timer_, &QTimer::timeout, this, &MonitorCore::Tick);
    Retitle();
}

MonitorCore::~MonitorCore() { Stop(); }

void MonitorCore::Start()
{
    if (thread_.IsRunning())
        return;
    stopping_.store(false);
    thread_.Start("MonitorThread", [this](platform::Event& stop) { ThreadBody(stop); });
}

void MonitorCore::Stop()
{
    stopping_.store(true);
    timer_.stop();
    thread_.StopEvent().Set();
    std::vector<std::shared_ptr<const Managed>> managers;
    {
        std::lock_guard lock(managerLock_);
        wanted_.clear();  // a manager still being made is shut down as soon as it exists
        managers.swap(managers_);
    }
    // Every manager is told to stop before any is joined: the waits of all of
    // them (requests the thread may be waiting for, connects under way) end
    // together, and each join that follows is short.
    for (const auto& m : managers)
        m->link->RequestStop();
    std::vector<std::function<void()>> joins;
    joins.reserve(managers.size());
    for (const auto& m : managers)
        joins.push_back([link = m->link] { link->Shutdown(); });
    managers.clear();
    jobs_.AddAll(std::move(joins));
    thread_.Stop(timing_.stopWaitMs);
    requests_.Drain();
    jobs_.Drain();
    {
        std::lock_guard lock(flightLock_);
        unanswered_.clear();
    }
    {
        std::lock_guard lock(recordLock_);
        records_.clear();
        recordsByKey_.clear();
    }
    rowKeys_.clear();
    status_.SetRows({});
    log_.Clear();
}

// ---- Configuration --------------------------------------------------------------------

HRESULT MonitorCore::SetNvrConfigXML(QStringView xml)
{
    std::vector<RavelMonitorRecord> fresh;
    if (ParseRecorderList(xml, &fresh) != S_OK) {
        qCWarning(lcMonitor) << "The recorder list is not XML; nothing changed";
        return E_FAIL;
    }

    // one manager per address and port: those of pairs still listed stay,
    // new pairs get one, the others go
    QSet<RecorderKey> wanted;
    std::vector<const RavelMonitorRecord*> firstOfPair;
    for (const RavelMonitorRecord& r : fresh) {
        const RecorderKey key = r.Key();
        if (!wanted.contains(key)) {
            wanted.insert(key);
            firstOfPair.push_back(&r);
        }
    }
    std::vector<std::shared_ptr<const Managed>> dropped;
    std::vector<ManagerParams> toMake;
    {
        std::lock_guard lock(managerLock_);
        wanted_ = wanted;
        QSet<RecorderKey> existing;
        for (auto it = managers_.begin(); it != managers_.end();) {
            if (wanted.contains((*it)->key)) {
                existing.insert((*it)->key);
                ++it;
            } else {
                dropped.push_back(std::move(*it));
                it = managers_.erase(it);
            }
        }
        for (const RavelMonitorRecord* r : firstOfPair) {
            const RecorderKey key = r->Key();
            if (!existing.contains(key) && !making_.contains(key)) {
                making_.insert(key);
                toMake.push_back(ManagerParams{key, r->login, r->password});
            }
        }
    }
    if (!dropped.empty()) {
        // a pair listed again later starts with a manager of its own, answering
        std::lock_guard lock(flightLock_);
        for (const auto& m : dropped)
            unanswered_.remove(m->key);
    }
    timer_.stop();
    std::vector<StatusModel::Row> rows;
    rows.reserve(fresh.size());
    rowKeys_.clear();
    RecordIndex index;
    index.reserve(static_cast<qsizetype>(wanted.size()));
    const auto managers = ManagersByKey(ManagerSnapshot());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        rows.push_back(BuildRow(static_cast<int>(i), fresh[i], managers));
        rowKeys_.push_back(fresh[i].Key());
        index[rowKeys_.back()].push_back(i);
    }
    {
        // the old list goes after the lock
        std::lock_guard lock(recordLock_);
        records_.swap(fresh);
        recordsByKey_.swap(index);
    }
    fresh.clear();
    status_.SetRows(std::move(rows));
    timer_.start();
    // last: the workers start at once, and a thousand managers starting their
    // threads would slow the rest of this call
    std::vector<std::function<void()>> jobs;
    jobs.reserve(dropped.size() + toMake.size());
    for (const auto& m : dropped)
        jobs.push_back([link = m->link] { link->Shutdown(); });
    for (ManagerParams& p : toMake)
        jobs.push_back([this, p = std::move(p)] { MakeManager(p); });
    jobs_.AddAll(std::move(jobs));
    return S_OK;
}

// A background job: makes the manager of a pair, and keeps it when the pair is
// still listed (else it goes at once).
void MonitorCore::MakeManager(const ManagerParams& p)
{
    const RecorderKey& key = p.key;
    std::shared_ptr<MonitorLink> link = factory_ ? factory_(key.ip, key.port, p.login, p.password) : nullptr;
    bool kept = false;
    {
        std::lock_guard lock(managerLock_);
        making_.remove(key);
        if (link && wanted_.contains(key)) {
            managers_.push_back(std::make_shared<const Managed>(Managed{key, link}));
            kept = true;
        }
    }
    if (link && !kept)
        link->Shutdown();
}

StatusModel::Row MonitorCore::BuildRow(int index, const RavelMonitorRecord& r, const ManagerIndex& managers) const
{
    StatusModel::Row row;
    row.cells[kColNumber] = QString::number(index + 1);
    row.cells[kColName] = r.name;
    row.cells[kColAddress] = r.ip;
    row.cells[kColPort] = r.port;
    row.cells[kColStatus] = (*CurrentMonitorTexts())[MonText::Disconnected];
    for (int c = kColRecordStatus; c < kStatusColumnCount; ++c)
        row.cells[static_cast<std::size_t>(c)] = QStringLiteral("-");
    if (const MonitorLink* link = managers.value(r.Key()))
        row.icon = link->IsControlSessionUp() ? StatusIcon::Connected : StatusIcon::NotConnected;
    return row;
}

void MonitorCore::Retitle()
{
    const auto texts = CurrentMonitorTexts();
    status_.SetTitles(*texts);
    log_.SetTitles(*texts);
}

MonitorCore::ManagerIndex MonitorCore::ManagersByKey(const std::vector<std::shared_ptr<const Managed>>& managers)
{
    // the first manager of a pair, as the list is searched in order
    ManagerIndex index;
    index.reserve(static_cast<qsizetype>(managers.size()));
    for (auto it = managers.rbegin(); it != managers.rend(); ++it)
        index.insert((*it)->key, (*it)->link.get());
    return index;
}

std::vector<std::shared_ptr<const MonitorCore::Managed>> MonitorCore::ManagerSnapshot() const
{
    std::lock_guard lock(managerLock_);
    return managers_;
}

std::vector<RavelMonitorRecord> MonitorCore::Records() const
{
    std::lock_guard lock(recordLock_);
    return records_;
}

std::vector<RecorderKey> MonitorCore::ManagerKeys() const
{
    std::vector<RecorderKey> keys;
    for (const auto& m : ManagerSnapshot())
        keys.push_back(m->key);
    return keys;
}

std::optional<std::int64_t> MonitorCore::RecorderIdOfRow(int row) const
{
    std::lock_guard lock(recordLock_);
    if (row < 0 || row >= static_cast<int>(records_.size()))
        return std::nullopt;
    return ParseRecorderId(records_[static_cast<std::size_t>(row)].nvrChid);
}

// ---- Grid timer --------------------------------------------------------------------------

void MonitorCore::Tick()
{
    const auto texts = CurrentMonitorTexts();
    const MonitorTexts& t = *texts;
    const auto snapshot = ManagerSnapshot();  // keeps the managers alive while they are read
    const ManagerIndex managers = ManagersByKey(snapshot);

    std::vector<StatusModel::Row> rows(static_cast<std::size_t>(status_.rowCount()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = status_.RowAt(static_cast<int>(i));

    // the connection column follows the managers
    for (std::size_t i = 0; i < rows.size() && i < rowKeys_.size(); ++i) {
        const MonitorLink* link = managers.value(rowKeys_[i]);
        if (!link)
            continue;  // no manager: the row keeps its text and shows no image
        if (link->IsControlSessionUp()) {
            rows[i].cells[kColStatus] = t[MonText::Connected];
            rows[i].icon = StatusIcon::Connected;
        } else {
            const int status = link->LoginStatus();
            const bool refused = status == kWrongPassword || status == kUnknownUser;
            rows[i].cells[kColStatus] = CutToWidth(
                Joined(t[MonText::TryToConnect], u" (", t[refused ? MonText::PasswordMismatch : MonText::Unreachable],
                       u")"),
                kTextWidth);
            rows[i].icon = StatusIcon::NotConnected;
        }
    }

    // the changes and a copy of what the rows show, under the lock; the texts after it
    struct Shown {
        QString recordStatus, startTime, total, used, free, recycle;
        std::int64_t earliest = 0;
        std::int64_t latest = 0;
    };
    std::vector<Shown> shown;
    std::vector<LogModel::Row> logRows;
    {
        std::lock_guard lock(recordLock_);
        shown.reserve(records_.size());
        for (RavelMonitorRecord& r : records_) {
            auto addLog = [&](const QString& event) {
                LogModel::Row row;
                row[kLogNumber] = QString::number(NextMonitorLogNumber());
                row[kLogEvent] = CutToWidth(event, kTextWidth);
                row[kLogName] = r.name;
                row[kLogAddress] = r.ip;
                logRows.push_back(std::move(row));
            };
            if (r.connectionChanged) {
                r.connectionChanged = false;
                if (r.connectionState != 0)
                    r.ClearStorage();
                const MonText state = r.connectionState != 0 ? MonText::Disconnected : MonText::Connected;
                addLog(Joined(t[MonText::ConnectionLog], u"(", t[state], u")"));
            }
            if (r.recordingChanged) {
                r.recordingChanged = false;
                addLog(Joined(t[MonText::RecordingLog], u"(", r.recordStatus, u")"));
            }
            shown.push_back(Shown{r.recordStatus, r.startTime, r.total, r.used, r.free, r.recycle, r.earliest,
                                  r.latest});
        }
    }
    const QString now = NowText();
    for (LogModel::Row& row : logRows)
        row[kLogTime] = now;
    for (std::size_t i = 0; i < shown.size() && i < rows.size(); ++i) {
        const Shown& r = shown[i];
        const QString start = r.earliest > 0 ? LocalTimeText(r.earliest)
                                             : t[r.latest < 1 ? MonText::NoData : MonText::Unknown];
        const QString end = r.latest > 0 ? LocalTimeText(r.latest)
                                         : t[r.earliest < 1 ? MonText::NoData : MonText::Unknown];
        auto& cells = rows[i].cells;
        cells[kColRecordStatus] = r.recordStatus;
        cells[kColStartTime] = r.startTime;
        cells[kColRecordTime] = (r.earliest != 0 || r.latest != 0) ? CutToWidth(Joined(start, u" ~ ", end), kSpanWidth)
                                                                    : t[MonText::Unknown];
        cells[kColTotal] = r.total;
        cells[kColUsed] = r.used;
        cells[kColFree] = r.free;
        cells[kColRecycle] = r.recycle;
    }
    status_.UpdateRows(std::move(rows));
    log_.Append(std::move(logRows));
}

// ---- Monitor thread ----------------------------------------------------------------------

void MonitorCore::ThreadBody(platform::Event& stop)
{
    // at the GUI thread's priority: it takes the locks the grid timer takes
    while (!stop.Wait(timing_.firstWaitMs)) {
        RunCycle(stop);
        cycles_.fetch_add(1);
        if (stop.Wait(timing_.pauseMs))
            break;
    }
}

void MonitorCore::RunCycle(platform::Event& stop)
{
    // the cycle's requests, handed over together: those to recorders that
    // answered their last request ahead of the others
    std::vector<BackgroundJobs::Job> requests;
    for (const auto& m : ManagerSnapshot()) {
        if (stop.IsSet())
            break;  // what is collected still goes: a stop ends each request at once
        bool ask = false;
        try {
            ask = VisitConnection(*m);
        } catch (const std::exception& e) {
            qCWarning(lcMonitor) << "The connection state of a recorder could not be read:" << e.what();
        }
        if (!ask)
            continue;
        BackgroundJobs::Lane lane = BackgroundJobs::Lane::First;
        {
            std::lock_guard lock(flightLock_);
            if (inFlight_.contains(m->key))
                continue;  // its last request still waits
            inFlight_.insert(m->key);
            // one that left its last request unanswered waits behind those that answered
            if (unanswered_.contains(m->key))
                lane = BackgroundJobs::Lane::Second;
        }
        auto end = std::make_shared<std::atomic<int>>(kRequestOpen);
        auto request = [this, m, end] {
            bool answered = true;
            try {
                answered = RequestStorage(*m, *end);
            } catch (const std::exception& e) {
                qCWarning(lcMonitor) << "The storage state of a recorder could not be read:" << e.what();
            }
            std::lock_guard lock(flightLock_);
            inFlight_.remove(m->key);
            if (answered)
                unanswered_.remove(m->key);
            else
                unanswered_.insert(m->key);
        };
        // made when every request thread is taken and requests to recorders
        // that answered wait: the wait ends with the recorder's sessions
        auto giveUp = [end, link = m->link] {
            int open = kRequestOpen;
            if (end->compare_exchange_strong(open, kRequestGivenUp))
                link->DropSessions();
        };
        requests.push_back(BackgroundJobs::Job{std::move(request), lane, std::move(giveUp)});
    }
    requests_.AddAll(std::move(requests));
    // the cycle ends when each of its requests has been answered or waits long
    requests_.WaitSettled(stop);
}

template <typename Visit>
void MonitorCore::ForEachRecordOf(const RecorderKey& key, Visit&& visit)
{
    const auto it = recordsByKey_.constFind(key);
    if (it == recordsByKey_.cend())
        return;
    for (std::size_t i : *it)
        visit(records_[i]);
}

bool MonitorCore::VisitConnection(const Managed& m)
{
    RavelMonitorRecord known;
    {
        std::lock_guard lock(recordLock_);
        const auto it = recordsByKey_.constFind(m.key);
        if (it == recordsByKey_.cend() || it->empty())
            return false;
        known = records_[it->front()];
    }

    // connected only while the control session is logged in
    int state = 0;
    if (!m.link->IsControlSessionUp()) {
        m.link->SetConnectParams(known.ip, m.key.port, known.login, known.password);
        state = m.link->LoginStatus();
        if (state == 0) {
            // no attempt finished yet keeps the record as it was; after a
            // session that was up, a loss
            state = known.connectionState == RavelMonitorRecord::kNotLookedAt ? RavelMonitorRecord::kNotLookedAt
                                                                                 : RavelMonitorRecord::kNotConnected;
        }
    }
    {
        std::lock_guard lock(recordLock_);
        ForEachRecordOf(m.key, [&](RavelMonitorRecord& r) {
            r.connectionChanged = r.connectionChanged || state != r.connectionState;
            r.connectionState = state;
        });
    }
    return state == 0;
}

bool MonitorCore::RequestStorage(const Managed& m, std::atomic<int>& end)
{
    QString text;
    const auto start = std::chrono::steady_clock::now();
    const HRESULT hr = m.link->GetData2(static_cast<int>(kelm::kCmdGetStorageStatus), &text);
    int open = kRequestOpen;
    const bool givenUp = !end.compare_exchange_strong(open, kRequestEnded);
    if (hr != S_OK) {
        if (stopping_.load())
            return true;  // ended by the stop: says nothing of the recorder
        const QString where = QStringLiteral("%1:%2").arg(m.key.ip).arg(m.key.port);
        if (givenUp) {
            qCInfo(lcMonitor).noquote() << QStringLiteral("Recorder %1 did not answer its storage request while "
                                                          "others waited; its sessions were dropped")
                                               .arg(where);
            return false;
        }
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timing_.slowRequestMs)) {
            // no answer in time: asked again once it has logged in anew
            qCInfo(lcMonitor).noquote()
                << QStringLiteral("Recorder %1 did not answer its storage request; its sessions are dropped")
                       .arg(where);
            m.link->DropSessions();
            return false;
        }
        return true;  // refused or failed at once: the recorder is not holding anyone
    }
    const std::optional<StorageReply> reply = ReadStorageReply(text);
    if (!reply)
        return true;
    const auto texts = CurrentMonitorTexts();
    std::lock_guard lock(recordLock_);
    ForEachRecordOf(m.key, [&](RavelMonitorRecord& r) {
        // a record that started over meanwhile (a new list) waits for the next cycle
        if (r.connectionState == 0)
            ApplyStorageReply(*reply, *texts, &r);
    });
    return true;
}
