// CNvrAppView: small services the other parts of the view call: the event
// log line, the PTZ permission, lookups and the timeline-request slot.

#include <QCoreApplication>
#include <QThread>
#include <exception>

#include "common/AccountStore.h"
#include "platform/Log.h"
#include "view/NvrAppView.h"
#include "view/ViewUtils.h"

// A line with an empty source or text is dropped. Called off the application's thread, or with no
// application object, the method posts itself to the GUI and returns at once, so a worker may go
// on before the line is shown.
void CNvrAppView::AddEventLogLine(const QString& source, const QString& text, std::uint64_t serverId,
                                  std::uint64_t mask, std::uint32_t time)
{
    if (source.isEmpty() || text.isEmpty())
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        // The strings are captured by value because the caller's references may be gone when the
        // posted call runs. That call repeats the checks above and looks up the events window
        // itself.
        threads_->PostToGui([this, source, text, serverId, mask, time] {
            AddEventLogLine(source, text, serverId, mask, time);
        });
        return;
    }
    IEventsWindow* events = windows_.events.get();
    if (!events || !events->Exists())
        return;
    try {
        events->AddEvent(source, text, serverId, mask, time);
    } catch (const std::exception& e) {
        qCWarning(lcView) << "Exception in CNvrAppView::AddEventLogLine:" << e.what();
    }
}

// While the setup window exists its answer is final, even a failed one; the file is read only
// without it.
bool CNvrAppView::ReadPtzSchedule(const QString& login, PtzScheduleMap* schedule) const
{
    if (windows_.setup)
        return windows_.setup->GetPtzSchedule(login, schedule);
    // The user pages keep the same file: read what it holds now.
    CSecureXML store;
    AccountId id = 0;
    const QString path = AccountFilePath();
    // Each step needs the one before it: the login gives the account id, and the id gives the
    // schedule. The first failure ends the chain with false.
    return !path.isEmpty() && store.Load(path) && store.GetAccountId(login, &id) && store.GetPtzSchedule(id, schedule);
}

// A schedule that can't be had counts as not allowed, so the result is 0 and the holidays are not
// looked at.
int CNvrAppView::IsPtzAllowedNow(const QString& login) const
{
    PtzScheduleMap schedule;
    if (!ptzSource_(login, &schedule))
        return 0;
    std::vector<HolidayEntry> holidays;
    {
        // The holidays are copied so that the lock is released before the schedule is worked out.
        std::lock_guard lock(state_.cameraLock);
        holidays = state_.holidays;
    }
    return PtzAllowedAt(login, schedule, holidays, LocalNow()) ? 1 : 0;
}

namespace {

// The first record of the list with exactly that name.
template <class Record>
Record* FirstNamed(const std::vector<std::unique_ptr<Record>>& list, QStringView name)
{
    for (const auto& record : list) {
        if (record && record->GetName() == name)
            return record.get();
    }
    return nullptr;
}

}  // namespace

// The list keeps ownership: the result is a borrowed pointer, or null when no group has the name.
// The lock covers the search only.
CGroupInfo* CNvrAppView::FindGroupByName(QStringView name) const
{
    std::lock_guard lock(state_.cameraLock);
    return FirstNamed(state_.groups, name);
}

CRelayInfo* CNvrAppView::FindRelayByName(QStringView name) const
{
    std::lock_guard lock(state_.cameraLock);
    return FirstNamed(state_.relays, name);
}

CCameraInfo* CNvrAppView::FindCameraByKey(DWORD key) const
{
    std::lock_guard lock(state_.cameraLock);
    for (const auto& camera : state_.cameras) {
        if (camera && camera->GetCameraKey() == key)
            return camera.get();
    }
    return nullptr;
}

int CNvrAppView::FindCameraEntryIndex(const CCameraInfo* camera, DWORD low, DWORD high)
{
    if (!camera)
        return -1;
    // The cast comes before the shift because a DWORD has only 32 bits. High 1 and low 2 give
    // 0x100000002.
    const ULONGLONG id = (static_cast<ULONGLONG>(high) << 32) | low;
    const auto& modes = camera->GetRecordModes();
    for (std::size_t i = 0; i < modes.size(); ++i) {
        if (modes[i].EventSet() == id)
            return static_cast<int>(i);
    }
    return -1;
}

void CNvrAppView::CreateTimelineSlot()
{
    // An existing slot is kept, so a second call does not lose a request waiting in it.
    if (!state_.timelineSlot)
        state_.timelineSlot = std::make_unique<TimelineSlot>();
}

// Without a slot the request is dropped, and TakeTimelineRequest then returns false without
// touching its output.
void CNvrAppView::PutTimelineRequest(const TimelineRequest& request)
{
    if (state_.timelineSlot)
        state_.timelineSlot->Put(request);
}

bool CNvrAppView::TakeTimelineRequest(TimelineRequest* out)
{
    return state_.timelineSlot && state_.timelineSlot->Take(out);
}

void CNvrAppView::DeleteTimelineSlot()
{
    state_.timelineSlot.reset();
}
