#pragma once
// The event handlers and handler schedules of the client settings file of
// monitor 0: the writer of the `event_handler` and `handler_sheduler`
// elements and their reader. Widget-free; the view's load and save call them.
//
// File order: the handlers of the cameras (camera by camera in list order,
// handler by handler), then the kept handlers of cameras not in the list now,
// then the client's handlers (server_id "-1"), then every handler schedule
// from the third on (the first two are the built-in ones, made again at every
// load and never written).
//
// A handler is never lost: one whose server_id names no camera of the list
// (none connected yet, or another recorder's camera) is kept aside with its
// server_id, written back after the camera handlers, and given to its camera
// at a later load that finds it. A camera's handler belongs to the recorder
// whose camera it is: the file names it (attribute nvr_chid, the recorder's
// UID as decimal text; readers that do not know the attribute pass over it),
// and it goes only to a camera of that recorder's list. A handler without
// nvr_chid (a file of an earlier version), or whose nvr_chid names no
// registered recorder, goes to the first camera of its key that has no
// handler of its own recorder (else it stays aside). A kept handler is
// decided where the server file's entries are, at the server file's save,
// by the same rule (KeptEntryFate, common/RecorderTags.h): it goes once the
// list of its recorder held then, read in this run and able to prove it,
// lacks its camera (DropKept); a list read in between that lacks the camera
// only keeps it aside. A handler of a recorder the operator deleted in this
// run goes with its record: it is neither adopted nor written.
//
// Reading builds new lists and leaves the view alone; Install swaps them in.
// Both the writer and Install run under the camera-list lock (the caller's).

#include <QString>
#include <cstdint>
#include <vector>

#include "common/CameraList.h"
#include "common/EventHandlerRecord.h"
#include "common/RecorderTags.h"
#include "common/XmlHelpers.h"

// A handler read from the file whose camera the view does not hold now.
struct DetachedHandler {
    std::int64_t serverId = 0;  // the camera key the file names
    std::shared_ptr<EventHandlerRecord> handler;
    QString recorder;  // the recorder whose camera it is ("": not known)
};
using DetachedHandlerList = std::vector<DetachedHandler>;

// What one read of the file gives, in file order.
struct HandlerSections {
    struct Entry {
        std::int64_t serverId = -1;  // -1: the client's
        std::shared_ptr<EventHandlerRecord> handler;
        QString recorder;  // nvr_chid; "" when the file does not say
    };
    std::vector<Entry> handlers;
    HandlerScheduleList schedules;  // the built-in ones first, then the file's
};

// The lists a read is installed into (all under the camera-list lock).
struct HandlerLists {
    CameraList* cameras = nullptr;
    EventHandlerList* client = nullptr;
    DetachedHandlerList* detached = nullptr;
    HandlerScheduleList* schedules = nullptr;
    QString recorder;  // the recorder whose list `cameras` is ("": none read)
    RecorderTags tags;  // which tags name a registered recorder
};

namespace handlersettings {

// Writes the handler elements into xmldata, after removing the ones an earlier
// write left there (so a second save gives one set). 0, or 1 when xmldata
// cannot hold elements or an element could not be made (writing stops there).
// The cameras' handlers are written with `recorder`, the recorder whose
// list `cameras` is (none when it is empty). Handlers of a recorder deleted
// in this run (under `tags`) are not written.
int Write(XmlNode xmldata, const CameraList& cameras, const DetachedHandlerList& detached,
          const EventHandlerList& client, const HandlerScheduleList& schedules, QStringView recorder = {},
          const RecorderTags& tags = {});

// Reads every event_handler and handler_sheduler element of the document (at
// any depth, in document order). builtIns are put first in the schedule list.
// An event_handler without server_id or name is skipped, and so is a
// handler_sheduler without a name; a schedule's rows keep their 24 hour bits.
HandlerSections Read(const XmlNode& root, const HandlerScheduleList& builtIns);

// Replaces the lists by what was read: every camera's handler list, the
// client's list, the kept handlers and the schedules. A handler goes to the
// client for -1, else to the first camera whose key has the value of its
// server_id when it is of the list's recorder; one naming none goes there
// only when that camera has no handler of the list's recorder; every other
// is kept aside (a deleted recorder's is dropped).
void Install(HandlerSections sections, const HandlerLists& lists);

// The cameras' handlers kept aside as the cameras leave (a disconnection, a
// switch to another recorder), with the recorder whose cameras they were.
void DetachAll(CameraList& cameras, const QString& recorder, DetachedHandlerList* detached);
// The kept handlers of `recorder` whose camera is in the list go back to
// it, in the order they were kept; then those of no known recorder, each to
// the first camera of its key that has no handler of its own after that.
// Nothing is dropped here (DropKept decides).
void Reattach(DetachedHandlerList* detached, CameraList& cameras, const QString& recorder,
              const RecorderTags& tags = {});
// The kept handlers that the list in place (of `recorder`) decides are gone,
// as the server file's entries are at its save: those of a recorder deleted
// in this run, and those of `recorder` whose camera the list lacks, when
// the list can prove it (`listProves`). Returns how many went.
int DropKept(DetachedHandlerList* detached, const CameraList& cameras, const QString& recorder,
             const RecorderTags& tags, bool listProves);
// The kept handlers of a recorder the registration moved take its new tag.
void MoveRecorders(DetachedHandlerList* detached, const RecorderMoves& moves);

}  // namespace handlersettings
