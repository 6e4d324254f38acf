#pragma once
// What every container of property pages keeps besides its windows: the
// change mark of each page (PSM_CHANGED / PSM_UNCHANGED), the busy pages, the
// apply loop and the state of the Apply button.
//
// The apply loop is not re-entrant: while it runs (a page may wait in a local
// event loop) and while any page is busy the container is locked, and its
// buttons, closing and tab changes are refused, except that Cancel (Escape,
// the close box) ends the waits of busy pages that let it
// (PropertyPage::CanCancelWait). The first page that refuses the apply
// notification stops the loop.
//
// GUI thread only.

#include <QSet>
#include <cstddef>
#include <functional>
#include <vector>

#include "widgets/PropertyPage.h"

class PageContainer {
public:
    // The outcome of one apply loop: the pages (by position) that applied, in
    // order, and the position of the page that refused (-1: none did).
    struct ApplyResult {
        std::vector<std::size_t> applied;
        int failed = -1;
        bool Succeeded() const { return failed < 0; }
    };

    // A run with `count` page positions starts: every mark and busy page cleared.
    void Reset(std::size_t count);
    std::size_t Count() const { return marks_.size(); }

    void SetMark(std::size_t position, bool changed);
    bool IsMarked(std::size_t position) const;
    bool AnyMarked() const;
    void ClearMarks();

    // A page reported itself busy or idle.
    void SetBusy(PropertyPage& page, bool busy);
    bool IsApplying() const { return applying_; }
    bool Locked() const { return applying_ || !busy_.isEmpty(); }
    // Apply is enabled while nothing locks the container and a page holds changes.
    bool ApplyEnabled() const { return !Locked() && AnyMarked(); }
    // Only busy pages lock the container, and each lets its wait be ended.
    bool WaitsCanBeCancelled() const;
    // Ends the waits of the busy pages (when WaitsCanBeCancelled); false when
    // there was none to end.
    bool CancelWaits();

    // Sends the apply notification, in order, to every page for which
    // `wanted(position)` holds (null entries are skipped); stops at the first
    // refusal. Refused while a loop runs (the result then names no page).
    // `changed` is called when the loop starts and when it ends, so that the
    // container shows its locked state.
    ApplyResult Apply(const std::vector<PropertyPage*>& pages, const std::function<bool(std::size_t)>& wanted,
                      const std::function<void()>& changed = {});

private:
    std::vector<bool> marks_;
    QSet<PropertyPage*> busy_;
    bool applying_ = false;
};
