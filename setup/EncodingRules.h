#pragma once
// Rules that the encoder and recording setup pages share: the recorder's
// frame-rate codes as the grids show them, the frame-rate range of a stream
// that takes its rate as a number, and the limits of typed bitrate and
// I-frame values. No widgets.

#include <QStringView>
#include <optional>
#include <vector>

#include "platform/WinTypes.h"

// The recorder code of a frame rate: that of the first entry of
// FrameRateValueTable within 0.01 of the rate; 0 (30 frames per second) when
// none is.
int FrameRateToCode(double rate);

// The position in FrameRateTextList of a recorder code: 0..14 give code + 2,
// 160 gives 0, 150 gives 1, every other code 2 (30 frames per second).
int FrameRateCodeToIndex(int code);

// A code as a frame-rate cell shows it: 0..14, 150 and 160 as they are, any
// other code 0 (30 frames per second), the rate FrameRateCodeToIndex gives it.
int NormalizeFrameRateCode(int code);

// The rate a code stands for, as the records keep a chosen rate: the table
// rate passed through single precision (0.6 becomes 0.6000000238418579).
double FrameRateOfCode(int code);

// The value of a frame-rate cell: for a stream whose rate is a plain number
// (rangeStream) the rate less the stream's lowest rate, truncated; otherwise
// the recorder code of the rate.
int FrameRateCellValue(double rate, bool rangeStream, DWORD capFrameRateMin);

// The rates a range stream offers, lowest first: every whole rate from the
// lowest to the highest, within the 0..60 a record can hold. Empty when the
// lowest is above the highest.
std::vector<int> RangeFrameRates(DWORD capFrameRateMin, DWORD capFrameRateMax);

// The rate a range-stream cell value stands for (lowest rate + value), or
// nothing when it lies above the stream's highest rate or outside 0..60.
std::optional<double> RangeFrameRateOfValue(DWORD capFrameRateMin, DWORD capFrameRateMax, int value);

// A typed whole number: blanks around it allowed, a sign allowed. Nothing
// for an empty or otherwise unreadable text; a number beyond 32 bits is
// clipped to the nearest 32-bit value.
std::optional<int> ReadTypedInteger(QStringView text);

// What a typed bitrate or I-frame value becomes against the stream's limits.
// Nothing when the highest value is not known (0): the cell shows the stored
// value again and nothing is stored. Otherwise, comparing as unsigned 32-bit
// numbers (a negative entry counts as above the highest): above the highest
// gives the highest, below the lowest the lowest, an unreadable text the
// lowest, anything else the value itself.
std::optional<DWORD> ClampTypedToLimits(QStringView typed, DWORD capMin, DWORD capMax);

// A value copied from another camera, held to this camera's limits where it
// knows them (highest not 0); unknown limits keep the value.
DWORD ClampToKnownLimits(DWORD value, DWORD capMin, DWORD capMax);
