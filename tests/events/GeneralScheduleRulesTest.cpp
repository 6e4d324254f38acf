// The general schedule editor's rules: order repair, new names and ids,
// renaming, the in-use question, list rows, enabled controls and the
// controls' values.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "events/GeneralScheduleRules.h"

using namespace generalschedule;

namespace {

// Checks the rules behind the schedule editor as plain functions, with no dialog or window
// involved. Stores built from id and name pairs go through order repair, naming, renaming, the
// in-use question and the list rows. The last tests turn a schedule into control values and back:
// ControlsOf gives what is shown, a copy of it is edited, and StoreChanges compares the two and
// writes the differences into the schedule. Those conversions use local time, so their fixture
// sets a fixed time zone before a test and restores the earlier one afterwards.
CScheduleStore StoreOf(std::initializer_list<std::pair<std::int32_t, const char*>> schedules)
{
    CScheduleStore store;
    for (const auto& [id, name] : schedules) {
        CGeneralSchedule schedule;
        schedule.name = QString::fromUtf8(name);
        store.Put(id, schedule);
    }
    return store;
}

// The order may disagree with the schedules in the store, and the repair changes it in place.
TEST(GeneralScheduleRules, RepairOrderDropsUnknownIdsAndAppendsMissingOnesAscending)
{
    CScheduleStore store = StoreOf({{9, "a"}, {2, "b"}, {5, "c"}, {-1, "d"}});
    // Both entries of 77 go because no such schedule exists, while the repeated 5 is kept. The ids
    // absent from the order, -1 and 2, follow in signed ascending order.
    store.Order() = {5, 77, 9, 77, 5};
    RepairOrder(store);
    EXPECT_EQ(store.Order(), (std::vector<std::int32_t>{5, 9, 5, -1, 2}));
}

TEST(GeneralScheduleRules, NewNamesCountPastTakenOnes)
{
    // The expected names fit a count that starts at the number of schedules plus one and moves on
    // while the name is taken. Two schedules start at 3, so Schedule 3 pushes it to 4, but a
    // lower-case "schedule 3" does not, as the comparison is case-sensitive. Three schedules start
    // at 4, which is taken, giving 5.
    const struct {
        CScheduleStore store;
        const char* want;
    } cases[] = {
        {StoreOf({}), "Schedule 1"},
        {StoreOf({{1, "Schedule 1"}, {2, "Schedule 3"}}), "Schedule 4"},
        {StoreOf({{1, "Schedule 1"}, {2, "schedule 3"}}), "Schedule 3"},
        {StoreOf({{1, "x"}, {2, "Schedule 3"}, {3, "Schedule 4"}}), "Schedule 5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NewScheduleName(c.store, QStringLiteral("Schedule")), QString::fromUtf8(c.want));
}

TEST(GeneralScheduleRules, NewIdsComeFromTheClockAndAvoidIdsInUse)
{
    constexpr std::int64_t now = 1700000000;
    // Repeats the expected rule: the low 32 bits of the second combined with kIdSalt by exclusive
    // or, then read as a signed number. Different seconds within that range therefore give
    // different ids.
    const auto at = [](std::int64_t second) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(second) ^ kIdSalt); };
    CScheduleStore store;
    // Asking for an id does not reserve it, so the first AddSchedule with the same clock value
    // gets this same id.
    EXPECT_EQ(NewScheduleId(store, now), at(now));
    const std::int32_t first = AddSchedule(store, QStringLiteral("Schedule"), now);
    const std::int32_t second = AddSchedule(store, QStringLiteral("Schedule"), now);
    EXPECT_EQ(first, at(now));
    EXPECT_EQ(second, at(now + 1)) << "a second addition within the same second takes the next second's id";
    EXPECT_EQ(store.Order(), (std::vector<std::int32_t>{first, second}));
    const CGeneralSchedule* added = store.Find(second);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->name, QStringLiteral("Schedule 2"));
    // A default schedule with just the name filled in. Comparing whole objects shows that the
    // addition set nothing else, whatever fields the type has.
    CGeneralSchedule empty;
    empty.name = added->name;
    EXPECT_EQ(*added, empty);
}

