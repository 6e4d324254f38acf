/*
 * Picks the opening rectangle of a secondary window. A rectangle that fits whole into one screen's
 * usable area is returned unchanged; otherwise a target screen is chosen by overlap, then by
 * distance, and MoveInto shifts the rectangle there.
 */
#include "view/MonitorWindowRect.h"

#include <algorithm>
#include <limits>

namespace {

// Squared distance between two rectangles (0 when they meet), in 64 bits.
long long DistanceSquared(const QRect& a, const QRect& b)
{
    // QRect's right and bottom edges are inclusive, so rectangles side by side are 1 apart, not 0.
    auto gap = [](long long lowA, long long highA, long long lowB, long long highB) -> long long {
        if (highA < lowB)
            return lowB - highA;
        if (highB < lowA)
            return lowA - highB;
        return 0;
    };
    const long long dx = gap(a.left(), a.right(), b.left(), b.right());
    const long long dy = gap(a.top(), a.bottom(), b.top(), b.bottom());
    return dx * dx + dy * dy;
}

// rect moved into area; shrunk to area's size where it is larger.
QRect MoveInto(QRect rect, const QRect& area)
{
    // Shrinking comes first: it keeps the upper bound of each clamp from falling below the lower
    // one. With an area from 0 to 1919 and a width of 800, x may go up to 1919 - 800 + 1 = 1120.
    rect.setWidth(std::min(rect.width(), area.width()));
    rect.setHeight(std::min(rect.height(), area.height()));
    int x = std::clamp(rect.x(), area.left(), area.right() - rect.width() + 1);
    int y = std::clamp(rect.y(), area.top(), area.bottom() - rect.height() + 1);
    rect.moveTo(x, y);
    return rect;
}

}  // namespace

QRect SecondaryWindowRect(const EdgeRect& saved, const QRect& viewScreenRect, const std::vector<ScreenArea>& screens,
                          const QMargins& frame)
{
    QRect rect;
    if (saved.IsDegenerate())
        rect = viewScreenRect.translated(kSecondaryWindowOffset, kSecondaryWindowOffset);
    else
        rect = saved.ToQRect();
    if (screens.empty() || rect.isEmpty())
        return rect;
    // The client area's room: the available area less the frame around it.
    const auto usable = [&frame](const ScreenArea& screen) {
        // A screen that reports no available area is judged by its whole geometry.
        return (screen.available.isEmpty() ? screen.geometry : screen.available).marginsRemoved(frame);
    };
    for (const ScreenArea& screen : screens) {
        if (usable(screen).contains(rect))
            return rect;
    }
    // Onto the screen it covers most, else the nearest one.
    const ScreenArea* target = nullptr;
    long long most = 0;
    for (const ScreenArea& screen : screens) {
        const QRect common = screen.geometry.intersected(rect);
        const long long area = static_cast<long long>(common.width()) * common.height();
        // Strictly greater, so a screen without overlap is never chosen here and the earlier
        // screen wins a tie.
        if (area > most) {
            most = area;
            target = &screen;
        }
    }
    if (!target) {
        // Reached only when the rectangle meets no screen; the list is not empty, so a target is
        // found.
        long long best = std::numeric_limits<long long>::max();
        for (const ScreenArea& screen : screens) {
            const long long d = DistanceSquared(rect, screen.geometry);
            if (d < best) {
                best = d;
                target = &screen;
            }
        }
    }
    return MoveInto(rect, usable(*target));
}
