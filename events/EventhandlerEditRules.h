#pragma once
// The event handler edit dialog without widgets: the working state of one
// handler (a value set per row of the source's event and action tables, held
// until OK), the summary text with its link and parameter ranges, the
// caption, the editors' titles, the schedule choice, and OK's write-back into
// the record.
//
// Summary positions count every line break ("\r\n") as one position, as the
// summary box does; ranges are [first, last) in those positions.

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/EventHandlerRecord.h"
#include "common/EventTables.h"

namespace handleredit {

// The name edit keeps at most this many characters.
inline constexpr int kMaxNameLength = 99;
// Event and action names as the lists show them in the summary and titles.
inline constexpr int kMaxRowNameLength = 49;
// The event state editor's label keeps at most this many characters.
inline constexpr int kMaxStateLabelLength = 119;

struct EventRow {
    bool checked = false;
    std::int32_t state = 1;
};

struct ActionRow {
    bool checked = false;
    std::int32_t param = 0;
    std::int32_t timeout = 0;
    QString textparam;
    std::int32_t handle_my_cam = 1;
    std::vector<NeighborCamera> neighbors;
};

// One handler being edited.
struct WorkingState {
    bool isSystem = false;
    std::vector<EventTypeInfo> eventTable;   // system events for the client, else camera events
    std::vector<ActionTypeInfo> actionTable; // client actions for the client, else recorder actions
    std::vector<EventRow> events;            // one per eventTable row
    std::vector<ActionRow> actions;          // one per actionTable row
};

// The tables of the source with every row unchecked at its defaults (param 1
// for On/Off and wave-file actions, else 0), then the handler's entries put
// on their rows (found by mask and by id; entries the tables lack are left
// out). For a camera source "Goto PTZ preset" gets param 1 when below 1.
WorkingState LoadWorkingState(const EventHandlerRecord& handler, bool isSystem);

// Whether an event row has a state editor: only a camera source's events
// other than the time events.
bool EventHasStateEditor(const WorkingState& state, int row);

// A clickable name of the summary.
struct SummaryLink {
    int first = 0;
    int last = 0;   // one past the name
    int kind = 0;   // kLinkEvent or kLinkAction
    int row = 0;    // table row
    friend bool operator==(const SummaryLink&, const SummaryLink&) = default;
};
inline constexpr int kLinkEvent = 0;
inline constexpr int kLinkAction = 1;

// A state or parameter part (drawn in kParamColor).
struct SummaryRange {
    int first = 0;
    int last = 0;
    friend bool operator==(const SummaryRange&, const SummaryRange&) = default;
};

struct Summary {
    QString text;  // with "\r\n" line breaks
    std::vector<SummaryLink> links;
    std::vector<SummaryRange> params;
};

// Text colours of the summary box (0xRRGGBB).
inline constexpr std::uint32_t kSummaryTextColor = 0x391C1A;   // RGB(57, 28, 26)
inline constexpr std::uint32_t kSummaryParamColor = 0x8A9A7B;  // RGB(138, 154, 123)

// The parameter part of an action (without its parentheses) by its editor
// kind, as handler descriptions show it; none when the action shows none.
// Kind 1 On/Off; kinds 2 and 6 the value text (kind 6 with On/Off), only when
// there is one; kind 4 the file name and, with a duration, the repeat count,
// unless neither is shown; kind 5 the dwell time or "continuous".
std::optional<QString> ActionParamPart(const ActionTypeInfo& action, std::int32_t param, std::int32_t timeout,
                                       const QString& textparam, const HandlerTexts& texts);
// The file name of a path: the text after its last separator (backslash or
// slash), the whole text when it has none.
QString FileNameOfPath(const QString& path);

// The summary of the working state.
Summary BuildSummary(const WorkingState& state, const HandlerTexts& texts);
// The link at exactly that range; null when there is none.
const SummaryLink* FindLink(const Summary& summary, int first, int last);

// The caption: EVENTHANDLER_EDIT_DIALOG/dlg_caption ("%s event handler - %s")
// with "Modify" or "Add" and the camera's name, or "VMS" for the client.
QString Caption(bool modify, bool isSystem, const QString& cameraName);
// An editor's title: `Event "<name>" settings` or `Action "<name>" settings`.
QString EditorTitle(bool action, const QString& rowName, const HandlerTexts& texts);
// The event state editor's label: txt_execute with the event name, cut.
QString EventStateLabel(const QString& eventName, const HandlerTexts& texts);

// The schedule to select: the last one whose name equals the handler's
// without regard to case, when it uses a schedule with a name; else -1.
int ScheduleSelection(std::span<const HandlerSchedule> schedules, std::int32_t useSchedule,
                      const QString& scheduleName);

// What the dialog's controls hold when OK is pressed.
struct DialogValues {
    QString name;
    bool scheduleChecked = false;
    std::optional<QString> chosenSchedule;  // the list's selection, none without one
};

// OK: the handler's events and actions become the checked rows in row order
// (events with the row's localised name), its name the text cut to 99
// characters; the schedule flag follows the check box, and with a chosen
// schedule its name, else the flag is cleared (the name stays).
void WriteBack(const WorkingState& state, const DialogValues& values, EventHandlerRecord* handler);

}  // namespace handleredit
