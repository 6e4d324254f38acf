#pragma once
// The recorder tags of what the client keeps per recorder. The server file's
// camera entries, the event handlers of the client settings file and the
// presets file's cameras name the recorder whose camera they are (nvr_chid:
// the recorder's UID as decimal text). A recorder is the one its
// registration names, not its address:
// - when the registration moves a recorder to another address or port, its
//   tags follow it (RecorderMoves, MovedTag);
// - a tag that names no registered recorder (one deleted, a file edited or
//   moved while the program was closed) counts as none, as an entry of a
//   file of an earlier version does (RecorderTags::Owner);
// - an entry kept for a camera goes when a list of its own recorder, read
//   in this run, no longer holds that camera (KeptEntryFate).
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
    // address and port).
    explicit RecorderTags(const CameraList& recorders);

    // The recorder a tag names under the rule: the tag, or "" when it names
    // no registered recorder.
    QString Owner(const QString& tag) const;

private:
    std::optional<std::set<QString>> registered_;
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
// run and no longer has it.
enum class KeptEntry {
    Stays,        // kept as it stands
    TakenByList,  // the list's camera carries it from now on
    Dropped,      // the camera is gone from its recorder
};
KeptEntry KeptEntryFate(const QString& owner, const QString& listRecorder, bool listed, bool takenOff);
