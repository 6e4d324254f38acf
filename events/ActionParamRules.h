#pragma once
// The action parameter editors without widgets: the value lists of the
// list editor (alarm outputs, a camera's PTZ presets and tours, snapshot
// counts) with the live control's PTZ answers read into them, how an action's
// stored param maps to the editors' controls and back, the rows of the
// neighbour-camera grid and the neighbour list rebuilt from them, the dwell
// list's texts, and the e-mail text's line breaks.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "common/CameraList.h"
#include "common/EventHandlerRecord.h"
#include "common/EventTables.h"

namespace actionparam {

// Presets a camera starts with ("Preset 1" .. "Preset 256").
inline constexpr int kDefaultPresetCount = 256;
// The highest preset index taken from the live control's answer; elements
// with a higher index are ignored, so an answer cannot make the list huge.
inline constexpr int kMaxPresetIndex = 4096;
// Value texts taken from a list keep at most this many characters.
inline constexpr int kMaxValueTextLength = 85;
// The e-mail text and the wave-file path keep at most this many characters.
inline constexpr int kMaxEditTextLength = 509;
// The repeat count of a wave file.
inline constexpr int kMinRepeat = 1;
inline constexpr int kMaxRepeat = 100;

// ---- Value lists -----------------------------------------------------------------

// "Preset 1" .. "Preset 256".
std::vector<QString> DefaultPresetList();
// Reads the live control's preset answer into `list`: every element named
// `preset` anywhere in it with an integer index above 0 (attribute or child
// element `index`) and a non-empty name (attribute or child element `name`)
// sets entry index - 1, the list growing to reach it (up to kMaxPresetIndex).
// False, and the list as it was, when the text does not parse.
bool ApplyPresetXml(QStringView xml, std::vector<QString>* list);
// The `name` (attribute or child element) of every element named `tour`, in
// document order, empty for one without; none when the text does not parse.
std::optional<std::vector<QString>> ReadTourXml(QStringView xml);

// What the list editor asks the live control for a camera's PTZ lists: the
// answer text, or none when there is no control or it failed.
enum class PtzKind { Presets = 0, Tours = 1 };
using PtzSource = std::function<std::optional<QString>(std::uint32_t cameraKey, PtzKind kind)>;

// The camera's presets: the defaults, named from the control's answer.
std::vector<QString> CameraPresets(std::uint32_t cameraKey, const PtzSource& source);
// The camera's tours; none when the control gives none.
std::vector<QString> CameraTours(std::uint32_t cameraKey, const PtzSource& source);

// The value list of an action with a list editor for the source camera
// (null for the client): alarm names (camera event rows 4 to 7, as the table
// names them now) for id 1, presets for id 4 and tours for id 5 (both empty
// for the client), snapshot counts for id 14; empty for other ids.
std::vector<QString> ActionValueList(std::int32_t actionId, const CCameraInfo* camera, const PtzSource& source);
// The value label by action id: COMMON/alarm "Alarm", LIVE_PTZ_DIALOG/preset
// "Preset", LIVE_PTZ_DIALOG/tour "Tour", and for the snapshot count the
// handler text with every "(" put on a new line; empty for other ids.
QString ActionValueLabel(std::int32_t actionId, const HandlerTexts& texts);

// ---- The list editor's value ------------------------------------------------------

// The list position a stored param shows: bits 0 to 14, less one for "Goto
// PTZ preset" (whose param is the preset number).
int ListIndexFromParam(std::int32_t actionId, std::int32_t param);
// The param stored for a list position and On/Off choice.
std::int32_t ParamFromListIndex(std::int32_t actionId, int index, bool on);
// Whether bit 15 (On) of a param is set.
inline bool ParamOn(std::int32_t param) { return (param & HandlerActionEntry::kOnBit) != 0; }
// A value text as the editors keep it (at most kMaxValueTextLength characters).
QString CutValueText(const QString& text);
// The position of a text in a value list, compared without regard to case
// with the list's texts as the editors keep them; -1 when it is not there.
int FindValueText(const std::vector<QString>& list, const QString& text);

// ---- The neighbour-camera grid ------------------------------------------------------

// One row of the grid: a camera other than the source.
struct NeighborRow {
    std::uint32_t key = 0;
    QString name;
    bool selected = false;
    QString value;  // mode 2: the text shown in the value column
    friend bool operator==(const NeighborRow&, const NeighborRow&) = default;
};

// The value list of every other camera by key (mode 2).
using ValueLists = std::map<std::uint32_t, std::vector<QString>>;

// The cameras to offer: every camera of the list in order except the source
// (the same record, or a camera with the source's key).
std::vector<const CCameraInfo*> OtherCameras(const CameraList& cameras, const CCameraInfo* source);

// The value lists of the other cameras for a mode-2 action: their presets for
// id 4, their tours for id 5, a copy of `ownList` for other ids.
ValueLists NeighborValueLists(std::int32_t actionId, const std::vector<const CCameraInfo*>& others,
                              const std::vector<QString>& ownList, const PtzSource& source);

// The rows: selected when the camera is among the neighbours; in mode 2 the
// value column shows the text at the neighbour's param in the camera's list,
// and an unselected row (or a param outside the list) its first text.
std::vector<NeighborRow> BuildNeighborRows(const std::vector<const CCameraInfo*>& others,
                                           const std::vector<NeighborCamera>& neighbors, int neighborMode,
                                           const ValueLists& lists);
// The neighbours the rows stand for, in row order: each selected row's key
// with, in mode 2, the position of its value text in its camera's list
// (without regard to case), else -1; -1 also when the text is not there.
std::vector<NeighborCamera> NeighborsFromRows(const std::vector<NeighborRow>& rows, int neighborMode,
                                              const ValueLists& lists);

// ---- Dwell time and texts -------------------------------------------------------------

// The dwell list's texts: the DwellTimeTable values in decimal, 0 as `continuous`.
std::vector<QString> DwellListTexts(const QString& continuous);
// The dwell time at a list position; the first entry for a position outside.
std::int32_t DwellAt(int index);

// The e-mail text shown in the edit (line breaks "\n") and stored back
// ("\r\n" line breaks, at most kMaxEditTextLength characters, never ending
// inside a line break).
QString TextForEdit(const QString& stored);
QString TextForStore(const QString& edited);
// A path or a line text cut to kMaxEditTextLength characters.
QString CutEditText(const QString& text);
// A repeat count inside 1..100.
int ClampRepeat(int repeat);

}  // namespace actionparam
