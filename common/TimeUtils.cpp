/*
 * Converts between SYSTEMTIME, std::tm, second counts, 100-nanosecond file times and zone
 * descriptions. CalendarSeconds and CalendarOf are the zone-free pair in the middle; UTC becomes
 * local by shifting their second count by the bias that BiasAt finds from a zone's two rule dates.
 * Local time becomes seconds through mktime instead, and so follows the zone of the process.
 * TimeZoneInformationOf builds the rule dates that BiasAt reads. A conversion that fails leaves
 * its output untouched.
 */
#include "common/TimeUtils.h"

#include <QDate>
#include <QDateTime>
#include <optional>

namespace {

constexpr LONGLONG kSecondsPerDay = 86400;
// Days from 1601-01-01 to 1970-01-01.
constexpr LONGLONG kDays1601To1970 = 134774;

// Seconds since 1970 of a calendar time taken as UTC (milliseconds apart), or
// nothing when it is not a valid time.
std::optional<LONGLONG> CalendarSeconds(const SYSTEMTIME& st)
{
    const QDate date(st.wYear, st.wMonth, st.wDay);
    // wDayOfWeek is not checked against the date, and a leap second (60) is refused.
    if (!date.isValid() || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 || st.wMilliseconds > 999)
        return std::nullopt;
    const LONGLONG days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    return days * kSecondsPerDay + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
}

SYSTEMTIME CalendarOf(LONGLONG seconds, WORD milliseconds)
{
    LONGLONG days = seconds / kSecondsPerDay;
    LONGLONG rest = seconds % kSecondsPerDay;
    // Division truncates toward zero, so times before 1970 need a step back: -1 gives day 0 and
    // rest -1, corrected to day -1 and rest 86399, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    const QDate date = QDate(1970, 1, 1).addDays(days);
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(date.year());
    st.wMonth = static_cast<WORD>(date.month());
    st.wDay = static_cast<WORD>(date.day());
    st.wDayOfWeek = static_cast<WORD>(date.dayOfWeek() % 7);  // Qt: Monday 1 .. Sunday 7
    st.wHour = static_cast<WORD>(rest / 3600);
    st.wMinute = static_cast<WORD>(rest / 60 % 60);
    st.wSecond = static_cast<WORD>(rest % 60);
    st.wMilliseconds = milliseconds;
    return st;
}

// The local time (seconds since 1970 as if UTC) at which a zone's rule date
// falls in `year`; nothing when the rule does not apply in that year.
std::optional<LONGLONG> RuleTime(const SYSTEMTIME& rule, int year)
{
    if (rule.wMonth < 1 || rule.wMonth > 12)
        return std::nullopt;
    SYSTEMTIME at = rule;
    // A rule with a year is one absolute date. Without one, wDay is not a day but the week of the
    // month, 1 to 5, with 5 meaning the last such weekday.
    if (rule.wYear != 0) {
        if (rule.wYear != year)
            return std::nullopt;
    } else {
        if (rule.wDayOfWeek > 6 || rule.wDay < 1 || rule.wDay > 5)
            return std::nullopt;
        const QDate first(year, rule.wMonth, 1);
        if (!first.isValid())
            return std::nullopt;
        const int firstDayOfWeek = first.dayOfWeek() % 7;
        // Last Sunday of February 2023: the 1st is a Wednesday (3), so the first Sunday is the
        // 5th, week 5 gives 33, and the loop steps back to 26.
        int day = 1 + (rule.wDayOfWeek - firstDayOfWeek + 7) % 7 + 7 * (rule.wDay - 1);
        while (day > first.daysInMonth())
            day -= 7;
        at.wYear = static_cast<WORD>(year);
        at.wDay = static_cast<WORD>(day);
    }
    // Only whole seconds are compared, and CalendarSeconds would refuse a value above 999.
    at.wMilliseconds = 0;
    return CalendarSeconds(at);
}

// No zone is more than a day away from UTC; biases beyond that come from a
// damaged description and are refused rather than summed into nonsense.
constexpr LONGLONG kMaxBiasMinutes = 24 * 60;

bool IsPlausibleBias(LONGLONG minutes) { return minutes >= -kMaxBiasMinutes && minutes <= kMaxBiasMinutes; }

// The bias in minutes in force at a UTC time, summed in 64 bits; nothing when
// the bias in force lies beyond a day.
std::optional<LONGLONG> BiasAt(LONGLONG utc, const TIME_ZONE_INFORMATION& zone)
{
    // A bias is what is added to local time to get UTC, so zones east of Greenwich have negative
    // ones.
    const LONGLONG standard = LONGLONG{zone.Bias} + zone.StandardBias;
    const LONGLONG daylight = LONGLONG{zone.Bias} + zone.DaylightBias;
    if (!IsPlausibleBias(standard))
        return std::nullopt;
    // The rules belong to the local year, not the UTC one: with a bias of 60, 00:30 UTC on 1
    // January is still 31 December there.
    const int year = CalendarOf(utc - standard * 60, 0).wYear;
    const auto begins = RuleTime(zone.DaylightDate, year);  // given in standard time
    const auto ends = RuleTime(zone.StandardDate, year);    // given in daylight time
    if (!begins || !ends)
        return standard;
    // Checked only once both rules apply; otherwise the daylight bias is not used and its value
    // does not matter.
    if (!IsPlausibleBias(daylight))
        return std::nullopt;
    // With biases -60 and -120, a start at 02:00 standard time and an end at 03:00 daylight time
    // both fall at 01:00 UTC. The start second counts as daylight, the end second as standard.
    const LONGLONG beginsUtc = *begins + standard * 60;
    const LONGLONG endsUtc = *ends + daylight * 60;
    const bool inDaylight = beginsUtc < endsUtc ? (utc >= beginsUtc && utc < endsUtc)   // northern
                                                : !(utc >= endsUtc && utc < beginsUtc);  // southern
    return inDaylight ? daylight : standard;
}

// A transition of a zone as a yearly rule date, in the local time before it.
SYSTEMTIME RuleOf(const QDateTime& localBefore)
{
    const QDate date = localBefore.date();
    SYSTEMTIME rule;
    rule.wMonth = static_cast<WORD>(date.month());
    rule.wDayOfWeek = static_cast<WORD>(date.dayOfWeek() % 7);
    // A day in the last seven of its month is written as week 5, even when it is the fourth such
    // weekday: 25 March gives 5, 14 March gives 2.
    rule.wDay = static_cast<WORD>(date.day() + 7 > date.daysInMonth() ? 5 : (date.day() - 1) / 7 + 1);
    rule.wHour = static_cast<WORD>(localBefore.time().hour());
    rule.wMinute = static_cast<WORD>(localBefore.time().minute());
    rule.wSecond = static_cast<WORD>(localBefore.time().second());
    return rule;
}

}  // namespace

