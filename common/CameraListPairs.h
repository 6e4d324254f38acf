#pragma once
// A dialog's own copy of a camera list and the list it was filled from, paired
// in order: a dialog that edits some fields of its copies hands those fields
// back into the original records (other windows keep pointers to them), so
// the records themselves are never replaced.

#include "common/CameraList.h"

// Calls back(copy, original) for each record of `copies` with the next
// non-empty entry of `originals`, in order, as long as both last.
template <class Back>
void ForEachOriginal(const CameraList& copies, CameraList& originals, Back back)
{
    std::size_t j = 0;
    for (auto& original : originals) {
        if (!original)
            continue;
        if (j >= copies.size())
            break;
        back(*copies[j++], *original);
    }
}
