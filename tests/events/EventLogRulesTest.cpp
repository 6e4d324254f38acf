// The Log page's rules: which arriving events the filter lets through, the
// filter of the type list and its document for the recorder, row times, and
// the columns of the two event lists.

#include <gtest/gtest.h>

#include "events/EventLogRules.h"

using namespace eventlog;

namespace {

// A zone one hour east of UTC without daylight time.
TIME_ZONE_INFORMATION UtcPlusOne()
{
    TIME_ZONE_INFORMATION zone;
    zone.Bias = -60;
    return zone;
}

std::vector<bool> AllChecked(bool camera, bool local)
{
    std::vector<bool> checks(kTypeRows, camera);
    checks[kLocalEventsRow] = local;
    return checks;
}

TEST(EventLogRules, TheFilterListsOnlyExactCameraCodesAndLocalEventsByTheirFlag)
{
    const EventTypeCopy types;
    const LogFilter all{AllCameraEvents(types), 1};
    LogFilter noMotion = all;
    noMotion.serverEvents &= ~std::uint64_t{kEventMotion};
    const LogFilter noLocal{all.serverEvents, 0};
    const struct {
        std::uint64_t mask;
        LogFilter filter;
        bool listed;
    } cases[] = {
        {kEventMotion, all, true},
        {kEventMotion, noMotion, false},
        {kEventTime2, all, true},
        {kEventSensor1 | kEventSensor2, all, false},  // two camera bits: no row has that code
        {0x20000000, all, false},                     // a system event ("Disk full")
        {0, all, false},
        {~std::uint64_t{0}, all, true},               // the client's own events
        {0x8000000000000001ULL, noLocal, false},
        {kEventAlarm4, LogFilter{kEventAlarm4, 0}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsListed(c.mask, c.filter, types), c.listed) << std::hex << c.mask << " filter " << c.filter.serverEvents;
}

TEST(EventLogRules, TheTypeChecksGiveTheFilter)
{
    const EventTypeCopy types;
    EXPECT_EQ(AllCameraEvents(types), 0xf00017ff8ULL);
    EXPECT_EQ(AllSystemEvents(types), 0xffe0ff000003ULL);

    const LogFilter localOnly = FilterFromChecks(AllChecked(false, true), types);
    EXPECT_EQ(localOnly, (LogFilter{0, 1}));

    std::vector<bool> motionOnly(kTypeRows, false);
    motionOnly[9] = true;
    const LogFilter motion = FilterFromChecks(motionOnly, types);
    EXPECT_EQ(motion, (LogFilter{kEventMotion, 0}));
    EXPECT_EQ(FilterFromChecks(AllChecked(true, true), types), (LogFilter{0xf00017ff8ULL, 1}));
    // A short list counts its missing rows as unchecked.
    EXPECT_EQ(FilterFromChecks({true}, types), (LogFilter{kEventSensor1, 0}));

    // The checks shown again give the same filter; a filter bit shared with a
    // row checks it.
    EXPECT_EQ(FilterFromChecks(ChecksFromFilter(motion, types), types), motion);
    const std::vector<bool> shown = ChecksFromFilter(LogFilter{kEventMotion | 0x1, 7}, types);
    EXPECT_TRUE(shown[9]);
    EXPECT_FALSE(shown[0]);
    EXPECT_TRUE(shown[kLocalEventsRow]);
}

TEST(EventLogRules, RowTimesAreLocalTimesOfTheWholeUnsigned32BitRange)
{
    const TIME_ZONE_INFORMATION zone = UtcPlusOne();
    EXPECT_EQ(LogTimeText(0, zone), QStringLiteral("1970/01/01 01:00:00"));
    EXPECT_EQ(LogTimeText(1797328800, zone), QStringLiteral("2026/12/15 11:00:00"));
    EXPECT_EQ(LogTimeText(4000000000u, zone), QStringLiteral("2096/10/02 08:06:40"));
    EXPECT_EQ(LogTimeText(1797328800, TIME_ZONE_INFORMATION{}), QStringLiteral("2026/12/15 10:00:00"));
}

TEST(EventLogRules, ColumnsStartAtTheirSharesAndSettleOnce)
{
    EXPECT_EQ(InitialColumnWidths(503), (ColumnWidths{140, 251, 110}));
    EXPECT_EQ(InitialColumnWidths(-5), (ColumnWidths{0, 0, 0}));

    const ColumnWidths kept{140, 251, 110};
    const struct {
        bool settled;
        ColumnWidths current;
        bool bar;
        bool settledAfter;
        std::optional<int> eventWidth;
    } cases[] = {
        {false, kept, false, false, std::nullopt},         // no scroll bar yet: wait
        {false, kept, true, true, 251 - 16},              // the bar came: the event column gives room
        {false, {150, 251, 110}, true, true, std::nullopt},  // the user resized a column: leave it
        {true, kept, true, true, std::nullopt},           // settled before
    };
    for (const auto& c : cases) {
        const ColumnSettling s = SettleColumns(c.settled, kept, c.current, c.bar, 16);
        EXPECT_EQ(s.settled, c.settledAfter);
        EXPECT_EQ(s.eventWidth, c.eventWidth);
    }
}

TEST(EventLogRules, TheWindowsCopyKeepsTheSharedNamesAndCodes)
{
    EventTypeCopy types;
    TranslateEventTypes(&types);  // no language service: the English names stay
    ASSERT_EQ(types.camera.size(), 17u);
    ASSERT_EQ(types.system.size(), 26u);
    EXPECT_EQ(types.camera[9].name, QStringLiteral("Motion"));
    EXPECT_EQ(types.system[10].name, QStringLiteral("Drive initialization error"));
    EXPECT_EQ(types.system[10].mask, 0x8000001u);
}

}  // namespace
