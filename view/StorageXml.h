#pragma once
// The recorder's storage documents: the configuration the client sends when
// the storage page is applied (`storage_tab`, command 2643) and the status the
// recorder answers to command 2642 (disks, log duration, delete-old setting).
// Widget-free.

#include <QString>
#include <optional>
#include <vector>

#include "view/ViewState.h"

namespace storagexml {

// `storage_tab` with force_create, delete_old_files (days, or 0 when deleting
// is off) and one `disk` per record, one element per line. Names and
// durations go out as the recorder gave them (SentDuration); check the disks
// with FirstUnsendableDisk first.
QString BuildStorageConfig(const std::vector<StorageDiskInfo>& disks, int forceCreate, int deleteOldFiles,
                           int deleteOldDays);

// The duration an apply sends for the disk: the recorder's text, whole; for
// a record made without it, the shown text, unless that stands for "no data".
// Nothing when the recorder's text is not known.
std::optional<QString> SentDuration(const StorageDiskInfo& disk);

// The first disk whose name or duration cannot be sent whole (no recorder's
// duration behind a shown "no data", or a character XML cannot carry).
std::optional<std::size_t> FirstUnsendableDisk(const std::vector<StorageDiskInfo>& disks);

// A disk's reserved size raised to 1 % of its whole gigabytes (in megabytes,
// truncated) when it is below that.
int AdjustedReservedSize(int totalSize, int reservedSize);

struct StorageStatus {
    std::optional<QString> logDuration;  // ./log_duration
    std::optional<int> deleteOldDays;    // delete_old_files/@days
    std::vector<StorageDiskInfo> disks;  // every disk element, in document order
};

// Reads a status reply. Nothing when the text does not parse. Names are kept
// whole (marked nameCut past 9 characters); the shown duration is cut to 254
// and a duration "no data" (any case) shows as noDataText with the record's
// noData flag, while givenDuration keeps the recorder's text whole; numbers
// that are not decimal integers read as 0; reserved sizes are adjusted.
std::optional<StorageStatus> ParseStorageStatus(const QString& text, const QString& noDataText);

}  // namespace storagexml
