#pragma once
// The recorder tags of what the client keeps per recorder. The server file's
// camera entries, the event handlers of the client settings file and the
// presets file's cameras name the recorder whose camera they are (nvr_chid:
// the recorder's UID as decimal text). A recorder is the one its
// registration names, not its address:
// - when the registration moves a recorder to another address or port, its
//   tags follow it (RecorderMoves, MovedTag);
// - a tag that names no registered recorder (a file edited or moved while
//   the program was closed) counts as none, as an entry of a file of an
//   earlier version does (RecorderTags::Owner);
// - a recorder the operator deleted in this run is no such orphan: what is
//   kept for it goes with its record, and nothing of it is adopted
//   (RecorderTags::Deleted);
// - an entry kept for a camera goes when a list of its own recorder, read
//   in this run and able to prove it, no longer holds that camera
//   (KeptEntryFate). A list proves nothing when it holds none of the
//   cameras the client keeps for its recorder (an empty list of a recorder
//   restarting, another recorder at an address the registration moved its
//   recorder to).
//
// Widget-free; any thread.

#include <QString>
#include <map>
#include <optional>
#include <set>

#include "common/CameraList.h"

class RecorderTags {
public:
    // Every tag counts as it is written (the registered recorders are not
    // known yet).
    RecorderTags() = default;
    // Only the tags of these registered recorders count (their UIDs, from
    // address and port); `deleted`: the tags of recorders the operator
    // deleted in this run (and did not register again).
    explicit RecorderTags(const CameraList& recorders, std::set<QString> deleted = {});

    // The recorder a tag names under the rule: the tag, or "" when it names
    // no registered recorder. A deleted recorder's tag stays its own: what
    // it names is never anyone's to adopt.
    QString Owner(const QString& tag) const;
    // The tag names a recorder the operator deleted in this run.
    bool Deleted(const QString& tag) const { return !tag.isEmpty() && deleted_.count(tag) != 0; }

private:
    std::optional<std::set<QString>> registered_;
    std::set<QString> deleted_;
};

// The old tag -> new tag of each recorder the registration moved to another
// address or port.
using RecorderMoves = std::map<QString, QString>;

// The tag after the moves. Each tag moves once: a recorder moved to where
// another one was, and that one moved on, do not take each other's.
QString MovedTag(const QString& tag, const RecorderMoves& moves);

// What becomes of an entry the client keeps for a camera (of `owner` as the
// rule counts it, "" none) once a list of `listRecorder` ("" none) read in
// this run is in place: `listed` says whether that list holds the entry's
// camera, `takenOff` whether that recorder had it in an earlier list of this
// run and no longer has it, `listProves` whether the list may prove that its
// recorder no longer has a camera (otherwise nothing is dropped on it).
enum class KeptEntry {
    Stays,        // kept as it stands
    TakenByList,  // the list's camera carries it from now on
    Dropped,      // the camera is gone from its recorder
};
KeptEntry KeptEntryFate(const QString& owner, const QString& listRecorder, bool listed, bool takenOff,
                        bool listProves = true);

// The list in place as the rule sees it.
struct KeptEntryList {
    QString recorder;        // its recorder ("" none)
    bool proves = true;      // it may prove that its recorder no longer has a camera
};
// The one rule for an entry tagged `tag` (as written): an entry of a recorder
// deleted in this run goes; any other by KeptEntryFate under the tags' rule.
KeptEntry KeptEntryFate(const RecorderTags& tags, const QString& tag, const KeptEntryList& list, bool listed,
                        bool takenOff);
