// CNvrAppView: the view's dialogs, the exit confirmation and the secondary
// monitors.
//
// Not built yet: the dialogs are not shown (E_NOTIMPL: nothing was done), and
// no secondary monitor can be open, so closing them does nothing.

#include "view/NvrAppView.h"

LRESULT CNvrAppView::OnApplyEventHandlers(LPARAM)
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::OnApplySystemSetup()
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::ShowTimeDifferenceNotice()
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::ShowGeneralSchedule(WPARAM, LPARAM)
{
    return E_NOTIMPL;
}

void CNvrAppView::CloseSecondaryMonitor(int) {}
