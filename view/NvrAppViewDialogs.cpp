// CNvrAppView: the view's dialogs, the exit confirmation and the secondary
// monitors.
//
// Not built yet: the dialogs are not shown (E_NOTIMPL: nothing was done), and
// no secondary monitor can be open, so closing them does nothing. The apply
// handlers of the event handler pages and the system page are at the end.

#include "view/NvrAppView.h"

LRESULT CNvrAppView::ShowTimeDifferenceNotice()
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::ShowGeneralSchedule(WPARAM, LPARAM)
{
    return E_NOTIMPL;
}

void CNvrAppView::CloseSecondaryMonitor(int) {}

// ---- Event handlers and the system page applied ------------------------------------
// The handler pages' cameras (with their handler lists) and schedules become
// the view's, under the camera-list lock the event workers read them under;
// the client settings the system page applied become the view's. Each then
// saves the local settings file(s).

LRESULT CNvrAppView::OnApplyEventHandlers(LPARAM lParam)
{
    std::unique_ptr<EventHandlersApplyBlock> block(reinterpret_cast<EventHandlersApplyBlock*>(lParam));
    if (!block)
        return 0;
    {
        std::lock_guard lock(state_.cameraLock);
        if (block->cameras)
            block->cameras->CopyToList(state_.cameras);
        if (block->schedules)
            state_.handlerSchedules = *block->schedules;
    }
    SaveLocalXMLFile(0);
    return 0;
}

LRESULT CNvrAppView::OnApplySystemSetup()
{
    std::optional<CClientSettings> applied = windows_.setup ? windows_.setup->SystemPageSettings() : std::nullopt;
    if (applied) {
        std::lock_guard lock(state_.settingsLock);
        state_.settings = std::move(*applied);
    }
    SaveLocalXMLFile(1);
    SaveLocalXMLFile(0);
    return 0;
}
