#pragma once
// The pictures of the camera dialog's picture types: one strip of six square
// pictures side by side, in the order of CameraPictureTypes() (box, bullet,
// dome, PTZ dome, PTZ camera, video server).

#include <QImage>

inline constexpr int kCameraPictureSize = 85;

// The strip, 6 x 85 by 85 pixels, drawn once and kept.
const QImage& CameraPictureStrip();

// Draws picture `index` of the strip stretched into target (nothing for an
// index outside the strip).
class QPainter;
class QRect;
void DrawCameraPicture(QPainter& painter, const QRect& target, int index);
