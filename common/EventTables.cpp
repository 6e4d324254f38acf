/*
 * Turns four constant tables of event and action definitions into the rows the rest of the program
 * reads. The constants hold codes and English names; one shared set of rows, guarded by a mutex,
 * holds the names currently shown. Accessors copy rows out under that lock, while lookups by mask
 * or id search the constants without it. Both keep the same row order, so an index from a lookup
 * fits the matching row accessor. Localisation builds new rows aside and moves them in under the
 * lock, which also covers the handler texts.
 */
#include "common/EventTables.h"

#include <algorithm>
#include <mutex>

#include "common/Language.h"

namespace {

// Holds a pointer to a literal instead of a QString so that whole tables can be constexpr.
struct EventRowDef {
    const char16_t* name;
    std::uint64_t mask;
};

struct ActionRowDef {
    const char16_t* name;
    std::int32_t id;
    std::int32_t editorKind;
    std::int32_t hasDuration;
    std::int32_t neighborMode;
};

// Row order matters: row i is localised by the key "event" followed by i + 1, and lookups return
// i. Alarm4 sits at index 7 and so takes event8, although its mask 0x10000 lies apart from the
// other alarm masks. Inserting or moving a row shifts the keys of its neighbours. Fewer rows than
// the count would still compile and leave entries with a null name and mask 0.
constexpr std::array<EventRowDef, kCameraEventCount> kCameraEvents{{
    {u"Sensor1", kEventSensor1},
    {u"Sensor2", kEventSensor2},
    {u"Sensor3", kEventSensor3},
    {u"Sensor4", kEventSensor4},
    {u"Alarm1", kEventAlarm1},
    {u"Alarm2", kEventAlarm2},
    {u"Alarm3", kEventAlarm3},
    {u"Alarm4", kEventAlarm4},
    {u"Video loss", kEventVideoLoss},
    {u"Motion", kEventMotion},
    {u"Serial event", kEventSerial},
    {u"Buzzer", kEventBuzzer},
    {u"Time event 1", kEventTime1},
    {u"Time event 2", kEventTime2},
    {u"Time event 3", kEventTime3},
    {u"Time event 4", kEventTime4},
    {u"Audio event", kEventAudio},
}};

// Related system events share a flag and differ in a small sub-code of the low
// word. "EES disconnected" and "Failed to connect to SMS server" carry the same
// code; a lookup finds the first.
constexpr std::array<EventRowDef, kSystemEventCount> kSystemEvents{{
    {u"Configuration changed", 0x0000000080000000ULL},
    {u"Camera connected", 0x0000000040000000ULL},
    {u"Camera disconnected", 0x0000000040000001ULL},
    {u"Disk full", 0x0000000020000000ULL},
    {u"Disk write failure", 0x0000000008000000ULL},
    {u"No selected disc", 0x0000000004000000ULL},
    {u"Init storage failed", 0x0000000002000000ULL},
    {u"VMS started", 0x0000000010000000ULL},
    {u"Drive added", 0x0000000001000000ULL},
    {u"Drive removed", 0x0000000001000001ULL},
    {u"Drive initialization error", 0x0000000008000001ULL},
    {u"Client connected", 0x0000002000000001ULL},
    {u"Client disconnected", 0x0000002000000000ULL},
    {u"EES connected", 0x0000004000000000ULL},
    {u"EES disconnected", 0x0000100000000000ULL},
    {u"CPU is overloaded", 0x0000008000000000ULL},
    {u"Out of memroy", 0x0000010000000000ULL},
    {u"Memory excess", 0x0000020000000000ULL},
    {u"Network bandwidth is overloaded", 0x0000040000000000ULL},
    {u"Recording: frame discarded", 0x0000080000000000ULL},
    {u"Failed to connect to SMS server", 0x0000100000000000ULL},
    {u"Failed to authenticate user", 0x0000200000000000ULL},
    {u"Failed to start SMS service", 0x0000400000000000ULL},
    {u"Succeeded to send SMS/MMS message", 0x0000800000000001ULL},
    {u"SMS/MMS delivering is impossible. Recepients are not specified", 0x0000800000000002ULL},
    {u"Failed to send SMS/MMS message", 0x0000800000000000ULL},
}};

// Row index and action id are separate numbers: "Blink video channel" is row 0 with id 9 and takes
// the text action1, while id 0 belongs to "Popup video window" in row 2. An index must therefore
// not be used where an id is expected.
constexpr std::array<ActionRowDef, kRecorderActionCount> kRecorderActions{{
    {u"Blink video channel", kActionBlinkChannel, kEditorDwellOnly, 1, kNeighborsCheck},
    {u"Change screen mode to 1x1", kActionScreen1x1, kEditorNone, 0, kNeighborsCheck},
    {u"Popup video window", kActionPopupVideo, kEditorDwellOnly, 1, kNeighborsCheck},
    {u"Video stream control", kActionStreamControl, kEditorOnOff, 0, kNeighborsCheck},
    {u"Control PC mic", kActionPcMic, kEditorOnOff, 0, kNeighborsNone},
    {u"Control PC speaker", kActionPcSpeaker, kEditorOnOff, 0, kNeighborsNone},
    {u"Play wave file", kActionPlayWave, kEditorWaveFile, 1, kNeighborsNone},
    {u"Send wave file to camera", kActionSendWave, kEditorWaveFile, 0, kNeighborsNone},
    {u"E-mail send", kActionEmail, kEditorText, 0, kNeighborsNone},
    {u"Goto PTZ preset", kActionGotoPreset, kEditorList, 0, kNeighborsWithValue},
    {u"Activate PTZ tour", kActionPtzTour, kEditorList, 0, kNeighborsWithValue},
    {u"Camera alarm control", kActionCameraAlarm, kEditorListOnOff, 1, kNeighborsWithValue},
    {u"Snapshot", kActionSnapshot, kEditorList, 0, kNeighborsCheck},
}};

// The client's speaker control shows a dwell time; the camera's does not.
constexpr std::array<ActionRowDef, kClientActionCount> kClientActions{{
    {u"Control PC mic", kActionPcMic, kEditorOnOff, 0, kNeighborsNone},
    {u"Control PC speaker", kActionPcSpeaker, kEditorOnOff, 1, kNeighborsNone},
    {u"Play wave file", kActionPlayWave, kEditorWaveFile, 1, kNeighborsNone},
    {u"E-mail send", kActionEmail, kEditorText, 0, kNeighborsNone},
}};

constexpr QStringView kEventTablesSection = u"EVENT_HANDLER_DIALOG";
constexpr QStringView kDescriptionMarker = u"<<description>>";

// N comes from the array, so the vector has exactly one row per definition, in the same order.
// Each call builds new rows with English names, which is what lets localisation start afresh.
template <std::size_t N>
std::vector<EventTypeInfo> MakeEventRows(const std::array<EventRowDef, N>& defs)
{
    std::vector<EventTypeInfo> rows;
    rows.reserve(N);
    for (const EventRowDef& def : defs)
        rows.push_back({QString::fromUtf16(def.name), kDescriptionMarker.toString(), def.mask});
    return rows;
}

template <std::size_t N>
std::vector<ActionTypeInfo> MakeActionRows(const std::array<ActionRowDef, N>& defs)
{
    std::vector<ActionTypeInfo> rows;
    rows.reserve(N);
    for (const ActionRowDef& def : defs)
        rows.push_back({QString::fromUtf16(def.name), def.id, def.editorKind, def.hasDuration, def.neighborMode});
    return rows;
}

// Stops at the first match, so with a repeated code the later row is never returned:
// 0x0000100000000000 in the system table gives 14, not 20.
template <class Def, std::size_t N, class Pred>
int FindRow(const std::array<Def, N>& defs, Pred pred)
{
    const auto it = std::find_if(defs.begin(), defs.end(), pred);
    return it == defs.end() ? -1 : static_cast<int>(it - defs.begin());
}

// Returns the row by value, so a caller inside Locked takes away a copy that no longer depends on
// the shared vector.
template <class Row>
Row RowAt(const std::vector<Row>& rows, int index, Row outside)
{
    // The sign is tested first, so that only non-negative values reach the conversion to size_t.
    if (index < 0 || static_cast<std::size_t>(index) >= rows.size())
        return outside;
    return rows[static_cast<std::size_t>(index)];
}

// Looks the key up and replaces *text when the language has a text of at most
// maxLength characters.
void ReplaceByLanguage(QStringView section, const QString& key, int maxLength, QString* text)
{
    // The lookup works on a copy, so whatever a failed call does to the buffer, the caller's text
    // stays as it was.
    QString buffer = *text;
    if (GetLangText(section, key, &buffer, maxLength) == 0)
        *text = buffer;
}

// Only the name is written; codes, ids and descriptions stay. With the prefix "action", row 0
// reads action1 and row 12 reads action13.
template <class Row>
void LocalizeRows(std::span<Row> rows, QStringView keyPrefix, int maxLength)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        ReplaceByLanguage(kEventTablesSection, keyPrefix.toString() + QString::number(i + 1), maxLength, &rows[i].name);
}

