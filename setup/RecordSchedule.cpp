/*
 * Moves schedule data between a camera's block and the strip's cells, and keeps it in step with
 * edited modes. LoadScheduleCells copies the slots in, MarkSelectedCells notes in pending what a
 * band would paint, PaintMarkedCells turns that into content, and StoreScheduleCells writes the
 * cells back. RemapSchedule has to run before CommitModeEventSets, which overwrites the previous
 * event sets the remapping compares with.
 */
#include "setup/RecordSchedule.h"

void MarkSelectedCells(ScheduleCells& cells, const QRect& band, ULONGLONG set)
{
    // Edges as the band is drawn: right and bottom exclusive.
    const int left = band.left();
    const int top = band.top();
    const int right = band.left() + band.width();
    const int bottom = band.top() + band.height();
    for (ScheduleCell& cell : cells) {
        const int cl = cell.rect.left();
        const int ct = cell.rect.top();
        const int cr = cell.rect.left() + cell.rect.width();
        const int cb = cell.rect.top() + cell.rect.height();
        // With a cell from x 0 to 10, a band starting at 6 marks it (6 < 7) and one starting at 7
        // does not.
        const bool overlaps = cl < right - 3 && left < cr - 3 && ct < bottom - 3 && top < cb - 3;
        cell.pending = overlaps ? set : kNotMarked;
    }
}

std::optional<int> CellFromPoint(const ScheduleCells& cells, QPoint point)
{
    for (int i = 0; i < kScheduleCells; ++i) {
        const QRect& r = cells[i].rect;
        const int right = r.left() + r.width();
        const int bottom = r.top() + r.height();
        // The edges do not count: a cell with left 10 and width 12 is hit by x 11 to 21.
        if (point.x() > r.left() && point.x() < right && point.y() > r.top() && point.y() < bottom)
            return i;
    }
    return std::nullopt;
}

int FindLegendColour(const std::vector<RecordModeInfo>& modes, ULONGLONG set)
{
    for (const RecordModeInfo& mode : modes)
        if (mode.EventSet() == set)
            return mode.Colour();
    return 0;
}

void LoadScheduleCells(ScheduleCells& cells, const RecordScheduleBlock& block,
                       const std::vector<RecordModeInfo>& modes)
{
    for (int hour = 0; hour < kScheduleHours; ++hour)
        for (int day = 0; day < kScheduleDays; ++day) {
            ScheduleCell& cell = cells[ScheduleCellIndex(hour, day)];
            cell.eventSet = block.cells[day][hour];
            cell.colour = FindLegendColour(modes, cell.eventSet);
            cell.pending = kNotMarked;
        }
}

void ClearScheduleCells(ScheduleCells& cells)
{
    for (ScheduleCell& cell : cells) {
        cell.eventSet = 0;
        cell.colour = 0;
        cell.pending = kNotMarked;
    }
}

void PaintMarkedCells(ScheduleCells& cells, const ScheduleBrush& brush, std::optional<QPoint> release)
{
    for (ScheduleCell& cell : cells) {
        if (cell.pending == kNotMarked)
            continue;
        cell.eventSet = cell.pending;
        cell.colour = brush.colour;
        cell.pending = kNotMarked;
    }
    // A click near an edge can leave its cell unmarked: in a cell from 0 to 10, a band from 1 to 2
    // fails 0 < 2 - 3. The release point paints that cell all the same.
    if (release)
        if (const std::optional<int> hit = CellFromPoint(cells, *release)) {
            cells[*hit].eventSet = brush.eventSet;
            cells[*hit].colour = brush.colour;
        }
}

void StoreScheduleCells(const ScheduleCells& cells, RecordScheduleBlock* block)
{
    for (int hour = 0; hour < kScheduleHours; ++hour)
        for (int day = 0; day < kScheduleDays; ++day)
            block->cells[day][hour] = cells[ScheduleCellIndex(hour, day)].eventSet;
}

void RemapSchedule(RecordScheduleBlock* block, const std::vector<RecordModeInfo>& modes)
{
    for (auto& day : block->cells)
        for (ULONGLONG& slot : day) {
            const ULONGLONG before = slot;
            bool matched = false;
            ULONGLONG after = before;
            // The loop has no early exit, so later modes override earlier ones. A slot of 5 with
            // modes going 5 to 9 and then 5 to 12 ends as 12.
            for (const RecordModeInfo& mode : modes) {
                if (mode.EventSet() == before) {
                    matched = true;
                    after = before;
                } else if (mode.PreviousEventSet() == before) {
                    matched = true;
                    after = mode.EventSet();
                }
            }
            slot = matched ? after : 0;
        }
}

void CommitModeEventSets(std::vector<RecordModeInfo>* modes)
{
    for (RecordModeInfo& mode : *modes)
        mode.SetPreviousEventSet(mode.EventSet());
}

void CopyScheduleTo(const CCameraInfo& source, CCameraInfo* target)
{
    RecordScheduleBlock block = source.GetRecordSchedule();
    // The target's own channel word goes into the copied block first, so that storing the block
    // does not bring in the source's; the switch below then works on the target's word.
    block.channelMask = target->GetChannelMask();
    target->SetRecordSchedule(block);
    target->SetChannelMask(source.GetChannelMask() != 0 ? 1 : 0);
}
