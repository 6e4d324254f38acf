/*
 * Runs a repeating cycle on a background thread that fetches recorder state from the source and
 * hands it to the record and live controls. Start launches Loop, which waits, calls RunCycle and
 * pauses until the stop event is set. RunCycle also drives TimeSync and may start a second thread
 * for video settings, with videoBusy_ keeping those runs from overlapping. RequestStop only
 * signals both threads; Stop joins them.
 */
#include "app/FrameWorker.h"

#include <QElapsedTimer>

#include "platform/Log.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelRecordCtl.h"

namespace {

constexpr std::uint64_t kHourMs = 3600000;

std::uint32_t SystemTick()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Milliseconds since the first call, cut to 32 bits, so the value wraps after about 49.7 days.
    // TimeSync allows for that.
    return static_cast<std::uint32_t>(clock.elapsed());
}

}  // namespace

CFrameWorker::Timing CFrameWorker::DefaultTiming()
{
    Timing t;
    t.tick = SystemTick;
    return t;
}

CFrameWorker::CFrameWorker(IFrameWorkerSource& source, platform::RecordControl record, platform::LiveControl live,
                           Timing timing)
    : source_(source), record_(std::move(record)), live_(std::move(live)), timing_(std::move(timing))
{
    // Calling an empty std::function throws, so a Timing given without a tick source gets the
    // system one.
    if (!timing_.tick)
        timing_.tick = SystemTick;
    lastTick_ = timing_.tick();
    now_ = lastTick_;
    lastSync_ = now_;
}

CFrameWorker::~CFrameWorker() { Stop(); }

bool CFrameWorker::Start()
{
    if (worker_.IsRunning())
        return false;
    pushStorage_.store(true);
    cycle_ = 0;
    lastTick_ = timing_.tick();
    now_ = lastTick_;
    lastSync_ = now_;
    platform::Event running(platform::Event::Reset::Manual);
    const bool started = worker_.Start("frame worker", [this, &running](platform::Event& stop) {
        running.Set();
        Loop(stop);
    });
    // The thread sets this event before it enters Loop. If the thread did not start, nobody would
    // set it and the wait would not end.
    if (started)
        running.Wait();
    return started;
}

void CFrameWorker::RequestStop()
{
    worker_.StopEvent().Set();
    // The worker may be replacing video_ at this moment, hence the lock.
    std::lock_guard lock(videoLock_);
    if (video_)
        video_->StopEvent().Set();
}

void CFrameWorker::Stop()
{
    // The worker is joined first because it is the one that creates video threads; after that no
    // new one can appear.
    worker_.Stop(timing_.joinMs);
    std::unique_ptr<platform::StoppableThread> video;
    {
        // The thread is moved out under the lock and joined outside it, so a RequestStop is not
        // held up during the join.
        std::lock_guard lock(videoLock_);
        video = std::move(video_);
    }
    if (video)
        video->Stop(timing_.joinMs);
}

void CFrameWorker::Loop(platform::Event& stop)
{
    for (;;) {
        if (stop.Wait(timing_.waitMs))
            break;
        RunCycle();
        if (stop.Wait(timing_.pauseMs))
            break;
    }
}

void CFrameWorker::RunCycle()
{
    if (source_.HasCameras()) {
        QString document;
        QString missing;
        bool changed = false;
        const bool ok = source_.GetRecordInfoXML(&document, &missing, &changed);
        if (ok && !document.isEmpty()) {
            record_.Call(&IRavelRecordCtl::SetRecordStateXML, document);
            live_.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::RecordState, document);
            source_.SendRecordStateToLiveControls(document);
        }
        if (ok && (changed || !missing.isEmpty())) {
            // StartVideoSettings joins the previous thread, so it is called only when that one has
            // finished its work.
            if (!missing.isEmpty() && !videoBusy_.load())
                StartVideoSettings();
            source_.PushLiveServers();
            QString list;
            if (source_.GetServerListXML(&list))
                record_.Call(&IRavelRecordCtl::SetServerListXML, list, 1);
        }
        // Reached only when there are cameras; without them no clock is synchronised.
        TimeSync();
    }

    QString storage;
    if (source_.GetStorageStatus(&storage)) {
        source_.RefreshStorageList(storage);
        live_.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::StorageState, storage);
        // A failed request changes the controls only in state 3; in other states they keep the
        // storage state they last received.
        if (pushStorage_.load())
            record_.Call(&IRavelRecordCtl::SetStorageState, storage);
    } else if (source_.ConnectionState() == 3) {
        live_.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::StorageState, QStringLiteral(""));
        record_.Call(&IRavelRecordCtl::SetStorageState, QStringLiteral(""));
    }

    // Counting from 0, the block runs in cycles 1, 6, 11 and so on: it sets the counter to 1, and
    // four more cycles bring it to 5. A failed request also waits for the next turn.
    if (cycle_ % 5 == 0) {
        QString data;
        if (source_.RequestControlData(&data)) {
            live_.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::ControlData, data);
            record_.Call(&IRavelRecordCtl::SetControlData, data);
        }
        cycle_ = 1;
    } else {
        ++cycle_;
    }
}

void CFrameWorker::TimeSync()
{
    const int period = source_.CameraSyncPeriod();
    const bool fromPc = source_.SyncNvrFromPc();
    if (period == 0 && !fromPc)
        return;
    // The 32-bit tick extended to 64 bits (its wraps counted).
    const std::uint32_t tick = timing_.tick();
    // Unsigned subtraction survives a wrap: from 0xFFFFFF00 to 0x00000100 it gives 0x200, that is
    // 512 ms.
    now_ += static_cast<std::uint32_t>(tick - lastTick_);
    lastTick_ = tick;
    const std::uint64_t passed = now_ - lastSync_;
    bool synced = false;
    if (period != 0 && !fromPc) {
        if (passed > static_cast<std::uint64_t>(static_cast<std::uint32_t>(period))) {
            source_.SyncRecorderTime(0);
            synced = true;
        }
    } else if (passed > kHourMs) {
        // With the PC switch on, the period no longer sets the interval, which is one hour; it
        // only decides whether the cameras are synchronised too.
        if (period != 0)
            source_.SyncRecorderTime(0);
        source_.SyncRecorderTime(1);
        synced = true;
    }
    if (synced)
        lastSync_ = now_;
}

void CFrameWorker::StartVideoSettings()
{
    std::lock_guard lock(videoLock_);
    if (video_)
        video_->Stop(timing_.joinMs);  // it has ended: the busy flag is clear
    video_ = std::make_unique<platform::StoppableThread>();
    // Set before the start, because the thread clears the flag at its end; set afterwards, it
    // could stay on for a thread that has already finished.
    videoBusy_.store(true);
    const bool started = video_->Start("video settings", [this](platform::Event&) {
        source_.GetVideoSettings();
        videoBusy_.store(false);
    });
    if (!started)
        videoBusy_.store(false);
}
