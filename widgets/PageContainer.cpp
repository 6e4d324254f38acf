/*
 * Tracks which pages hold changes and which are busy, and runs the apply loop. applying_ and busy_
 * together form the lock that decides whether Apply is enabled and whether waits can be cancelled.
 * Apply leaves the marks alone; its result tells the caller which positions were applied.
 */
#include "widgets/PageContainer.h"

#include <algorithm>

void PageContainer::Reset(std::size_t count)
{
    marks_.assign(count, false);
    busy_.clear();
}

void PageContainer::SetMark(std::size_t position, bool changed)
{
    if (position < marks_.size())
        marks_[position] = changed;
}

bool PageContainer::IsMarked(std::size_t position) const
{
    return position < marks_.size() && marks_[position];
}

bool PageContainer::AnyMarked() const { return std::find(marks_.begin(), marks_.end(), true) != marks_.end(); }

void PageContainer::ClearMarks() { std::fill(marks_.begin(), marks_.end(), false); }

void PageContainer::SetBusy(PropertyPage& page, bool busy)
{
    if (busy)
        busy_.insert(&page);
    else
        busy_.remove(&page);
}

bool PageContainer::WaitsCanBeCancelled() const
{
    // The empty set is ruled out here because all_of would return true for it.
    if (applying_ || busy_.isEmpty())
        return false;
    return std::all_of(busy_.begin(), busy_.end(), [](const PropertyPage* page) { return page->CanCancelWait(); });
}

bool PageContainer::CancelWaits()
{
    if (!WaitsCanBeCancelled())
        return false;
    // A page going idle leaves the set.
    const QList<PropertyPage*> waiting = busy_.values();
    // The loop runs over a copy because SetBusy may change busy_ during CancelWait; a page that
    // went idle meanwhile is skipped.
    for (PropertyPage* page : waiting)
        if (busy_.contains(page))
            page->CancelWait();
    return true;
}

PageContainer::ApplyResult PageContainer::Apply(const std::vector<PropertyPage*>& pages,
                                                const std::function<bool(std::size_t)>& wanted,
                                                const std::function<void()>& changed)
{
    ApplyResult result;
    if (applying_)
        return result;
    // Set before `changed` runs, so that Locked() is already true when the container updates its
    // state.
    applying_ = true;
    if (changed)
        changed();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        PropertyPage* page = pages[i];
        if (!page || (wanted && !wanted(i)))
            continue;
        if (page->Apply() != PSNRET_NOERROR) {
            // With four wanted pages and position 2 refusing, applied is {0, 1}, failed is 2 and
            // position 3 is not asked.
            result.failed = static_cast<int>(i);
            break;
        }
        result.applied.push_back(i);
    }
    applying_ = false;
    if (changed)
        changed();
    return result;
}
