#pragma once
// The recorder's storage status (reply to command 2642) and what it changes in
// a RavelMonitorRecord. Reading and applying are apart: the monitor thread
// reads a reply without holding any lock, then applies it to the record under
// the record lock.
//
// The reply is read from its root element:
//   storage_state   0 recording, 1 disk full, 2 no disk selected, 4 read
//                   error, 8 write error, anything else another disk error;
//   start_time      day at character 0, month at 3, four-digit year at 6,
//                   hour at 12, minute at 15, second at 18;
//   disk (anywhere) total_size and free_size in MB, duration ("no data", or
//                   "YYYY/MM/DD hh:mm:ss ~ YYYY/MM/DD hh:mm:ss" in local
//                   time), is_recycle and last_error (non-zero: set).
// Numbers are read as the C runtime's text-to-integer routine reads them.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

#include "monitor/MonitorRecord.h"

class MonitorTexts;

struct StorageReply {
    // A recorded span of one disk: a "no data" disk clears the record's times.
    struct Span {
        bool noData = false;
        std::int64_t start = -1;  // seconds since 1970; -1 when the time does not convert
        std::int64_t end = -1;
    };

    std::optional<int> storageState;
    std::optional<QString> startTime;  // already written as "YYYY-MM-DD hh:mm:ss"
    std::uint32_t totalMb = 0;
    std::uint32_t freeMb = 0;
    int recycle = 0;
    bool diskError = false;
    std::vector<Span> spans;  // in document order
};

// Reads a reply; no value when the text is not a document.
std::optional<StorageReply> ReadStorageReply(QStringView xml);

// Applies a reply to a record (the monitor thread's write, under the record
// lock): the record status, its change flag, the start time, the recorded
// times (the earliest only moves back and the latest only forward), the
// storage sizes and the recycle text.
void ApplyStorageReply(const StorageReply& reply, const MonitorTexts& texts, RavelMonitorRecord* record);

// "YYYY-MM-DD hh:mm:ss" from the fixed positions of a start_time text (a
// position past the end reads 0; each value is cut to 16 bits).
QString StartTimeText(QStringView text);

// The two local date-times of a duration text as seconds since 1970: fields
// that do not convert count as 0; a time the C library cannot convert is -1.
StorageReply::Span ReadSpan(QStringView text);

// Seconds since 1970 of a local date and time (daylight time decided by the C
// library); -1 when it cannot be converted.
std::int64_t LocalDateTimeToSeconds(int year, int month, int day, int hour, int minute, int second);

// "YYYY-MM-DD hh:mm:ss" of seconds since 1970 in local time.
QString LocalTimeText(std::int64_t seconds);

// "%0.1fGB" of a size in MB, without regard to the locale.
QString GigabyteText(std::uint32_t mb);
