/*
 * Compares the records edited in registration with the previous ones to find which recorders moved
 * and which went. Records are paired by lineage, which survives an edit, while the UID text
 * computed from a record serves as the recorder's tag.
 */
#include "view/RecorderRegistration.h"

#include <algorithm>

#include "common/RecorderUid.h"

CameraList CopyRecorderRecords(const CameraList& records)
{
    CameraList copies;
    copies.reserve(records.size());
    // Skipping null entries closes the gaps, so a copy's index may differ from its original's.
    for (const auto& record : records) {
        if (record)
            copies.push_back(std::make_unique<CCameraInfo>(record.get()));
    }
    return copies;
}

RecorderMoves TakeBackRecorderIds(CameraList& edited, const CameraList& previous)
{
    RestoreDroppedOnCopy(edited, previous);
    RecorderMoves moves;
    for (auto& record : edited) {
        if (!record)
            continue;
        const QString uid = NvrUidText(ComputeRecorderUid(*record));
        const auto was = std::find_if(previous.begin(), previous.end(), [&](const auto& p) {
            return p && p->GetLineage() == record->GetLineage();
        });
        if (was != previous.end()) {
            const QString before = NvrUidText(ComputeRecorderUid(**was));
            // Same lineage with another UID is a move. The id text is overwritten here because the
            // check below fills only an empty one.
            if (before != uid) {
                moves[before] = uid;
                record->SetRecorderUidText(uid);
            }
        }
        if (record->GetRecorderUidText().isEmpty())
            record->SetRecorderUidText(uid);
    }
    return moves;
}

std::set<QString> DeletedRecorderIds(const CameraList& edited, const CameraList& previous)
{
    std::set<std::uint64_t> lineages;
    std::set<QString> present;
    for (const auto& record : edited) {
        if (!record)
            continue;
        lineages.insert(record->GetLineage());
        present.insert(NvrUidText(ComputeRecorderUid(*record)));
    }
    std::set<QString> deleted;
    for (const auto& record : previous) {
        // A record whose lineage remains was at most moved, so its old tag is not reported as
        // deleted here.
        if (!record || lineages.count(record->GetLineage()))
            continue;
        const QString uid = NvrUidText(ComputeRecorderUid(*record));
        if (!present.count(uid))
            deleted.insert(uid);
    }
    return deleted;
}
