/*
 * Decides which recorder a tag counts for, from a set of registered tags and a set of deleted
 * ones. Both constructors take the registered tags out of the deleted set, so no tag is in both.
 */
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

RecorderTags::RecorderTags(std::set<QString> registered, std::set<QString> deleted)
    : registered_(std::move(registered)), deleted_(std::move(deleted))
{
    for (const QString& tag : *registered_)
        deleted_.erase(tag);
}

QString RecorderTags::Owner(const QString& tag) const
{
    // An unset optional (default constructor) accepts every tag; an empty set accepts deleted ones
    // only.
    if (!registered_ || registered_->count(tag) || Deleted(tag))
        return tag;
    return {};
}

QString MovedTag(const QString& tag, const RecorderMoves& moves)
{
    // One lookup, no chain: with A to B and B to C, A gives B.
    const auto it = moves.find(tag);
    return it == moves.end() ? tag : it->second;
}
