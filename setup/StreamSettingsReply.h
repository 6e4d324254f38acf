#pragma once
// The recorder's answer about the encoding its cameras use now (the reply to
// the stream-settings request), taken into the recording settings of a
// camera list. Without windows.
//
//   <... ><server id="1"><stream id="0"><algorithm>0</algorithm>
//          <preference>1</preference><framerate>12.5</framerate> ...
//
// A server's id is its camera's position in the list counted from 1; only the
// stream that is the camera's current recording stream is read. Ids and
// values are whole numbers (the frame rate a decimal number in C notation),
// blanks around them ignored; a value that is not a number is skipped. A
// value below zero is not stored and leaves its camera "missing".

#include <QString>
#include <optional>
#include <vector>

#include "common/CameraList.h"

// For each camera of the list whether the reply covered it with usable
// values; nothing when the reply holds no document (nothing is changed then).
std::optional<std::vector<bool>> TakeStreamSettingsReply(const QString& reply, CameraList& cameras);

// The names of the cameras not received whose connection state is set, in
// list order, joined by ", "; empty when none.
QString MissingCameraNames(const CameraList& cameras, const std::vector<bool>& received);
