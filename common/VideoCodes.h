#pragma once
// Video-format codes: resolution codes with their pixel sizes (four banks of
// 32 codes, matching the four capability masks of a stream; codes 0..60 are
// defined) and the recorder's frame-rate codes.

#include <QStringView>

inline constexpr int kResolutionCodeCount = 128;
inline constexpr int kDefinedResolutionCodes = 61;  // codes 0..60
inline constexpr int kLargestResolutionCode = 58;   // 2592x1944

// Width and height of a code (a negative code is taken plus 128); 0 x 0 for
// codes above 60 and below -128. -1 when an output is null, else 0.
int GetResolutionSize(int code, int* width, int* height);
// The first code whose size matches within 16-pixel alignment (348x240
// gives 2); 0 when none does.
int FindResolutionCode(int width, int height);
// FindResolutionCode of a text "<width>x<height>" (either case of x); 0 for an
// empty text or one without x.
int ResolutionCodeFromText(QStringView text);
// 1 unless the code is that of 2592x1944.
int IsNotMaxResolution(int code);

// The recorder's frame-rate code of a rate: 160 (60 fps), 150 (50 fps), 0..14
// (30 .. 0.2 fps); -1 outside 0.1 .. 61.
int FrameRateBucketCode(float fps);
// Frame interval in microseconds of a code (33333 for undefined codes; codes
// above 100 stand for code - 100 frames per second; a negative code is taken
// plus 128).
int FrameCodeToInterval(int code);
// Frames per second of a code: 1000000 / interval (0 for an interval of 0).
double FrameCodeToFps(int code);

// A frame rate as the recorder writes it ("29.97", "25.0"), read as the C
// library's "%f" does into single precision, whatever the user's locale:
// leading blanks skipped, the longest number at the start taken; 0 when there
// is none. A number beyond single precision is infinity (with its sign), one
// too small for it 0 or the nearest tiny value.
float FrameRateFromText(QStringView text);