// The process-wide rows and texts. Names change only under the lock; readers
// take copies under it.
struct SharedTables {
    std::mutex mutex;
    std::vector<EventTypeInfo> cameraEvents = MakeEventRows(kCameraEvents);
    std::vector<EventTypeInfo> systemEvents = MakeEventRows(kSystemEvents);
    std::vector<ActionTypeInfo> recorderActions = MakeActionRows(kRecorderActions);
    std::vector<ActionTypeInfo> clientActions = MakeActionRows(kClientActions);
    HandlerTexts texts;
};

SharedTables& Shared()
{
    // A function-local static is built on first use, and the language makes that first
    // construction thread-safe. The mutex inside it therefore exists before anyone can lock it.
    static SharedTables tables;
    return tables;
}

// Runs f on the shared rows under their lock.
template <class F>
auto Locked(F&& f)
{
    // The mutex is not recursive: f must not call an accessor or anything else that goes through
    // Locked, or the thread would lock it twice.
    SharedTables& s = Shared();
    std::lock_guard lock(s.mutex);
    // The result is built before the lock is released, and the plain auto return type makes it a
    // value, never a reference into the shared data.
    return f(s);
}

// The id has to be -1 because 0 is a real action, kActionPopupVideo.
ActionTypeInfo EndRow() { return ActionTypeInfo{QString(), -1, 0, 0, 0}; }

}  // namespace

