#pragma once
// Window rectangles by their edges, the show commands of a saved window
// placement, and the saved rectangle of the client settings file. Shared by
// the program's windows and the central view, which writes and reads the
// placement of each monitor's window.

#include <QRect>
#include <QString>
#include <optional>

// A window rectangle by its edges; right and bottom lie just outside.
// The room a window manager's title bar takes above a window's client area:
// what placements leave free so that the title bar and its buttons stay on
// the screen.
inline constexpr int kTitleBarAllowance = 30;

struct EdgeRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }   // for a rectangle that is not degenerate
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }
    // No area (right <= left or bottom <= top), or a width or height beyond
    // what a window can have; computed without overflow for any edges.
    bool IsDegenerate() const
    {
        const long long w = static_cast<long long>(right) - left;
        const long long h = static_cast<long long>(bottom) - top;
        return w <= 0 || h <= 0 || w > kMaxWindowExtent || h > kMaxWindowExtent;
    }
    static constexpr long long kMaxWindowExtent = 1 << 24;
    QRect ToQRect() const { return QRect(left, top, Width(), Height()); }
    static EdgeRect From(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
    friend bool operator==(const EdgeRect&, const EdgeRect&) = default;
};

// The show commands of a saved placement.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;
inline constexpr int SW_FORCEMINIMIZE = 11;

enum class ShowState { Normal, Minimized, Maximized };
// A command that would leave the window invisible (hide) or that is unknown
// shows it normally.
ShowState ShowStateOf(int showCmd);

// The saved window rectangle of a client settings file: the children
// pos_left, pos_top, pos_right and pos_bottom of "*/settings", only when all
// four are there (each read as the decimal number at the start of its text).
// The login dialog and the view's splash window open over it.
std::optional<EdgeRect> ReadLoginPlacement(const QString& settingsPath);
