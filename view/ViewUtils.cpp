/*
 * Stateless helper functions for the central view: a byte-string hash, time texts and differences,
 * the holiday and PTZ schedule rules, a GUI-thread test and an XML child lookup. PtzAllowedAt
 * builds on IsHoliday; the others stand alone. They work on their arguments and keep nothing
 * between calls.
 */
#include "view/ViewUtils.h"

#include <QCoreApplication>
#include <QDate>
#include <QThread>
#include <QTime>
#include <algorithm>
#include <cstdlib>

#include "platform/Format.h"
#include "view/ViewState.h"

std::uint32_t HashToNineDigits(QByteArrayView bytes)
{
    constexpr std::uint64_t kModulus = 899999963;
    std::uint64_t h = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    // h stays below 2^30, so h * 2^32 + w stays below 2^63.
    for (; i + 4 <= n; i += 4) {
        // The word is put together byte by byte, so the result depends neither on the machine's
        // byte order nor on the alignment of the data.
        const std::uint64_t w = static_cast<std::uint64_t>(data[i]) | (static_cast<std::uint64_t>(data[i + 1]) << 8) |
                                (static_cast<std::uint64_t>(data[i + 2]) << 16) |
                                (static_cast<std::uint64_t>(data[i + 3]) << 24);
        h = ((h << 32) + w) % kModulus;
    }
    for (; i < n; ++i)
        h = ((h << 8) + data[i]) % kModulus;
    // The bytes 1, 0, 0, 0, 2 give h = 1 after the whole word, then 1 * 256 + 2 = 258, so the
    // result is 100000258. An empty input gives 100000000.
    return static_cast<std::uint32_t>(h + 100000000);
}

void FormatLocalTime(const std::int32_t* utcSeconds, QString* buffer, int size)
{
    if (!utcSeconds || !buffer || size <= 0)
        return;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(*utcSeconds, QTimeZone::systemTimeZone());
    const QDate d = local.date();
    const QTime t = local.time();
    *buffer = platform::FormatText(u"%d-%02d-%02d %02d:%02d:%02d",
                                   {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()})
                  .left(size - 1);
}

namespace {

// Qt::UTC serves as a neutral scale: with a local zone, a change of daylight saving between two
// times would alter their difference.
QDateTime AsDateTime(const SYSTEMTIME& t)
{
    const QDate date(t.wYear, t.wMonth, t.wDay);
    const QTime time(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

}  // namespace

std::int64_t MinutesBetween(const SYSTEMTIME& t1, const SYSTEMTIME& t2)
{
    const QDateTime a = AsDateTime(t1);
    const QDateTime b = AsDateTime(t2);
    if (!a.isValid() || !b.isValid())
        return 0;
    // The division cuts off the rest: 119 seconds count as 1 minute, 59 seconds as 0.
    return std::llabs(a.msecsTo(b)) / 60000;
}

bool IsHoliday(std::span<const HolidayEntry> holidays, int day, int month, int year)
{
    return std::any_of(holidays.begin(), holidays.end(), [&](const HolidayEntry& h) {
        return h.day == day && h.month == month && (h.year == -1 || h.year == year);
    });
}

bool PtzAllowedAt(const QString& login, const PtzScheduleMap& schedule, std::span<const HolidayEntry> holidays,
                  const QDateTime& localTime)
{
    if (login == kAdminLogin)
        return true;
    const QDate date = localTime.date();
    // The remainder turns Qt's Sunday, 7, into 0 and leaves Monday to Saturday at 1 to 6.
    int day = date.dayOfWeek() % 7;  // Qt: Monday 1 .. Sunday 7
    const int hour = localTime.time().hour();
    if (IsHoliday(holidays, date.day(), date.month(), date.year()))
        day = kLastPtzDay;
    // An invalid time has the hour -1 and must be refused here, before the hour is used as a shift
    // count.
    if (day < 0 || day > kLastPtzDay || hour < 0 || hour > 23)
        return false;
    auto row = schedule.find(day);
    if (row == schedule.end())
        return false;
    // Bit 0 stands for the hour from midnight. A row of 0x300 has bits 8 and 9 set and so allows
    // 08:00 to 09:59.
    return (static_cast<std::uint32_t>(row->second) >> hour) & 1u;
}

bool OnGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

XmlNode FirstChildElement(const XmlNode& node, QStringView name)
{
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        if (child.IsElement() && child.Name() == name)
            return child;
    }
    return {};
}
