#pragma once
// Where the main window opens: centred at 1024 x 768, or where the client
// settings file says it was closed.

#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

// A window rectangle by its edges; right and bottom lie just outside.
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

inline constexpr int kDefaultFrameWidth = 1024;
inline constexpr int kDefaultFrameHeight = 768;

// Centred on a screen of that size; a screen smaller than 1024 x 768 gives
// negative edges, which are kept.
EdgeRect DefaultFrameRect(QSize screen);

// The show commands of the saved placement.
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

// The saved window rectangle for the login dialog: the children pos_left,
// pos_top, pos_right and pos_bottom of "*/settings", only when all four are
// there.
std::optional<EdgeRect> ReadLoginPlacement(const QString& settingsPath);

// The top-left corner that centres a window of that size on `around`
// (integer halves, truncated toward zero).
QPoint CentredTopLeft(QSize size, const QRect& around);
// Moves r into area where it fits; a larger r keeps its top-left corner inside.
QRect KeepInside(QRect r, const QRect& area);
// The primary screen's work area (empty without a screen).
QRect PrimaryWorkArea();
