#pragma once
// The recorder's MPEG-TS destinations (read 2668, carried by the servers
// configuration 2609) as a write sees them. Widget-free.

#include <QString>
#include <optional>

#include "common/EditMerge.h"
#include "view/writes/EditsWrite.h"

namespace writedocs {

// The recorder's MPEG-TS destinations (read 2668): one entry per destination
// id, its fields name, address and port. The write is the
// `mpeg_ts_receiver_list` the servers configuration carries: the recorder's
// destinations as read with the merged values in place (a later destination
// of an id read already stays as read), one deleted gone (every destination
// of its id), one added after them (by id); everything else as read.
WriteDocument MpegTsDestinations();
// The fields of a destination list's text; nothing when it is not one.
std::optional<editmerge::Fields> MpegTsFields(const QString& text);

}  // namespace writedocs
