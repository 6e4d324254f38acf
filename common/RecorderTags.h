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
//   (RecorderTags::Deleted).
// What is kept, moved, forgotten and dropped, and on what proof, is decided
// in one place: RecorderKeep (view/RecorderKeep.h), which hands out the rule.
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
    // The same from the registered recorders' tags.
    RecorderTags(std::set<QString> registered, std::set<QString> deleted);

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