TEST(GeneralScheduleRules, RenameAcceptsOwnOrFreeNamesOnly)
{
    // The two flags differ for the schedule's own name: it is acceptable, but Rename returns false
    // because nothing changes. A false from Rename thus does not by itself mean that the name was
    // refused.
    const struct {
        const char* name;
        bool acceptable;
        bool changes;
    } cases[] = {
        {"Day", true, false},       // its own name
        {"Evening", true, true},    // free
        {"Night", false, false},    // another schedule's
        {"night", true, true},      // case-sensitive
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built afresh for each case, since a successful rename would otherwise carry over into
        // the next one.
        CScheduleStore store = StoreOf({{1, "Day"}, {2, "Night"}});
        EXPECT_EQ(IsAcceptableName(store, 1, QString::fromUtf8(c.name)), c.acceptable);
        EXPECT_EQ(Rename(store, 1, QString::fromUtf8(c.name)), c.changes);
        EXPECT_EQ(store.Find(1)->name, c.changes ? QString::fromUtf8(c.name) : QStringLiteral("Day"));
    }
}

TEST(GeneralScheduleRules, TheInUseQuestionListsEachUse)
{
    CVirtualEventScheduleStore events;
    // The last argument, 7, is the schedule the entry refers to, while the 3 is where the entry is
    // inserted. The sessions are given simply as the schedule ids they use.
    events.Insert(3, VirtualEventEntry(QStringLiteral("10.0.0.1"), 2220, 0, 7));
    const std::vector<std::int32_t> sessions{4, 7};
    const struct {
        std::int32_t id;
        bool sessions, events;
        const char* list;
    } cases[] = {
        {7, true, true, " -Sessions;\n -Events.\n"},
        {4, true, false, " -Sessions.\n"},
        {9, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const ScheduleUses uses = UsesOf(c.id, events, sessions);
        EXPECT_EQ(uses.sessions, c.sessions);
        EXPECT_EQ(uses.events, c.events);
        EXPECT_EQ(UseList(uses, QStringLiteral("Sessions"), QStringLiteral("Events")), QString::fromUtf8(c.list));
    }
    const QString format = QStringLiteral("The schedule \"%s\" is used for:\n%s\nDo you really want to delete it?");
    // The list ends with its own line break and the format adds another, which leaves a blank line
    // before the final sentence.
    EXPECT_EQ(InUseQuestion(format, QStringLiteral("Night"), QStringLiteral(" -A.\n")),
              QStringLiteral("The schedule \"Night\" is used for:\n -A.\n\nDo you really want to delete it?"));
    // A name of 300 characters would make the question too long, so the result is cut to exactly
    // kMaxQuestionLength.
    EXPECT_EQ(InUseQuestion(format, QString(300, u'n'), {}).size(), kMaxQuestionLength);
    // The format is not handed to a printf-style call: %n stays as ordinary text, and %d is not
    // read as a number.
    EXPECT_EQ(InUseQuestion(QStringLiteral("%s %n %d"), QStringLiteral("x"), {}), QStringLiteral("x %n "))
        << "a language text is a format that is not trusted";
}

TEST(GeneralScheduleRules, ListRowsFollowTheOrderAndDropUnknownIds)
{
    CScheduleStore store = StoreOf({{5, "Five"}, {3, "Three"}});
    // Id 8 belongs to no schedule. It is dropped before the rows are numbered, so Three becomes
    // row 2 and not 3.
    store.Order() = {5, 8, 3};
    const std::vector<ScheduleRow> rows = ListRows(store);
    EXPECT_EQ(rows, (std::vector<ScheduleRow>{{QStringLiteral("1"), QStringLiteral("Five"), 5},
                                              {QStringLiteral("2"), QStringLiteral("Three"), 3}}));
    // Listing also repairs the store's order in place, so the rows and the order match afterwards.
    EXPECT_EQ(store.Order(), (std::vector<std::int32_t>{5, 3}));
}

TEST(GeneralScheduleRules, ControlsAreEnabledByScheduleDaysAndChecks)
{
    // Hourly and slot 2 are checked here although no day is set, which shows that the lack of days
    // outweighs the other checks.
    ScheduleControls noDays;
    noDays.hourly = true;
    noDays.slotChecked[2] = true;
    ScheduleControls holidays = noDays;
    holidays.days[CGeneralSchedule::kHolidayBit] = true;
    ScheduleControls mondayNoHourly;
    mondayNoHourly.days[1] = true;

    // Without a schedule everything is off, even with control values that would enable a lot.
    const ControlStates none = ControlStatesFor(false, holidays);
    EXPECT_EQ(none, ControlStates{});

    const ControlStates dayless = ControlStatesFor(true, noDays);
    EXPECT_TRUE(dayless.days);
    EXPECT_TRUE(dayless.remove);
    EXPECT_FALSE(dayless.slotChecks);
    EXPECT_FALSE(dayless.hourly);
    EXPECT_FALSE(dayless.minute);
    EXPECT_FALSE(dayless.pickers[2]);

    const ControlStates holiday = ControlStatesFor(true, holidays);
    EXPECT_TRUE(holiday.slotChecks);
    EXPECT_TRUE(holiday.hourly);
    EXPECT_TRUE(holiday.minute);
    for (int i = 0; i < CGeneralSchedule::kSlots; ++i)
        EXPECT_EQ(holiday.pickers[static_cast<std::size_t>(i)], i == 2) << i;

    // The minute needs the hourly check as well as a day, so here the hourly box is enabled and
    // the minute is not.
    const ControlStates monday = ControlStatesFor(true, mondayNoHourly);
    EXPECT_TRUE(monday.hourly);
    EXPECT_FALSE(monday.minute);
}

// Pins the zone so that the epoch values in these tests are right on any machine.
class GeneralScheduleTimes : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        // One hour ahead of UTC in winter and two in summer, with the change on the last Sundays
        // of March and October. tzset makes the C library take up the new value.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override
    {
        // A variable that was not set before is removed again, not left empty, so that later tests
        // in the same process see the environment they started with.
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> saved_;
};

TEST_F(GeneralScheduleTimes, ControlsStoreTimesOfDayAsLocalTimesOfTheYear2000)
{
    CGeneralSchedule schedule;
    schedule.name = QStringLiteral("Kept");
    // 0x3E sets bits 1 to 5, Monday to Friday, and 0x80 sets bit 7, the holidays; bits 0 and 6
    // stay clear, as the day array below shows.
    schedule.weeklyMask = 0x3E | 0x80;
    schedule.hourlyEnabled = 1;
    schedule.hourlyMinute = 15;
    for (int i = 0; i < CGeneralSchedule::kSlots; ++i)  // times of day in the year 2000, as the editor keeps them
        schedule.specificTimes[static_cast<std::size_t>(i)] = {0, 946684800 + 3600 * i};
    schedule.specificTimes[0] = {1, 946710000};   // 2000-01-01 08:00 local (07:00 UTC)
    schedule.specificTimes[4] = {0, 962431200};   // 2000-07-01 08:00 local, in summer time

    ScheduleControls controls = ControlsOf(schedule);
    EXPECT_EQ(controls.days, (std::array<bool, 8>{false, true, true, true, true, true, false, true}));
    EXPECT_TRUE(controls.hourly);
    EXPECT_EQ(controls.minute, QStringLiteral("15"));
    EXPECT_TRUE(controls.slotChecked[0]);
    EXPECT_EQ(controls.times[0].wHour, 8);
    // July is in summer time, so 06:00 UTC reads as 08:00. The offset has to come from the stored
    // date; the winter offset would give 7.
    EXPECT_EQ(controls.times[4].wHour, 8);
    EXPECT_EQ(controls.times[4].wMonth, 7);

    CGeneralSchedule stored = schedule;
    const ScheduleControls shown = controls;
    StoreChanges(shown, controls, &stored);
    EXPECT_EQ(stored, schedule) << "what is shown stores back unchanged";

    controls.days = {};
    controls.days[0] = true;
    controls.hourly = false;
    // The leading digits are taken as 7 and the rest of the text is ignored.
    controls.minute = QStringLiteral("07 min");
    controls.slotChecked[0] = false;
    controls.times[0] = SYSTEMTIME{2031, 1, 0, 1, 9, 30, 5, 0};  // the picker's year is not kept
    // `shown` is still the state before the edits, so each difference from it is written. The
    // picker's 09:30:05 on 1 January is 08:30:05 UTC in 2000, that is 946684800 + 30605 =
    // 946715405.
    StoreChanges(shown, controls, &stored);
    EXPECT_EQ(stored.weeklyMask, 1u);
    EXPECT_EQ(stored.hourlyEnabled, 0);
    EXPECT_EQ(stored.hourlyMinute, 7);
    EXPECT_EQ(stored.specificTimes[0], (ScheduleSpecificTime{0, 946715405}));  // 2000-01-01 09:30:05 local
    EXPECT_EQ(stored.name, QStringLiteral("Kept"));
}

// What the operator changed of the controls, and that alone, is stored: a
// schedule as the recorder keeps it (slot times 0, a mask bit no box shows)
// keeps every other value.
TEST_F(GeneralScheduleTimes, OnlyTheControlsTheOperatorChangedAreStored)
{
    CGeneralSchedule recorders;
    recorders.name = QStringLiteral("As kept");
    recorders.weeklyMask = 0x100 | 62;  // a bit beyond the holidays' row
    recorders.hourlyEnabled = 1;
    recorders.hourlyMinute = 0;
    recorders.specificTimes[1] = {1, 946771200};  // 2000-01-02 01:00 local
    const ScheduleControls shown = ControlsOf(recorders);
    // Pairs one edit of the controls with the one field it should alter in the schedule.
    struct Case {
        const char* what;
        std::function<void(ScheduleControls&)> change;
        std::function<void(CGeneralSchedule&)> expected;
    };
    // Friday is bit 5, so 62 - 32 = 30, and the 0x100 bit survives. Moving slot 1 from 01:00 to
    // 02:00 adds 3600 seconds. A slot time of 0 shows as 01:00 in this zone, so setting minute 30
    // gives 01:30 local on 1 January 2000, which is 00:30 UTC or 946686600.
    const Case cases[] = {
        {"nothing", [](ScheduleControls&) {}, [](CGeneralSchedule&) {}},
        {"Friday off", [](ScheduleControls& c) { c.days[5] = false; },
         [](CGeneralSchedule& s) { s.weeklyMask = 0x100 | 30; }},
        {"the hourly box", [](ScheduleControls& c) { c.hourly = false; },
         [](CGeneralSchedule& s) { s.hourlyEnabled = 0; }},
        {"the minute", [](ScheduleControls& c) { c.minute = QStringLiteral("15"); },
         [](CGeneralSchedule& s) { s.hourlyMinute = 15; }},
        {"a slot's box", [](ScheduleControls& c) { c.slotChecked[3] = true; },
         [](CGeneralSchedule& s) { s.specificTimes[3].enabled = 1; }},
        {"a slot's time", [](ScheduleControls& c) { c.times[1].wHour = 2; },
         [](CGeneralSchedule& s) { s.specificTimes[1].time = 946774800; }},
        {"an unset slot's time", [](ScheduleControls& c) { c.times[6].wMinute = 30; },
         [](CGeneralSchedule& s) { s.specificTimes[6].time = 946686600; }},  // 2000-01-01 00:30 local
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScheduleControls controls = shown;
        c.change(controls);
        // Both the stored and the expected schedule start from the recorder's values, so a field
        // touched without need fails the whole-object comparison.
        CGeneralSchedule stored = recorders;
        StoreChanges(shown, controls, &stored);
        CGeneralSchedule expected = recorders;
        c.expected(expected);
        EXPECT_EQ(stored, expected);
    }
}

}  // namespace
