#pragma once
// The time event assignment editor without widgets: the choices of its
// drop-down cells, which schedule each camera's cell shows for each of the
// four time events, the time events rebuilt from the cells, and reading the
// two recorder documents it edits.
//
// A cell's value is a schedule id (32 bits) or one of the two item values
// below, which lie outside the 32-bit range: no schedule id, whatever its
// value, is ever taken for the none item or for "<Edit items>".

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/ScheduleStore.h"
#include "common/VirtualEventScheduleStore.h"

namespace timeeventassign {

inline constexpr int kEvents = CVirtualEventScheduleStore::kEvents;
inline constexpr std::int64_t kNoneValue = std::int64_t{1} << 32;  // "<none>"
inline constexpr std::int64_t kEditItemsValue = kNoneValue + 1;   // "<Edit items>"

// One camera of the grid: its identity (address, port, channel counted from 0,
// native flag; the schedule unused) and its name.
struct CameraRow {
    VirtualEventEntry camera;
    QString name;
};
CameraRow MakeCameraRow(const QString& address, int port, int channel, const QString& name);

struct ChoiceItem {
    std::int64_t value = kNoneValue;
    QString text;
    friend bool operator==(const ChoiceItem&, const ChoiceItem&) = default;
};
// The items of every time-event column, in order: "<none>" (the none text in
// angle brackets), each schedule of the store in its display order (each
// once; ids without a schedule skipped) by name, then the edit-items text.
std::vector<ChoiceItem> ChoiceItems(const CScheduleStore& schedules, const QString& noneText,
                                    const QString& editItemsText);

// The schedule a cell value names: the id when it is a schedule of the store.
std::optional<std::int32_t> ScheduleOf(std::int64_t value, const CScheduleStore& schedules);

// Whether a time event's entry is of that camera: the same address, and for
// a native camera the same port and channel.
bool NamesCamera(const VirtualEventEntry& entry, const VirtualEventEntry& camera);

// What camera's cell of time event `event` shows: the schedule of the first
// entry of the event's set (in set order) for that camera, address alone for
// an RTSP, ONVIF or MPEG-TS camera, with port and channel for a native one,
// whose schedule is in the store; kNoneValue when there is none.
std::int64_t AssignedValue(const CVirtualEventScheduleStore& events, const CScheduleStore& schedules, int event,
                           const VirtualEventEntry& camera);

using RowValues = std::array<std::int64_t, kEvents>;
// The cells of every camera row (row j, time event i at index i).
std::vector<RowValues> AssignedValues(const CVirtualEventScheduleStore& events, const CScheduleStore& schedules,
                                      std::span<const CameraRow> cameras);

// Takes time event `event` from its column, cell by cell: a camera whose
// cell shows another value than the event gives it (AssignedValue) loses its
// entries of that event and, when the value names a schedule of the store,
// gets one entry with that schedule. Cameras whose cell is unchanged, and
// cameras the dialog does not show (not read yet, or removed from the list
// since the recorder gave its time events), keep their entries as read.
// values[j] is camera j's cell; rows past either list change nothing.
void CollectEvent(int event, std::span<const CameraRow> cameras, std::span<const std::int64_t> values,
                  const CScheduleStore& schedules, CVirtualEventScheduleStore* events);

// Reads a time events document (root element virtual_events). S_OK only for
// such a document read without failure; otherwise a failure result, with the
// entries read before the failure left in the store.
HRESULT ReadTimeEventsDocument(QStringView text, CVirtualEventScheduleStore* events);

// The schedules handed back by the schedule editor: taken only when the text
// is a general schedules document that reads without failure (true); any
// other text leaves the store as it was (false), so that a failed edit never
// empties the choices and drops the time events on the next apply.
bool TakeEditedSchedules(QStringView text, CScheduleStore* schedules);

}  // namespace timeeventassign
