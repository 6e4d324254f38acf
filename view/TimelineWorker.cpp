/*
 * Serves timeline requests in runs: Queue raises the count, Serve blocks on the wake event and
 * calls RunOnce at each signal, and RunOnce takes turns until the count is used up, then passes on
 * one answer. The recorder is asked and the answer delivered with the lock released, so Queue can
 * run meanwhile.
 */
#include "view/TimelineWorker.h"

#include "common/XmlEscape.h"
#include "view/ViewThreads.h"

TimelineWorker::TimelineWorker(Put put, Take take, Ask ask, Deliver deliver)
    : put_(std::move(put)), take_(std::move(take)), ask_(std::move(ask)), deliver_(std::move(deliver))
{
}

QString TimelineWorker::BuildRequestText(LONG requestId, const QString& context)
{
    return QStringLiteral("<timeline id=\"0x%1\"><context>%2</context></timeline>")
        .arg(QString::number(static_cast<quint32>(requestId), 16), XmlEscape(context));
}

bool TimelineWorker::Queue(const TimelineRequest& request)
{
    std::lock_guard lock(lock_);
    // The last context stays as it was; the emptied answer alone makes RunOnce ask again, even if
    // the old context comes back.
    if (!lastContext_.isEmpty() && lastContext_ != request.context && !lastAnswer_.isEmpty())
        lastAnswer_.clear();
    put_(request);
    return ++count_ == 1;
}

int TimelineWorker::Outstanding() const
{
    std::lock_guard lock(lock_);
    return count_;
}

QString TimelineWorker::LastContext() const
{
    std::lock_guard lock(lock_);
    return lastContext_;
}

QString TimelineWorker::LastAnswer() const
{
    std::lock_guard lock(lock_);
    return lastAnswer_;
}

void TimelineWorker::Serve(ViewThreadContext& context, const std::atomic<int>& stopFlag)
{
    while (context.WaitAny({&wake_}) == 0)
        RunOnce(context, stopFlag);
}

void TimelineWorker::RunOnce(ViewThreadContext& context, const std::atomic<int>& stopFlag)
{
    TimelineRequest local;
    QString answer;
    bool stopped = false;
    for (;;) {
        if (stopFlag.load() != 0 || context.StopRequested()) {
            stopped = true;
            break;
        }
        take_(&local);
        bool ask = !local.context.isNull();
        {
            std::lock_guard lock(lock_);
            ++count_;
            if (ask && local.value == 0 && !lastContext_.isEmpty() && !lastAnswer_.isEmpty() &&
                local.context == lastContext_)
                ask = false;
            if (!ask) {
                --count_;
                answer = lastAnswer_;
            }
        }
        if (ask) {
            QString reply;
            if (ask_(local.request, &reply) == S_OK) {
                std::lock_guard lock(lock_);
                lastAnswer_ = reply;
                answer = std::move(reply);
                --count_;
                lastContext_ = local.context;
                // A null context marks the request as served. With two queued, the count goes 2,
                // 3, 2, 1; the second turn finds the slot empty, reuses the last answer and ends
                // at 0.
                local.context = QString();
            }
        }
        int left = 0;
        {
            std::lock_guard lock(lock_);
            // After a failed ask this only undoes the turn's increment, so the request is tried
            // again from local unless the slot supplies a newer one.
            left = --count_;
        }
        if (left <= 0)
            break;
        if (context.WaitStop(kRetryPauseMs) || stopFlag.load() != 0) {
            stopped = true;
            break;
        }
    }
    if (stopped) {
        // The requests still counted will not be served by this run: the next
        // request queued starts a new one.
        std::lock_guard lock(lock_);
        count_ = 0;
    }
    // Reached on a stop too, with the answer of the last served turn or a null string.
    deliver_(answer);
}
