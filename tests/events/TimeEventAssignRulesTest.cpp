// The time event assignment editor's rules: the drop-down items, which
// schedule a camera's cell shows, the time events rebuilt from the cells, and
// which recorder documents count as read.

#include <gtest/gtest.h>

#include <QFile>

#include "events/GeneralScheduleRules.h"
#include "events/TimeEventAssignRules.h"

using namespace timeeventassign;

namespace {

CScheduleStore TimeEventAssignRulesStoreOf(std::initializer_list<std::pair<std::int32_t, const char*>> schedules)
{
    CScheduleStore store;
    for (const auto& [id, name] : schedules) {
        CGeneralSchedule schedule;
        schedule.name = QString::fromUtf8(name);
        store.Put(id, schedule);
    }
    return store;
}

VirtualEventEntry Entry(const char* address, std::uint32_t port, std::int32_t channel, std::int32_t schedule)
{
    return VirtualEventEntry(QString::fromUtf8(address), port, channel, schedule);
}

TEST(TimeEventAssignRules, ItemsAreNoneTheSchedulesInDisplayOrderThenEditItems)
{
    CScheduleStore store = TimeEventAssignRulesStoreOf({{7, "Night"}, {3, "Day"}});
    store.Order().push_back(99);  // no schedule: skipped
    store.Order().push_back(7);   // twice: once
    EXPECT_EQ(ChoiceItems(store, QStringLiteral("none"), QStringLiteral("<Edit items>")),
              (std::vector<ChoiceItem>{{kNoneValue, QStringLiteral("<none>")},
                                       {7, QStringLiteral("Night")},
                                       {3, QStringLiteral("Day")},
                                       {kEditItemsValue, QStringLiteral("<Edit items>")}}));
    // A recorder without schedules: the none item and "<Edit items>" only.
    EXPECT_EQ(ChoiceItems(CScheduleStore(), QStringLiteral("none"), QStringLiteral("<Edit items>")),
              (std::vector<ChoiceItem>{{kNoneValue, QStringLiteral("<none>")},
                                       {kEditItemsValue, QStringLiteral("<Edit items>")}}));
}

TEST(TimeEventAssignRules, TheItemValuesNeverNameASchedule)
{
    // Schedules with the ids 0 and -1 stay apart from the two items.
    const CScheduleStore store = TimeEventAssignRulesStoreOf({{0, "Zero"}, {-1, "Minus"}});
    EXPECT_EQ(ScheduleOf(0, store), 0);
    EXPECT_EQ(ScheduleOf(-1, store), -1);
    EXPECT_EQ(ScheduleOf(kNoneValue, store), std::nullopt);
    EXPECT_EQ(ScheduleOf(kEditItemsValue, store), std::nullopt);
    EXPECT_EQ(ScheduleOf(5, store), std::nullopt) << "an id without a schedule";
}

TEST(TimeEventAssignRules, CellsMatchCamerasByAddressAloneOrWithPortAndChannel)
{
    const CScheduleStore schedules = TimeEventAssignRulesStoreOf({{10, "A"}, {20, "B"}});
    CVirtualEventScheduleStore events;
    events.Insert(0, Entry("rtsp://10.0.0.9/live", 554, 0, 10));
    events.Insert(1, Entry("10.0.0.5", 2222, 1, 20));
    events.Insert(2, Entry("10.0.0.5", 2222, 0, 77));  // not a schedule of the recorder
    events.Insert(3, Entry("10.0.0.6", 80, 0, 5));     // unknown first (set order) ...
    events.Insert(3, Entry("10.0.0.6", 80, 0, 20));    // ... a known one after it

    const struct {
        const char* what;
        VirtualEventEntry camera;
        int event;
        std::int64_t want;
    } cases[] = {
        {"an RTSP camera by its address, whatever port and channel", Entry("rtsp://10.0.0.9/live", 1, 5, 0), 0, 10},
        {"a native camera with its port and channel", Entry("10.0.0.5", 2222, 1, 0), 1, 20},
        {"a native camera on another channel", Entry("10.0.0.5", 2222, 0, 0), 1, kNoneValue},
        {"a native camera on another port", Entry("10.0.0.5", 2223, 1, 0), 1, kNoneValue},
        {"an entry naming no schedule of the recorder", Entry("10.0.0.5", 2222, 0, 0), 2, kNoneValue},
        {"the first entry that names a schedule of the recorder", Entry("10.0.0.6", 80, 0, 0), 3, 20},
        {"a camera without entries", Entry("10.0.0.7", 80, 0, 0), 0, kNoneValue},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AssignedValue(events, schedules, c.event, c.camera), c.want) << c.what;

    const std::vector<CameraRow> cameras{
        MakeCameraRow(QStringLiteral("10.0.0.5"), 2222, 1, QStringLiteral("Gate")),
        MakeCameraRow(QStringLiteral("rtsp://10.0.0.9/live"), 0, 0, QStringLiteral("Yard"))};
    EXPECT_EQ(AssignedValues(events, schedules, cameras),
              (std::vector<RowValues>{{kNoneValue, 20, kNoneValue, kNoneValue},
                                      {10, kNoneValue, kNoneValue, kNoneValue}}));
}

TEST(TimeEventAssignRules, CollectingAColumnTakesOnlyTheCellsThatChanged)
{
    const CScheduleStore schedules = TimeEventAssignRulesStoreOf({{10, "A"}, {0, "Zero"}, {20, "B"}});
    const std::vector<CameraRow> cameras{MakeCameraRow(QStringLiteral("10.0.0.5"), 2222, 1, QStringLiteral("Gate")),
                                         MakeCameraRow(QStringLiteral("10.0.0.6"), 2222, 0, QStringLiteral("Hall")),
                                         MakeCameraRow(QStringLiteral("10.0.0.7"), 2222, 0, QStringLiteral("Yard")),
                                         MakeCameraRow(QStringLiteral("10.0.0.8"), 2222, 0, QStringLiteral("Door"))};
    CVirtualEventScheduleStore events;
    events.Insert(1, Entry("10.0.0.5", 2222, 1, 10));  // another time event: kept
    events.Insert(2, Entry("10.0.0.9", 1, 0, 10));     // a camera the dialog does not show: kept
    events.Insert(2, Entry("10.0.0.6", 2222, 0, 20));  // Hall's cell set to none: goes
    events.Insert(2, Entry("10.0.0.7", 2222, 0, 20));  // Yard's cell unchanged: kept
    events.Insert(2, Entry("10.0.0.7", 2222, 0, 99));  // ... with its entry of an unknown schedule

    const std::vector<std::int64_t> values{10, kNoneValue, 20, 0};
    CollectEvent(2, cameras, values, schedules, &events);

    CVirtualEventScheduleStore want;
    want.Insert(1, Entry("10.0.0.5", 2222, 1, 10));
    want.Insert(2, Entry("10.0.0.9", 1, 0, 10));
    want.Insert(2, Entry("10.0.0.5", 2222, 1, 10));
    want.Insert(2, Entry("10.0.0.7", 2222, 0, 20));
    want.Insert(2, Entry("10.0.0.7", 2222, 0, 99));
    want.Insert(2, Entry("10.0.0.8", 2222, 0, 0));  // the schedule with id 0
    EXPECT_EQ(events, want);

    // Collecting the same cells again changes nothing.
    CollectEvent(2, cameras, values, schedules, &events);
    EXPECT_EQ(events, want);

    // An id without a schedule takes the camera out; rows past the values
    // and cameras the dialog does not show change nothing.
    CollectEvent(2, cameras, std::vector<std::int64_t>{55}, schedules, &events);
    CVirtualEventScheduleStore after = want;
    after.Entries(2).erase(Entry("10.0.0.5", 2222, 1, 10));
    EXPECT_EQ(events, after);

    // No camera shown (the recorder's cameras not read yet): nothing changes.
    CollectEvent(2, {}, {}, schedules, &events);
    EXPECT_EQ(events, after);
}

TEST(TimeEventAssignRules, OnlyWholeDocumentsOfTheirKindCountAsRead)
{
    const struct {
        const char* text;
        bool scheduleRead;
        bool eventsRead;
    } cases[] = {
        {"", false, false},
        {"<answer/>", false, false},
        {"<general_schedule", false, false},
        {"<general_schedule/>", true, false},
        {"<general_schedule><schedule id=\"abc\"><name>x</name></schedule></general_schedule>", false, false},
        {"<virtual_events/>", false, true},
        {"<virtual_events><virtual_event><entry camera_addr=\"a\" camera_chnl=\"0\" schedule=\"1\"/>"
         "</virtual_event></virtual_events>",
         false, false},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        CScheduleStore store = TimeEventAssignRulesStoreOf({{1, "kept?"}});
        EXPECT_EQ(generalschedule::ReadScheduleDocument(text, &store) == S_OK, c.scheduleRead) << c.text;
        if (!c.scheduleRead) {
            EXPECT_TRUE(store.IsEmpty()) << c.text;
        }
        CVirtualEventScheduleStore events;
        EXPECT_EQ(ReadTimeEventsDocument(text, &events) == S_OK, c.eventsRead) << c.text;
    }
}

TEST(TimeEventAssignRules, TheEditorsSchedulesAreTakenOnlyWhenTheyRead)
{
    const CScheduleStore before = TimeEventAssignRulesStoreOf({{1, "Day"}, {2, "Night"}});
    for (const char* text : {"", "<schedule />", "<general_schedule><schedule/></general_schedule>"}) {
        CScheduleStore store = before;
        EXPECT_FALSE(TakeEditedSchedules(QString::fromUtf8(text), &store)) << text;
        EXPECT_EQ(store, before) << text;
    }
    CScheduleStore store = before;
    ASSERT_TRUE(TakeEditedSchedules(
        QStringLiteral("<general_schedule><schedule id=\"5\"><name>New</name><weekly_mask>1l</weekly_mask>"
                       "<daily enabled=\"0\">0</daily></schedule></general_schedule>"),
        &store));
    EXPECT_EQ(store.ListedIds(), std::vector<std::int32_t>{5});
    // An editor that left no schedules at all: the choices are none.
    ASSERT_TRUE(TakeEditedSchedules(QStringLiteral("<general_schedule/>"), &store));
    EXPECT_TRUE(store.IsEmpty());
}

}  // namespace

namespace {

QString ReadSource(const char* path)
{
    QFile file(QStringLiteral(WARDWELL_SOURCE_DIR "/") + QString::fromUtf8(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The simulator's canned replies for trying the two dialogs read as whole
// documents, and the time event names one of the schedules.
TEST(TimeEventAssignRules, TheSimulatorsCannedRepliesRead)
{
    CScheduleStore schedules;
    ASSERT_EQ(generalschedule::ReadScheduleDocument(ReadSource("tools/replies/schedules/2667.xml"), &schedules), S_OK);
    EXPECT_EQ(schedules.ListedIds(), (std::vector<std::int32_t>{1700000001, 1700000002}));
    CVirtualEventScheduleStore events;
    ASSERT_EQ(ReadTimeEventsDocument(ReadSource("tools/replies/schedules/2665.xml"), &events), S_OK);
    const CameraRow camera = MakeCameraRow(QStringLiteral("127.0.0.1"), 2220, 0, QStringLiteral("Sim"));
    EXPECT_EQ(AssignedValue(events, schedules, 0, camera.camera), 1700000002);
}

}  // namespace
