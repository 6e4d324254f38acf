/*
 * Paints the camera pictures with plain shapes and copies one of them into a given rectangle. On
 * first use CameraPictureStrip has DrawStrip paint all pictures side by side into one image, which
 * later calls reuse. Each picture function works in the coordinates of its own cell, starting at
 * 0,0, and relies on the outline pen and antialiasing that DrawStrip has set. Shapes painted later
 * cover earlier ones, so the order of calls within a picture matters.
 */
#include "registration/CameraPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "registration/AddCameraRules.h"

namespace {

const QColor kOutline(52, 58, 66);
const QColor kBodyLight(236, 239, 243);
const QColor kBodyDark(170, 178, 190);
const QColor kGlass(24, 30, 40);
const QColor kLensRing(96, 104, 116);
const QColor kLed(64, 200, 96);

// The points are painter coordinates, not relative to the shape. With equal x the shading runs
// downwards, and beyond either end the end colour continues.
QLinearGradient Body(const QPointF& from, const QPointF& to)
{
    QLinearGradient g(from, to);
    g.setColorAt(0, kBodyLight);
    g.setColorAt(1, kBodyDark);
    return g;
}

void Lens(QPainter& p, const QPointF& centre, qreal radius)
{
    p.setBrush(kLensRing);
    p.drawEllipse(centre, radius, radius);
    // The bright spot sits up and left of the centre. For radius 10 it is shifted by 3 each way,
    // and the glass has radius 6.8, leaving a ring 3.2 wide. The glass brush stays set afterwards,
    // so a caller must choose its own before painting more.
    QRadialGradient glass(centre - QPointF(radius * 0.3, radius * 0.3), radius);
    glass.setColorAt(0, QColor(90, 110, 140));
    glass.setColorAt(1, kGlass);
    p.setBrush(glass);
    p.drawEllipse(centre, radius * 0.68, radius * 0.68);
}

void WallMount(QPainter& p, const QRectF& plate, const QPointF& from, const QPointF& to)
{
    p.setBrush(Body(plate.topLeft(), plate.bottomRight()));
    p.drawRoundedRect(plate, 2, 2);
    QPen arm(kOutline, 5, Qt::SolidLine, Qt::RoundCap);
    // The thick arm pen is confined to this line; without the restore, the body painted next would
    // get a 5 wide outline.
    p.save();
    p.setPen(arm);
    p.drawLine(from, to);
    p.restore();
}

void BoxCamera(QPainter& p)
{
    // Painted first so that the body covers the end of the arm, which reaches y 52, the body's
    // lower edge.
    WallMount(p, QRectF(34, 66, 18, 10), QPointF(43, 66), QPointF(43, 52));
    p.setBrush(Body(QPointF(0, 26), QPointF(0, 54)));
    p.drawRoundedRect(QRectF(14, 26, 50, 26), 4, 4);
    p.setBrush(kBodyDark);
    p.drawRect(QRectF(64, 30, 8, 18));
    Lens(p, QPointF(72, 39), 9);
}

void BulletCamera(QPainter& p)
{
    WallMount(p, QRectF(8, 60, 12, 18), QPointF(14, 64), QPointF(30, 48));
    p.setBrush(Body(QPointF(0, 30), QPointF(0, 52)));
    p.drawRoundedRect(QRectF(18, 32, 56, 20), 10, 10);
    p.setBrush(kBodyLight);
    QPainterPath hood;
    hood.moveTo(16, 32);
    hood.lineTo(80, 28);
    hood.lineTo(80, 34);
    hood.lineTo(18, 36);
    hood.closeSubpath();
    p.drawPath(hood);
    Lens(p, QPointF(76, 42), 8);
}

void DomeCamera(QPainter& p)
{
    p.setBrush(Body(QPointF(0, 18), QPointF(0, 30)));
    p.drawRoundedRect(QRectF(12, 18, 61, 12), 3, 3);
    QPainterPath dome;
    dome.moveTo(18, 30);
    // Angles are in degrees, counterclockwise from the right: starting at 180 and turning 180 runs
    // from the left side through the bottom to the right. The lowest point is y 60.
    dome.arcTo(QRectF(18, 2, 49, 58), 180, 180);
    dome.closeSubpath();
    QLinearGradient shade(QPointF(18, 30), QPointF(67, 60));
    shade.setColorAt(0, QColor(120, 130, 150, 200));
    shade.setColorAt(1, QColor(30, 36, 48, 230));
    p.setBrush(shade);
    p.drawPath(dome);
    Lens(p, QPointF(42.5, 44), 8);
}

void PtzDome(QPainter& p)
{
    p.setBrush(Body(QPointF(36, 4), QPointF(50, 4)));
    p.drawRect(QRectF(37, 4, 11, 20));
    p.setBrush(Body(QPointF(0, 22), QPointF(0, 40)));
    p.drawRoundedRect(QRectF(20, 22, 45, 18), 5, 5);
    QPainterPath dome;
    dome.moveTo(22, 40);
    dome.arcTo(QRectF(22, 18, 41, 48), 180, 180);
    dome.closeSubpath();
    p.setBrush(QColor(40, 48, 62, 220));
    p.drawPath(dome);
    Lens(p, QPointF(42.5, 52), 7);
    // Pan arrows.
    QPen arrow(kOutline, 2);
    p.save();
    p.setPen(arrow);
    p.setBrush(Qt::NoBrush);
    // Unlike arcTo, drawArc counts in sixteenths of a degree, hence the factor 16. The arc runs
    // from 200 to 340 degrees, the lower part of the ellipse.
    p.drawArc(QRectF(6, 56, 73, 24), 200 * 16, 140 * 16);
    p.setBrush(kOutline);
    p.drawPolygon(QPolygonF({QPointF(9, 70), QPointF(5, 62), QPointF(14, 64)}));
    p.drawPolygon(QPolygonF({QPointF(76, 70), QPointF(80, 62), QPointF(71, 64)}));
    p.restore();
}

void PtzCamera(QPainter& p)
{
    p.setBrush(Body(QPointF(0, 66), QPointF(0, 78)));
    p.drawRoundedRect(QRectF(22, 68, 41, 10), 3, 3);
    // Shaded from left to right to make the column look round. The wider plate below uses the same
    // brush and is plain beyond x 34 and 52.
    p.setBrush(Body(QPointF(34, 0), QPointF(52, 0)));
    p.drawRect(QRectF(36, 50, 13, 18));
    p.drawRoundedRect(QRectF(24, 44, 37, 8), 2, 2);
    p.setBrush(Body(QPointF(0, 18), QPointF(0, 44)));
    p.drawRoundedRect(QRectF(14, 18, 50, 26), 5, 5);
    Lens(p, QPointF(68, 31), 10);
}

void VideoServer(QPainter& p)
{
    p.setBrush(Body(QPointF(0, 26), QPointF(0, 58)));
    p.drawRoundedRect(QRectF(8, 26, 69, 32), 4, 4);
    p.setBrush(kGlass);
    // Centres at x 20, 32, 44 and 56; with radius 4 this leaves gaps of 4.
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(QPointF(20 + i * 12, 48), 4, 4);
    p.setBrush(kLed);
    p.drawEllipse(QPointF(68, 34), 2.5, 2.5);
    p.setBrush(QColor(250, 180, 40));
    p.drawEllipse(QPointF(61, 34), 2.5, 2.5);
    p.setBrush(kBodyDark);
    p.drawRect(QRectF(14, 32, 30, 6));
}

QImage DrawStrip()
{
    QImage strip(kCameraPictureSize * kPictureTypeCount, kCameraPictureSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before anything is painted.
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kOutline, 1.5));
    using Draw = void (*)(QPainter&);
    // The position here is the picture index given to DrawCameraPicture; reordering the entries
    // changes which picture an index shows.
    const Draw pictures[kPictureTypeCount] = {BoxCamera, BulletCamera, DomeCamera, PtzDome, PtzCamera, VideoServer};
    for (int i = 0; i < kPictureTypeCount; ++i) {
        p.save();
        p.translate(i * kCameraPictureSize, 0);
        // Set after the translation, so the clip is in cell coordinates and keeps strokes out of
        // the neighbouring pictures. The restore removes both; otherwise the offsets would add up.
        p.setClipRect(0, 0, kCameraPictureSize, kCameraPictureSize);
        pictures[i](p);
        p.restore();
    }
    return strip;
}

}  // namespace

const QImage& CameraPictureStrip()
{
    // Built once, on the first call; the returned reference stays valid while the program runs.
    static const QImage strip = DrawStrip();
    return strip;
}

void DrawCameraPicture(QPainter& painter, const QRect& target, int index)
{
    if (index < 0 || index >= kPictureTypeCount)
        return;
    const QImage& strip = CameraPictureStrip();
    const int width = strip.width() / kPictureTypeCount;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Picture 2 is cut from x 2 * width. It is stretched to fill the target, so a target that is
    // not square distorts it.
    painter.drawImage(target, strip, QRect(index * width, 0, width, strip.height()));
    painter.restore();
}
