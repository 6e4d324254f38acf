/*
 * Checks the view's helpers against fixed expected values: hashing, time formatting and
 * differences, PTZ permission, the timeline's request slot and the translated texts. The tests do
 * not depend on each other's results, but some touch state that the whole process shares. The
 * FormatLocalTime tests set the TZ variable through a guard that puts it back, and the texts test
 * loads its own strings into the global language and recreates it at the end. A new test that
 * changes either has to restore it too, or later tests in the same run see what it left.
 */
#include <gtest/gtest.h>

#include <QTimeZone>
#include <cstdlib>
#include <ctime>

#include "common/Language.h"
#include "view/TimelineSlot.h"
#include "view/ViewState.h"
#include "view/ViewTexts.h"
#include "view/ViewUtils.h"

namespace {

TEST(ViewUtils, HashToNineDigits)
{
    const struct {
        QByteArray bytes;
        std::uint32_t expected;
    } cases[] = {
        {QByteArray(), 100000000},
        {QByteArray("A"), 100000065},
        {QByteArray("abcde"), 164139168},
        {QByteArray(8, '\xFF'), 775728017},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HashToNineDigits(c.bytes), c.expected) << c.bytes.toHex().toStdString();
    // Always nine digits.
    for (int n = 0; n < 64; ++n) {
        // Length and byte value grow together, from no bytes up to 63 bytes of 0xBF. The bytes
        // have their top bit set, so they are negative where char is signed.
        const std::uint32_t h = HashToNineDigits(QByteArray(n, static_cast<char>(0x80 + n)));
        EXPECT_GE(h, 100000000u);
        EXPECT_LE(h, 999999999u);
    }
}

// Sets the process's time zone for a scope.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) : old_(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        // The C library may keep the zone it parsed earlier, so the new TZ is sure to count only
        // after this call. The destructor repeats it for the same reason.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // qgetenv gives a null array for an unset variable and an empty, non-null one for a
        // variable set to nothing, so the two states are restored differently.
        if (old_.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", old_);
        tzset();
    }

private:
    QByteArray old_;
};

TEST(ViewUtils, FormatLocalTime)
{
    ScopedTimeZone zone("UTC");
    const std::int32_t t = 1709629623;  // 2024-03-05 09:07:03 UTC
    QString out = QStringLiteral("unchanged");
    FormatLocalTime(&t, &out, 100);
    EXPECT_EQ(out, QStringLiteral("2024-03-05 09:07:03"));
    // The limit leaves room for a terminator: 11 gives ten characters, the date without the space
    // after it.
    FormatLocalTime(&t, &out, 11);
    EXPECT_EQ(out, QStringLiteral("2024-03-05"));
    out = QStringLiteral("unchanged");
    FormatLocalTime(nullptr, &out, 100);
    EXPECT_EQ(out, QStringLiteral("unchanged"));
    // There is no output to compare: the call only has to return.
    FormatLocalTime(&t, nullptr, 100);
}

TEST(ViewUtils, FormatLocalTimeFollowsTheZone)
{
    ScopedTimeZone zone("Asia/Tokyo");
    // Without the zone's data the nine-hour shift expected below cannot be relied on. The skip
    // returns from the test body, so the guard still restores TZ.
    if (QTimeZone::systemTimeZoneId() != "Asia/Tokyo")
        GTEST_SKIP() << "the zone database is not installed";
    const std::int32_t t = 1709629623;
    QString out;
    FormatLocalTime(&t, &out, 100);
    EXPECT_EQ(out, QStringLiteral("2024-03-05 18:07:03"));
}

SYSTEMTIME ViewUtilsAt(int y, int mo, int d, int h, int mi, int s)
{
    SYSTEMTIME t;
    t.wYear = y;
    t.wMonth = mo;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = mi;
    t.wSecond = s;
    return t;
}

TEST(ViewUtils, MinutesBetween)
{
    // Whole minutes count, with the rest dropped: 9:07:03 to 9:18:02 is 659 seconds, hence 10. The
    // leap day case is 1 minute to midnight, 1440 for 29 February and 1 more, hence 1442. Month 13
    // gives 0.
    const struct {
        SYSTEMTIME a;
        SYSTEMTIME b;
        std::int64_t minutes;
    } cases[] = {
        {ViewUtilsAt(2024, 3, 5, 9, 7, 3), ViewUtilsAt(2024, 3, 5, 9, 7, 3), 0},
        {ViewUtilsAt(2024, 3, 5, 9, 7, 3), ViewUtilsAt(2024, 3, 5, 9, 18, 2), 10},      // 10 min 59 s
        {ViewUtilsAt(2024, 3, 5, 9, 18, 3), ViewUtilsAt(2024, 3, 5, 9, 7, 3), 11},      // either order
        {ViewUtilsAt(2024, 2, 28, 23, 59, 0), ViewUtilsAt(2024, 3, 1, 0, 1, 0), 1442},  // across a leap day
        {ViewUtilsAt(2024, 13, 1, 0, 0, 0), ViewUtilsAt(2024, 1, 1, 0, 0, 0), 0},       // not a time
    };
    for (const auto& c : cases)
        EXPECT_EQ(MinutesBetween(c.a, c.b), c.minutes);
}

