#pragma once
// The recorder's documents as the writes of the view see them: how each reads
// and writes as keyed fields (view/EditsWrite.h), and what the operator is
// told when an edit meets a change made on the recorder. Widget-free.

#include <QString>
#include <functional>
#include <optional>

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

}  // namespace writedocs
