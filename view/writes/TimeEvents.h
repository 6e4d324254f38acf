#pragma once
// The time events (read 2665, written 2664) as a write sees them. Widget-free.

#include <QString>
#include <functional>
#include <optional>

#include "common/ScheduleStore.h"
#include "common/VirtualEventScheduleStore.h"
#include "view/writes/EditsWrite.h"

namespace writedocs {

// The time events (read 2665, written 2664). A camera's time event is one
// field. The write is the recorder's document as read with the cameras'
// time events the merge changed written in place (their entries the merge
// keeps stay as read, those it drops go, those it adds follow the camera's
// last); everything else stays as read. `cameraName` names a camera for a refusal (empty: its address).
// `schedules`: the general schedules the window was handed, which name them
// for a refusal; an edit that names one of them that the recorder no longer
// holds (read 2667 at the build: deleted meanwhile) refuses the write.
WriteDocument TimeEvents(std::function<QString(const VirtualEventEntry& camera)> cameraName,
                         std::optional<CScheduleStore> schedules);

}  // namespace writedocs
