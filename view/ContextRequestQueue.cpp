/*
 * Hands context texts from the pushing threads to one serving thread: Push appends under the lock
 * and signals, Serve sleeps on the event and runs the work in arrival order.
 */
#include "view/ContextRequestQueue.h"

#include <QLoggingCategory>

#include "view/ViewThreads.h"

Q_LOGGING_CATEGORY(lcContextRequests, "wardwell.view.context")

bool ContextRequestQueue::Push(const QString& context)
{
    bool kept = true;
    {
        std::lock_guard lock(lock_);
        if (pending_.size() >= kMaxPending) {
            pending_.pop_front();
            kept = false;
        }
        pending_.push_back(context);
    }
    if (!kept)
        qCWarning(lcContextRequests) << "Context request dropped: too many waiting";
    wake_.Set();
    return kept;
}

std::size_t ContextRequestQueue::Pending() const
{
    std::lock_guard lock(lock_);
    return pending_.size();
}

void ContextRequestQueue::Serve(ViewThreadContext& context)
{
    while (context.WaitAny({&wake_}) == 0) {
        // The event resets itself, so several pushes may cause a single wake; this loop drains
        // until empty.
        while (!context.StopRequested()) {
            QString text;
            {
                std::lock_guard lock(lock_);
                if (pending_.empty())
                    break;
                text = std::move(pending_.front());
                pending_.pop_front();
            }
            // Runs with the lock released, so slow work does not block Push.
            work_(text);
        }
    }
}
