#pragma once
// The general schedule editor without widgets: the display order's repair,
// names and ids of new schedules, renaming, the in-use question before a
// deletion, the list rows, which controls are enabled, and the controls'
// values read from and stored into a schedule.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/ScheduleStore.h"
#include "common/TimeUtils.h"
#include "common/VirtualEventScheduleStore.h"

namespace generalschedule {

inline constexpr int kMaxNameLength = 32;   // the in-place name edit
inline constexpr int kMaxQuestionLength = 255;
// Combined by exclusive or with the clock for the ids of new schedules.
inline constexpr std::uint32_t kIdSalt = 0x5C4ED1E5u;

// Removes, walking from the end, every id of the display order without a
// schedule, then appends in ascending order every id of the store that the
// order does not hold.
void RepairOrder(CScheduleStore& store);

// Reads a general schedules document (its root element general_schedule) into
// the store. S_OK only for such a document read without failure; otherwise a
// failure result and an empty store. A recorder or control that gave no
// document, another document or a damaged one is told apart from one that
// holds no schedules, so that an editor never mistakes it for an empty set.
HRESULT ReadScheduleDocument(QStringView text, CScheduleStore* store);

// "<default name> n", n starting at the number of schedules + 1 and counting
// up past names already taken (case-sensitive).
QString NewScheduleName(const CScheduleStore& store, const QString& defaultName);
// The id for a schedule added at `nowSeconds` (seconds since 1970): the time's
// low 32 bits combined with kIdSalt; when a schedule has that id, the id of
// the next second, and so on (the id a later addition would get, without
// waiting for the clock).
std::int32_t NewScheduleId(const CScheduleStore& store, std::int64_t nowSeconds);
// Stores a new empty schedule (no days, hourly off, minute 0, twelve slots
// {0, 0}) under a new id and name, at the end of the display order. Returns its id.
std::int32_t AddSchedule(CScheduleStore& store, const QString& defaultName, std::int64_t nowSeconds);

// A name the schedule `id` may take: not empty, and its own name or no other
// schedule's name (case-sensitive).
bool IsAcceptableName(const CScheduleStore& store, std::int32_t id, const QString& name);
// Renames when the name is acceptable; true when the name changed.
bool Rename(CScheduleStore& store, std::int32_t id, const QString& name);

struct ScheduleUses {
    bool sessions = false;  // a scheduled file-play session names the schedule
    bool events = false;    // an entry of one of the four time events names it
    bool Any() const { return sessions || events; }
};
ScheduleUses UsesOf(std::int32_t id, const CVirtualEventScheduleStore& events,
                    std::span<const std::int32_t> sessionSchedules);
// One line " -<text>;\n" per use (sessions first), the last semicolon turned
// into a full stop; empty without uses.
QString UseList(const ScheduleUses& uses, const QString& sessionsText, const QString& eventsText);
// The question before deleting a schedule in use: the format (a language text)
// with the schedule's name and the use list, at most kMaxQuestionLength characters.
QString InUseQuestion(const QString& format, const QString& name, const QString& useList);

struct ScheduleRow {
    QString number;  // 1, 2, ... in list order
    QString name;
    std::int32_t id = 0;
    friend bool operator==(const ScheduleRow&, const ScheduleRow&) = default;
};
// The list's rows in display order; ids without a schedule are removed from
// the order on the way.
std::vector<ScheduleRow> ListRows(CScheduleStore& store);

// Which controls are enabled.
struct ControlStates {
    bool days = false;        // the eight day boxes
    bool slotChecks = false;  // the twelve specific-time boxes
    std::array<bool, CGeneralSchedule::kSlots> pickers{};
    bool hourly = false;
    bool minute = false;
    bool remove = false;      // "Delete"
    friend bool operator==(const ControlStates&, const ControlStates&) = default;
};

// The values the controls show for one schedule.
struct ScheduleControls {
    std::array<bool, CGeneralSchedule::kDays> days{};
    bool hourly = false;
    QString minute;  // the minute edit's text
    std::array<bool, CGeneralSchedule::kSlots> slotChecked{};
    // The time pickers: local date and time (only month, day, hours, minutes
    // and seconds are stored back).
    std::array<SYSTEMTIME, CGeneralSchedule::kSlots> times{};
};

ControlStates ControlStatesFor(bool hasCurrent, const ScheduleControls& controls);
// What the controls show for the schedule (its slot times in local time).
ScheduleControls ControlsOf(const CGeneralSchedule& schedule);
// Stores into the schedule what the operator changed of the controls: only
// where `controls` differs from `shown` (what the controls showed for the
// schedule, ControlsOf) is the schedule's value taken from them: a day's bit
// of the weekly mask, the hourly flag, the minute (digits at the start of the
// text), a slot's flag, a slot's time (its time of day as that local time on
// the picker's month and day of the year 2000); every other value stays as
// the schedule holds it (a slot time the recorder keeps as 0 stays 0, the
// name stays).
void StoreChanges(const ScheduleControls& shown, const ScheduleControls& controls, CGeneralSchedule* schedule);

}  // namespace generalschedule
