#pragma once
// The recorder's event-log filter (kelm 2652): which camera events
// (`server_events`) and which recorder events (`local_events`) it logs, as
// two 64-bit masks written in hexadecimal. Its fields and its write are the
// write document's (view/writes/LogFilter.h). Widget-free.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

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
