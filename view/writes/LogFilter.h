#pragma once
// The event-log filter (read 2652, written 2653) as a write sees it: its
// reader, its fields and its write. Widget-free.
//
// The document: a root (`log_events`) whose children `server_events` (the
// camera events the recorder logs) and `local_events` (the recorder events)
// hold 64-bit masks in hexadecimal ("0x1ff8"); the last of each name counts.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/EditMerge.h"
#include "common/EventTables.h"
#include "view/LogEventFilter.h"
#include "view/writes/EditsWrite.h"

// The filter as keyed fields (common/EditMerge.h), so that what an operator
// changed goes onto the recorder's filter bit by bit: one entry per bit of the
// camera events (ServerEventEntry: "1" or "0") and the entry "local_events"
// (the recorder events' mask, hexadecimal).
editmerge::Fields LogEventFilterFields(const LogEventFilter& filter);
// The reader: the fields of a reply, only of the masks it holds that read (a
// mask the reply lacks has no fields). Nothing when the reply does not parse
// into a document with a root element.
std::optional<editmerge::Fields> LogEventFilterFields(QStringView reply);
// The entry of a bit (0 to 63) of the camera events, and the bit of an entry
// (nothing for another entry).
QString ServerEventEntry(int bit);
std::optional<int> ServerEventBit(const QString& entry);
inline const QString kLocalEventsEntry = QStringLiteral("local_events");

namespace writedocs {

// The event-log filter (read 2652, written 2653). The write is the
// recorder's document as read with the masks whose bits the merge changed
// written anew ("0x" and lower-case hexadecimal; a mask the read lacks is
// added, its other bits as the client reads a filter without it: every
// camera event of `cameraRows`, the recorder events 1); everything else
// stays as read. A refusal names a bit by its row of `cameraRows` (the Log
// page's names), the recorder events as `localEventsName`.
WriteDocument LogFilter(std::vector<EventTypeInfo> cameraRows, QString localEventsName);

}  // namespace writedocs
