/*
 * Judges whether a recorder's camera list shares a camera with what the client keeps for it, and
 * remembers the recorders whose list did not. While a recorder is marked foreign, Judge compares
 * with the cameras stored at the first such judgement and not with the caller's present `known`.
 * Moved and Deleted keep these stored sets filed under tags that still apply.
 */
#include "view/ListOwnership.h"

#include <algorithm>
#include <optional>

#include "platform/Format.h"
#include "view/ServerFile.h"

void KnownCameras::Add(const CCameraInfo& camera)
{
    identities.insert(ServerIdentityText(camera));
    if (const std::optional<std::int64_t> key = platform::ParseInt64(camera.GetKeyText()))
        keys.insert(*key);
}

bool KnownCameras::HoldsOneOf(const CameraList& list) const
{
    for (const auto& camera : list) {
        if (!camera)
            continue;
        if (identities.count(ServerIdentityText(*camera)))
            return true;
        // A camera whose address changed can still match by key; a key text that is no number only
        // leaves this test out.
        const std::optional<std::int64_t> key = platform::ParseInt64(camera->GetKeyText());
        if (key && keys.count(*key))
            return true;
    }
    return false;
}

ListOwnership::Judgement ListOwnership::Judge(const QString& recorder, const CameraList& list,
                                              const KnownCameras& known)
{
    Judgement judged;
    const bool empty = std::none_of(list.begin(), list.end(), [](const auto& camera) { return camera != nullptr; });
    if (recorder.isEmpty() || empty) {
        // Nothing is proved by a list without cameras.
        proves_ = false;
        return judged;
    }
    const auto foreign = foreign_.find(recorder);
    const KnownCameras& against = foreign != foreign_.end() ? foreign->second : known;
    // With nothing kept there is nothing to lose, so such a list counts as proof.
    if (against.Empty() || against.HoldsOneOf(list)) {
        if (foreign != foreign_.end())
            foreign_.erase(foreign);
        proves_ = judged.proves = true;
        return judged;
    }
    proves_ = false;
    if (foreign == foreign_.end()) {
        foreign_.emplace(recorder, known);
        // Later foreign lists find the stored entry, so the operator is not told twice.
        judged.tell = movedTo_.count(recorder) != 0;
    }
    return judged;
}

void ListOwnership::Moved(const RecorderMoves& moves)
{
    if (moves.empty())
        return;
    // Built apart from the old map, so a retagged entry cannot overwrite one still waiting for its
    // new tag.
    std::map<QString, KnownCameras> foreign;
    for (auto& [recorder, cameras] : foreign_)
        foreign[MovedTag(recorder, moves)] = std::move(cameras);
    foreign_ = std::move(foreign);
    std::set<QString> moved;
    for (const QString& tag : movedTo_)
        moved.insert(MovedTag(tag, moves));
    for (const auto& [from, to] : moves)
        moved.insert(to);
    movedTo_ = std::move(moved);
}

void ListOwnership::Deleted(const std::set<QString>& tags)
{
    for (const QString& tag : tags) {
        deleted_.insert(tag);
        foreign_.erase(tag);
        movedTo_.erase(tag);
    }
}
