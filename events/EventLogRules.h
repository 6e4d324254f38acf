#pragma once
// Widget-free rules of the events window's Log page: the window's own copy of
// the event type tables, which arriving events the log filter lets through,
// the filter the type list's checks give (its document for the recorder is
// view/LogEventFilter.h's), the date-and-time text of a row, the list's
// cap, and the column widths of the Log list and the Search result list.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/EventTables.h"
#include "common/TimeUtils.h"

namespace eventlog {

// The Log list keeps at most this many rows: a row added to a list that
// already holds more than kTrimAbove rows pushes the oldest one out, so the
// list never holds more than kMaxLogRows (4001) rows.
inline constexpr int kTrimAbove = 4000;
inline constexpr int kMaxLogRows = kTrimAbove + 1;

// The type lists: one row per camera event type, then the local-events row.
inline constexpr int kLocalEventsRow = kCameraEventCount;  // 17
inline constexpr int kTypeRows = kCameraEventCount + 1;    // 18

// The window's copy of the two event tables (17 camera rows, 26 system rows),
// with the same names and codes as the shared ones. The Log page translates
// the names of its copy; the shared tables are never touched.
struct EventTypeCopy {
    std::vector<EventTypeInfo> camera = DefaultCameraEventTable();
    std::vector<EventTypeInfo> system = DefaultSystemEventTable();
};

// The names as the Log page shows them: camera row i takes
// EVENT_HANDLER_DIALOG/event<i+1>, system row i EVENT_HANDLER_DIALOG/
// system_event<i+1>, except system row 10 ("Drive initialization error"),
// which takes EVENT_SEARCH_DIALOG/drive_init_fail. A missing key, or a text
// longer than 255 characters, keeps the English name.
void TranslateEventTypes(EventTypeCopy* copy);

// The OR of the masks of the camera rows (every camera event logged).
std::uint64_t AllCameraEvents(const EventTypeCopy& copy);
// The OR of the masks of the system rows.
std::uint64_t AllSystemEvents(const EventTypeCopy& copy);

// The log filter: the camera events listed, and whether the client's own
// events (negative masks) are listed.
struct LogFilter {
    std::uint64_t serverEvents = 0;
    std::uint64_t localEvents = 1;
    friend bool operator==(const LogFilter&, const LogFilter&) = default;
};

// Whether an arriving event is listed: a mask that is negative as a signed
// 64-bit value when the local-events flag is non-zero; any other mask when it
// equals a camera row's mask exactly and that mask has a bit in common with
// the filter. A system event code (or two camera bits at once) never is.
bool IsListed(std::uint64_t mask, const LogFilter& filter, const EventTypeCopy& copy);

// The filter that the type list's 18 check states give (rows 0 to 16 the
// camera rows, row 17 the local events); missing states count as unchecked.
LogFilter FilterFromChecks(const std::vector<bool>& checked, const EventTypeCopy& copy);
// The reverse: the check states the filter gives to the 18 rows.
std::vector<bool> ChecksFromFilter(const LogFilter& filter, const EventTypeCopy& copy);
// What the operator changed in the check states since they showed `given`,
// taken onto the recorder's filter as it is `now`: a row whose state differs
// from what `given` gave it sets or clears its mask; every other bit (rows
// the operator left, events no row shows) stays as `now` has it.
LogFilter TakeCheckEdits(const std::vector<bool>& checked, const LogFilter& given, const LogFilter& now,
                         const EventTypeCopy& copy);

// "%04d/%02d/%02d %02d:%02d:%02d" of a local time.
QString DateTimeText(const SYSTEMTIME& local);
// The date and time of a Log row: seconds since 1970 (UTC) in the zone's local
// time. The whole unsigned 32-bit range is valid (times after 2038 too).
QString LogTimeText(std::uint32_t time, const TIME_ZONE_INFORMATION& zone);

// ---- Column widths of the two event lists -----------------------------------

struct ColumnWidths {
    int camera = 0;
    int event = 0;
    int time = 0;
    friend bool operator==(const ColumnWidths&, const ColumnWidths&) = default;
};

// The widths at initialisation for a list W pixels wide: 28 %, 50 % and 22 %
// (integer divisions).
ColumnWidths InitialColumnWidths(int listWidth);

// Settling the columns once rows were added: while not settled, a column
// width that differs from the kept one means the user has resized a column
// (settled, nothing changes); else, once the list shows a vertical scroll
// bar, the event column gives up the scroll bar's width (settled). No value
// while nothing is to change.
struct ColumnSettling {
    bool settled = false;
    std::optional<int> eventWidth;  // the event column's new width
};
ColumnSettling SettleColumns(bool settled, const ColumnWidths& kept, const ColumnWidths& current,
                             bool verticalScrollBarShown, int scrollBarWidth);

}  // namespace eventlog
