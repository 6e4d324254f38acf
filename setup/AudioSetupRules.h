#pragma once
// What the audio page and its two dialogs decide, without widgets:
//   - the page's values and the audio_setup document they travel in (read
//     from the live control's text, built for the view's apply);
//   - the five wave-file slots over the wave-file list;
//   - default names ("Audio file 1", "Group 3" ...);
//   - the trackbars of the audio/video synchronisation;
//   - the rows of the camera group dialog's two lists and its buttons;
//   - what the session dialog's OK reads.
//
// Not thread-safe; the user-interface thread only.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <vector>

#include "common/AudioStores.h"
#include "common/CameraList.h"
#include "common/ScheduleStore.h"
#include "platform/WinTypes.h"

namespace audiosetup {

// The characters a name and a wave file's text hold (their fields end in a terminator).
inline constexpr int kNameChars = kAudioNameSize - 1;
inline constexpr int kWaveTextChars = kWaveFileTextSize - 1;

// ---- The page's values ------------------------------------------------------------

// Play modes: whose audio the client plays.
inline constexpr int kPlayOff = 0;
inline constexpr int kPlaySelected = 1;
inline constexpr int kPlayVisible = 2;
inline constexpr int kPlayAll = 3;

struct AudioSettings {
    int playMode = kPlaySelected;
    int syncWithVideo = 1;
    int audioBuffering = 500;    // milliseconds
    int resyncThreshold = 300;   // milliseconds
    WaveFileList waveFiles;
    FilePlaySessionList sessions;
    CameraGroupList groups;
};

// Reads an audio_setup text into the settings: the children of the root
// element (whatever its name) by their exact names, numbers read leniently
// (platform::LenientInt32); what is absent stays.
// A text that does not parse changes nothing (S_FALSE). Otherwise the last
// list reader's result (a list that fails part-way keeps what was read
// before the failure), S_OK when no list was there.
HRESULT ReadAudioSetup(QStringView text, const QString& waveFileBase, AudioSettings* settings);

// The audio_setup document of the settings: play_mode, wave_files,
// file_play_sessions, camera_groups, av_sync_check, av_sync_abuff,
// av_sync_resync, one tag a line. E_POINTER for no out text, E_FAIL when it
// cannot be built.
HRESULT BuildAudioSetup(const AudioSettings& settings, QString* text);

// The radio button index (0 off .. 3 all) a play mode checks: any value
// outside 0..3 shows "Off".
int PlayModeButton(int playMode);

// ---- Ids ----------------------------------------------------------------------------

// New ids come from the time and an address, and records made one after the
// other in the same second on the same stack get the same one. Rows, sessions
// and deletions find records by id, so a new record's id is made distinct:
// `id` when no record of the list has it, else the next value that none has
// (never -1).
std::int32_t DistinctId(std::int32_t id, const std::vector<std::int32_t>& taken);
template <class List>
std::vector<std::int32_t> IdsOf(const List& list)
{
    std::vector<std::int32_t> ids;
    for (const auto& record : list)
        ids.push_back(record.id);
    return ids;
}

// ---- Wave-file slots --------------------------------------------------------------

inline constexpr int kWaveSlots = 5;
inline constexpr int kWaveFileIdNone = -1;

// Before the slots show the list: an empty name becomes "<base> <position>"
// (position from 1), an id of -1 a new, distinct id.
void CompleteWaveFiles(WaveFileList* files, const QString& base);
// Slot i (from 0) is usable when it shows a file or is the first free one.
bool SlotUsable(int slot, std::size_t fileCount);
// A slot's texts as the operator left them: its file id (-1 for a free slot),
// its name and its path.
struct SlotTexts {
    std::int32_t id = kWaveFileIdNone;
    QString name;
    QString path;
};
// The list anew from the slots, in slot order (free slots skipped; texts cut
// to 259 characters). False when a file of it has an empty path.
bool ReadWaveFileSlots(const std::vector<SlotTexts>& texts, WaveFileList* files);

// ---- Default names ----------------------------------------------------------------

inline constexpr int kWaveFileNameRange = 6;
inline constexpr int kGroupNameRange = 200;
inline constexpr int kSessionNameRange = 50;

// "<base> <n>" for the smallest n of 1..range that no name of the list has
// (compared exactly); none when every n is taken.
std::optional<QString> MakeDefaultName(const QString& base, int range, const QStringList& taken);
QStringList WaveFileNames(const WaveFileList& files);
QStringList GroupNames(const CameraGroupList& groups);
QStringList SessionNames(const FilePlaySessionList& sessions);

// The name of the record with that id; empty when there is none.
QString WaveFileName(const WaveFileList& files, std::int32_t id);
QString GroupName(const CameraGroupList& groups, std::int32_t id);
QString ScheduleName(const CScheduleStore& schedules, std::int32_t id);

// ---- Audio/video synchronisation --------------------------------------------------

// Trackbar ranges (positions are hundreds of milliseconds).
inline constexpr int kBufferingMin = 0;
inline constexpr int kBufferingMax = 30;
inline constexpr int kResyncMin = 1;
inline constexpr int kResyncMax = 10;
// The position a value shows, within the range.
int TrackbarPosition(int milliseconds, int minimum, int maximum);
// The value label: the milliseconds format (a language text, never trusted)
// filled with the value.
QString MillisecondsText(const QString& format, int milliseconds);

// ---- Camera rows (the page's camera list and the group dialog) --------------------

struct CameraRow {
    QString number;  // "1", "2" ...
    QString name;
    DWORD key = 0;
};
// The group's cameras as rows: the key's position (from 1) as number, the
// camera's name; keys without a camera give no row (their number is skipped).
std::vector<CameraRow> GroupRows(const std::vector<DWORD>& keys, const CameraList& cameras);
// The cameras of the list not in the group, numbered 1, 2 ... in list order.
std::vector<CameraRow> AvailableRows(const std::vector<DWORD>& keys, const CameraList& cameras);
// ">": the key appended unless the group has it.
void AddCamera(std::vector<DWORD>* keys, DWORD key);
// ">>": every camera of the list that the group lacks, in list order.
void AddAllCameras(std::vector<DWORD>* keys, const CameraList& cameras);
// "<": the first occurrence removed.
void RemoveCamera(std::vector<DWORD>* keys, DWORD key);

// ---- The session dialog -------------------------------------------------------------

// What OK reads: the name and the three chosen ids (none: no choice).
struct SessionChoice {
    QString name;
    std::optional<std::int32_t> group;
    std::optional<std::int32_t> file;
    std::optional<std::int32_t> schedule;
};
// Copies the choice into the session field by field, stopping at the first
// that is missing (name empty, no group, no file, no schedule): false then,
// with the fields before it already copied. The name is cut to 255 characters.
bool ReadSession(const SessionChoice& choice, FilePlaySession* session);

}  // namespace audiosetup
