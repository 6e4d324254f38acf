#pragma once
// The event-log filter (read 2652, written 2653) as a write sees it. Widget-free.

#include <QString>
#include <vector>

#include "common/EventTables.h"
#include "view/writes/EditsWrite.h"

namespace writedocs {

// The event-log filter (read 2652, written 2653): one field per bit of the
// camera events and the recorder events' mask (view/LogEventFilter.h). A
// refusal names a bit by its row of `cameraRows` (the Log page's names), the
// recorder events as `localEventsName`.
WriteDocument LogFilter(std::vector<EventTypeInfo> cameraRows, QString localEventsName);

}  // namespace writedocs
