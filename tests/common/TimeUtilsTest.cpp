/*
 * Checks the conversions between calendar structures, counted seconds, 100-nanosecond file times
 * and local time, against literal results and against Qt's time zone database. Small builders make
 * the inputs: plain times, yearly change rules and two complete zones, one for each hemisphere.
 * Most outputs are filled with a recognisable value first, so a conversion that writes nothing, or
 * only part of the structure, shows up in the comparison. The conversion that goes through the C
 * library depends on the process-wide TZ variable, so tzset has to run after each change of it.
 * The last test is separate and covers the record of the global thread.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>
#include <ctime>
#include <limits>
#include <optional>

#include "common/ServiceThread.h"
#include "common/TimeUtils.h"
#include "support/ScopedEnv.h"

namespace {

// Values are cast without a range check, so a test can build dates that do not exist, such as
// month 13 or 30 February. The weekday is not computed: its default 0 means Sunday, and an
// expected time on another day has to name it.
SYSTEMTIME Time(int y, int mo, int d, int h, int mi, int s, int dow = 0, int ms = 0)
{
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    st.wDayOfWeek = static_cast<WORD>(dow);
    st.wMilliseconds = static_cast<WORD>(ms);
    return st;
}

SYSTEMTIME FromQt(const QDateTime& t)
{
    // Qt counts Monday as 1 to Sunday as 7, while SYSTEMTIME has Sunday as 0. The remainder by 7
    // maps 7 to 0 and keeps the others.
    return Time(t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                t.time().second(), t.date().dayOfWeek() % 7);
}

// A yearly rule: month, day of week, week of the month (5 = last), hour.
SYSTEMTIME Rule(int month, int dayOfWeek, int week, int hour)
{
    // Year 0 marks a rule that recurs, and then wDay holds the week of the month, not a date.
    return Time(0, month, week, hour, 0, 0, dayOfWeek);
}

// Rules as a recorder describes its zone, without the computer's help.
TIME_ZONE_INFORMATION CentralEurope()
{
    TIME_ZONE_INFORMATION tz;
    // Bias is the number of minutes to add to local time to get UTC, so a zone one hour ahead has
    // -60.
    tz.Bias = -60;
    tz.DaylightDate = Rule(3, 0, 5, 2);   // last Sunday of March, 02:00 standard time
    tz.StandardDate = Rule(10, 0, 5, 3);  // last Sunday of October, 03:00 daylight time
    // Added to Bias while daylight time is in force: -60 + -60 = -120, two hours ahead of UTC.
    tz.DaylightBias = -60;
    return tz;
}

TIME_ZONE_INFORMATION EasternAustralia()
{
    TIME_ZONE_INFORMATION tz;
    tz.Bias = -600;
    // Daylight time starts later in the year than it ends, so its period runs across New Year,
    // unlike the northern zone's.
    tz.DaylightDate = Rule(10, 0, 1, 2);  // first Sunday of October
    tz.StandardDate = Rule(4, 0, 1, 3);   // first Sunday of April
    tz.DaylightBias = -60;
    return tz;
}

}  // namespace

TEST(TimeForms, CalendarStructures)
{
    const SYSTEMTIME st = Time(2015, 5, 15, 10, 20, 30, 5, 999);
    std::tm tm;
    SystemTimeToTm(&st, &tm);
    // tm counts years from 1900 and months from 0, so 2015 becomes 115 and May becomes 4.
    EXPECT_EQ(tm.tm_year, 115);
    EXPECT_EQ(tm.tm_mon, 4);
    EXPECT_EQ(tm.tm_mday, 15);
    EXPECT_EQ(tm.tm_hour, 10);
    EXPECT_EQ(tm.tm_min, 20);
    EXPECT_EQ(tm.tm_sec, 30);
    EXPECT_EQ(tm.tm_wday, 5);
    EXPECT_EQ(tm.tm_yday, -1);
    // A negative tm_isdst leaves it to mktime to find out whether daylight time is in force.
    EXPECT_EQ(tm.tm_isdst, -1);

    // Every field starts at 1, so one that is left unwritten, the milliseconds included, makes the
    // comparison fail.
    SYSTEMTIME back = Time(1, 1, 1, 1, 1, 1, 1, 1);
    TmToSystemTime(&tm, &back);
    EXPECT_EQ(back, Time(2015, 5, 15, 10, 20, 30, 5, 0)) << "milliseconds 0";

    SystemTimeToTm(nullptr, &tm);
    TmToSystemTime(nullptr, &back);
    EXPECT_EQ(back.wYear, 2015) << "null arguments change nothing";
}

TEST(TimeForms, SecondsAndFileTimes)
{
    SYSTEMTIME st = Time(1, 1, 1, 1, 1, 1);
    Time32ToUtcSystemTime(0, &st);
    EXPECT_EQ(st, Time(1970, 1, 1, 0, 0, 0, 4));
    Time32ToUtcSystemTime(2147483647, &st);
    EXPECT_EQ(st, Time(2038, 1, 19, 3, 14, 7, 2));
    // The recorder counts its event times without sign: past 2038 up to 2106.
    Time32ToUtcSystemTime(2147483648u, &st);
    EXPECT_EQ(st, Time(2038, 1, 19, 3, 14, 8, 2));
    Time32ToUtcSystemTime(4294967295u, &st);
    EXPECT_EQ(st, Time(2106, 2, 7, 6, 28, 15, 0));

    // This is the number of 100-nanosecond units from 1601 to 1970.
    FileTime64ToSystemTime(116444736000000000ull, &st);
    EXPECT_EQ(st, Time(1970, 1, 1, 0, 0, 0, 4));
    FileTime64ToSystemTime(0, &st);
    EXPECT_EQ(st, Time(1601, 1, 1, 0, 0, 0, 1));
    // 12345678 units are 1.2345678 seconds: second 1 and 234 milliseconds, with the rest cut off,
    // not rounded up to 235.
    FileTime64ToSystemTime(116444736000000000ull + 12345678, &st);
    EXPECT_EQ(st, Time(1970, 1, 1, 0, 0, 1, 4, 234));
    FileTime64ToSystemTime(0x8000000000000000ull, &st);
    // The 1970 is left over from the conversion before, so seeing it means st was not written.
    EXPECT_EQ(st.wYear, 1970) << "values above the signed range give nothing";

    {
        // The inner block ends the life of this object before the last tzset, which then reads the
        // environment as it stands after the block.
        testsupport::ScopedEnv tz("TZ", "UTC");
        tzset();
        LONGLONG t64 = 7;
        SYSTEMTIME local = Time(2015, 5, 15, 10, 20, 30);
        SystemTimeToTime64(&local, &t64);
        EXPECT_EQ(t64, 1431685230);
        // 4102444800 does not fit a signed 32-bit value. Its low 32 bits read as 4102444800 -
        // 4294967296 = -192522496.
        local = Time(2100, 1, 1, 0, 0, 0);
        LONG t32 = 7;
        SystemTimeToTime64(&local, &t32);
        EXPECT_EQ(t32, static_cast<LONG>(static_cast<DWORD>(4102444800ll))) << "the low 32 bits";
        // Month 13 of 2015 is January 2016, and day 40 of that month is 9 February 2016.
        local = Time(2015, 13, 40, 0, 0, 0);
        t64 = 7;
        SystemTimeToTime64(&local, &t64);
        EXPECT_EQ(t64, 1454976000) << "the C library normalises days and months, as it does there";
    }
    tzset();
}

TEST(TimeZones, FixedBias)
{
    TIME_ZONE_INFORMATION tz;
    tz.Bias = -60;
    SYSTEMTIME st;
    Time32ToLocalSystemTime(0, &st, &tz);
    EXPECT_EQ(st, Time(1970, 1, 1, 1, 0, 0, 4));
    // Five hours behind UTC takes second 0 back to 19:00 on 31 December 1969, so the shifted time
    // has to be able to go below zero.
    tz.Bias = 300;
    Time32ToLocalSystemTime(0, &st, &tz);
    EXPECT_EQ(st, Time(1969, 12, 31, 19, 0, 0, 3));

    SYSTEMTIME untouched = Time(2000, 1, 1, 0, 0, 0);
    const SYSTEMTIME invalid = Time(2015, 2, 30, 0, 0, 0);
    UtcToLocalSystemTime(&invalid, &untouched, &tz);
    UtcToLocalSystemTime(&invalid, &untouched, nullptr);
    Time32ToLocalSystemTime(100, &untouched, nullptr);
    EXPECT_EQ(untouched, Time(2000, 1, 1, 0, 0, 0));
}

// Biases come from the recorder: sums that would overflow 32 bits, or a bias
// in force beyond a day, leave the output alone instead of wrapping.
TEST(TimeZones, BiasesBeyondADayAreRefused)
{
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    constexpr LONG kMin = std::numeric_limits<LONG>::min();
    struct Case {
        const char* what;
        LONG bias, standardBias, daylightBias;
        bool withDaylightRules;
        std::optional<SYSTEMTIME> expected;  // of 2024-07-01 12:00 UTC
    };
    // The bias in force is Bias plus StandardBias or DaylightBias. The instant lies in July, so
    // the daylight sum counts wherever the rules are present: -1440 + -1 = -1441 is refused, while
    // 1440 alone is still accepted and gives noon on 30 June.
    const Case cases[] = {
        {"standard sum above 32 bits", kMax, kMax, 0, false, std::nullopt},
        {"standard sum below 32 bits", kMin, -1, 0, false, std::nullopt},
        {"daylight sum above 32 bits", 60, 0, kMax, true, std::nullopt},
        {"bias beyond a day", 24 * 60 + 1, 0, 0, false, std::nullopt},
        {"daylight bias beyond a day", -24 * 60, 0, -1, true, std::nullopt},
        {"a day exactly", 24 * 60, 0, 0, false, Time(2024, 6, 30, 12, 0, 0, 0)},
        {"parts that cancel", kMax, -kMax, 0, false, Time(2024, 7, 1, 12, 0, 0, 1)},
        {"daylight bias unused without rules", -60, 0, kMin, false, Time(2024, 7, 1, 13, 0, 0, 1)},
    };
    const SYSTEMTIME utc = Time(2024, 7, 1, 12, 0, 0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A zeroed zone has month 0 in both rules, which means no daylight time.
        TIME_ZONE_INFORMATION tz = c.withDaylightRules ? CentralEurope() : TIME_ZONE_INFORMATION{};
        tz.Bias = c.bias;
        tz.StandardBias = c.standardBias;
        tz.DaylightBias = c.daylightBias;
        const SYSTEMTIME untouched = Time(2000, 1, 1, 0, 0, 0);
        SYSTEMTIME out = untouched;
        UtcToLocalSystemTime(&utc, &out, &tz);
        EXPECT_EQ(out, c.expected.value_or(untouched));
        out = untouched;
        Time32ToLocalSystemTime(1719835200, &out, &tz);  // the same instant
        EXPECT_EQ(out, c.expected.value_or(untouched));
    }
}

// Across a year of hours in a northern and a southern zone, the recorder's
// rules give what the zone database gives, the changes of 2024 included.
TEST(TimeZones, DaylightTimeNorthAndSouth)
{
    struct Zone {
        const char* id;
        TIME_ZONE_INFORMATION rules;
    };
    for (const Zone& zone : {Zone{"Europe/Berlin", CentralEurope()}, Zone{"Australia/Sydney", EasternAustralia()}}) {
        SCOPED_TRACE(zone.id);
        const QTimeZone reference(zone.id);
        ASSERT_TRUE(reference.isValid());
        const TIME_ZONE_INFORMATION derived = TimeZoneInformationOf(reference, 2024);
        EXPECT_EQ(derived.Bias, zone.rules.Bias);
        EXPECT_EQ(derived.DaylightBias, -60);
        EXPECT_EQ(derived.DaylightDate, zone.rules.DaylightDate);
        EXPECT_EQ(derived.StandardDate, zone.rules.StandardDate);

        // Starting at half past keeps each sample away from the change instants, which fall on
        // full hours. The exact edge is checked after the loop.
        QDateTime utc(QDate(2024, 1, 1), QTime(0, 30), Qt::UTC);
        const QDateTime end(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
        int mismatches = 0;
        for (; utc < end; utc = utc.addSecs(3600)) {
            const SYSTEMTIME expected = FromQt(utc.toTimeZone(reference));
            const SYSTEMTIME in = FromQt(utc);
            for (const TIME_ZONE_INFORMATION* rules : {&zone.rules, &derived}) {
                SYSTEMTIME out;
                UtcToLocalSystemTime(&in, &out, rules);
                // The counter rises on each mismatch, but only the first four are printed, so a
                // broken rule does not flood the log.
                if (!(out == expected) && ++mismatches < 5)
                    ADD_FAILURE() << utc.toString(Qt::ISODate).toStdString();
            }
        }
        EXPECT_EQ(mismatches, 0);
    }

    // Around the March change in Berlin: 01:59:59 UTC is 03:59:59 daylight, 00:59:59 UTC 01:59:59 standard.
    const TIME_ZONE_INFORMATION berlin = CentralEurope();
    SYSTEMTIME out;
    const SYSTEMTIME before = Time(2024, 3, 31, 0, 59, 59, 0, 500);
    UtcToLocalSystemTime(&before, &out, &berlin);
    EXPECT_EQ(out, Time(2024, 3, 31, 1, 59, 59, 0, 500));
    // One second boundary later, 02:00 standard time is reached and the clock shows 03:00. The
    // hour from 02:00 to 03:00 does not occur.
    const SYSTEMTIME after = Time(2024, 3, 31, 1, 0, 0);
    UtcToLocalSystemTime(&after, &out, &berlin);
    EXPECT_EQ(out, Time(2024, 3, 31, 3, 0, 0));
}

TEST(TimeZones, RulesForOneYearOnlyAndZonesWithoutDaylightTime)
{
    TIME_ZONE_INFORMATION tz = CentralEurope();
    // With a year set, wDay is a date instead of a week number: 26 March and 29 October 2023.
    tz.DaylightDate.wYear = 2023;  // the change that year only
    tz.StandardDate.wYear = 2023;
    tz.DaylightDate.wDay = 26;
    tz.StandardDate.wDay = 29;
    SYSTEMTIME out;
    const SYSTEMTIME summer2023 = Time(2023, 7, 1, 12, 0, 0);
    UtcToLocalSystemTime(&summer2023, &out, &tz);
    EXPECT_EQ(out.wHour, 14);
    const SYSTEMTIME summer2024 = Time(2024, 7, 1, 12, 0, 0);
    UtcToLocalSystemTime(&summer2024, &out, &tz);
    // No rule covers 2024, so July gets just the standard hour: 12 + 1 = 13.
    EXPECT_EQ(out.wHour, 13);

    const TIME_ZONE_INFORMATION tokyo = TimeZoneInformationOf(QTimeZone("Asia/Tokyo"), 2024);
    EXPECT_EQ(tokyo.Bias, -540);
    EXPECT_EQ(tokyo.DaylightDate.wMonth, 0);
    EXPECT_EQ(tokyo.StandardDate.wMonth, 0);
    Time32ToLocalSystemTime(0, &out, &tokyo);
    EXPECT_EQ(out, Time(1970, 1, 1, 9, 0, 0, 4));

    TIME_ZONE_INFORMATION local;
    GetLocalTimeZoneInformation(&local);
    // The computer's zone is not known here, so the test can only ask that the two ways of reading
    // its bias agree.
    EXPECT_EQ(local.Bias, LocalTimeZoneBias());
}

TEST(ServiceThreadObject, ReplacedOnEachStart)
{
    StartGlobalThread(30, 1, 0);
    auto info = GlobalThreadInfo();
    // Stops the test before an empty optional is dereferenced.
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->a, 30);
    EXPECT_EQ(info->b, 1);
    EXPECT_EQ(info->c, 0);
    EXPECT_EQ(info->processId, QCoreApplication::applicationPid());
    StartGlobalThread(5, 6, 7);
    info = GlobalThreadInfo();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->c, 7);
}
