#include "common/RecorderTags.h"

#include "common/RecorderUid.h"

RecorderTags::RecorderTags(const CameraList& recorders) : registered_(std::set<QString>{})
{
    for (const auto& recorder : recorders) {
        if (recorder)
            registered_->insert(NvrUidText(ComputeRecorderUid(*recorder)));
    }
}

QString RecorderTags::Owner(const QString& tag) const
{
    if (!registered_ || registered_->count(tag))
        return tag;
    return {};
}

QString MovedTag(const QString& tag, const RecorderMoves& moves)
{
    const auto it = moves.find(tag);
    return it == moves.end() ? tag : it->second;
}

KeptEntry KeptEntryFate(const QString& owner, const QString& listRecorder, bool listed, bool takenOff)
{
    if (!owner.isEmpty()) {
        // Another recorder's entry stays; the list's recorder's goes with
        // its camera.
        if (listRecorder.isEmpty() || owner != listRecorder)
            return KeptEntry::Stays;
        return listed ? KeptEntry::TakenByList : KeptEntry::Dropped;
    }
    // An entry naming no recorder becomes the camera's of the first list
    // that holds it.
    if (listed)
        return KeptEntry::TakenByList;
    return takenOff ? KeptEntry::Dropped : KeptEntry::Stays;
}