std::vector<EventTypeInfo> CameraEventTable()
{
    return Locked([&](const SharedTables& s) { return s.cameraEvents; });
}

std::vector<EventTypeInfo> SystemEventTable()
{
    return Locked([&](const SharedTables& s) { return s.systemEvents; });
}

std::vector<ActionTypeInfo> RecorderActionTable()
{
    return Locked([&](const SharedTables& s) { return s.recorderActions; });
}

std::vector<ActionTypeInfo> ClientActionTable()
{
    return Locked([&](const SharedTables& s) { return s.clientActions; });
}

// These read only the constants, so they need no lock and do not see localised names.
std::vector<EventTypeInfo> DefaultCameraEventTable() { return MakeEventRows(kCameraEvents); }
std::vector<EventTypeInfo> DefaultSystemEventTable() { return MakeEventRows(kSystemEvents); }

EventTypeInfo CameraEventRow(int index)
{
    return Locked([&](const SharedTables& s) { return RowAt(s.cameraEvents, index, EventTypeInfo{}); });
}

EventTypeInfo SystemEventRow(int index)
{
    return Locked([&](const SharedTables& s) { return RowAt(s.systemEvents, index, EventTypeInfo{}); });
}

// An index outside the recorder table gives the same blank row as one outside the client table.
ActionTypeInfo RecorderActionRow(int index)
{
    return Locked([&](const SharedTables& s) { return RowAt(s.recorderActions, index, EndRow()); });
}

ActionTypeInfo ClientActionRow(int index)
{
    return Locked([&](const SharedTables& s) { return RowAt(s.clientActions, index, EndRow()); });
}

// Equality, not a bit test: a combination such as kSensorEventMasks (0x78) matches no row and
// gives -1.
int FindCameraEventType(std::uint64_t mask)
{
    return FindRow(kCameraEvents, [mask](const EventRowDef& d) { return d.mask == mask; });
}

// The low word has to take part in the comparison: 0x40000000 gives row 1 (camera connected) and
// 0x40000001 gives row 2 (camera disconnected).
int FindSystemEventType(std::uint64_t mask)
{
    return FindRow(kSystemEvents, [mask](const EventRowDef& d) { return d.mask == mask; });
}

int FindRecorderAction(std::int32_t id)
{
    return FindRow(kRecorderActions, [id](const ActionRowDef& d) { return d.id == id; });
}

int FindClientAction(std::int32_t id)
{
    return FindRow(kClientActions, [id](const ActionRowDef& d) { return d.id == id; });
}

