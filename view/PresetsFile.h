#pragma once
// The presets file by recorder. The live control keeps its PTZ presets in a
// document of its own form: a root (ptz_presets) holding one `camera`
// element per camera (attribute `key`, the camera key) and, possibly, other
// elements of its own. Camera keys are made from a camera's address and
// channel, so two recorders may have cameras with the same key: in the file
// each camera element names its recorder (attribute `nvr_chid`, the
// recorder's UID as decimal text, as the server file's entries do). Files of
// earlier versions name none.
//
// The control is given one recorder's cameras at a time (without the
// attribute); what it gives back is that recorder's.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

#include "common/RecorderTags.h"

namespace presetsfile {

// The file once `recorder` (a recorder's UID text) has claimed the camera
// elements naming no recorder (files of earlier versions, or a tag that
// names no registered recorder under `tags`) whose key is one of its
// cameras' and of which it has none of its own: they name it from then on.
// An empty or unreadable file, or no recorder, stays as it is.
QString Claim(const QString& fileText, const QString& recorder, const std::set<std::uint32_t>& cameraKeys,
              const RecorderTags& tags = {});

// The file once every camera element that names a recorder names the tag
// `retag` gives for its own (none: the element goes). What becomes of a
// recorder's presets (moved with it, gone with it) is decided by
// RecorderKeep. An empty or unreadable file stays as it is.
using TagChange = std::function<std::optional<QString>(const QString& tag)>;
QString Retag(const QString& fileText, const TagChange& retag);

// The document for the live control while `recorder`'s cameras are shown:
// the file's root with its elements other than cameras and that recorder's
// camera elements ("": those naming none). An empty or unreadable file
// gives an empty ptz_presets document.
QString ForControl(const QString& fileText, const QString& recorder);

// The file once the control's presets, held while `recorder`'s cameras were
// shown, are that recorder's: the control's root and its elements other than
// cameras; the control's camera elements naming `recorder`; the file's camera
// elements of other recorders and those naming none, as they stand. With no
// recorder ("") the control's cameras name none and replace the file's that
// name none. Nothing when the control's text does not parse.
std::optional<QString> FromControl(const QString& fileText, const QString& recorder, const QString& controlText);

}  // namespace presetsfile
