#pragma once
// The recorder's storage values (read 2642 on the second session, written
// 2643) as a write sees them. Widget-free.

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "common/EditMerge.h"
#include "view/ViewState.h"
#include "view/writes/EditsWrite.h"

namespace writedocs {

// The recorder's storage values (read 2642 on the second session, written
// 2643): the delete-old days (entry "delete_old_files", field days; "0" when
// deleting is off) and each disk's enable, reserved, is_recycle, hash_size
// and force_change. A disk is keyed by its name and its place among the
// disks of that name (StorageDiskEntry): two disks of one name are two
// entries. The configuration (`storage_tab`) is the recorder's status as
// read mapped across: `force_create`, its `delete_old_files` as read (left
// out when it holds none and the days were not set), and each of its disks
// as read (every child but `last_error`, in its order; `id` its place), with
// only the values the merge changed written into them (into the last child
// of a name, the one the reader takes). `forceCreate`: the recorder makes its
// files anew.
WriteDocument Storage(int forceCreate);
// The reader: the fields of a status reply; nothing when it is not one.
std::optional<editmerge::Fields> StorageStatusFields(const QString& status);
// The same fields of the disks and delete-old choice a window holds (its
// disks in the recorder's order).
editmerge::Fields StorageFields(const std::vector<StorageDiskInfo>& disks, int deleteOldFlag, int deleteOldDays);
// The entry of a disk: its name and its place (1 for the first) among the
// disks of that name.
QString StorageDiskEntry(const QString& name, int place);
// Whether a key is one of a disk's (not the delete-old days').
bool IsStorageDiskKey(const QString& key);
// The storage write: also refused when a disk of the recorder's cannot be
// sent whole (a name or duration a document cannot carry).
std::shared_ptr<EditsWrite> StorageWrite(QString name, int forceCreate, editmerge::Fields shown,
                                         editmerge::Fields edited);

}  // namespace writedocs
