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
// registered recorder, goes to the first camera of its key. A kept handler
// goes once a list of its recorder, read in this run, lacks its camera
// (KeptEntryFate, common/RecorderTags.h).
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
// list `cameras` is (none when it is empty).
int Write(XmlNode xmldata, const CameraList& cameras, const DetachedHandlerList& detached,
          const EventHandlerList& client, const HandlerScheduleList& schedules, QStringView recorder = {});

// Reads every event_handler and handler_sheduler element of the document (at
// any depth, in document order). builtIns are put first in the schedule list.
// An event_handler without server_id or name is skipped, and so is a
// handler_sheduler without a name; a schedule's rows keep their 24 hour bits.
HandlerSections Read(const XmlNode& root, const HandlerScheduleList& builtIns);

// Replaces the lists by what was read: every camera's handler list, the
// client's list, the kept handlers and the schedules. A handler goes to the
// client for -1, else to the first camera whose key has the value of its
// server_id when it is of the list's recorder (or names none), else it is
// kept aside, unless it is of the list's recorder: its camera is gone then.
void Install(HandlerSections sections, const HandlerLists& lists);

// The cameras' handlers kept aside as the cameras leave (a disconnection, a
// switch to another recorder), with the recorder whose cameras they were.
void DetachAll(CameraList& cameras, const QString& recorder, DetachedHandlerList* detached);
// The kept handlers of `recorder` (or of no known recorder) whose camera is
// in the list go back to it, in the order they were kept; those of
// `recorder` whose camera the list lacks go.
void Reattach(DetachedHandlerList* detached, CameraList& cameras, const QString& recorder,
              const RecorderTags& tags = {});
// The kept handlers of a recorder the registration moved take its new tag.
void MoveRecorders(DetachedHandlerList* detached, const RecorderMoves& moves);

}  // namespace handlersettings
