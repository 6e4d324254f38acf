#pragma once
// The rules of the recording page's weekly schedule strip, without windows:
// the 192 hour cells, how a rubber band marks them, which cell a point hits,
// the colour a slot shows, and how a camera's schedule follows its modes when
// they were edited.
//
// Cells are ordered hour by hour and, within an hour, day by day (index =
// 8 x hour + day); slot (day, hour) of the camera's schedule block lies at
// byte ((day x 24) + hour) x 8.

#include <QPoint>
#include <QRect>
#include <array>
#include <optional>
#include <vector>

#include "common/CameraInfo.h"
#include "platform/WinTypes.h"

inline constexpr int kScheduleDays = RecordScheduleBlock::kDays;    // Sunday .. Saturday, holidays
inline constexpr int kScheduleHours = RecordScheduleBlock::kHours;  // 0 .. 23
inline constexpr int kScheduleCells = kScheduleDays * kScheduleHours;
// A cell the band does not mark.
inline constexpr ULONGLONG kNotMarked = ~0ULL;

struct ScheduleCell {
    QRect rect;                     // where it is drawn (inner rectangle)
    ULONGLONG eventSet = 0;         // the mode's event set, 0 none
    ULONGLONG pending = kNotMarked;  // what the band would paint, kNotMarked none
    int colour = 0;                 // legend colour index
};

using ScheduleCells = std::array<ScheduleCell, kScheduleCells>;

constexpr int ScheduleCellIndex(int hour, int day) { return kScheduleDays * hour + day; }
// The byte offset of slot (day, hour) in the 1552-byte block.
constexpr int ScheduleSlotOffset(int day, int hour) { return (day * kScheduleHours + hour) * 8; }

// What the strip's brush paints.
struct ScheduleBrush {
    ULONGLONG eventSet = 0;
    int colour = 0;
};

// Marks (pending := set) every cell the rectangle overlaps by more than three
// pixels both ways; every other cell is unmarked.
void MarkSelectedCells(ScheduleCells& cells, const QRect& band, ULONGLONG set);
// The index of the cell whose rectangle strictly contains the point, if any.
std::optional<int> CellFromPoint(const ScheduleCells& cells, QPoint point);

// The colour index of the first mode whose event set equals `set`; 0 when none.
int FindLegendColour(const std::vector<RecordModeInfo>& modes, ULONGLONG set);

// Loads the block's slots into the cells with the colours of the modes.
void LoadScheduleCells(ScheduleCells& cells, const RecordScheduleBlock& block,
                       const std::vector<RecordModeInfo>& modes);
// Every cell: event set 0, colour 0, unmarked.
void ClearScheduleCells(ScheduleCells& cells);
// Ends a band: the marked cells take their pending set and the brush's colour,
// then the cell strictly under `release` (if any) takes the brush. Returns
// whether anything was painted.
void PaintMarkedCells(ScheduleCells& cells, const ScheduleBrush& brush, std::optional<QPoint> release);
// The cells' event sets written into the block's slots; the four words after
// the slots stay as they are.
void StoreScheduleCells(const ScheduleCells& cells, RecordScheduleBlock* block);

// After the modes were edited: a slot keeps a value some mode has as its
// event set, takes the event set of a mode whose previous set it holds (the
// last such mode decides), and is emptied otherwise. Every comparison uses
// the slot's value before the step.
void RemapSchedule(RecordScheduleBlock* block, const std::vector<RecordModeInfo>& modes);
// Then every mode's previous event set becomes its event set.
void CommitModeEventSets(std::vector<RecordModeInfo>* modes);

// The schedule of one camera given to another: slots, pre, post and the
// fourth word are copied; the target's audio word is switched on or off like
// the source's, on the target's own channel.
void CopyScheduleTo(const CCameraInfo& source, CCameraInfo* target);
