#pragma once
// The general schedules (read 2667, written 2666) as a write sees them. Widget-free.

#include <cstdint>
#include <vector>

#include "view/writes/EditsWrite.h"

namespace writedocs {

// The general schedules (read 2667, written 2666). A schedule's name, days and
// times are its fields (common/ScheduleStore.h, ScheduleFields). The command
// lists the schedules in the recorder's order, then those it does not hold in
// `order` (the window's order: schedules the operator added). An edited
// schedule whose name another schedule of the result bears refuses the write.
WriteDocument Schedules(std::vector<std::int32_t> order);

}  // namespace writedocs
