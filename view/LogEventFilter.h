#pragma once
// The recorder's event-log filter (kelm 2652): which camera events
// (`server_events`) and which recorder events (`local_events`) it logs, as
// two 64-bit masks written in hexadecimal. Widget-free.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

#include "common/EditMerge.h"

struct LogEventFilter {
    std::uint64_t serverEvents = 0;
    std::uint64_t localEvents = 1;
    friend bool operator==(const LogEventFilter&, const LogEventFilter&) = default;
};

// A 64-bit hexadecimal number: blanks around it, an optional "0x", then 1 to
// 16 hexadecimal digits and nothing else. No value otherwise.
std::optional<std::uint64_t> ParseHexMask(QStringView text);

// Reads the reply's root children: `server_events` (default allCameraEvents)
// and `local_events` (default 1); a missing or malformed value keeps its
// default, other children are ignored. No value when the reply does not parse
// into a document with a root element.
std::optional<LogEventFilter> ReadLogEventFilter(QStringView reply, std::uint64_t allCameraEvents);

// The filter as keyed fields (common/EditMerge.h), so that what an operator
// changed goes onto the recorder's filter bit by bit: one entry per bit of the
// camera events (ServerEventEntry: "1" or "0") and the entry "local_events"
// (the recorder events' mask, hexadecimal).
editmerge::Fields LogEventFilterFields(const LogEventFilter& filter);
// The fields of a reply: only the masks it holds that read (a mask the reply
// lacks has no fields, and is never written). Nothing when the reply does not
// parse into a document with a root element.
std::optional<editmerge::Fields> LogEventFilterFields(QStringView reply);
// The entry of a bit (0 to 63) of the camera events, and the bit of an entry
// (nothing for another entry).
QString ServerEventEntry(int bit);
std::optional<int> ServerEventBit(const QString& entry);
inline const QString kLocalEventsEntry = QStringLiteral("local_events");

// The filter document for the recorder (kelm 2653) of the fields: each mask
// the fields hold, as "0x" and lower-case hexadecimal, a line feed between
// tags: "<log_events>\n<server_events>0x1ff</server_events>\n<local_events>0x1</local_events>\n</log_events>".
QString LogEventFilterDocument(const editmerge::Fields& fields);

// How long the routine that reads the filter waits before it asks again
// after an answer that gave no filter: 1 s, doubled after each such answer up
// to 60 s, and back to 1 s once a filter was read or the session went down.
// Only the first answer of such a run is worth a log line.
class LogFilterRetry {
public:
    static constexpr std::uint32_t kFirstMs = 1000;
    static constexpr std::uint32_t kLongestMs = 60000;

    // One more answer without a filter: the wait before the next request.
    std::uint32_t Missed();
    // True for the first answer without a filter since the last Reset.
    bool FirstMiss() const { return misses_ == 1; }
    void Reset() { misses_ = 0; }

private:
    unsigned misses_ = 0;
};
