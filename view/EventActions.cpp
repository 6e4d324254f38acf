#include "view/EventActions.h"

#include "platform/Format.h"

namespace {

bool IsCameraControlAction(std::int32_t id)
{
    switch (id) {
    case kActionPopupVideo:
    case kActionCameraAlarm:
    case kActionGotoPreset:
    case kActionPtzTour:
    case kActionStreamControl:
    case kActionPcSpeaker:
    case kActionBlinkChannel:
    case kActionScreen1x1:
    case kActionPcMic:
    case kActionSendWave:
    case kActionSnapshot: return true;
    default: return false;
    }
}

// The parameter sent for one camera of the action: the neighbour's own value
// where it has one, else the entry's.
std::int32_t ControlParam(const HandlerActionEntry& entry, const NeighborCamera* neighbor)
{
    std::int32_t param = entry.param;
    if (entry.id == kActionSnapshot && param >= 0 && param < static_cast<std::int32_t>(std::size(kSnapshotCounts)))
        param = kSnapshotCounts[param];
    if (!neighbor || neighbor->param < 0)
        return param;
    switch (entry.id) {
    case kActionGotoPreset: return neighbor->param + 1;
    case kActionCameraAlarm:
        return entry.param >= HandlerActionEntry::kOnBit ? (neighbor->param | HandlerActionEntry::kOnBit)
                                                          : neighbor->param;
    default: return neighbor->param;
    }
}

void PlanControl(const HandlerActionEntry& entry, const HandlerEvent& event, std::vector<PlannedAction>& plan)
{
    if (!event.withCamera) {
        if (entry.id != kActionPcSpeaker && entry.id != kActionPcMic)
            return;
        PlannedAction a;
        a.target = 0;
        a.cameraKey = -1;
        a.id = entry.id;
        a.param = entry.param;
        a.dwell = entry.timeout;
        a.text = entry.textparam;
        plan.push_back(std::move(a));
        return;
    }
    if (!IsCameraControlAction(entry.id))
        return;
    if (entry.id == kActionSendWave && entry.textparam.isEmpty())
        return;
    const int target = (entry.id == kActionBlinkChannel || entry.id == kActionStreamControl) ? -1 : 0;
    // A snapshot sends no text; the entry keeps its own.
    const QString text = entry.id == kActionSnapshot ? QStringLiteral("") : entry.textparam;
    auto add = [&](std::int32_t key, const NeighborCamera* neighbor) {
        PlannedAction a;
        a.target = target;
        a.cameraKey = key;
        a.id = entry.id;
        a.param = ControlParam(entry, neighbor);
        a.dwell = entry.timeout;
        a.text = text;
        plan.push_back(std::move(a));
    };
    for (const NeighborCamera& neighbor : entry.neighbors)
        add(neighbor.cam_id, &neighbor);
    if (entry.handle_my_cam)
        add(static_cast<std::int32_t>(event.cameraKey), nullptr);
}

}  // namespace

bool IsHoliday(std::span<const HolidayEntry> holidays, const QDate& date)
{
    for (const HolidayEntry& h : holidays) {
        if (h.day == date.day() && h.month == date.month() && (h.year == -1 || h.year == date.year()))
            return true;
    }
    return false;
}

std::vector<PlannedAction> PlanEventActions(const EventHandlerList& handlers,
                                            std::span<const HandlerSchedule> schedules,
                                            std::span<const HolidayEntry> holidays, const HandlerEvent& event)
{
    std::vector<PlannedAction> plan;
    const QDate date = event.now.date();
    const int weekday = date.dayOfWeek() % 7;  // 0 Sunday
    const int hour = event.now.time().hour();
    const bool holiday = IsHoliday(holidays, date);
    for (const std::shared_ptr<EventHandlerRecord>& handler : handlers) {
        if (!handler || !handler->Matches(event.mask, event.state))
            continue;
        if (!handler->IsScheduled(schedules, weekday, hour, holiday))
            continue;
        for (const HandlerActionEntry& entry : handler->actions) {
            if (entry.id == kActionPlayWave) {
                PlannedAction a;
                a.kind = PlannedAction::Kind::Sound;
                a.path = entry.textparam;
                a.repeat = entry.param;
                a.marker = entry.thread;
                plan.push_back(std::move(a));
            } else if (entry.id == kActionEmail) {
                PlannedAction a;
                a.kind = PlannedAction::Kind::Mail;
                a.mailText = entry.textparam;
                plan.push_back(std::move(a));
            } else {
                PlanControl(entry, event, plan);
            }
        }
    }
    return plan;
}

QString BuildEventMailBody(const ViewTexts& texts, std::span<const EventTypeInfo> cameraEvents,
                           std::span<const EventTypeInfo> systemEvents, const MailEvent& event)
{
    auto nameOf = [](std::span<const EventTypeInfo> table, std::uint64_t mask) {
        for (const EventTypeInfo& row : table) {
            if (row.mask == mask)
                return row.name;
        }
        return QString();
    };
    QString source;
    QString stateText;
    QString eventName;
    if (event.withCamera) {
        source = platform::FormatText(u"%s %s", {texts.camera.toLower(), event.cameraName});
        stateText = event.on ? texts.on : texts.off;
        eventName = nameOf(cameraEvents, event.mask);
    } else {
        source = texts.localServer;
        eventName = nameOf(systemEvents, event.mask);
        if (!event.entryText.isEmpty())
            eventName += u' ' + event.entryText;
    }
    const QString comment =
        event.comment.isEmpty() ? QString() : platform::FormatText(u"\r\n%s: %s", {texts.comment, event.comment});
    const QDate d = event.time.date();
    const QTime t = event.time.time();
    return platform::FormatText(u"%s\r\n%s: %04d-%02d-%02d %02d:%02d:%02d\r\n%s: %s\r\n%s: %s %s%s",
                                {texts.localServer, texts.time, d.year(), d.month(), d.day(), t.hour(), t.minute(),
                                 t.second(), texts.eventSource, source, texts.event, eventName, stateText, comment});
}
