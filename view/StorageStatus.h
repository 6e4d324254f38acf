#pragma once
// CStorageStatus: the holder of a storage list that the storage setup page
// shows. The view's storage refresh and the setup dialog replace its list
// with a copy of theirs, while holding their storage lock.

#include <vector>

#include "view/ViewState.h"

class CStorageStatus {
public:
    // Replaces the held records with copies of the given ones, in order.
    void SetDisks(const std::vector<StorageDiskInfo>& disks)
    {
        std::vector<StorageDiskInfo> copy;
        copy.reserve(disks.size());
        copy.assign(disks.begin(), disks.end());
        disks_ = std::move(copy);
    }
    const std::vector<StorageDiskInfo>& Disks() const { return disks_; }

private:
    std::vector<StorageDiskInfo> disks_;
};
