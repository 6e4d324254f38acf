#pragma once
// The recorder registration window as the view runs it. The program hands one
// in (ViewWindows::registration); without it the view offers no registration.
//
// The view gives the window copies of its registered recorders; the window
// edits its own copies, tells the view of every applied change with
// WM_COMMAND 32963 on the view's message window, and on a result of 1 gives
// back the records as they were last applied. GUI thread only.

#include <QString>

#include "common/CameraList.h"

class QWidget;
namespace platform {
class MessageTarget;
}

class INvrRegistration {
public:
    virtual ~INvrRegistration() = default;

    struct RunContext {
        QWidget* owner = nullptr;                     // the active window
        QString caption;                              // sheet caption and tab title
        platform::MessageTarget* viewWindow = nullptr;  // receives 32963 on apply
        bool mayChange = false;                       // the operator holds the setup right
    };

    // Runs the registration modally over `records` (copies the caller owns).
    // 1: closed with OK, or with Cancel after an Apply; `records` then holds
    // the records as last applied. 0: Cancel without Apply. -1: the window
    // could not run. On anything but 1 `records` is left as it was given.
    virtual int Run(const RunContext& context, CameraList& records) = 0;
};
