#include "view/MonitorWindowRect.h"

#include <algorithm>
#include <limits>

namespace {

// Squared distance between two rectangles (0 when they meet), in 64 bits.
long long DistanceSquared(const QRect& a, const QRect& b)
{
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
    rect.setWidth(std::min(rect.width(), area.width()));
    rect.setHeight(std::min(rect.height(), area.height()));
    int x = std::clamp(rect.x(), area.left(), area.right() - rect.width() + 1);
    int y = std::clamp(rect.y(), area.top(), area.bottom() - rect.height() + 1);
    rect.moveTo(x, y);
    return rect;
}

}  // namespace

QRect SecondaryWindowRect(const EdgeRect& saved, const QRect& viewScreenRect, const std::vector<ScreenArea>& screens)
{
    QRect rect;
    if (saved.IsDegenerate())
        rect = viewScreenRect.translated(kSecondaryWindowOffset, kSecondaryWindowOffset);
    else
        rect = saved.ToQRect();
    if (screens.empty() || rect.isEmpty())
        return rect;
    for (const ScreenArea& screen : screens) {
        if (screen.geometry.intersects(rect))
            return rect;
    }
    const ScreenArea* nearest = nullptr;
    long long best = std::numeric_limits<long long>::max();
    for (const ScreenArea& screen : screens) {
        const long long d = DistanceSquared(rect, screen.geometry);
        if (d < best) {
            best = d;
            nearest = &screen;
        }
    }
    const QRect area = nearest->available.isEmpty() ? nearest->geometry : nearest->available;
    return MoveInto(rect, area);
}
