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
#include "widgets/WindowFit.h"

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
// The primary screen's work area (empty without a screen).
QRect PrimaryWorkArea();

// The main window's least client size: 1024 x 768, but never more than the
// work area leaves inside the frame (a 768-pixel screen with a panel; the
// title bar's allowance while the frame is not known), so that the window
// can always be placed and maximised on the screen. Without a work area,
// 1024 x 768.
QSize FrameMinimumSize(const QRect& workArea, const QMargins& frame = QMargins(0, kTitleBarAllowance, 0, 0));
// Once the platform reports the main window's frame: its least size and its
// place fitted to the work area with that frame.
void FitFrameWhenFramed(QWidget& frame);