void SystemTimeToTm(const SYSTEMTIME* st, std::tm* out)
{
    if (!st || !out)
        return;
    *out = std::tm{};
    out->tm_year = st->wYear - 1900;
    out->tm_mon = st->wMonth - 1;
    out->tm_mday = st->wDay;
    out->tm_hour = st->wHour;
    out->tm_min = st->wMinute;
    out->tm_sec = st->wSecond;
    out->tm_wday = st->wDayOfWeek;
    // LocalSeconds relies on this impossible value to detect a failed mktime. The -1 below lets
    // mktime decide whether daylight time applies.
    out->tm_yday = -1;
    out->tm_isdst = -1;
}

void TmToSystemTime(const std::tm* tm, SYSTEMTIME* out)
{
    if (!tm || !out)
        return;
    *out = SYSTEMTIME{};
    out->wYear = static_cast<WORD>(tm->tm_year + 1900);
    out->wMonth = static_cast<WORD>(tm->tm_mon + 1);
    out->wDay = static_cast<WORD>(tm->tm_mday);
    out->wHour = static_cast<WORD>(tm->tm_hour);
    out->wMinute = static_cast<WORD>(tm->tm_min);
    out->wSecond = static_cast<WORD>(tm->tm_sec);
    out->wDayOfWeek = static_cast<WORD>(tm->tm_wday);
}

namespace {

std::optional<LONGLONG> LocalSeconds(const SYSTEMTIME& local)
{
    std::tm tm;
    SystemTimeToTm(&local, &tm);
    // The result -1 cannot signal failure, since it is also the valid time one second before 1970.
    const std::time_t t = std::mktime(&tm);
    if (tm.tm_yday < 0)  // mktime fills the day of year only when it succeeds
        return std::nullopt;
    return static_cast<LONGLONG>(t);
}

}  // namespace

void SystemTimeToTime64(const SYSTEMTIME* local, LONGLONG* out)
{
    if (!local || !out)
        return;
    if (const auto t = LocalSeconds(*local))
        *out = *t;
}

