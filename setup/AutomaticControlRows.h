#pragma once
// The automatic encoding control grid without widgets: the choice lists, what
// a screen-mode record shows in its row, which cells a row's on/off value
// leaves editable, and what a row's cells give back to the record.
//
// Columns: 0 layout, 1 on/off, 2 stream, 3 preference, 4 resolution,
// 5 frame rate, 6 quality, 7 bitrate, 8 I-frame.

#include <QString>
#include <QStringView>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "common/Records.h"

namespace automode {

inline constexpr int kColumnCount = 9;
enum Column : int {
    kLayout = 0,
    kOnOff = 1,
    kStream = 2,
    kPreference = 3,
    kResolution = 4,
    kFrameRate = 5,
    kQuality = 6,
    kBitrate = 7,
    kIFrame = 8,
};
// The frame-rate list of a restricted row.
inline constexpr int kRestrictedRates = 1;
inline constexpr int kRestricted = 3;
inline constexpr int kHighestResolutionCode = 30;

// The resolution codes 0..30 ordered by pixel count, then code: an entry's
// value in the grid is its position here.
const std::vector<int>& ResolutionOrder();
// "%dx%d" of a code's size.
QString ResolutionText(int code);

// The frame-rate entries of a list: value and rate.
struct RateEntry {
    int value;
    double rate;
};
std::vector<RateEntry> FrameRateEntries(int listId);
// The value of the entry within 0.01 of the rate; nothing when none is.
std::optional<int> FrameRateValue(int listId, double rate);
// The list a row's frame-rate cell uses for its on/off value.
int FrameRateListOf(int onOff);

// Which of the cells 0..8 a row's on/off value leaves editable.
std::array<bool, kColumnCount> EditableCells(int onOff);

// What a row's cells hold, as the grid gives them back.
struct RowInput {
    QString onOff;       // value
    QString stream;      // value
    QString preference;  // value
    QString resolution;  // the shown text
    QString frameRate;   // the shown text
    QString quality;     // value (empty or the not-available text when not shown)
    QString bitrate;     // value
    QString iframe;      // value
};

// Which typed value of a row lies outside what a record can keep: the
// column (kBitrate or kIFrame), or nothing when the row can be stored.
std::optional<int> RowInputError(const RowInput& input);
// Stores the row's values into the record; a value outside its range
// leaves the record's field as it is.
void StoreRow(CModeInfo& mode, const RowInput& input);

}  // namespace automode
