#pragma once
// The timeline worker: serves the controls' timeline requests with as few
// requests to the recorder as it can. The controls raise a request at every
// scroll or zoom of a timeline; only the newest waits in the slot, and the
// worker asks the recorder for it once, reuses the last answer when the same
// context is asked again (value 0), and hands one answer to the control on
// screen when the queued requests are used up.
//
// Counting: every request queued adds 1; every turn of the worker adds 1 and,
// when it served a request (from the recorder or from the last answer), takes
// 2 away. A failed request uses up nothing and is tried again after 100 ms.
// When the count is back at 0 the run ends and the answer is delivered.
//
// One thread serves every run: it waits for a wake-up, runs, delivers, waits
// again. The thread's stop (or the stop flag) ends a run at its next turn; a
// request in flight is ended by the network manager (Shutdown, Disconnect).
// Queue runs on the GUI thread; Serve on the worker; the count and the last
// context and answer are kept under one lock.

#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

#include "platform/Com.h"
#include "platform/Event.h"
#include "platform/WinTypes.h"
#include "view/TimelineSlot.h"

class ViewThreadContext;

class TimelineWorker {
public:
    static constexpr int kRetryPauseMs = 100;

    // Sends the request text with kelm 2644 and gives the reply: S_OK or a failure.
    using Ask = std::function<HRESULT(const QString& request, QString* answer)>;
    // Hands the answer of a run to the control of the current view mode.
    using Deliver = std::function<void(const QString& answer)>;
    using Take = std::function<bool(TimelineRequest*)>;
    using Put = std::function<void(const TimelineRequest&)>;

    TimelineWorker(Put put, Take take, Ask ask, Deliver deliver);

    // `<timeline id="0x%x"><context>...</context></timeline>`, the context
    // escaped, never cut.
    static QString BuildRequestText(LONG requestId, const QString& context);

    // GUI thread: drops the last answer when the context changes, puts the
    // request into the slot and counts it. True when the count went from 0 to
    // 1: the caller clears the stop flag and wakes the worker.
    bool Queue(const TimelineRequest& request);
    void Wake() { wake_.Set(); }

    // The worker thread's body: waits for wake-ups and serves a run each time,
    // until the thread is stopped. stopFlag ends a run at its next turn.
    void Serve(ViewThreadContext& context, const std::atomic<int>& stopFlag);
    // One run (the loop and its delivery). Public for the tests.
    void RunOnce(ViewThreadContext& context, const std::atomic<int>& stopFlag);

    int Outstanding() const;
    QString LastContext() const;
    QString LastAnswer() const;

private:
    Put put_;
    Take take_;
    Ask ask_;
    Deliver deliver_;
    platform::Event wake_{platform::Event::Reset::Auto};
    mutable std::mutex lock_;
    int count_ = 0;
    QString lastContext_;
    QString lastAnswer_;
};
