#pragma once
// Where the main window opens: centred at 1024 x 768, or where the client
// settings file says it was closed. EdgeRect, the show commands and the saved
// rectangle of the login dialog are in common/WindowPlacement.h.

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

#include "common/WindowPlacement.h"

class QWidget;

inline constexpr int kDefaultFrameWidth = 1024;
inline constexpr int kDefaultFrameHeight = 768;

// Centred on a screen of that size; a screen smaller than 1024 x 768 gives
// negative edges, which are kept.
EdgeRect DefaultFrameRect(QSize screen);

// The main window's rectangle and show command at start-up: the saved
// placement over the default one, except that a saved rectangle without area
// (or beyond any screen) is not used: the window then opens normally at the
// default place, never invisible.
EdgeRect FramePlacement(const QString& settingsPath, QSize screen, int* showCmd);

// Reads "//pos_left", "//pos_top", "//pos_right", "//pos_bottom" into the
// edges and "//pos_showcmd" into the show command, each as the decimal
// number at the start of the element's text (blanks and a sign allowed, no
// digits reads 0). A missing element leaves its value; a file that does not
// load leaves all five. False when the file did not load.
bool ReadSavedPlacement(const QString& settingsPath, EdgeRect* rect, int* showCmd);

// The top-left corner that centres a window of that size on `around`
// (integer halves, truncated toward zero).
QPoint CentredTopLeft(QSize size, const QRect& around);
// Moves r into area where it fits; a larger r keeps its top-left corner inside.
QRect KeepInside(QRect r, const QRect& area);
// The primary screen's work area (empty without a screen).
QRect PrimaryWorkArea();

// Where a window whose client area was asked for at `client` opens so that
// its frame, the client area grown by `frame`, lies in the work area: the
// client area no larger than the work area leaves inside the frame (but not
// below `least`), the frame moved in where it fits; a frame that cannot fit
// keeps its top-left corner, and so its title bar, inside. Returns the
// client rectangle; without a work area, `client` as it is.
QRect FitFrame(const QRect& client, const QMargins& frame, QSize least, const QRect& workArea);
// The margins of the window's frame as the platform reports them; without a
// report (no native window, or a window manager that tells them only once
// the window is mapped) the title bar's allowance above the client area.
QMargins FrameMarginsOf(const QWidget& window);

// The main window's least client size: 1024 x 768, but never more than the
// work area leaves with the title bar (a 768-pixel screen with a panel), so
// that the window can always be placed and maximised on the screen. Without
// a work area, 1024 x 768.
QSize FrameMinimumSize(const QRect& workArea);
