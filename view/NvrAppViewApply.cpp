// CNvrAppView: the apply notifications of the setup pages, the schedule
// dialogs' applies, the timeline requests and the event-log filter.
//
// Not built yet: each handler answers E_NOTIMPL (nothing was applied) and the
// log-events routine does not run.

#include "view/NvrAppView.h"

LRESULT CNvrAppView::OnApplyRecordValues()
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::OnApplyStorage()
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::OnCamerasChanged(LPARAM)
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::OnApplyVideoEncoding()
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::OnApplyScreenModes()
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::OnApplyClientSettings()
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::OnApplyGeneralSettings()
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::OnApplySerialSetup()
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::OnApplyAudioSetup()
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::OnApplyUserAccounts()
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::OnApplySensorAlarms()
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::OnApplyHolidays()
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::OnGeneralScheduleApply(WPARAM, LPARAM)
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::OnVirtualEventSchedule(WPARAM, LPARAM)
{
    return E_NOTIMPL;
}

void CNvrAppView::StartLogEventsRoutine() {}
