#pragma once
// Where a secondary monitor's window opens: the rectangle its settings file
// kept, kept on a screen that is there now. Widget-free.

#include <QMargins>
#include <QRect>
#include <vector>

#include "common/WindowPlacement.h"

// One screen: its whole area and the part windows may use (without panels).
struct ScreenArea {
    QRect geometry;
    QRect available;
};

// The offset from the view's window of a window that has no saved rectangle.
inline constexpr int kSecondaryWindowOffset = 25;

// The window's client rectangle (screen coordinates, as QRect):
//  - a saved rectangle with no area (or absurd size) -> the view's screen
//    rectangle moved kSecondaryWindowOffset right and down;
//  - a rectangle that does not lie within one screen's available area less
//    the frame's room around it (by default the title bar's, kTitleBarAllowance) -> moved (and
//    shrunk to fit when larger) into that room of the screen it covers most,
//    or of the nearest screen when it meets none, so that the whole window,
//    its title bar and close button are on a screen.
// With no screens known the rectangle is kept. `frame`: the window's frame
// around its client area, where the window manager reported it (its side
// borders and bottom edge are then kept on the screen too).
QRect SecondaryWindowRect(const EdgeRect& saved, const QRect& viewScreenRect, const std::vector<ScreenArea>& screens,
                          const QMargins& frame = QMargins(0, kTitleBarAllowance, 0, 0));
