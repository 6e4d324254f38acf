#pragma once
// What the view does with the records the recorder registration gives back
// (widget-free).

#include <QString>
#include <set>

#include "common/CameraList.h"
#include "common/RecorderTags.h"

// Deep copies of the records, in order (null entries skipped). A copy keeps
// the lineage of its record: the registration edits its copies in place, so
// a record it gives back is the view's record of the same lineage (modified
// or not), and one of a lineage of its own was added in the registration.
CameraList CopyRecorderRecords(const CameraList& records);

// The edited records about to replace `previous`. A record at the address
// and port of a previous one takes back that record's recorder-id text; a
// record that the registration moved to another address or port (the
// previous record of its lineage had other ones), or that is new, gets the
// UID text of its own address and port. The moves: the old UID text -> the
// new one of each record moved.
RecorderMoves TakeBackRecorderIds(CameraList& edited, const CameraList& previous);

// The recorders the operator deleted: the UID texts of the previous records
// whose lineage none of the edited records has, and whose address and port
// no edited record has either (a record added back at the same address and
// port in the same OK is that recorder). What the client keeps for them goes
// with their records.
std::set<QString> DeletedRecorderIds(const CameraList& edited, const CameraList& previous);
