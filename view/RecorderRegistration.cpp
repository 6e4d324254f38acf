#include "view/RecorderRegistration.h"

#include "common/RecorderUid.h"

CameraList CopyRecorderRecords(const CameraList& records)
{
    CameraList copies;
    copies.reserve(records.size());
    for (const auto& record : records) {
        if (record)
            copies.push_back(std::make_unique<CCameraInfo>(record.get()));
    }
    return copies;
}

void TakeBackRecorderIds(CameraList& edited, const CameraList& previous)
{
    RestoreDroppedOnCopy(edited, previous);
    for (auto& record : edited) {
        if (record && record->GetRecorderUidText().isEmpty())
            record->SetRecorderUidText(NvrUidText(ComputeRecorderUid(*record)));
    }
}
