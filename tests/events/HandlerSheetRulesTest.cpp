// The event handler sheet's rules without widgets: the source list's
// columns, a handler's description, new names, the copy dialog's tree and
// copies, schedule names and renaming, and the hour grid's paint rules.

#include <gtest/gtest.h>

#include "events/HandlerSheetRules.h"

namespace {

using namespace handlersheet;

// Builds a record with one event per mask, each in state 1, and with actions that carry an id and
// nothing else. The event names come from the camera event table, so the system handlers below,
// whose masks are the client's, are filled by hand instead.
std::shared_ptr<EventHandlerRecord> HandlerSheetRulesHandler(const QString& name, std::vector<std::uint64_t> events,
                                                             std::vector<std::int32_t> actions = {})
{
    auto h = std::make_shared<EventHandlerRecord>(name);
    for (std::uint64_t mask : events)
        h->events.emplace_back(mask, 1, CameraEventRow(FindCameraEventType(mask)).name);
    for (std::int32_t id : actions)
        h->actions.emplace_back(id);
    return h;
}

// Group, name and address are what the tests tell cameras apart by; the other constructor
// arguments are the same for every camera built here.
std::unique_ptr<CCameraInfo> HandlerSheetRulesCamera(const QString& group, const QString& name, const QString& address)
{
    return std::make_unique<CCameraInfo>(group, name, address, u"2220", u"1", 0, u"TCP", u"", u"");
}

TEST(HandlerSheetRules, CameraEventsColumn)
{
    const HandlerTexts texts;
    struct Case {
        std::vector<std::vector<std::uint64_t>> handlers;
        QString expected;
    };
    // The words come out in one fixed order, whichever handler holds the event: buzzer and motion
    // of the first handler still follow video loss and audio of the second. Numbered events share
    // a word, so Sensor2 and Alarm4 read "sensor, alarm". The last two cases are one handler
    // without events and no handlers at all; both give an empty text.
    const std::vector<Case> cases = {
        {{{kEventSensor2}, {kEventAlarm4}}, QStringLiteral("sensor, alarm")},
        {{{kEventAlarm1, kEventSensor4}}, QStringLiteral("sensor, alarm")},
        {{{kEventBuzzer, kEventMotion}, {kEventAudio, kEventVideoLoss}}, QStringLiteral("video loss, audio event, motion, buzzer")},
        {{{kEventSerial, kEventTime3}}, QStringLiteral("serial event, time event")},
        {{{}}, QString()},
        {{}, QString()},
    };
    for (const Case& c : cases) {
        EventHandlerList list;
        for (const auto& events : c.handlers)
            list.push_back(HandlerSheetRulesHandler(QStringLiteral("h"), events));
        // The time label comes from a pattern with a number in it. TimeEventLabel takes the "%d"
        // off, so kEventTime3 adds a plain "time event" to the column.
        EXPECT_EQ(CameraEventsText(list, texts, TimeEventLabel(QStringLiteral("Time event %d"))), c.expected)
            << c.expected.toStdString();
    }
    // A translated pattern loses its placeholder and the blanks around it but keeps its capital
    // letter.
    EXPECT_EQ(TimeEventLabel(QStringLiteral("  Zeitereignis %d ")), QStringLiteral("Zeitereignis"));
}

TEST(HandlerSheetRules, ActionColumnsAndTheSystemRow)
{
    // Popup video is in both handlers and must be listed once. Snapshot is given first but
    // expected last, so the order has to come from the function and not from the records.
    EventHandlerList camera{HandlerSheetRulesHandler(QStringLiteral("a"), {}, {kActionSnapshot, kActionPopupVideo, 8}),
                            HandlerSheetRulesHandler(QStringLiteral("b"), {}, {kActionPopupVideo, kActionEmail})};
    EXPECT_EQ(CameraActionsText(camera), QStringLiteral("Popup video window, E-mail send, Snapshot"))
        << "by ascending id, once each; unknown ids add nothing";

    auto s1 = std::make_shared<EventHandlerRecord>(QStringLiteral("s1"));
    // The stored names x, y and z must not reach the column, because its words are looked up from
    // the masks. 0x1234 has no entry and gives an empty word, which still gets its separator.
    s1->events = {{0x0000000040000001, 1, QStringLiteral("x")}, {0x1234, 1, QStringLiteral("y")}};
    s1->actions = {HandlerActionEntry(kActionPlayWave)};
    auto s2 = std::make_shared<EventHandlerRecord>(QStringLiteral("s2"));
    auto s3 = std::make_shared<EventHandlerRecord>(QStringLiteral("s3"));
    s3->events = {{0x0000100000000000, 1, QStringLiteral("z")}};
    s3->actions = {HandlerActionEntry(kActionEmail), HandlerActionEntry(kActionPcMic)};
    const EventHandlerList system{s1, s2, s3};
    // Events of one handler are joined with ", " and handlers with "; ". s1 gives "Camera
    // disconnected, " with the empty word at its end, s2 has nothing and adds not even a
    // separator, and s3 gives "EES disconnected".
    EXPECT_EQ(SystemEventsText(system), QStringLiteral("Camera disconnected, ; EES disconnected"));
    EXPECT_EQ(SystemActionsText(system), QStringLiteral("Play wave file; E-mail send, Control PC mic"));

    CameraList cameras;
    cameras.push_back(HandlerSheetRulesCamera(QStringLiteral("G"), QStringLiteral("Door"), QStringLiteral("10.0.0.1")));
    // GetEventHandlers gives the camera's own list by reference, so this assignment fills the
    // camera itself.
    cameras[0]->GetEventHandlers() = camera;
    const std::vector<SourceRow> rows = BuildSourceRows(cameras, system, HandlerTexts(), QStringLiteral("time"));
    // The camera's row comes first and the system row last, under a fixed group and name. ASSERT
    // ends the test on a wrong size, since the indexing below needs both rows.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].group, QStringLiteral("G"));
    EXPECT_EQ(rows[0].name, QStringLiteral("Door"));
    EXPECT_EQ(rows[1].group, QStringLiteral("System"));
    EXPECT_EQ(rows[1].name, QStringLiteral("VMS"));
    EXPECT_EQ(rows[1].actions, SystemActionsText(system));
}

TEST(HandlerSheetRules, ActionParameterParts)
{
    const HandlerTexts texts;
    struct Case {
        // Picks the table in which the action id is looked up: the recorder's when true, the
        // client's when false.
        bool camera;
        HandlerActionEntry action;
        QString expected;
    };
    // What the number and text of an action mean depends on its id. For the camera alarm, 0x8001
    // and 1 differ only in bit 0x8000, which is the On state. Play wave shows its repeat count,
    // send wave does not, and both cut the path after the last slash or backslash. A preset
    // without a text shows nothing, not its number. Blink takes seconds from the third argument,
    // with 0 meaning continuous. An e-mail's body is left out of the description.
    const std::vector<Case> cases = {
        {true, HandlerActionEntry(kActionStreamControl, 1), QStringLiteral("(On)")},
        {true, HandlerActionEntry(kActionStreamControl, 0), QStringLiteral("(Off)")},
        {true, HandlerActionEntry(kActionGotoPreset, 2, 0, QStringLiteral("Gate")), QStringLiteral("(Gate)")},
        {true, HandlerActionEntry(kActionGotoPreset, 2), QString()},
        {true, HandlerActionEntry(kActionCameraAlarm, 0x8001, 0, QStringLiteral("Out 2")), QStringLiteral("(Out 2, On)")},
        {true, HandlerActionEntry(kActionCameraAlarm, 1, 0, QStringLiteral("Out 2")), QStringLiteral("(Out 2, Off)")},
        {true, HandlerActionEntry(kActionPlayWave, 3, 0, QStringLiteral("C:\\sounds\\bell.wav")), QStringLiteral("(bell.wav, 3 times)")},
        {true, HandlerActionEntry(kActionPlayWave, 3, 0, QStringLiteral("/usr/share/bell.wav")), QStringLiteral("(bell.wav, 3 times)")},
        {true, HandlerActionEntry(kActionPlayWave, 2, 0, QStringLiteral("bell.wav")), QStringLiteral("(bell.wav, 2 times)")},
        {true, HandlerActionEntry(kActionPlayWave, 2), QStringLiteral("(2 times)")},
        {true, HandlerActionEntry(kActionSendWave, 1, 0, QStringLiteral("a\\b.wav")), QStringLiteral("(b.wav)")},
        {true, HandlerActionEntry(kActionSendWave, 1), QString()},
        {true, HandlerActionEntry(kActionBlinkChannel, 0, 20), QStringLiteral("(20 sec)")},
        {true, HandlerActionEntry(kActionBlinkChannel, 0, 0), QStringLiteral("(continuous)")},
        {true, HandlerActionEntry(kActionEmail, 0, 0, QStringLiteral("body")), QString()},
        {true, HandlerActionEntry(kActionScreen1x1), QString()},
    };
    for (const Case& c : cases) {
        const ActionTypeInfo row = c.camera ? RecorderActionRow(FindRecorderAction(c.action.id))
                                            : ClientActionRow(FindClientAction(c.action.id));
        EXPECT_EQ(ActionParameterText(row, c.action, texts), c.expected) << c.expected.toStdString();
    }
}

TEST(HandlerSheetRules, Descriptions)
{
    const HandlerTexts texts;
    EventHandlerRecord empty(QStringLiteral("e"));
    Description d = DescribeHandler(empty, true, texts);
    EXPECT_EQ(d.text, QStringLiteral("On events:\r\n\t[no events]\r\n\r\nActions:\r\n\t[no actions]"));
    // Rich-text positions: each "\r\n" counts as one.
    ASSERT_EQ(d.headings.size(), 2u);
    // "On events:" is 10 long. With its line end (1), the tab and "[no events]" (12) and the two
    // line ends before the next heading, "Actions:" starts at 10 + 1 + 12 + 2 = 25. In the text
    // itself that place is 28, as each of the three line ends takes two characters there.
    EXPECT_EQ(d.headings[0], std::make_pair(0, 10));
    EXPECT_EQ(d.headings[1], std::make_pair(25, 8));

    EventHandlerRecord camera(QStringLiteral("c"));
    // The second value of an event is its state: 1 is written as (On) and 0 as (Off).
    camera.events = {{kEventMotion, 1, QStringLiteral("Motion")}, {kEventSensor1, 0, QStringLiteral("Sensor1")}};
    camera.actions = {HandlerActionEntry(kActionStreamControl, 1), HandlerActionEntry(kActionScreen1x1)};
    // With this flag set, the schedule's name gets a section of its own and a third heading, whose
    // length 9 is that of "Schedule:".
    camera.use_schedule = 1;
    camera.schedule_name = QStringLiteral("Nights");
    d = DescribeHandler(camera, true, texts);
    EXPECT_EQ(d.text, QStringLiteral("On events:\r\n\tMotion(On)\r\n\tSensor1(Off)\r\n\r\nActions:\r\n"
                                     "\tVideo stream control(On)\r\n\tChange screen mode to 1x1\r\n\r\n"
                                     "Schedule:\r\n\tNights"));
    ASSERT_EQ(d.headings.size(), 3u);
    EXPECT_EQ(d.headings[2].second, 9);

    EventHandlerRecord system(QStringLiteral("s"));
    system.events = {{0x0000000010000000, 1, QStringLiteral("VMS started")}};
    // Popup video is in the recorder's table but not in the client's, so its line here is a lone
    // tab.
    system.actions = {HandlerActionEntry(kActionPcSpeaker, 0), HandlerActionEntry(kActionPopupVideo)};
    d = DescribeHandler(system, false, texts);
    EXPECT_EQ(d.text, QStringLiteral("On events:\r\n\tVMS started\r\n\r\nActions:\r\n\tControl PC speaker(Off)\r\n\t"))
        << "no state for the client's events; an id unknown to its table has no name";
}

TEST(HandlerSheetRules, NewHandlerNames)
{
    struct Case {
        QStringList names;
        QString expected;
    };
    // The expected names fit a search that starts at the number of handlers plus one and goes up
    // until a name is free. Two handlers start it at 3: "Handler 3" is taken, so 4 is given, while
    // "handler 3" does not count because case matters. Gaps below the start are not filled: with
    // 2, 3 and 4 taken the answer is 5, not 1.
    const std::vector<Case> cases = {
        {{}, QStringLiteral("Handler 1")},
        {{QStringLiteral("Handler 1"), QStringLiteral("Handler 3")}, QStringLiteral("Handler 4")},
        {{QStringLiteral("Handler 1"), QStringLiteral("handler 3")}, QStringLiteral("Handler 3")},
        {{QStringLiteral("Handler 2"), QStringLiteral("Handler 3"), QStringLiteral("Handler 4")}, QStringLiteral("Handler 5")},
    };
    for (const Case& c : cases) {
        EventHandlerList list;
        for (const QString& name : c.names)
            list.push_back(std::make_shared<EventHandlerRecord>(name));
        EXPECT_EQ(DefaultHandlerName(list), c.expected);
    }
}

TEST(HandlerSheetRules, CopyDialogWordsTreeAndCopies)
{
    // The copy dialog words events differently from the source list: serial is "serial" and not
    // "serial event", and audio, buzzer and time events have no word, so a handler with only those
    // gets an empty text.
    EXPECT_EQ(CopyDescription(*HandlerSheetRulesHandler(QStringLiteral("h"), {kEventSensor1, kEventMotion})),
              QStringLiteral("sensor, motion"));
    EXPECT_EQ(
        CopyDescription(*HandlerSheetRulesHandler(QStringLiteral("h"), {kEventSerial, kEventVideoLoss, kEventAlarm3})),
        QStringLiteral("alarm, video loss, serial"));
    EXPECT_EQ(CopyDescription(*HandlerSheetRulesHandler(QStringLiteral("h"), {kEventAudio, kEventBuzzer, kEventTime1})),
              QString());

    CameraList cameras;
    cameras.push_back(
        HandlerSheetRulesCamera(QStringLiteral("Yard"), QStringLiteral("A"), QStringLiteral("10.0.0.1")));  // target
    cameras.push_back(HandlerSheetRulesCamera(QStringLiteral("Yard"), QStringLiteral("B"), QStringLiteral("10.0.0.2")));
    cameras.push_back(HandlerSheetRulesCamera(QString(), QStringLiteral("C"), QStringLiteral("10.0.0.3")));
    cameras.push_back(HandlerSheetRulesCamera(QStringLiteral("Hall"), QStringLiteral("D"),
                                              QStringLiteral("10.0.0.4")));  // no handlers
    cameras.push_back(HandlerSheetRulesCamera(QStringLiteral("Hall"), QStringLiteral("E"), QStringLiteral("10.0.0.5")));
    cameras.push_back(HandlerSheetRulesCamera(QStringLiteral("Yard"), QStringLiteral("F"), QStringLiteral("10.0.0.6")));
    // Index 3 is left out, so camera D has nothing to copy and must be missing from the tree.
    for (int i : {0, 1, 2, 4, 5})
        cameras[static_cast<std::size_t>(i)]->GetEventHandlers().push_back(
            HandlerSheetRulesHandler(QStringLiteral("h"), {}));
    const std::vector<CopyTreeItem> tree = BuildCopyTree(cameras, cameras[0].get());
    // Groups stand where their first offered camera is met, and later members join them, so F goes
    // under Yard although Hall comes before it in the list. The number is the camera's index in
    // the list, or -1 for a group. C has no group and stands at the top level with its own index.
    const std::vector<CopyTreeItem> expected = {
        {QStringLiteral("Yard"), -1, {{QStringLiteral("B"), 1}, {QStringLiteral("F"), 5}}},
        {QStringLiteral("C"), 2, {}},
        {QStringLiteral("Hall"), -1, {{QStringLiteral("E"), 4}}},
    };
    EXPECT_EQ(tree, expected);

    EventHandlerList source{HandlerSheetRulesHandler(QStringLiteral("one"), {kEventMotion}, {kActionCameraAlarm}),
                            HandlerSheetRulesHandler(QStringLiteral("two"), {}),
                            HandlerSheetRulesHandler(QStringLiteral("three"), {})};
    // The neighbour gives the record nested data, so that the checks at the end can tell a full
    // copy from one that shares its inner parts.
    source[0]->actions[0].neighbors = {{7, 2}};
    EventHandlerList target{HandlerSheetRulesHandler(QStringLiteral("mine"), {})};
    // Copies are appended behind the target's own handlers in the order of the indices, 2 before
    // 0. The indices 9 and -1 lie outside the source and are skipped, so the count returned is 2.
    EXPECT_EQ(CopyHandlers(source, {2, 0, 9, -1}, &target), 2);
    ASSERT_EQ(target.size(), 3u);
    EXPECT_EQ(target[1]->name, QStringLiteral("three"));
    EXPECT_EQ(target[2]->name, QStringLiteral("one"));
    EXPECT_NE(target[2], source[0]) << "a copy, not the shared record";
    target[2]->name = QStringLiteral("changed");
    // Changing the copy in depth must leave the source as it was, down to the neighbour's param.
    target[2]->actions[0].neighbors[0].param = 5;
    EXPECT_EQ(source[0]->name, QStringLiteral("one"));
    EXPECT_EQ(source[0]->actions[0].neighbors[0].param, 2);
}

HandlerScheduleList Schedules(const QStringList& own)
{
    // The two built-in schedules take indices 0 and 1, so a test's own schedules start at index 2.
    HandlerScheduleList list{HandlerSchedule(QStringLiteral("Full-on")), HandlerSchedule(QStringLiteral("Full-off"), 0)};
    for (const QString& name : own)
        list.emplace_back(name);
    return list;
}

TEST(HandlerSheetRules, ScheduleNames)
{
    // Only own schedules count towards the number. Two of them start the search at 3, which is
    // taken, so 4 is given. Unlike handler names, case is ignored here: "SCHEDULE 3" also blocks
    // 3.
    EXPECT_EQ(NewScheduleName(Schedules({})), QStringLiteral("Schedule 1"));
    EXPECT_EQ(NewScheduleName(Schedules({QStringLiteral("Schedule 1"), QStringLiteral("Schedule 3")})),
              QStringLiteral("Schedule 4"));
    EXPECT_EQ(NewScheduleName(Schedules({QStringLiteral("x"), QStringLiteral("SCHEDULE 3")})),
              QStringLiteral("Schedule 4"));

    const HandlerScheduleList list = Schedules({QStringLiteral("Days"), QStringLiteral("Nights")});
    struct Case {
        int index;
        QString typed;
        std::optional<QString> expected;
    };
    // Index 2 is "Days" and index 3 is "Nights". Blanks at the ends are trimmed and a blank name
    // is refused. A schedule may keep its own name but not take another's, built-in ones included.
    // This comparison does heed case, so "nights" is accepted beside "Nights".
    const std::vector<Case> cases = {
        {2, QStringLiteral("  Weekends "), QStringLiteral("Weekends")},
        {2, QStringLiteral("nights"), QStringLiteral("nights")},
        {2, QStringLiteral("Nights"), std::nullopt},
        {2, QStringLiteral("Days"), QStringLiteral("Days")},
        {2, QStringLiteral("   "), std::nullopt},
        {3, QStringLiteral("Full-on"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AcceptedScheduleName(list, c.index, c.typed), c.expected) << c.typed.toStdString();
    // The list has four entries: index 1 is built in, 3 is the last own one and 4 is past the end.
    EXPECT_FALSE(IsOwnSchedule(list, 1));
    EXPECT_TRUE(IsOwnSchedule(list, 3));
    EXPECT_FALSE(IsOwnSchedule(list, 4));
}

// Cells of 20 x 20 pixels, drawn one pixel inside their slot.
ScheduleGrid TwentyPixelGrid()
{
    ScheduleGrid grid;
    // Hours run across and rows down. Shrinking each slot by one pixel a side leaves the cell of
    // hour 1 the columns 21 to 38, which the pixel limits tested below depend on.
    for (int h = 0; h < ScheduleGrid::kHours; ++h)
        for (int d = 0; d < ScheduleGrid::kRows; ++d)
            grid.SetRect(h, d, QRect(h * 20, d * 20, 20, 20).adjusted(1, 1, -1, -1));
    return grid;
}

TEST(HandlerSheetRules, GridDragsClicksAndMasks)
{
    ScheduleGrid grid = TwentyPixelGrid();
    HandlerSchedule all(QStringLiteral("s"));
    grid.Load(all);
    // A drag from 08 to 17 over Monday to Friday with Off clears 50 cells.
    grid.MarkBand(ScheduleGrid::Band(QPoint(17 * 20 + 10, 5 * 20 + 10), QPoint(8 * 20 + 10, 1 * 20 + 10)));
    grid.EndBand(QPoint(8 * 20 + 10, 1 * 20 + 10), 0);
    // It starts with all hours off, so the set bits checked below can only come from Store.
    HandlerSchedule stored(QStringLiteral("s"), 0);
    grid.Store(&stored);
    int off = 0;
    for (int d = 0; d < ScheduleGrid::kRows; ++d)
        for (int h = 0; h < ScheduleGrid::kHours; ++h)
            off += !grid.Value(h, d);
    EXPECT_EQ(off, 50);
    EXPECT_EQ(stored.bits[0], 0xFFFFFFu);
    // Each row is a word with one bit per hour. Hours 8 to 17 are the ten bits 0x3FF00, and ten
    // hours over five rows make the 50 cells counted above.
    EXPECT_EQ(stored.bits[1], 0xFFFFFFu & ~0x3FF00u);
    EXPECT_EQ(stored.bits[6], 0xFFFFFFu);

    // A band that reaches three pixels into a neighbour leaves it; four pixels take it.
    grid.Load(HandlerSchedule(QStringLiteral("s"), 0));
    // The right edge is inclusive: 23 covers columns 21 to 23 of the next cell, and 25 further
    // down covers 21 to 25.
    grid.MarkBand(QRect(QPoint(0, 0), QPoint(20 + 3, 10)));
    EXPECT_TRUE(grid.Touched(0, 0));
    EXPECT_FALSE(grid.Touched(1, 0));
    grid.MarkBand(QRect(QPoint(0, 0), QPoint(20 + 5, 10)));
    EXPECT_TRUE(grid.Touched(1, 0));
    // An empty band takes the drag away, so the two releases below count as clicks.
    grid.MarkBand(QRect());
    // A click without a drag sets the cell under it; one on a cell's edge sets none.
    grid.EndBand(QPoint(3 * 20 + 10, 7 * 20 + 10), 1);
    // Column 101 is the first one of the cell for hour 5, thus its edge, and row 2 stays empty.
    grid.EndBand(QPoint(5 * 20 + 1, 2 * 20 + 10), 1);
    grid.Store(&stored);
    EXPECT_EQ(stored.bits[7], 1u << 3);
    EXPECT_EQ(stored.bits[2], 0u);
}

}  // namespace
