// CNvrAppView: the recorder's notifications (WM_APP+1 to +4), their queues and
// the event workers.
//
// Not built yet: a notification is taken from its message and dropped (the
// view owns its text from the moment it is posted, so it is freed here), and
// no worker runs.

#include "platform/Log.h"
#include "view/NvrAppView.h"

namespace {

LRESULT DropNotification(WPARAM wParam, const char* kind)
{
    if (std::unique_ptr<QString> text = TakeNotificationText(wParam))
        qCDebug(lcView) << "Recorder notification dropped:" << kind;
    return 0;
}

}  // namespace

LRESULT CNvrAppView::OnServerEventMessage(WPARAM wParam)
{
    return DropNotification(wParam, "camera event");
}

LRESULT CNvrAppView::OnLocalEventMessage(WPARAM wParam)
{
    return DropNotification(wParam, "recorder event");
}

LRESULT CNvrAppView::OnTourCommand(WPARAM wParam)
{
    return DropNotification(wParam, "tour command");
}

LRESULT CNvrAppView::OnSystemEventMessage(WPARAM wParam)
{
    return DropNotification(wParam, "system warning");
}

void CNvrAppView::StartEventWorkers() {}

void CNvrAppView::StopNotificationIntake() {}

void CNvrAppView::ReleaseNotificationQueues() {}