void SystemTimeToTime64(const SYSTEMTIME* local, LONG* out)
{
    if (!local || !out)
        return;
    // Keeps the low 32 bits: 2147483648, in January 2038, comes out as -2147483648.
    if (const auto t = LocalSeconds(*local))
        *out = static_cast<LONG>(static_cast<DWORD>(*t));
}

void Time32ToUtcSystemTime(std::uint32_t time, SYSTEMTIME* out)
{
    if (!out)
        return;
    *out = CalendarOf(static_cast<LONGLONG>(time), 0);
}

void UtcToLocalSystemTime(const SYSTEMTIME* utc, SYSTEMTIME* out, const TIME_ZONE_INFORMATION* zone)
{
    if (!utc || !out || !zone)
        return;
    // The result is complete before *out is written, so utc and out may be the same object.
    const auto seconds = CalendarSeconds(*utc);
    if (!seconds)
        return;
    const auto bias = BiasAt(*seconds, *zone);
    if (!bias)
        return;
    *out = CalendarOf(*seconds - *bias * 60, utc->wMilliseconds);
}

void Time32ToLocalSystemTime(std::uint32_t time, SYSTEMTIME* out, const TIME_ZONE_INFORMATION* zone)
{
    if (!out || !zone)
        return;
    SYSTEMTIME utc;
    Time32ToUtcSystemTime(time, &utc);
    UtcToLocalSystemTime(&utc, out, zone);
}

void FileTime64ToSystemTime(ULONGLONG fileTime, SYSTEMTIME* out)
{
    // Larger values would turn negative in the signed arithmetic below.
    if (!out || fileTime > 0x7FFFFFFFFFFFFFFFull)
        return;
    const auto ticks = static_cast<LONGLONG>(fileTime);
    // 116444736000000000 ticks are 11644473600 seconds since 1601, which the day offset brings to
    // 0, the start of 1970.
    const LONGLONG seconds = ticks / 10000000 - kDays1601To1970 * kSecondsPerDay;
    *out = CalendarOf(seconds, static_cast<WORD>(ticks / 10000 % 1000));
}

TIME_ZONE_INFORMATION TimeZoneInformationOf(const QTimeZone& zone, int year)
{
    TIME_ZONE_INFORMATION info;
    if (!zone.isValid())
        return info;
    const QDateTime middle(QDate(year, 7, 1), QTime(0, 0), Qt::UTC);
    // Qt counts seconds east of UTC, the bias minutes the other way: +3600 becomes -60.
    info.Bias = -zone.standardTimeOffset(middle) / 60;
    info.StandardName = zone.displayName(QTimeZone::StandardTime);
    info.DaylightName = zone.displayName(QTimeZone::DaylightTime);
    const QDateTime from(QDate(year, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime to(QDate(year + 1, 1, 1), QTime(0, 0), Qt::UTC);
    for (const QTimeZone::OffsetData& change : zone.transitions(from, to)) {
        // The wall clock just before the change, which the rule is given in.
        const int offsetBefore = zone.offsetFromUtc(change.atUtc.addSecs(-1));
        // A change at 01:00 UTC with an offset of 3600 before it reads 02:00 on the wall clock.
        const QDateTime wallClock = change.atUtc.toUTC().addSecs(offsetBefore);
        // A non-zero daylight offset marks the start of daylight time, zero its end. Of several
        // changes of one kind in the year, the last one listed stays.
        if (change.daylightTimeOffset != 0) {
            info.DaylightDate = RuleOf(wallClock);
            info.DaylightBias = -change.daylightTimeOffset / 60;
        } else {
            info.StandardDate = RuleOf(wallClock);
        }
    }
    // One rule without the other describes no daylight period, so both are cleared and BiasAt then
    // stays on the standard bias.
    if (info.DaylightDate.wMonth == 0 || info.StandardDate.wMonth == 0) {
        info.DaylightDate = SYSTEMTIME{};
        info.StandardDate = SYSTEMTIME{};
        info.DaylightBias = 0;
    }
    return info;
}

void GetLocalTimeZoneInformation(TIME_ZONE_INFORMATION* out)
{
    if (out)
        *out = TimeZoneInformationOf(QTimeZone::systemTimeZone(), QDate::currentDate().year());
}

int LocalTimeZoneBias()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!zone.isValid())
        return 0;
    // Leaves daylight time out even while it is in force.
    return -zone.standardTimeOffset(QDateTime::currentDateTimeUtc()) / 60;
}
