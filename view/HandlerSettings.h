#pragma once
// The event handlers and handler schedules of the client settings file of
// monitor 0: the writer of the `event_handler` and `handler_sheduler`
// elements and their reader. Widget-free; the view's load and save call them
// through RecorderKeep, which holds the handlers kept aside and decides where
// a handler read goes.
//
// File order: the handlers of the cameras (camera by camera in list order,
// handler by handler), then the kept handlers of cameras not in the list now,
// then the client's handlers (server_id "-1"), then every handler schedule
// from the third on (the first two are the built-in ones, made again at every
// load and never written).
//
// A camera's handler belongs to the recorder whose camera it is: the file
// names it (attribute nvr_chid, the recorder's UID as decimal text; readers
// that do not know the attribute pass over it). A handler without nvr_chid
// is a file of an earlier version's.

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

}  // namespace handlersettings
