/*
 * Converts a frame rate to its table code, or 0 when no rate lies within 0.01, and a code to a
 * list index, with 2 as fallback.
 */
#pragma once
// Temporary: frame-rate conversions until the shared encoding rules land.
#include <cmath>
#include "common/OptionTables.h"
inline int FrameRateToCode(double rate)
{
    for (int i = 0; i < kFrameRateCount; ++i)
        if (std::fabs(FrameRateValueTable[i] - rate) < 0.01)
            return FrameRateCodeTable[i];
    return 0;
}
inline int FrameRateCodeToIndex(int code)
{
    if (code >= 0 && code < kFrameRateCount - 2)
        return code + 2;
    if (code == 160)
        return 0;
    if (code == 150)
        return 1;
    return 2;
}
