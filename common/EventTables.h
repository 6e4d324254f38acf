#pragma once
// The event and action types of event handlers, shared by the handler set-up,
// the central view's executor and the Events window.
//
// An event source is one camera or the client itself ("System"). A camera
// offers the camera events and the recorder actions, the client offers the
// system events and the client actions. Event codes are 64-bit masks compared
// as a whole. Action ids are what a handler's action entry stores and what the
// executor dispatches on.
//
// The tables are process-wide. Their codes and ids never change; their display
// names start in English and are replaced by language texts when the event
// handler page initialises (LocalizeEventTables), after which every user of
// the tables sees the localised names. The accessors hand out copies and may be
// called from any thread.

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

// One row of an event table.
struct EventTypeInfo {
    QString name;         // display name, at most kEventTypeNameLength characters
    QString description;  // placeholder description of the catalogue
    std::uint64_t mask = 0;
};

// One row of an action table.
struct ActionTypeInfo {
    QString name;                    // display name, at most kEventTypeNameLength characters
    std::int32_t id = -1;            // HandlerActionId; -1 only in the end row
    std::int32_t editor_kind = 0;    // ActionEditorKind
    std::int32_t has_duration = 0;   // non-zero: the editor shows its dwell time or repeat count
    std::int32_t neighbor_mode = 0;  // ActionNeighborMode
};

// Longest row name kept from a language file (the rows hold 100 characters
// with the terminator).
inline constexpr int kEventTypeNameLength = 99;
// Longest handler text kept from a language file (256-character buffers).
inline constexpr int kHandlerTextLength = 255;

inline constexpr int kCameraEventCount = 17;
inline constexpr int kSystemEventCount = 26;
inline constexpr int kRecorderActionCount = 13;
inline constexpr int kClientActionCount = 4;

// Masks of the camera events that other code tests by bit.
enum CameraEventMask : std::uint64_t {
    kEventSensor1 = 0x8,
    kEventSensor2 = 0x10,
    kEventSensor3 = 0x20,
    kEventSensor4 = 0x40,
    kEventBuzzer = 0x80,
    kEventAlarm1 = 0x100,
    kEventAlarm2 = 0x200,
    kEventAlarm3 = 0x400,
    kEventVideoLoss = 0x800,
    kEventMotion = 0x1000,
    kEventSerial = 0x2000,
    kEventAudio = 0x4000,
    kEventAlarm4 = 0x10000,
    kEventTime1 = 0x100000000ULL,
    kEventTime2 = 0x200000000ULL,
    kEventTime3 = 0x400000000ULL,
    kEventTime4 = 0x800000000ULL,
};
inline constexpr std::uint64_t kSensorEventMasks = kEventSensor1 | kEventSensor2 | kEventSensor3 | kEventSensor4;
inline constexpr std::uint64_t kAlarmEventMasks = kEventAlarm1 | kEventAlarm2 | kEventAlarm3 | kEventAlarm4;
inline constexpr std::uint64_t kTimeEventMasks = kEventTime1 | kEventTime2 | kEventTime3 | kEventTime4;

// Action ids (8 and 11 are not used).
enum HandlerActionId : std::int32_t {
    kActionPopupVideo = 0,
    kActionCameraAlarm = 1,
    kActionPlayWave = 2,
    kActionEmail = 3,
    kActionGotoPreset = 4,
    kActionPtzTour = 5,
    kActionStreamControl = 6,
    kActionPcSpeaker = 7,
    kActionBlinkChannel = 9,
    kActionScreen1x1 = 10,
    kActionPcMic = 12,
    kActionSendWave = 13,
    kActionSnapshot = 14,
};

// The parameter editor of an action.
enum ActionEditorKind : std::int32_t {
    kEditorNone = 0,        // no parameters
    kEditorOnOff = 1,       // On/Off, optional dwell time
    kEditorList = 2,        // value from a list, optional dwell time
    kEditorText = 3,        // text (e-mail content)
    kEditorWaveFile = 4,    // wave file, optional repeat count
    kEditorDwellOnly = 5,   // dwell time only
    kEditorListOnOff = 6,   // value from a list with On/Off, optional dwell time
};

// What the action editor offers besides the source camera.
enum ActionNeighborMode : std::int32_t {
    kNeighborsNone = 0,       // no other cameras
    kNeighborsCheck = 1,      // a check list of the other cameras
    kNeighborsWithValue = 2,  // the other cameras with a value each (preset, tour, alarm output)
};

// ---- The shared tables (copies of the current rows) ------------------------

