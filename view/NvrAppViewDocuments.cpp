// CNvrAppView: the configuration documents exchanged with the recorder, the
// holiday list, the monitor list and the built-in handler schedules.
//
// Not built yet: the handler-schedule list stays empty and no display monitor
// is listed (the monitor count stays 0).

#include "view/NvrAppView.h"

void CNvrAppView::AddBuiltInSchedules() {}

void CNvrAppView::EnumerateDisplayMonitors() {}
