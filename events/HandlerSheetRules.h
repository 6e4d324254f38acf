#pragma once
// The rules of the event handler sheet without widgets: the texts of the
// source list and of a handler's description, the name a new handler or
// schedule gets, what the copy dialog offers and copies, schedule renaming,
// and the 24 x 8 hour grid of the schedule page.
//
// Texts come from the process-wide tables (EventTables.h) as they are now,
// so the caller localises them first.

#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "common/CameraList.h"
#include "common/EventHandlerRecord.h"
#include "common/EventTables.h"

namespace handlersheet {

// The red notice of an operator without the event-handler right (at most
// 254 characters).
QString NoPrivilegeText(const QString& login);

// ---- The source list ---------------------------------------------------------------------

// One row of the source list: a camera, or the client itself (the last row).
struct SourceRow {
    QString group;
    QString name;
    QString events;
    QString actions;
    friend bool operator==(const SourceRow&, const SourceRow&) = default;
};

// The time-event word of the Events column: the language's "Time event %d"
// without the "%d", trimmed.
QString TimeEventLabel(const QString& format);

// The Events column of a camera: the kinds its handlers react to, in a fixed
// order (sensor, alarm, video loss, audio, motion, serial, buzzer, time
// event), separated by ", " and in lower case.
QString CameraEventsText(const EventHandlerList& handlers, const HandlerTexts& texts, const QString& timeEventLabel);
// The Actions column of a camera: the names of the actions any handler uses,
// by ascending action id, separated by ", ".
QString CameraActionsText(const EventHandlerList& handlers);
// The columns of the client's row: per handler that has events (actions), the
// names of its events (actions) separated by ", "; handlers separated by "; ".
QString SystemEventsText(const EventHandlerList& handlers);
QString SystemActionsText(const EventHandlerList& handlers);

// Every row: one per camera in list order, then "System" / "VMS".
std::vector<SourceRow> BuildSourceRows(const CameraList& cameras, const EventHandlerList& system,
                                       const HandlerTexts& texts, const QString& timeEventLabel);

// ---- A handler's description -------------------------------------------------------------

// The description text ("\r\n" between lines) and the ranges of its headings,
// as positions in the text where every "\r\n" counts as one (first, length).
struct Description {
    QString text;
    std::vector<std::pair<int, int>> headings;
};

// cameraSource: the handler belongs to a camera (its events show their state
// and its actions come from the camera table), else to the client.
Description DescribeHandler(const EventHandlerRecord& handler, bool cameraSource, const HandlerTexts& texts);

// The parameter part of an action as descriptions show it, without leading
// text ("(On)", "(alarm.wav, 2 times)", ...); empty when the kind shows none.
QString ActionParameterText(const ActionTypeInfo& row, const HandlerActionEntry& action, const HandlerTexts& texts);

// ---- New handlers and copies -------------------------------------------------------------

// "Handler n": n from the handler count + 1 up until no handler has exactly
// that name.
QString DefaultHandlerName(const EventHandlerList& handlers);

// The copy dialog's description of a handler: sensor, alarm, video loss,
// motion, serial (the kinds its events include), separated by ", ".
QString CopyDescription(const EventHandlerRecord& handler);

// One top-level item of the copy dialog's tree: a group with its cameras, or
// a camera without a group (which cannot be chosen). Cameras are indexes into
// the camera list.
struct CopyTreeItem {
    QString text;
    int camera = -1;                              // a camera without a group
    std::vector<std::pair<QString, int>> children;  // name, camera index
    friend bool operator==(const CopyTreeItem&, const CopyTreeItem&) = default;
};
// Every camera but the target that has a handler, under its group (groups in
// the order they first appear).
std::vector<CopyTreeItem> BuildCopyTree(const CameraList& cameras, const CCameraInfo* target);

// Appends deep copies of the chosen handlers of source to target, in the
// order chosen; positions outside source are skipped. The number copied.
int CopyHandlers(const EventHandlerList& source, const std::vector<int>& chosen, EventHandlerList* target);

// ---- Handler schedules -------------------------------------------------------------------

// The first two schedules are the built-in "Full-on" and "Full-off".
inline constexpr int kBuiltInSchedules = 2;
inline bool IsOwnSchedule(const HandlerScheduleList& schedules, int index)
{
    return index >= kBuiltInSchedules && index < static_cast<int>(schedules.size());
}

// "Schedule n": n from the schedule count - 1 up while a schedule has that
// name without regard to case.
QString NewScheduleName(const HandlerScheduleList& schedules);

// The new name of schedule `index` from the text typed: trimmed, not empty,
// and no other schedule with exactly that name; none otherwise.
std::optional<QString> AcceptedScheduleName(const HandlerScheduleList& schedules, int index, const QString& typed);

// The hour cells of the schedule page: hour 0..23 across, rows 0..7 (Sunday
// to Saturday, holidays) down.
class ScheduleGrid {
public:
    static constexpr int kHours = 24;
    static constexpr int kRows = HandlerSchedule::kRows;

    void SetRect(int hour, int row, const QRect& rect) { At(hour, row).rect = rect; }
    QRect Rect(int hour, int row) const { return At(hour, row).rect; }
    int Value(int hour, int row) const { return At(hour, row).value; }
    bool Touched(int hour, int row) const { return At(hour, row).touched; }

    // Cell (h, d) = bit h of row d.
    void Load(const HandlerSchedule& schedule);
    // Row d = the OR of (value << h).
    void Store(HandlerSchedule* schedule) const;
    void Clear();

    // A drag's rectangle: every cell it overlaps by more than three pixels on
    // each side is touched, every other one untouched.
    void MarkBand(const QRect& band);
    // The end of a drag: touched cells take the value and lose their mark,
    // and so does the cell strictly under the release point (a click).
    void EndBand(QPoint release, int value);
    // The normalised rectangle between two points.
    static QRect Band(QPoint from, QPoint to);

private:
    struct Cell {
        QRect rect;
        int value = 0;
        bool touched = false;
    };
    Cell& At(int hour, int row) { return cells_[static_cast<std::size_t>(hour * kRows + row)]; }
    const Cell& At(int hour, int row) const { return cells_[static_cast<std::size_t>(hour * kRows + row)]; }

    std::array<Cell, kHours * kRows> cells_{};
};

}  // namespace handlersheet
