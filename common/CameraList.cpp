#include "common/CameraList.h"

#include <algorithm>
#include <optional>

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

namespace {

// The position in `list` of the camera with the same identity, if any.
std::optional<std::size_t> FindCamera(const CameraList& list, const CCameraInfo& camera)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] && SameIdentity(*list[i], camera))
            return i;
    }
    return std::nullopt;
}

QString CameraNameForMessage(const CCameraInfo& camera)
{
    if (!camera.GetName().isEmpty())
        return camera.GetName();
    return camera.GetAddress() + QChar(':') + camera.GetPort() + QChar('/') + camera.GetChannel();
}

}  // namespace

CameraListEdits TakeCameraListEdits(const CameraList& given, const CameraList& edited, CameraList& current,
                                    bool sameOwner, bool editsWin)
{
    CameraListEdits result;
    // Match the window's records to the given ones by lineage, each once.
    std::vector<std::optional<std::size_t>> givenOf(edited.size());
    std::vector<bool> matched(given.size(), false);
    for (std::size_t e = 0; e < edited.size(); ++e) {
        if (!edited[e])
            continue;
        for (std::size_t g = 0; g < given.size(); ++g) {
            if (!matched[g] && given[g] && given[g]->GetLineage() == edited[e]->GetLineage()) {
                matched[g] = true;
                givenOf[e] = g;
                break;
            }
        }
    }
    bool structural = false;
    std::optional<std::size_t> lastGiven;
    for (std::size_t e = 0; e < edited.size(); ++e) {
        if (!edited[e])
            continue;
        if (!givenOf[e]) {
            structural = true;  // added
        } else {
            if (lastGiven && *givenOf[e] < *lastGiven)
                structural = true;  // moved
            lastGiven = givenOf[e];
        }
    }
    for (std::size_t g = 0; g < given.size(); ++g)
        structural = structural || (given[g] && !matched[g]);  // removed
    std::vector<std::size_t> changedPairs;
    for (std::size_t e = 0; e < edited.size(); ++e) {
        if (givenOf[e] && edited[e]->DiffersFrom(*given[*givenOf[e]]))
            changedPairs.push_back(e);
    }
    result.edited = structural || !changedPairs.empty();
    if (!result.edited)
        return result;

    // Where each edit lands in the list as it is now; every conflict first.
    std::vector<std::optional<std::size_t>> targetOf(edited.size());
    for (std::size_t e = 0; e < edited.size(); ++e) {
        if (!edited[e])
            continue;
        const CCameraInfo& basis = givenOf[e] ? *given[*givenOf[e]] : *edited[e];
        targetOf[e] = FindCamera(current, basis);
    }
    auto conflict = [&result](const CCameraInfo& camera) {
        const QString name = CameraNameForMessage(camera);
        if (!result.conflicts.contains(name))
            result.conflicts.push_back(name);
    };
    std::vector<bool> removedNow(current.size(), false);
    for (std::size_t g = 0; g < given.size(); ++g) {
        if (given[g] && !matched[g])
            if (const auto at = FindCamera(current, *given[g]))
                removedNow[*at] = true;
    }
    for (std::size_t g = 0; g < given.size() && !editsWin; ++g) {
        if (!given[g] || matched[g])
            continue;
        // Removed: a camera the recorder changed meanwhile is a change the
        // operator never saw (the one rule: a deletion meets a change).
        const auto at = FindCamera(current, *given[g]);
        if (!sameOwner || (at && current[*at]->SettingsDifferFrom(*given[g])))
            conflict(*given[g]);
    }
    for (std::size_t e = 0; e < edited.size() && !editsWin; ++e) {
        if (!edited[e])
            continue;
        if (!sameOwner) {
            if (!givenOf[e] || edited[e]->DiffersFrom(*given[*givenOf[e]]) || structural)
                conflict(*edited[e]);
            continue;
        }
        const bool changedHere = givenOf[e] && edited[e]->DiffersFrom(*given[*givenOf[e]]);
        if (!givenOf[e]) {
            // Added: the list must not hold that camera already (unless the
            // window removed it first and adds it anew).
            if (targetOf[e] && !removedNow[*targetOf[e]])
                conflict(*edited[e]);
        } else if (changedHere) {
            if (!targetOf[e] || current[*targetOf[e]]->EditsConflict(*given[*givenOf[e]], *edited[e]))
                conflict(*given[*givenOf[e]]);
        }
    }
    if (result.Refused())
        return result;

    // Take the members each camera's window changed.
    for (std::size_t e : changedPairs) {
        if (targetOf[e] && current[*targetOf[e]]->TakeEdits(*given[*givenOf[e]], *edited[e], editsWin))
            result.changed = true;
    }
    if (!structural)
        return result;

    // The window's order, then the cameras gained meanwhile.
    CameraList rebuilt;
    rebuilt.reserve(current.size() + edited.size());
    std::vector<bool> taken(current.size(), false);
    for (std::size_t e = 0; e < edited.size(); ++e) {
        if (!edited[e])
            continue;
        if (!givenOf[e]) {
            // (With editsWin, one the list holds already stays as it is there.)
            if (!editsWin || !targetOf[e] || removedNow[*targetOf[e]])
                rebuilt.push_back(std::make_unique<CCameraInfo>(*edited[e]));
            continue;
        }
        // A camera the window kept unchanged and the list lost meanwhile stays lost.
        if (targetOf[e] && !taken[*targetOf[e]] && !removedNow[*targetOf[e]]) {
            taken[*targetOf[e]] = true;
            rebuilt.push_back(std::move(current[*targetOf[e]]));
        }
    }
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (!taken[i] && !removedNow[i] && current[i])
            rebuilt.push_back(std::move(current[i]));
    }
    current = std::move(rebuilt);
    result.changed = true;
    return result;
}
