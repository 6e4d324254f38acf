#pragma once
// The recorder's documents as the writes of the view see them: how each reads
// and writes as keyed fields (view/EditsWrite.h), and what the operator is
// told when an edit meets a change made on the recorder. Widget-free.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/EventTables.h"
#include "common/ScheduleStore.h"
#include "common/VirtualEventScheduleStore.h"
#include "view/EditsWrite.h"

namespace writedocs {

// The time events (read 2665, written 2664). A camera's time event is one
// field. `cameraName` names a camera for a refusal (empty: its address).
// `schedules`: the general schedules the window was handed, which name them
// for a refusal; an edit that names one of them that the recorder no longer
// holds (read 2667 at the build: deleted meanwhile) refuses the write.
WriteDocument TimeEvents(std::function<QString(const VirtualEventEntry& camera)> cameraName,
                         std::optional<CScheduleStore> schedules);

// The general schedules (read 2667, written 2666). A schedule's name, days and
// times are its fields (common/ScheduleStore.h, ScheduleFields). The command
// lists the schedules in the recorder's order, then those it does not hold in
// `order` (the window's order: schedules the operator added). An edited
// schedule whose name another schedule of the result bears refuses the write.
WriteDocument Schedules(std::vector<std::int32_t> order);

// The holidays (read 2645, written 2646): one field per date, its description.
WriteDocument Holidays();

// The event-log filter (read 2652, written 2653): one field per bit of the
// camera events and the recorder events' mask (view/LogEventFilter.h). A
// refusal names a bit by its row of `cameraRows` (the Log page's names), the
// recorder events as `localEventsName`.
WriteDocument LogFilter(std::vector<EventTypeInfo> cameraRows, QString localEventsName);

}  // namespace writedocs
