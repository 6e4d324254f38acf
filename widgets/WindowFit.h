#pragma once
// Windows kept on the work area of their screen.
//
// A window's frame (title bar and borders) is what a window manager adds
// around the client area; many add it only after the window is mapped, so
// that a window fitted when it shows is fitted with a guess (the title bar's
// allowance) and is fitted again once the platform reports the real frame.
// A window whose controls need more room than a small screen has puts them
// on a page in a scroll area (ScrolledPage), so that the window can be
// smaller than they are and each control is still reached.
//
// GUI thread only.

#include <QMargins>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>

class QScrollArea;
class QWidget;

// Moves r into area where it fits; a larger r keeps its top-left corner inside.
QRect KeepInside(QRect r, const QRect& area);

// Where a window whose client area was asked for at `client` opens so that
// its frame, the client area grown by `frame`, lies in the work area: the
// client area no larger than the work area leaves inside the frame (but not
// below `least`), the frame moved in where it fits; a frame that cannot fit
// keeps its top-left corner, and so its title bar, inside. Returns the
// client rectangle; without a work area, `client` as it is.
QRect FitFrame(const QRect& client, const QMargins& frame, QSize least, const QRect& workArea);

// The margins of the window's frame as the platform reports them; nothing
// without a report (no native window, a window manager that has not framed
// the window yet, or a frame of nothing) and for a frame that cannot be one
// (a side below nothing, as a frame of 1 x 1 pixels not sized yet gives, or
// sides that take the whole screen): not reported yet.
std::optional<QMargins> ReportedFrameMargins(const QWidget& window);
// The reported margins; without a report the title bar's allowance above
// the client area (kTitleBarAllowance).
QMargins FrameMarginsOf(const QWidget& window);

// Where the reports come from: the platform (no source), or a source of
// their own for tests that play a window manager. Null restores the platform.
using FrameMarginsSource = std::function<std::optional<QMargins>(const QWidget& window)>;
void SetFrameMarginsSource(FrameMarginsSource source);

// The work area of the screen the window is on (the primary screen's when it
// is on none); empty without a screen.
QRect WorkAreaOf(const QWidget& window);

// `framed` is called once after each show of the window whose frame was not
// yet reported when it showed, as soon as the platform reports it (on the
// window's first move, resize or expose with a report; called from the event
// loop), and again each time the reported frame changes while it is shown.
// What it does belongs to the window and goes with it.
void WhenFramed(QWidget& window, std::function<void()> framed);

// Fits the window now: its frame (FrameMarginsOf) no larger than the work
// area of its screen, the client area not below the window's least size, the
// whole moved in where it fits (FitFrame). Only a normal window (not
// maximized, minimized or full screen) is fitted.
void FitToWorkArea(QWidget& window);
// Fits the window each time it shows, and again once its frame is reported
// or the reported frame changes.
void KeepOnWorkArea(QWidget& window);

// A scroll area for a page of the window's controls, which the caller puts
// into it (setWidget, resizable) and lays out in the window: its hint is the
// whole page, so that the window takes the page's size where the work area
// has room (KeepOnWorkArea), and grows to show the page where it has become
// larger; the page scrolls where the window is smaller.
QScrollArea* PageScrollAreaOf(QWidget& window);

// The window's controls on a page in a scroll area that fills the window;
// the window keeps the page's size where the work area has room, is smaller
// where it has not (KeepOnWorkArea), and its page scrolls. With `fixedSize`
// the page has that size (controls placed by hand, the window no larger than
// it); without, the caller lays the page out and the window follows the
// page's size hint, growing (within the work area) when the page needs more
// room. Returns the page: the parent of the window's controls.
QWidget* ScrolledPage(QWidget& window, QSize fixedSize = QSize());
