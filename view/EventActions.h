#pragma once
// Event handlers at work, without widgets: which handlers of a list match an
// event at this hour, and what their actions ask for (a sound, a mail, calls
// to the live controls), as a plan of plain copies. The view plans under its
// camera-list lock, which guards the handler records, and carries the plan
// out after it has left the lock.
//
// Also the text of an event's mail.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/CameraInfo.h"  // before EventTables.h: its row type shares a name with a lookup
#include "common/EventHandlerRecord.h"
#include "common/EventTables.h"
#include "view/ViewState.h"

struct PlannedAction {
    enum class Kind { Sound, Mail, Control };
    Kind kind = Kind::Control;

    // Sound: the wave file, how many times in a row, and the entry's marker.
    QString path;
    int repeat = 0;
    std::shared_ptr<RunningSoundMarker> marker;

    // Mail: the entry's text (it follows the event's name in a client event's mail).
    QString mailText;

    // Control: slot 21 of the live control of monitor 0 (target 0) or of
    // every open monitor (target -1).
    int target = 0;
    std::int32_t cameraKey = -1;
    std::int32_t id = 0;
    std::int32_t param = 0;
    std::int32_t dwell = 0;
    QString text;

    friend bool operator==(const PlannedAction&, const PlannedAction&) = default;
};

struct HandlerEvent {
    bool withCamera = false;          // a camera's handlers (else the client's)
    std::uint32_t cameraKey = 0;      // the event's camera
    std::uint64_t mask = 0;
    int state = 0;                    // > 0: On
    QDateTime now;                    // local time
};

// Whether the date is in the holiday list (day and month equal, and the year
// equal or -1).
bool IsHoliday(std::span<const HolidayEntry> holidays, const QDate& date);

// The actions of every handler of the list that matches the event, in list
// order. Caller holds the lock that guards the handler records.
std::vector<PlannedAction> PlanEventActions(const EventHandlerList& handlers,
                                            std::span<const HandlerSchedule> schedules,
                                            std::span<const HolidayEntry> holidays, const HandlerEvent& event);

// The values the snapshot action's parameter indexes.
inline constexpr std::int32_t kSnapshotCounts[] = {1, 2, 3, 4, 5, 10, 20, 30};

// The mail of an event: source, time, event name and state, comment.
struct MailEvent {
    QDateTime time;
    std::uint64_t mask = 0;
    bool on = false;
    bool withCamera = false;
    QString cameraName;
    QString comment;    // the executor's text
    QString entryText;  // the action's text parameter
};
QString BuildEventMailBody(const ViewTexts& texts, std::span<const EventTypeInfo> cameraEvents,
                           std::span<const EventTypeInfo> systemEvents, const MailEvent& event);
