#pragma once
// The "Event handler" sheet: the handlers page and the schedule page over
// the view's cameras, client handlers and handler schedules. The view runs it
// (its ShowEventHandlerSheet, which tells the live control around the run);
// the program hands it in as the view's eventHandlerSheet factory.

#include "events/HandlerEditRunner.h"

class CNvrAppView;
class QWidget;

// Builds both pages from the view (copies of its cameras and schedules under
// its camera-list lock; the right from its operator's privilege 2), runs the
// sheet modally over owner and gives the sheet's result. edit opens the edit
// dialog of one handler (empty: Add and Modify do nothing).
int RunEventHandlerSheet(QWidget* owner, CNvrAppView* view, const HandlerEditRunner& edit);
