#pragma once
// Whether the camera list in place may prove what its recorder no longer
// has. What the client keeps for a recorder's cameras (handlers, server-file
// values) goes only on proof that the recorder no longer has the camera, and
// one list is that proof only when it is that recorder's list as the client
// knows the recorder: it holds at least one of the cameras the client keeps
// for it. A list that holds none of them proves nothing:
// - an empty list (a recorder restarting answers one);
// - another recorder's list at an address the registration moved its
//   recorder to (a port mistyped in NVR registration): what the client keeps
//   stays aside, tagged as it is, and the operator is told once;
// - a recorder whose every camera was replaced.
// Such a list stays "foreign" for that recorder for the rest of the run (its
// cameras are never counted as the recorder's), until a list of that
// recorder holds one of the cameras known when it was judged.
//
// Also what the operator deleted in this run: the tags of recorders deleted
// in NVR registration, whose kept values go with their records.
//
// Widget-free; the view holds one and uses it on the GUI thread.

#include <QString>
#include <cstdint>
#include <map>
#include <set>

#include "common/CameraList.h"
#include "common/RecorderTags.h"

// Cameras as the kept values name them: the server file by address, port
// and channel (ServerIdentityText), the handlers by camera key.
struct KnownCameras {
    std::set<QString> identities;
    std::set<std::int64_t> keys;

    bool Empty() const { return identities.empty() && keys.empty(); }
    void Add(const CCameraInfo& camera);
    // One camera of the list is known here.
    bool HoldsOneOf(const CameraList& list) const;
};

class ListOwnership {
public:
    struct Judgement {
        bool proves = false;  // the list may prove what its recorder no longer has
        bool tell = false;    // a recorder moved in this run answers with other cameras: told once
    };
    // The list of `recorder` about to be put in place, against the cameras
    // the client keeps for that recorder now (`known`).
    Judgement Judge(const QString& recorder, const CameraList& list, const KnownCameras& known);
    // The judgement of the list placed last; it holds while that list is in
    // place. (Every list the view places is judged; one put in place without
    // a judgement counts as its recorder's.)
    bool ListProves() const { return proves_; }

    // Recorders the registration moved (old tag -> new tag): their foreign
    // lists follow them, and a list at a new tag is judged as the moved
    // recorder's.
    void Moved(const RecorderMoves& moves);
    // Recorders the operator deleted; a tag registered again is not deleted
    // (RecorderTags drops it from the set).
    void Deleted(const std::set<QString>& tags);
    const std::set<QString>& DeletedTags() const { return deleted_; }

private:
    bool proves_ = true;
    std::map<QString, KnownCameras> foreign_;  // recorder -> the cameras known when its list was judged foreign
    std::set<QString> movedTo_;
    std::set<QString> deleted_;
};
