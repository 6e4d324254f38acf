#pragma once
// Where a secondary monitor's window opens: the rectangle its settings file
// kept, kept on a screen that is there now. Widget-free.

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

// The window's rectangle (screen coordinates, as QRect):
//  - a saved rectangle with no area (or absurd size) -> the view's screen
//    rectangle moved kSecondaryWindowOffset right and down;
//  - a rectangle that meets no screen -> moved (and shrunk to fit when larger)
//    into the available area of the screen nearest to it.
// With no screens known the rectangle is kept.
QRect SecondaryWindowRect(const EdgeRect& saved, const QRect& viewScreenRect, const std::vector<ScreenArea>& screens);
