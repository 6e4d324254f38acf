#pragma once
// What the view does with the records the recorder registration gives back
// (widget-free).

#include "common/CameraList.h"

// Deep copies of the records, in order (null entries skipped).
CameraList CopyRecorderRecords(const CameraList& records);

// The edited records about to replace `previous`: each takes back the
// recorder-id text of the record it was copied from (same address, port and
// channel); one whose address or port changed, or that is new, gets the UID
// text of its own address and port.
void TakeBackRecorderIds(CameraList& edited, const CameraList& previous);
