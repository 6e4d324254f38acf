#pragma once
// The older form of the time events in a client settings file, and its
// conversion to the current one.
//
// The older form keeps everything in one element, xmldata/virtual_event_schedule:
//   m_mapScheduler/item      one schedule: first = its name, second = its data,
//                            second/m_vSpecificTime (count + six item{first,second})
//   m_vsetCamAssign/item/item/second   the schedule name a camera's time event uses
//   m_vScheduleOrder/item    schedule names in display order
// The current form keys schedules by a number and keeps twelve specific times
// per schedule: xmldata/virtual_events (the camera assignments) and
// xmldata/general_schedule (m_mapScheduler, then m_vScheduleOrder).
//
// ConvertVirtualEventsToNewFormat rewrites the old element in place (each
// schedule gets a number as its key, its old name as second/m_szName, and six
// more disabled specific times dated 2000-01-01 00:00:00 UTC), replaces the
// names in the assignments and in the order by those numbers, and appends
// copies as virtual_events and general_schedule to xmldata. The old element
// stays. A document without the old element, or that holds the current form
// already (virtual_events or general_schedule under xmldata), is not changed.
// A schedule item without first, second, m_vSpecificTime or its count is left
// as it is, and names that refer to it stay names.

#include <QString>
#include <cstdint>
#include <functional>

#include "common/XmlHelpers.h"

// The key numbers of converted schedules: (seconds since 1970, item index)
// -> a number unique within the conversion.
using ScheduleKeySource = std::function<std::int32_t(int itemIndex)>;

// S_OK converted; S_FALSE nothing to convert; a failure HRESULT when an XML
// step failed (what was changed before stays; the reason is logged and given
// in *error). The keys are the current time in seconds combined with the
// item's position, unless `keys` gives them.
HRESULT ConvertVirtualEventsToNewFormat(const XmlDocument& document, QString* error = nullptr,
                                        const ScheduleKeySource& keys = {});
