#include "common/CameraList.h"

namespace {

bool SameIdentity(const CCameraInfo& a, const CCameraInfo& b)
{
    return a.GetAddress() == b.GetAddress() && a.GetPort() == b.GetPort() && a.GetChannel() == b.GetChannel();
}

}  // namespace

void RestoreDroppedOnCopy(CameraList& copies, const CameraList& previous)
{
    std::vector<bool> used(previous.size(), false);
    for (auto& copy : copies) {
        if (!copy)
            continue;
        for (size_t i = 0; i < previous.size(); ++i) {
            if (used[i] || !previous[i] || !SameIdentity(*copy, *previous[i]))
                continue;
            used[i] = true;
            copy->SetRecorderUidText(previous[i]->GetRecorderUidText());
            for (int id = 0; id < CCameraInfo::kVirtualEvents; ++id)
                copy->SetVirtualEvent(id, previous[i]->GetVirtualEvent(id));
            break;
        }
    }
}
