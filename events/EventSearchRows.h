#pragma once
// Widget-free rules of the events window's Search page: the request document
// (search_param, kelm 2651), the event types it asks for, and the reading of
// the recorder's reply into list rows with their paging (at most 500 events a
// reply; a full reply offers the next 500). The reply is outside input: every
// text is cut to its buffer, numbers are read strictly, and a reply that does
// not parse lists nothing.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/TimeUtils.h"
#include "events/EventListRow.h"
#include "events/EventLogRules.h"

namespace eventsearch {

inline constexpr int kMaxCount = 500;             // events a reply holds at most
inline constexpr int kMaxResultRows = 4000;       // the result list keeps the newest rows
inline constexpr int kTextLength = 255;           // reply texts and composed event texts
inline constexpr int kLabelLength = 98;           // the six labels
inline constexpr int kCameraLength = 255;         // the camera edit

// FILETIME: 100-nanosecond intervals since 1601-01-01 00:00:00 UTC.
inline constexpr std::int64_t kFileTimeOf1970 = 116444736000000000LL;
inline constexpr std::int64_t kFileTimePerMs = 10000LL;
// The FILETIME of milliseconds since 1970 (UTC).
std::int64_t FileTimeOfMsecs(std::int64_t msecsSince1970);
// Seconds since 1970 of a FILETIME, clamped to the unsigned 32-bit range
// (0 before 1970).
std::uint32_t SecondsOfFileTime(std::int64_t fileTime);

// The labels that compose event texts (defaults here; the page loads the
// language texts, at most kLabelLength characters each).
struct SearchLabels {
    QString localEvent = QStringLiteral("Local event");                        // EVENT_SEARCH_DIALOG/txt_local_event
    QString on = QStringLiteral("On");                                         // COMMON/on
    QString off = QStringLiteral("Off");                                       // COMMON/off
    QString disconnected = QStringLiteral("disconnected");                     // EVENT_HANDLER_DIALOG/system_event3
    QString terminated = QStringLiteral("terminated");                         // EVENT_SEARCH_DIALOG/nvr_term
    QString drive = QStringLiteral("Initialization of drive %c: failed.");     // EVENT_SEARCH_DIALOG/drive_init_fail
};
// The defaults replaced by the language texts that fit.
SearchLabels LoadSearchLabels();

// ---- The request ------------------------------------------------------------

// The events asked for: the OR of the masks of the checked camera rows (0 to
// 16); a checked row 17 adds every system event.
std::uint64_t SearchEventMask(const std::vector<bool>& checked, const eventlog::EventTypeCopy& copy);

struct SearchRequest {
    QString camera = QStringLiteral("*");  // "*": all cameras; cut to kCameraLength
    std::int64_t fromTime = 0;             // FILETIME; 0 with "First"
    std::int64_t toTime = 0;               // FILETIME; 0 with "Last"
    std::uint64_t events = 0;
};
// <search_param> with camera, from_time, to_time, max_count (500), flag (0)
// and events (lower-case hexadecimal without "0x"), in that order.
QString SearchParamDocument(const SearchRequest& request);

// ---- The reply --------------------------------------------------------------

// One row of the result list.
struct SearchRow {
    QString camera;
    QString event;
    QString dateTime;  // local date and time, "%04d/%02d/%02d %02d:%02d:%02d"
    EventListRow row;
    friend bool operator==(const SearchRow&, const SearchRow&) = default;
};

// One event element as the reply holds it (texts cut to kTextLength).
struct SearchEvent {
    QString camera;
    std::uint64_t serverId = 0;
    std::uint64_t mask = 0;
    std::optional<std::int64_t> time;  // FILETIME; none without a readable time element
    QString state;
    QString data;
};

// The event text of one event (camera text adjusted: the client's own events
// show the local-event label).
struct ComposedEvent {
    QString camera;
    QString event;
};
ComposedEvent ComposeEvent(const SearchEvent& event, const SearchLabels& labels,
                           const eventlog::EventTypeCopy& copy);

struct SearchReply {
    std::vector<SearchRow> rows;  // in reply order
    int eventElements = 0;        // N: every event element of the reply
    int rowsToDrop = 0;           // the rows of the last time, listed again by the next page
    std::optional<std::int64_t> lastTime;  // T of the last event element with a time
};
// Reads a reply; an unreadable one, or one without elements, gives no rows.
SearchReply ReadSearchReply(const QString& reply, const SearchLabels& labels, const eventlog::EventTypeCopy& copy,
                            const TIME_ZONE_INFORMATION& zone);

// Whether a reply offers the next page: N at least 500 and different from the
// rows to drop, and a last time that moves the search on (later than the
// request's from-time; otherwise the recorder would answer the same page
// again).
bool OffersNextPage(const SearchReply& reply, std::int64_t requestFromTime);

}  // namespace eventsearch