std::vector<EventTypeInfo> CameraEventTable();    // 17 rows
std::vector<EventTypeInfo> SystemEventTable();    // 26 rows
std::vector<ActionTypeInfo> RecorderActionTable(); // 13 rows
std::vector<ActionTypeInfo> ClientActionTable();  // 4 rows (the end row is ClientActionRow(-1))

// The built-in rows with their English names, untouched by localisation (for
// windows that keep and translate a copy of their own).
std::vector<EventTypeInfo> DefaultCameraEventTable();
std::vector<EventTypeInfo> DefaultSystemEventTable();

// One row by index. An index outside the table gives an empty row: for events
// an empty name with mask 0, for actions the client table's end row (empty
// name, id -1), so that an unknown type is shown with an empty name.
EventTypeInfo CameraEventRow(int index);
EventTypeInfo SystemEventRow(int index);
ActionTypeInfo RecorderActionRow(int index);
ActionTypeInfo ClientActionRow(int index);

// ---- Lookups ----------------------------------------------------------------

// The index of the first row whose mask equals the given one (all 64 bits), else -1.
int FindCameraEventType(std::uint64_t mask);
int FindSystemEventType(std::uint64_t mask);
// The index of the row with that action id, else -1 (the end row is not searched).
int FindRecorderAction(std::int32_t id);
int FindClientAction(std::int32_t id);
// The largest action id of both action tables (14).
int GetMaxActionId();

// Dwell times in seconds offered by the action editors; 0 means "continuous".
// A dwell-time list's position equals the index here.
inline constexpr std::array<std::int32_t, 8> DwellTimeTable{5, 10, 20, 30, 60, 120, 180, 0};
// The index of the value in DwellTimeTable, or 0 (5 seconds) when it is not there.
int FindDwellIndex(std::int32_t seconds);

// ---- Localisation -----------------------------------------------------------

// Replaces the names of the four shared tables by the texts of section
// EVENT_HANDLER_DIALOG: keys event1..event17, action1..action13,
// system_event1..system_event26 and system_action1..system_action4 (row index
// + 1). Every row starts again from its English name, so a key that the
// current language lacks, or a text longer than kEventTypeNameLength, leaves
// the English name. Uses the process's language service (GetLanguage).
void LocalizeEventTables();

// The same for a caller's own copy of event rows: row i takes the text of
// EVENT_HANDLER_DIALOG under keyPrefix followed by i + 1, when the text has at
// most maxLength characters; other rows keep their names.
void LocalizeEventRows(std::span<EventTypeInfo> rows, QStringView keyPrefix, int maxLength);

// ---- Texts of the handler dialogs -------------------------------------------

struct HandlerTexts {
    QString on = QStringLiteral("On");                                   // COMMON/on
    QString off = QStringLiteral("Off");                                 // COMMON/off
    QString actions = QStringLiteral("Actions");                         // EVENT_HANDLER_DIALOG/actions
    QString no_actions = QStringLiteral("[no actions]");                 // EVENT_HANDLER_DIALOG/no_actions
    QString on_events = QStringLiteral("On events");                     // EVENT_HANDLER_DIALOG/on_events
    QString no_events = QStringLiteral("[no events]");                   // EVENT_HANDLER_DIALOG/no_events
    QString times = QStringLiteral("times");                             // EVENT_HANDLER_DIALOG/times
    QString sec = QStringLiteral("sec");                                 // EVENT_HANDLER_DIALOG/sec
    QString continuous = QStringLiteral("continuous");                   // EVENT_HANDLER_DIALOG/continuous
    QString event = QStringLiteral("Event");                             // EVENT_HANDLER_DIALOG/event
    QString action = QStringLiteral("Action");                           // EVENT_HANDLER_DIALOG/action
    QString settings = QStringLiteral("settings");                       // EVENT_HANDLER_DIALOG/settings
    QString txt_execute = QStringLiteral("Execute the actions\r\nwhen %s is:");  // ONOFF_DIALOG/txt_execute
    QString sensor = QStringLiteral("sensor");                           // COMMON/sensor
    QString alarm = QStringLiteral("alarm");                             // COMMON/alarm
    QString snapshot_count = QStringLiteral("Snapshot count(1 sec interval)");  // EVENT_HANDLER_DIALOG/snapshot_count
    QString schedule = QStringLiteral("Schedule");                       // never localised
};

// A copy of the current process-wide texts.
HandlerTexts GetHandlerTexts();
// Loads every text but snapshot_count and schedule from the language service
// (the event handler page does this when it initialises); each starts again
// from its English default, which stays when the key is missing or the text is
// longer than kHandlerTextLength.
void LoadHandlerTexts();
// Loads snapshot_count in the same way (the edit dialog does this).
void LoadSnapshotCountText();
