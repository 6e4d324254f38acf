#pragma once
// Small services of the central view that its threads call: texts of times,
// the nine-digit hash of the apply handlers, and the PTZ-permission rule.

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <span>

#include "common/AccountStore.h"
#include "common/TimeUtils.h"
#include "common/XmlHelpers.h"

struct HolidayEntry;

// A number of nine digits (100000000 to 999999962) for a byte string:
// h = 0; h = (h * 2^32 + w) mod 899999963 for each whole little-endian 32-bit
// word w, then h = (h * 256 + b) mod 899999963 for each byte b left over;
// the result is h + 100000000.
std::uint32_t HashToNineDigits(QByteArrayView bytes);

// "%d-%02d-%02d %02d:%02d:%02d" of the UTC time (seconds since 1970) in local
// time with the current zone rules, cut to size - 1 characters. Nothing
// happens for a null time or buffer.
void FormatLocalTime(const std::int32_t* utcSeconds, QString* buffer, int size);

// The absolute difference of two calendar times in whole minutes (0 when
// either is not a valid time).
std::int64_t MinutesBetween(const SYSTEMTIME& t1, const SYSTEMTIME& t2);

// Whether the date (day, month, year) is in the holiday list, an entry with
// year -1 matching that day in every year.
bool IsHoliday(std::span<const HolidayEntry> holidays, int day, int month, int year);

// The PTZ-permission rule for a known account at a local time: the row of the
// weekday (0 Sunday), or row 7 on a holiday, must have the bit of the hour.
// The account "admin" (exactly) may at every hour. A row that the schedule
// lacks allows nothing.
bool PtzAllowedAt(const QString& login, const PtzScheduleMap& schedule, std::span<const HolidayEntry> holidays,
                  const QDateTime& localTime);

// True on the thread of the application object, where widgets and hosted
// controls live (false without an application object).
bool OnGuiThread();

// The node's first child element of that name (exact), or a null node.
XmlNode FirstChildElement(const XmlNode& node, QStringView name);
