#pragma once
// What the camera live control stand-in's parts share: its channels, the
// journal and script, the event source and the thread that raises the
// channel events. Everything is guarded by one lock; events are raised
// outside it.

#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ConnectionPoint.h"
#include "siblings/lumo/LumoStandIn.h"

namespace lumostandin {

struct Channel {
    QString address;  // without user information
    bool up = false;
    bool held = true;  // until the host releases it
    int frames = 0;
};

class LumoState {
public:
    explicit LumoState(IConnectionPointContainer* container);
    ~LumoState();
    LumoState(const LumoState&) = delete;
    LumoState& operator=(const LumoState&) = delete;

    // Runs one operation: a scripted failure returns at once; otherwise body
    // runs under the lock and a scripted success code replaces its result.
    // The call goes to the journal either way.
    template <class Body>
    HRESULT Run(int slot, const char* operation, std::vector<platform::Variant> args, Body&& body)
    {
        std::unique_lock lock(mutex_);
        const auto scripted = results_.find(slot);
        HRESULT hr;
        if (scripted != results_.end() && FAILED(scripted->second)) {
            hr = scripted->second;
        } else {
            hr = body();
            if (scripted != results_.end())
                hr = scripted->second;
        }
        RecordLocked(slot, operation, std::move(args), hr);
        return hr;
    }

    // Under the lock (from a body): opens a channel and schedules its outcome.
    LONG OpenChannelLocked(const QString& address);
    // Under the lock: closes a channel and schedules (id, 0, 0). False for an
    // unknown id.
    bool CloseChannelLocked(LONG id);
    // Under the lock.
    bool HoldChannelLocked(LONG id, bool hold);
    void SetOriginLocked(const QString& origin) { origin_ = origin; }

    // What the widget shows: the first channel that is up.
    struct Picture {
        bool up = false;
        bool held = false;
        QString address;
        QString origin;
        int frames = 0;
    };
    Picture Snapshot() const;
    // The widget's clock: counts a frame on every channel that shows.
    void Tick();

    // ILumoStandIn
    std::vector<LumoCall> Calls() const;
    void ClearCalls();
    void SetResult(int slot, HRESULT hr);
    void ScriptConnect(const LumoConnectOutcome& outcome);
    platform::FireResult Raise(DISPID id, std::vector<platform::Variant> args);
    int OpenChannels() const;
    LONG LastChannel() const;
    int FramesShown(LONG id) const;
    int SinkCount() const;

    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out);

    static constexpr std::size_t kJournalCap = 10000;

private:
    struct Due {
        std::chrono::steady_clock::time_point at;
        LONG id;
        LONG newState;
        LONG reason;
        bool opens;  // the channel comes up when raised
    };

    void RecordLocked(int slot, const char* operation, std::vector<platform::Variant> args, HRESULT hr);
    void ScheduleLocked(Due due);
    void EventLoop();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::map<LONG, Channel> channels_;
    LONG nextId_ = 0x100;
    LONG lastId_ = 0;
    QString origin_;
    std::deque<LumoCall> journal_;
    std::map<int, HRESULT> results_;
    std::deque<LumoConnectOutcome> outcomes_;
    std::vector<Due> due_;
    platform::ComPtr<platform::ConnectionPoint> point_;
    std::thread thread_;
};

}  // namespace lumostandin
