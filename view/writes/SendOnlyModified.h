#pragma once
// The recorder's send-only-modified setting (read 2624 on the second
// session, written 2617) as a write sees it. Widget-free.

#include <QString>
#include <memory>
#include <optional>

#include "common/EditMerge.h"
#include "view/writes/EditsWrite.h"

namespace writedocs {

// The setting's document (read 2624, written 2617): one field, the value the
// reader of the record page takes (the root's first child: "1" on, anything
// else off). The write is the document as read with that value in place
// (added as `record_value` to a document that holds none); everything else
// stays as read.
WriteDocument SendOnlyModified();
// The reader: the fields of a reply (a reply with no text holds no setting:
// no field); nothing when it is another document.
std::optional<editmerge::Fields> SendOnlyModifiedFields(const QString& reply);
// The same field of the value a record page shows.
editmerge::Fields SendOnlyModifiedFields(int value);
// The write of what the record page made of the setting (`shown`: the
// reader's fields of the reply it was handed; `edited`: editmerge::Onto).
// A recorder that answers the read at the send with no text holds no setting
// to keep: the operator's goes.
std::shared_ptr<EditsWrite> SendOnlyModifiedWrite(QString name, editmerge::Fields shown, editmerge::Fields edited);

}  // namespace writedocs
