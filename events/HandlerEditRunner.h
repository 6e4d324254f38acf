#pragma once
// How the event handlers page opens the edit dialog of one handler: a
// function the program hands it, so the page can be tested with a double.

#include <functional>

#include "common/CameraList.h"

class CCameraInfo;
class CNvrAppView;
class EventHandlerRecord;
class QWidget;

// Runs the edit dialog modally over owner on handler (changed only on OK).
// source: the camera whose handler it is, null for the client's own
// ("System") handlers; view: for the handler schedules and the lock under
// which handler records change; modify: false when the handler is new;
// cameras: the page's cameras (for the neighbour-camera choices).
// Answers 1 (OK) or 2 (Cancel).
using HandlerEditRunner =
    std::function<int(QWidget* owner, EventHandlerRecord* handler, const CCameraInfo* source, CNvrAppView* view,
                      bool modify, const CCameraListHolder<CCameraInfo>* cameras)>;
