#pragma once
// The general schedules (read 2667, written 2666) as a write sees them. Widget-free.

#include <cstdint>
#include <vector>

#include "view/writes/EditsWrite.h"

namespace writedocs {

// The general schedules (read 2667, written 2666). A schedule's name, days and
// times are its fields (common/ScheduleStore.h, ScheduleFields). The command
// is the recorder's document as read with the fields the merge changed
// written into the element the store reads (the last of its id; of a time,
// only the hourly or slot values that changed), a schedule deleted gone
// (every element of its id), and those the recorder does not hold after its
// own in `order` (the window's order: schedules the operator added);
// everything else stays as read. A name the operator gave (a schedule added
// or renamed) that another schedule of the result bears refuses the write;
// names the recorder holds twice already do not.
WriteDocument Schedules(std::vector<std::int32_t> order);

}  // namespace writedocs
