#pragma once
// The recording-mode model of a camera, without windows.
//
// A recording mode (the recorder calls it a legend) is a named set of events
// with a legend colour; the schedule's hour cells hold a mode's event set. A
// camera's event list starts with its own events (the first 17, one bit each
// from the camera-event catalogue); the events after them are events of other
// cameras of the same list ("external" events), named by a context key:
//
//   "<identity>:0x<mask>"   identity = the stream address of an RTSP or ONVIF
//                           camera (address beginning "rtsp" or "onvif", with
//                           case), else "<address>:<port>:<channel>"
//
// with the mask of the event on that camera in lower-case hexadecimal. Keys
// are compared exactly.
//
// Rules kept here:
// - at most 10 modes, no two with the same event set (the set is a mode's
//   identity), every mode created here with a colour no other mode has; the
//   first four modes are fixed;
// - external events take single bits from one range that no own event uses:
//   bits 20..31, then 36..63 (bits 32..35 are the time events), 40 masks in
//   all. Masks never go beyond that range (no shift of 64 or more).

#include <QString>
#include <QStringView>
#include <array>
#include <optional>
#include <vector>

#include "common/CameraInfo.h"
#include "platform/WinTypes.h"

using RecordModeList = std::vector<RecordModeInfo>;
using RecordEventList = std::vector<RecordEventInfo>;

inline constexpr int kMaxRecordModes = 10;
inline constexpr int kFixedRecordModes = 4;
inline constexpr int kLegendColourCount = 10;
inline constexpr int kExternalMaskCount = 40;
// The longest context a record keeps (its field holds 255 code units).
inline constexpr int kMaxContextLength = RecordEventInfo::kContextWidth - 1;
// The longest mode name the dialogs take from their name field.
inline constexpr int kMaxModeNameLength = 254;

// ---- Legend colours ----------------------------------------------------------------

struct LegendRgb {
    int red;
    int green;
    int blue;
    friend bool operator==(const LegendRgb&, const LegendRgb&) = default;
};
// The ten legend colours, shared by the mode editor, the legend and the
// schedule strip.
extern const std::array<LegendRgb, kLegendColourCount> kLegendColours;
// Nothing for an index outside 0..9 (the recorder may send one).
std::optional<LegendRgb> LegendColour(int index);

// ---- Identity texts and keys ----------------------------------------------------------

// True when the address is a whole stream address: it begins with "rtsp" or
// "onvif" (compared with case).
bool IsStreamAddressIdentity(QStringView address);
// The text that names the camera in the keys of its events: the address of an
// RTSP or ONVIF camera, else "address:port:channel". Keys are this text, ":"
// and the mask, so the text before a key's last ":" is its identity text.
QString CameraIdentityText(const CCameraInfo& camera);
// "0x" and the mask in lower-case hexadecimal without leading zeros.
QString EventMaskText(ULONGLONG mask);
// The context key of the camera's event with that mask.
QString EventContextKey(const CCameraInfo& camera, ULONGLONG mask);
// The name an external event gets: "<camera name>:<event name>".
QString ExternalEventName(QStringView cameraName, QStringView eventName);

// ---- Event lists ----------------------------------------------------------------------

// The number of own events at the head of the list (17, fewer for a short list).
int OwnEventCount(const RecordEventList& events);
// The masks of the catalogue's own events.
bool IsOwnEventMask(ULONGLONG mask);
// The position of the first event whose context is exactly `context`, or -1.
// An empty context names nothing and is never found.
int FindEventByContext(const RecordEventList& events, QStringView context, int from = 0);
// True when any of the camera's own events is named by an event of the list.
bool UsesEventsOf(const RecordEventList& events, const CCameraInfo& camera);

// ---- External masks -------------------------------------------------------------------

// The i-th mask of the external range (bit 20 + i for i < 12, then bit 36 +
// (i - 12)); 0 for an index outside 0..39.
ULONGLONG ExternalMask(int index);
// Every bit that the events or the modes' event sets use.
ULONGLONG MasksInUse(const RecordEventList& events, const RecordModeList& modes);
// The lowest mask of the external range that has no bit in `inUse`; 0 when the
// range is used up.
ULONGLONG FreeExternalMask(ULONGLONG inUse);
// Gives the event at position i of the list the range's i-th mask (events
// beyond the range keep theirs; a list never grows past it here).
void RenumberExternalEvents(RecordEventList& external);

// ---- Modes -------------------------------------------------------------------------------

// The smallest colour index 0..9 that no mode has; -1 when all are taken. A
// colour outside 0..9 takes no index.
int FindFreeColour(const RecordModeList& modes);
// `wanted` when it is an index 0..9 that no mode has, else FindFreeColour.
int ChooseColour(const RecordModeList& modes, int wanted);
// The position of the first mode other than `skip` with exactly that event
// set, or -1.
int FindModeWithEventSet(const RecordModeList& modes, ULONGLONG set, int skip = -1);
// After an external event was given up: every mode from the fifth on loses the
// mask's bits, a mode left without events goes, and of the modes that now
// have the same event set only the first stays.
void MergeModes(RecordModeList& modes, ULONGLONG mask);
// The automatic mode name: the names joined by "+".
QString AutomaticModeName(const std::vector<QString>& names);

// The mode name of the editor: follows the checked events until the user types
// a name of their own, and again once it equals an automatic name.
class ModeNameTracker {
public:
    // The checked events changed; returns the name the field shows.
    const QString& OnAutomaticName(const QString& automatic);
    // The user (or a mode selection) put a text into the name field.
    void OnNameEdited(QStringView text);
    const QString& Current() const { return current_; }
    const QString& LastAutomatic() const { return lastAutomatic_; }

private:
    QString lastAutomatic_;
    QString current_;
};

// ---- The external-events choice -------------------------------------------------------------

// Takes the chosen external events into the working lists: modes give up the
// events no longer chosen (MergeModes), follow the events whose mask changed
// (one old-to-new map, so masks that swapped places stay apart), and the
// event list becomes its own events followed by the chosen ones.
void ApplyExternalEvents(RecordEventList& events, RecordModeList& modes, const RecordEventList& chosen);

// ---- Copying modes from another camera ----------------------------------------------------

struct ModeCopyResult {
    int copied = 0;
    // Modes left out because the external range had no mask left for an event.
    int outOfMasks = 0;
};
// Copies the source camera's modes at the given positions into the target's
// working lists, translating each event of a mode:
//  a. an own event (a catalogue mask, or any mask up to 0x2000) keeps its mask;
//  b. an event that names one of the target's own events (identity text of the
//     target before the context's last ":", one of its own masks after it)
//     becomes that own event;
//  c. else the first target event with the same context gives its mask, or a
//     new external event with a free mask of the range is appended.
// A mode is left out when its translated set is empty, equals a target mode's
// set, or no colour is free (ChooseColour); events are appended only for the
// modes that are copied.
ModeCopyResult CopyModes(const CCameraInfo& target, const CCameraInfo& source, const std::vector<int>& modePositions,
                         RecordModeList& targetModes, RecordEventList& targetEvents);
