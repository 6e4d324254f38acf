#pragma once
// Time forms the client meets and the conversions between them: calendar
// times in the recorder's layout (SYSTEMTIME), the C library's tm, seconds
// since 1970, 100-nanosecond counts since 1601 (FILETIME), and local times of
// a time zone given as the recorder describes it (TIME_ZONE_INFORMATION).
//
// Every function does nothing when an argument it needs is null or when the
// value given is not a valid time.

#include <QString>
#include <QTimeZone>
#include <cstdint>
#include <ctime>

#include "platform/WinTypes.h"

// A calendar time: month 1..12, day of week 0 (Sunday)..6.
struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;
    WORD wDayOfWeek = 0;
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;

    friend bool operator==(const SYSTEMTIME&, const SYSTEMTIME&) = default;
};

// A time zone. Biases in minutes, UTC = local time + bias (+ the standard or
// daylight bias). StandardDate is when daylight time ends (in daylight time),
// DaylightDate when it begins (in standard time). A date with wYear 0 is a
// yearly rule: month, day of week, and in wDay the week of the month 1..4, or
// 5 for the last one; a date with a year holds for that year only. A month of
// 0 means the zone has no daylight time.
struct TIME_ZONE_INFORMATION {
    LONG Bias = 0;
    QString StandardName;
    SYSTEMTIME StandardDate;
    LONG StandardBias = 0;
    QString DaylightName;
    SYSTEMTIME DaylightDate;
    LONG DaylightBias = 0;
};

// Fields of the SYSTEMTIME into a cleared tm (day of year and daylight flag -1).
void SystemTimeToTm(const SYSTEMTIME* st, std::tm* out);
// The reverse; milliseconds 0.
void TmToSystemTime(const std::tm* tm, SYSTEMTIME* out);
// Seconds since 1970 of a local time of this computer (the C library decides
// about daylight time). The second form keeps the low 32 bits.
void SystemTimeToTime64(const SYSTEMTIME* local, LONGLONG* out);
void SystemTimeToTime64(const SYSTEMTIME* local, LONG* out);
// The UTC calendar time of 32-bit seconds since 1970, counted without sign as
// the recorder counts its event times (up to 2106-02-07 06:28:15).
void Time32ToUtcSystemTime(std::uint32_t time, SYSTEMTIME* out);
// The local time of the zone for a UTC time; nothing when the bias in force
// (Bias plus the standard or daylight bias) lies beyond 24 hours.
void UtcToLocalSystemTime(const SYSTEMTIME* utc, SYSTEMTIME* out, const TIME_ZONE_INFORMATION* zone);
// Time32ToUtcSystemTime, then UtcToLocalSystemTime.
void Time32ToLocalSystemTime(std::uint32_t time, SYSTEMTIME* out, const TIME_ZONE_INFORMATION* zone);
// The UTC calendar time of a FILETIME value; nothing for values above
// 0x7FFFFFFFFFFFFFFF.
void FileTime64ToSystemTime(ULONGLONG fileTime, SYSTEMTIME* out);

// The description of a zone with the rules it has in the given year.
TIME_ZONE_INFORMATION TimeZoneInformationOf(const QTimeZone& zone, int year);
// This computer's zone as it is this year.
void GetLocalTimeZoneInformation(TIME_ZONE_INFORMATION* out);
// Its standard bias (daylight time not included), as a new camera record takes it.
int LocalTimeZoneBias();