int GetMaxActionId()
{
    // Starts below the smallest valid id, 0. The result is the highest id, not a number of
    // actions, since the ids have gaps.
    int maxId = -1;
    for (const ActionRowDef& d : kRecorderActions)
        maxId = std::max(maxId, d.id);
    for (const ActionRowDef& d : kClientActions)
        maxId = std::max(maxId, d.id);
    return maxId;
}

// 60 gives 4, and 0 (continuous) gives 7. A value that is not offered, such as 45, gives 0, the
// same result as 5 seconds, so a caller cannot tell the two apart.
int FindDwellIndex(std::int32_t seconds)
{
    const auto it = std::find(DwellTimeTable.begin(), DwellTimeTable.end(), seconds);
    return it == DwellTimeTable.end() ? 0 : static_cast<int>(it - DwellTimeTable.begin());
}

void LocalizeEventRows(std::span<EventTypeInfo> rows, QStringView keyPrefix, int maxLength)
{
    LocalizeRows(rows, keyPrefix, maxLength);
}

void LocalizeEventTables()
{
    // Looked up outside the lock, then swapped in as a whole.
    std::vector<EventTypeInfo> cameraEvents = MakeEventRows(kCameraEvents);
    std::vector<EventTypeInfo> systemEvents = MakeEventRows(kSystemEvents);
    std::vector<ActionTypeInfo> recorderActions = MakeActionRows(kRecorderActions);
    std::vector<ActionTypeInfo> clientActions = MakeActionRows(kClientActions);
    // Each prefix belongs to one table and must stay paired with it; a swapped pair would put the
    // names of one table on the codes of another.
    LocalizeRows(std::span(cameraEvents), u"event", kEventTypeNameLength);
    LocalizeRows(std::span(recorderActions), u"action", kEventTypeNameLength);
    LocalizeRows(std::span(systemEvents), u"system_event", kEventTypeNameLength);
    LocalizeRows(std::span(clientActions), u"system_action", kEventTypeNameLength);

    // All four tables change under one lock, so no reader sees a half-replaced table. Two separate
    // accessor calls may still fall on either side of the change, but indexes stay valid because
    // row count and order do not change.
    Locked([&](SharedTables& s) {
        s.cameraEvents = std::move(cameraEvents);
        s.systemEvents = std::move(systemEvents);
        s.recorderActions = std::move(recorderActions);
        s.clientActions = std::move(clientActions);
    });
}

HandlerTexts GetHandlerTexts()
{
    return Locked([&](const SharedTables& s) { return s.texts; });
}

void LoadHandlerTexts()
{
    // A local set is filled first, so the language lookups run without holding the lock.
    HandlerTexts t;  // English defaults
    const auto load = [](QStringView section, const char16_t* key, QString* text) {
        ReplaceByLanguage(section, QString::fromUtf16(key), kHandlerTextLength, text);
    };
    load(u"COMMON", u"on", &t.on);
    load(u"COMMON", u"off", &t.off);
    load(kEventTablesSection, u"actions", &t.actions);
    load(kEventTablesSection, u"no_actions", &t.no_actions);
    load(kEventTablesSection, u"on_events", &t.on_events);
    load(kEventTablesSection, u"no_events", &t.no_events);
    load(kEventTablesSection, u"times", &t.times);
    load(kEventTablesSection, u"sec", &t.sec);
    load(kEventTablesSection, u"continuous", &t.continuous);
    load(kEventTablesSection, u"event", &t.event);
    load(kEventTablesSection, u"action", &t.action);
    load(kEventTablesSection, u"settings", &t.settings);
    load(u"ONOFF_DIALOG", u"txt_execute", &t.txt_execute);
    load(u"COMMON", u"sensor", &t.sensor);
    load(u"COMMON", u"alarm", &t.alarm);

    Locked([&](SharedTables& s) {
        // Carried over inside the same locked step as the replacement. Read any earlier, a
        // snapshot text stored in between by LoadSnapshotCountText would be overwritten.
        t.snapshot_count = s.texts.snapshot_count;  // loaded on its own
        s.texts = std::move(t);
    });
}

void LoadSnapshotCountText()
{
    // Takes the English default from a fresh HandlerTexts, not from the shared texts, so a text of
    // a previous language is not kept when the key is missing.
    QString text = HandlerTexts().snapshot_count;
    ReplaceByLanguage(kEventTablesSection, QStringLiteral("snapshot_count"), kHandlerTextLength, &text);

    // Touches this one field only, so it can run before or after LoadHandlerTexts.
    Locked([&](SharedTables& s) { s.texts.snapshot_count = std::move(text); });
}
