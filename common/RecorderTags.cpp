#include "common/RecorderTags.h"

#include "common/RecorderUid.h"

RecorderTags::RecorderTags(const CameraList& recorders, std::set<QString> deleted)
    : registered_(std::set<QString>{}), deleted_(std::move(deleted))
{
    for (const auto& recorder : recorders) {
        if (recorder)
            registered_->insert(NvrUidText(ComputeRecorderUid(*recorder)));
    }
    // A recorder registered again is not deleted.
    for (const QString& tag : *registered_)
        deleted_.erase(tag);
}

QString RecorderTags::Owner(const QString& tag) const
{
    if (!registered_ || registered_->count(tag) || Deleted(tag))
        return tag;
    return {};
}

QString MovedTag(const QString& tag, const RecorderMoves& moves)
{
    const auto it = moves.find(tag);
    return it == moves.end() ? tag : it->second;
}

KeptEntry KeptEntryFate(const QString& owner, const QString& listRecorder, bool listed, bool takenOff,
                        bool listProves)
{
    if (!owner.isEmpty()) {
        // Another recorder's entry stays; the list's recorder's goes with
        // its camera, once the list can prove that the camera is gone.
        if (listRecorder.isEmpty() || owner != listRecorder)
            return KeptEntry::Stays;
        if (listed)
            return KeptEntry::TakenByList;
        return listProves ? KeptEntry::Dropped : KeptEntry::Stays;
    }
    // An entry naming no recorder becomes the camera's of the first list
    // that holds it.
    if (listed)
        return KeptEntry::TakenByList;
    return takenOff && listProves ? KeptEntry::Dropped : KeptEntry::Stays;
}

KeptEntry KeptEntryFate(const RecorderTags& tags, const QString& tag, const KeptEntryList& list, bool listed,
                        bool takenOff)
{
    if (tags.Deleted(tag))
        return KeptEntry::Dropped;
    return KeptEntryFate(tags.Owner(tag), list.recorder, listed, takenOff, list.proves);
}
