#pragma once
// The main frame's worker: while the frame exists it keeps the record and
// live controls supplied with the current recorder's state that the view
// fetches (recording state, camera list when it changed, storage state, a
// control data block every fifth cycle), and triggers the periodic time
// synchronisation. A short-lived video-settings thread refreshes the
// cameras' video settings when the recording state reports cameras whose
// stream settings are incomplete.
//
// The worker never touches a widget: the requests and documents come from
// the view (under the view's own locks), control calls go through the host
// wrappers (queued to the GUI thread, never waited for), and the view's
// pushes that need the GUI thread are posted there by the source.

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/Thread.h"
#include "platform/controls/ControlHost.h"

// What the worker asks of the view; called on the worker's threads.
class IFrameWorkerSource {
public:
    virtual ~IFrameWorkerSource() = default;
    // At least one camera is registered.
    virtual bool HasCameras() const = 0;
    // The recording-state document of the current recorder's cameras, the
    // list of cameras whose stream settings are incomplete (empty: none) and
    // whether the camera list changed. False when the request failed.
    virtual bool GetRecordInfoXML(QString* document, QString* missing, bool* changed) = 0;
    // The recording state to every live control (posted to the GUI thread).
    virtual void SendRecordStateToLiveControls(const QString& document) = 0;
    // The servers document to the live controls of every monitor (kind 4; posted).
    virtual void PushLiveServers() = 0;
    // The camera list document for the record control; false when none.
    virtual bool GetServerListXML(QString* document) = 0;
    // 0: the cameras' clocks; 1: the recorder's clock from the PC's.
    virtual void SyncRecorderTime(int what) = 0;
    virtual bool GetStorageStatus(QString* text) = 0;
    virtual void RefreshStorageList(const QString& text) = 0;
    // 1 trying, 2 connected, 3 disconnected.
    virtual int ConnectionState() const = 0;
    virtual bool RequestControlData(QString* text) = 0;
    // The camera synchronisation period (compared with milliseconds) and the
    // recorder-from-PC switch of the client settings.
    virtual int CameraSyncPeriod() const = 0;
    virtual bool SyncNvrFromPc() const = 0;
    // Requests the video settings of all cameras (the video-settings thread).
    virtual void GetVideoSettings() = 0;
};

class CFrameWorker {
public:
    struct Timing {
        std::uint32_t waitMs = 3000;   // wait for the stop event at the start of a cycle
        std::uint32_t pauseMs = 1000;  // pause at the end of a cycle (also ended by the stop event)
        std::uint32_t joinMs = 5000;   // the destroy's wait, then logged and still joined
        // The system tick count in milliseconds (32 bits, wraps).
        std::function<std::uint32_t()> tick;
    };
    static Timing DefaultTiming();

    CFrameWorker(IFrameWorkerSource& source, platform::RecordControl record, platform::LiveControl live,
                 Timing timing = DefaultTiming());
    ~CFrameWorker();  // Stop()
    CFrameWorker(const CFrameWorker&) = delete;
    CFrameWorker& operator=(const CFrameWorker&) = delete;

    // Starts the worker and returns once its loop runs; the push-storage-state
    // flag is set. False when it runs already.
    bool Start();
    // Sets the stop events of the worker and the video-settings thread
    // without waiting: a request in flight ends when the network manager is
    // shut down, and Stop joins them after that.
    void RequestStop();
    // Sets the stop event and joins the worker, then the video-settings
    // thread (each waited joinMs, then logged and still joined).
    void Stop();
    bool IsRunning() const { return worker_.IsRunning(); }

    // 1 exactly while the view is in recording mode: the record control gets
    // the storage state too.
    std::atomic<bool>& PushStorageState() { return pushStorage_; }
    bool VideoSettingsBusy() const { return videoBusy_.load(); }

    // One cycle's work, as the loop does it (the tests call it directly).
    void RunCycle();

private:
    void Loop(platform::Event& stop);
    void StartVideoSettings();
    void TimeSync();

    IFrameWorkerSource& source_;
    platform::RecordControl record_;
    platform::LiveControl live_;
    Timing timing_;
    std::atomic<bool> pushStorage_{true};
    std::atomic<bool> videoBusy_{false};
    int cycle_ = 0;
    std::uint64_t lastSync_ = 0;
    std::uint32_t lastTick_ = 0;
    std::uint64_t now_ = 0;
    platform::StoppableThread worker_;
    std::mutex videoLock_;
    std::unique_ptr<platform::StoppableThread> video_;
};
