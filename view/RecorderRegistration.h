#pragma once
// What the view does with the records the recorder registration gives back
// (widget-free).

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
