#pragma once
// The monitor's status images: a strip of four 20 x 20 images. Image 0 marks
// a connected recorder, image 3 one that is not connected; 1 and 2 are kept
// for other states and not shown.

#include <QImage>

inline constexpr int kStatusImageSize = 20;
inline constexpr int kStatusImageCount = 4;

// The whole strip, 80 x 20, 32 bits per pixel with alpha.
const QImage& StatusImageStrip();
// One image of the strip (0 to 3); a null image outside.
QImage StatusImage(int index);
