#pragma once
// A control changes only when its user means it. Combo boxes, spin boxes,
// date and time fields, calendars, sliders, dials and tab bars take the mouse
// wheel only once they have the focus: a turn of the wheel over one that has not goes on to what
// lies under it (the page's scroll area scrolls), and it never gives the
// focus (the wheel is taken out of their focus policy).
//
// One filter on the whole application, for every window of the process (the
// controls of libraries loaded into it included): made where the program is
// assembled, before its first window, and by anything else that makes an
// application showing these windows.
//
// GUI thread only.

class QWidget;

// The kinds of control the guard holds (a scroll bar is not one: it scrolls).
bool TakesWheelOnlyWhenFocused(const QWidget& widget);

// Holds every control of the application while any guard lives (the
// controls made before it included); guards made meanwhile share the one
// filter.
class WheelGuard {
public:
    WheelGuard();
    ~WheelGuard();
    WheelGuard(const WheelGuard&) = delete;
    WheelGuard& operator=(const WheelGuard&) = delete;

private:
    bool counted_ = false;  // false without an application
};