TEST(ViewUtils, PtzPermission)
{
    // Every hour but 23 on weekdays, only hour 3 on holidays, no row for Saturday.
    PtzScheduleMap schedule;
    // Bit n stands for hour n, so 0x7FFFFF sets hours 0 to 22. Rows run from Sunday at 0, and
    // stopping at 5 leaves out Saturday's 6.
    for (int day = 0; day <= 5; ++day)
        schedule[day] = 0x7FFFFF;
    schedule[7] = 1 << 3;
    // Day, month, year; a year of -1 matches every year.
    const std::vector<HolidayEntry> holidays{{25, 12, -1}, {1, 5, 2024}};
    auto at = [](int y, int mo, int d, int h) { return QDateTime(QDate(y, mo, d), QTime(h, 30)); };
    const struct {
        const char* what;
        QString login;
        QDateTime time;
        bool allowed;
    } cases[] = {
        {"weekday hour 22", QStringLiteral("op"), at(2024, 3, 5, 22), true},
        {"weekday hour 23", QStringLiteral("op"), at(2024, 3, 5, 23), false},
        {"no row for Saturday", QStringLiteral("op"), at(2024, 3, 9, 10), false},
        {"a yearly holiday takes row 7", QStringLiteral("op"), at(2031, 12, 25, 10), false},
        {"the holiday row's hour", QStringLiteral("op"), at(2031, 12, 25, 3), true},
        {"a holiday of one year only", QStringLiteral("op"), at(2024, 5, 1, 3), true},
        {"the same day another year", QStringLiteral("op"), at(2025, 5, 1, 10), true},
        {"admin at any hour", QStringLiteral("admin"), at(2024, 3, 9, 23), true},
        {"Admin is not admin", QStringLiteral("Admin"), at(2024, 3, 9, 23), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PtzAllowedAt(c.login, schedule, holidays, c.time), c.allowed) << c.what;
}

TEST(TimelineSlot, TheNewestRequestIsTakenOnce)
{
    TimelineSlot slot;
    // Filled with marker values, so that a failed Take that wrote to it would show.
    TimelineRequest out{9, QStringLiteral("untouched"), 9, QStringLiteral("r")};
    EXPECT_FALSE(slot.Take(&out));
    EXPECT_EQ(out.context, QStringLiteral("untouched"));
    slot.Put({1, QStringLiteral("a"), 0, QStringLiteral("<r>a</r>")});
    // With no Take in between, this request replaces the first one instead of queueing behind it.
    slot.Put({0, QStringLiteral("b"), 1, QStringLiteral("<r>b</r>")});
    EXPECT_FALSE(slot.IsEmpty());
    ASSERT_TRUE(slot.Take(&out));
    EXPECT_EQ(out, (TimelineRequest{0, QStringLiteral("b"), 1, QStringLiteral("<r>b</r>")}));
    EXPECT_TRUE(slot.IsEmpty());
    EXPECT_FALSE(slot.Take(&out));
    // An empty context is still a request; a null one is none.
    slot.Put({0, QStringLiteral(""), 0, QString()});
    EXPECT_TRUE(slot.Take(&out));
    slot.Put({0, QString(), 0, QStringLiteral("x")});
    EXPECT_FALSE(slot.Take(&out));
}

}  // namespace

namespace {

TEST(ViewTexts, EnglishDefaultsReplacedByTextsThatFit)
{
    if (!GetLanguage())
        CreateLanguage();
    CLanguage* language = GetLanguage();
    const QString longText(300, QChar('x'));
    // arg() puts the 300 characters in place of %1. It leaves %c alone, since its place markers
    // are a percent sign and digits.
    ASSERT_TRUE(language->InitXML(QStringLiteral(
        "<lang><SERVSTATES><string-e-driverestored>Laufwerk %c: ist wieder da.</string-e-driverestored>"
        "</SERVSTATES><EVENT_SEARCH_DIALOG><disk_full>Platte voll</disk_full><nvr_term>%1</nvr_term>"
        "</EVENT_SEARCH_DIALOG><COMMON><buzzer>Summer</buzzer></COMMON><MAIN_WINDOW><m3>Bildschirm 3</m3>"
        "</MAIN_WINDOW></lang>").arg(longText)));
    ViewTexts texts;
    texts.Load();
    EXPECT_EQ(texts.diskFull, QStringLiteral("Platte voll"));
    EXPECT_EQ(texts.buzzer, QStringLiteral("Summer"));
    EXPECT_EQ(texts.driveRestored, QStringLiteral("Laufwerk %c: ist wieder da."));
    // The drive failure has its own key: the restored text does not replace it.
    EXPECT_EQ(texts.driveInitFailure, QStringLiteral("Storage initialization faiure - drive %c:"));
    EXPECT_EQ(texts.recorderTerminated, QStringLiteral("NVR terminated")) << "too long for its buffer";
    // Only m3 is in the document, so the names on either side of it keep their defaults.
    EXPECT_EQ(texts.monitorNames, (std::array<QString, 3>{QStringLiteral("Monitor 2"), QStringLiteral("Bildschirm 3"),
                                                          QStringLiteral("Monitor 4")}));
    // The language is global: a fresh one keeps the German texts out of the tests that run after
    // this.
    DestroyLanguage();
    CreateLanguage();
}

}  // namespace
