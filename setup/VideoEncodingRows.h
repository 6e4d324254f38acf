#pragma once
// The encoder grid of the video encoding page without widgets: what a camera
// record shows in its row, the choice lists of the row, the camera's reply to
// a stream-settings query and what it stores, and the copy of one value to
// every camera. The records are the truth: the page re-lays a row from its
// record after every change.
//
// Columns: 0 name, 1 stream, 2 preference, 3 resolution, 4 frame rate,
// 5 quality, 6 bitrate, 7 I-frame; every value is a decimal text.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "common/CameraInfo.h"

namespace encoding {

inline constexpr int kEncoderSet = 0;
inline constexpr int kColumnCount = 8;
enum Column : int {
    kName = 0,
    kStream = 1,
    kPreference = 2,
    kResolution = 3,
    kFrameRate = 4,
    kQuality = 5,
    kBitrate = 6,
    kIFrame = 7,
};

// The text of a value the record does not have.
inline const QString kUnknownText = QStringLiteral("-");

// One entry of a choice list: the value (as the cell holds it) and its text.
using Choice = std::pair<QString, QString>;
using Choices = std::vector<Choice>;

// The streams a camera offers: 0, 1, ... while k is at most the dual-stream
// value or the current stream (at most 3); stream 1 of a camera whose
// dual-stream value is exactly 1 is named by the first word of its name.
Choices StreamChoices(int dual, int currentStream);
// The camera's resolutions of a stream, value = position.
Choices ResolutionChoices(const CCameraInfo& camera, int stream);
// A range stream: its whole rates, value = rate - lowest; otherwise the 17
// table rates with their recorder codes.
Choices FrameRateChoices(const CCameraInfo& camera, int stream);
// "VBR", "CBR" and the eight quality names, value = position.
Choices PreferenceChoices();
Choices QualityChoices();

// What a row shows for its camera.
struct RowCells {
    std::array<QString, kColumnCount> cells;
    bool complete = false;  // every value of the current stream known
    bool rangeStream = false;
};
RowCells RowOf(const CCameraInfo& camera, const QString& notAvailable);

// The preference a row shows as a number; -1 when it shows none.
int ShownPreference(const CCameraInfo& camera);
// The position of a code in the camera's resolution list of a stream.
std::optional<int> ResolutionPosition(const CCameraInfo& camera, int stream, int code);

// ---- Stream-settings replies -----------------------------------------------------

// The elements of a reply in the order they are stored.
inline constexpr int kReplyElementCount = 20;
inline constexpr int kFirstValueElement = 13;  // algorithm .. iframe; before: usertsp, capabilities
extern const std::array<const char*, kReplyElementCount> kReplyElements;

struct StreamReply {
    std::array<std::optional<long long>, kReplyElementCount> values;
    std::optional<long long> Value(const char* element) const;
};

// The reply's document element's children read by their exact names, each
// holding a whole number (blanks around it allowed): settings as signed and
// capabilities as unsigned 32-bit numbers. An element without such a number
// is absent. Nothing when the text is no XML document or none of the
// elements is there.
std::optional<StreamReply> ParseStreamReply(QStringView xml);

// Stores what the reply holds for the stream of the encoder set, through the
// record's setters (which ignore values outside their ranges): with
// capabilities everything, else only algorithm to I-frame.
void StoreStreamReply(CCameraInfo& camera, int stream, const StreamReply& reply, bool withCapabilities);

// The debugger line of a stream's settings as received.
QString SettingsTraceLine(const QString& cameraName, int stream, const StreamReply& reply);

// The failure message: the text, ":\n\t" and the names joined by ", ".
QString FetchFailureText(const QString& message, const QStringList& names);

// ---- Copying one value to every camera -----------------------------------------

struct PropagationSource {
    int column = -1;
    int value = 0;
    // The size the source row's resolution stands for (column 3).
    std::optional<ResolutionEntry> size;
};

// The source of a copy from a camera's row value in a column; nothing when
// the column cannot be copied or the value does not stand for anything.
std::optional<PropagationSource> SourceOf(const CCameraInfo& camera, int column, int value);

// Copies the value to the camera's current stream where it fits (see the
// page); true when the record changed.
bool PropagateTo(CCameraInfo& camera, const PropagationSource& source);

// ---- Edits ------------------------------------------------------------------------

// Stores an edited value of columns 2..5 for the camera's current stream;
// false when the value does not stand for anything.
bool StoreEdit(CCameraInfo& camera, int column, int value);

}  // namespace encoding
