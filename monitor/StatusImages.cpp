/*
 * Paints a row of shaded lamps once, into one transparent image, and hands out single cells of it.
 * The first request draws the strip; later calls share it, and single images are copied from it by
 * index.
 */
#include "monitor/StatusImages.h"

#include <QPainter>
#include <QRadialGradient>

namespace {

// A lamp: a shaded disc with a dark rim and a highlight.
void DrawLamp(QPainter& p, int index, QColor color)
{
    const QRectF cell(index * kStatusImageSize, 0, kStatusImageSize, kStatusImageSize);
    // The three-pixel margin leaves a 14 x 14 disc: index 1 has its cell at x 20 to 40 and its
    // disc at 23 to 37.
    const QRectF disc = cell.adjusted(3, 3, -3, -3);
    QRadialGradient shade(disc.center() - QPointF(2, 2), disc.width() * 0.7);
    shade.setColorAt(0, color.lighter(160));
    shade.setColorAt(1, color.darker(120));
    p.setPen(QPen(color.darker(200), 1.2));
    p.setBrush(shade);
    p.drawEllipse(disc);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QRectF(disc.left() + 3, disc.top() + 2, 4, 3));
}

QImage DrawStrip()
{
    QImage strip(kStatusImageSize * kStatusImageCount, kStatusImageSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before painting.
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    DrawLamp(p, 0, QColor(40, 170, 60));   // connected
    DrawLamp(p, 1, QColor(230, 190, 40));
    DrawLamp(p, 2, QColor(150, 150, 150));
    DrawLamp(p, 3, QColor(200, 45, 40));   // not connected
    return strip;
}

}  // namespace

const QImage& StatusImageStrip()
{
    static const QImage strip = DrawStrip();
    return strip;
}

QImage StatusImage(int index)
{
    // Without this check, copy() would return a transparent image instead of a null one.
    if (index < 0 || index >= kStatusImageCount)
        return QImage();
    return StatusImageStrip().copy(index * kStatusImageSize, 0, kStatusImageSize, kStatusImageSize);
}
