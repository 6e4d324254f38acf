#pragma once
// The rules of the recording page's settings grid, without windows: its
// columns, the choices a row offers, what a row shows of a camera's recording
// stream, how an entry is kept within the camera's capabilities, and what
// copying one camera's value to another does.
//
// Every stream value is the camera's recording settings (set 1) of its
// current recording stream; a getter below zero means "not known".

#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "common/CameraInfo.h"
#include "platform/Variant.h"

namespace recgrid {

enum Column : int {
    kRecord = 0,
    kName,
    kPre,
    kPost,
    kStream,
    kPreference,
    kResolution,
    kFrameRate,
    kQuality,
    kBitrate,
    kIFrame,
    kAudio,
    kColumnCount
};

struct ColumnSpec {
    const char16_t* key;    // language key of section RECORD_SETUP_NOTEBOOK
    const char16_t* title;  // default title
    int width;
    int type;  // grid type code
    int param;
    VARTYPE vt;
};
extern const std::array<ColumnSpec, kColumnCount> kColumns;

inline constexpr int kPreMax = 30;
inline constexpr int kPostMax = 180;
inline constexpr int kIFrameMax = 255;
inline constexpr int kRecordingSet = 1;

// The texts of cells without a value.
QString UnknownText();       // "-"
QString NotAvailableText();  // "N/A" (or its language text)

struct Choice {
    int value;
    QString text;
    friend bool operator==(const Choice&, const Choice&) = default;
};
// Streams 0..3 while i <= dual or i <= current; with dual 1, stream 1 is
// named by the first word of its name.
std::vector<Choice> StreamChoices(int dual, int current);
// Position and "WxH" of every allowed resolution.
std::vector<Choice> ResolutionChoices(const std::vector<ResolutionEntry>& list);

// What the grid needs of one stream of a camera.
struct StreamValues {
    int algorithm = -1;
    int preference = -1;
    int resolution = -1;
    double frameRate = -1;
    int quality = -1;
    int bitrate = -1;
    int iframe = -1;
    bool range = false;  // frame rates from the stream's own capability range
    int frameRateMin = 0;
    int frameRateMax = 0;
    std::vector<ResolutionEntry> resolutions;
    // Preference, resolution, frame rate, quality, bitrate and I-frame all known.
    bool AllKnown() const;
    // The position of the stream's resolution in its list.
    std::optional<int> ResolutionPosition() const;
};
StreamValues ReadStream(const CCameraInfo& camera, int stream);

// Range cameras: value k = rate min + k; others: the seventeen rates by code.
std::vector<Choice> FrameRateChoices(const StreamValues& values);
// The frame-rate cell's value for a stored rate, and the rate of a cell value.
// Nothing for a range value above the stream's highest rate.
int FrameRateCell(const StreamValues& values);
std::optional<double> FrameRateOfCell(const StreamValues& values, int cellValue);

// Cells 5..10 as the fill shows them, and whether the preference cell can be
// edited.
struct RowLayout {
    std::array<platform::Variant, 6> cells;  // preference .. I-frame
    bool preferenceEnabled = true;
    const platform::Variant& Cell(int column) const { return cells[column - kPreference]; }
};
RowLayout FillLayout(const StreamValues& values);

// An entry for a value limited by a capability range: unknown limits (max 0)
// store nothing and show the current value; a number outside is kept at the
// nearer limit (compared unsigned: a negative entry is above the maximum); an
// entry that is not a number stores the minimum.
struct Clamped {
    bool store = false;
    int value = 0;  // stored and shown
};
Clamped ClampToCapability(const platform::Variant& entry, int current, DWORD minimum, DWORD maximum);
// Pre and post times kept within their ranges.
int ClampPre(int value);
int ClampPost(int value);

// Copying one camera's cell value to another camera. Each returns what the
// target's cell shows afterwards, or nothing when the target is left as it is.
// Resolution: the source's entry at `position` of its own stream's list,
// matched by size in the target's list for its stream (its last entry when it
// has no such size).
std::optional<int> PropagateResolution(const CCameraInfo& source, int position, CCameraInfo* target);
// Frame rate: range targets take their rate minimum + value (nothing above
// their maximum); other targets take the value as a rate code.
std::optional<int> PropagateFrameRate(int value, CCameraInfo* target);
// Bitrate and I-frame: within the target's known capability range.
std::optional<int> PropagateBitrate(int value, CCameraInfo* target);
std::optional<int> PropagateIFrame(int value, CCameraInfo* target);

}  // namespace recgrid
