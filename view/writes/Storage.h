#pragma once
// The recorder's storage values (read 2642 on the second session, written
// 2643) as a write sees them. Widget-free.

#include <QString>
#include <memory>
#include <vector>

#include "common/EditMerge.h"
#include "view/ViewState.h"
#include "view/writes/EditsWrite.h"

namespace writedocs {

// The recorder's storage values (read 2642 on the second session, written
// 2643): the delete-old days (entry "delete_old_files", field days; "0" when
// deleting is off) and, by disk name, each disk's enable, reserved,
// is_recycle, hash_size and force_change. The configuration is built from
// the recorder's disks as read, with the merged values; a disk the recorder
// added meanwhile goes back as it holds it. `forceCreate`: the recorder makes
// its files anew.
WriteDocument Storage(int forceCreate);
// The same fields of the disks and delete-old choice a window holds.
editmerge::Fields StorageFields(const std::vector<StorageDiskInfo>& disks, int deleteOldFlag, int deleteOldDays);
// The storage write: also refused when a disk of the recorder's cannot be
// sent whole (a name or duration a document cannot carry).
std::shared_ptr<EditsWrite> StorageWrite(QString name, int forceCreate, editmerge::Fields shown,
                                         editmerge::Fields edited);

}  // namespace writedocs
