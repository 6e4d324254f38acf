/*
 * Keeps at most one request under a mutex; a stored request whose context is null counts as none
 * for both Take and IsEmpty.
 */
#include "view/TimelineSlot.h"

void TimelineSlot::Put(const TimelineRequest& request)
{
    std::lock_guard lock(lock_);
    request_ = request;
}

bool TimelineSlot::Take(TimelineRequest* out)
{
    std::lock_guard lock(lock_);
    if (!out || !request_ || request_->context.isNull())
        return false;
    *out = std::move(*request_);
    request_.reset();
    return true;
}

bool TimelineSlot::IsEmpty() const
{
    std::lock_guard lock(lock_);
    return !request_ || request_->context.isNull();
}
