// The handler edit dialog's rules: the working state loaded from a record,
// the summary with its links and parameter ranges, the parameter parts by
// editor kind, the caption and titles, the schedule choice, and OK's
// write-back.

#include <gtest/gtest.h>

#include "events/EventhandlerEditRules.h"

using namespace handleredit;

namespace {

// The summary's text in the box's positions ("\r\n" counts as one).
QString Boxed(const Summary& summary)
{
    // replace() edits the string in place, so it runs on a copy and the summary keeps its raw
    // text.
    QString text = summary.text;
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The ends are half-open: last is the position after the final character. Cutting from the raw
// text would slip by one for each line break before the part. Sensor1, right after "On
// events:\r\n", starts at 11 here but at 12 in the raw text.
QString At(const Summary& summary, int first, int last) { return Boxed(summary).mid(first, last - first); }

// Finds an action's row by its id and gives -1 for an id the table lacks. The tests index with the
// result unchecked, so they may ask only for ids in the camera's table.
int ActionRowOf(const WorkingState& state, std::int32_t id)
{
    for (std::size_t i = 0; i < state.actionTable.size(); ++i) {
        if (state.actionTable[i].id == id)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

TEST(EventhandlerEditRules, LoadPutsKnownEntriesOnTheirRows)
{
    EventHandlerRecord handler(QStringLiteral("H"));
    // One entry is off, one is on, and 0x18 joins the bits 0x8 and 0x10, so it matches no row.
    handler.events = {{kEventMotion, 0, "Motion"}, {kEventTime2, 1, "Time event 2"}, {0x18, 1, "two bits"}};
    // After the id come param, timeout, text, handle_my_cam and the neighbors, as the checks on
    // the loaded rows show.
    handler.actions.emplace_back(kActionGotoPreset, 0, 0, QStringLiteral("Door"));
    handler.actions.emplace_back(8);  // not an action
    handler.actions.emplace_back(kActionPopupVideo, 0, 30, QString(), 0,
                                 std::vector<NeighborCamera>{{77, -1}});

    const WorkingState state = LoadWorkingState(handler, false);
    // The rows come from the table, not from the record, so all 17 and 13 are there however few
    // entries the handler has. The fixed indexes below rely on these sizes.
    ASSERT_EQ(state.events.size(), 17u);
    ASSERT_EQ(state.actions.size(), 13u);
    int checkedEvents = 0;
    for (const EventRow& row : state.events)
        checkedEvents += row.checked;
    EXPECT_EQ(checkedEvents, 2) << "the mask the table lacks is left out";
    // A checked row can still stand for the Off state, so the stored 0 has to reach the row
    // separately from the check.
    EXPECT_FALSE(state.events[9].state) << "Motion Off";
    EXPECT_TRUE(state.events[13].checked);

    const ActionRow& preset = state.actions[static_cast<std::size_t>(ActionRowOf(state, kActionGotoPreset))];
    EXPECT_TRUE(preset.checked);
    EXPECT_EQ(preset.param, 1) << "a preset number below 1 becomes 1";
    const ActionRow& popup = state.actions[static_cast<std::size_t>(ActionRowOf(state, kActionPopupVideo))];
    EXPECT_EQ(popup.timeout, 30);
    // The 0 shows that the record's value was taken, since rows without an entry start at 1.
    EXPECT_EQ(popup.handle_my_cam, 0);
    EXPECT_EQ(popup.neighbors, (std::vector<NeighborCamera>{{77, -1}}));

    // Unchecked rows start at their defaults: 1 for On/Off and wave files, else 0.
    struct Case {
        std::int32_t id;
        std::int32_t param;
    };
    for (const Case c : {Case{kActionStreamControl, 1}, Case{kActionPlayWave, 1}, Case{kActionSendWave, 1},
                         Case{kActionCameraAlarm, 0}, Case{kActionEmail, 0}}) {
        const ActionRow& row = state.actions[static_cast<std::size_t>(ActionRowOf(state, c.id))];
        EXPECT_FALSE(row.checked) << c.id;
        EXPECT_EQ(row.param, c.param) << c.id;
        EXPECT_EQ(row.handle_my_cam, 1) << c.id;
    }

    // The client's tables; a camera action id the client lacks is left out.
    const WorkingState system = LoadWorkingState(handler, true);
    EXPECT_EQ(system.events.size(), 26u);
    EXPECT_EQ(system.actions.size(), 4u);
    for (const ActionRow& row : system.actions)
        EXPECT_FALSE(row.checked);
}

TEST(EventhandlerEditRules, EmptyHandlerSummary)
{
    const HandlerTexts texts;
    // Both tables must give the same text. The bracketed placeholders are plain text, with neither
    // a link nor a parameter range on them.
    for (bool system : {false, true}) {
        const Summary summary = BuildSummary(LoadWorkingState(EventHandlerRecord(QString()), system), texts);
        EXPECT_EQ(summary.text, QStringLiteral("On events:\r\n[no events]\r\n\r\nActions:\r\n[no actions]"));
        EXPECT_TRUE(summary.links.empty());
        EXPECT_TRUE(summary.params.empty());
    }
}

TEST(EventhandlerEditRules, SummaryTextLinksAndParameterRanges)
{
    EventHandlerRecord handler(QStringLiteral("H"));
    // The entries carry no names, so the names in the expected text can only come from the table.
    handler.events = {{kEventSensor1, 1, ""}, {kEventMotion, 0, ""}, {kEventTime2, 1, ""}};
    handler.actions.emplace_back(kActionPopupVideo, 0, 0);
    handler.actions.emplace_back(kActionPlayWave, 3, 0, QStringLiteral("C:\\sounds\\bell.wav"));
    handler.actions.emplace_back(kActionGotoPreset, 2, 0, QStringLiteral("Door"));
    // The 0x8000 bit of 0x8001 is what the summary prints as On. The name before it comes from the
    // text, not from the number.
    handler.actions.emplace_back(kActionCameraAlarm, 0x8001, 0, QStringLiteral("Alarm2"));
    // Added last but expected third: the summary follows the table's rows, not the order in the
    // record. Its text "body" is not shown.
    handler.actions.emplace_back(kActionEmail, 0, 0, QStringLiteral("body"));
    const Summary summary = BuildSummary(LoadWorkingState(handler, false), HandlerTexts());
    // Time event 2 has state 1 but gets no "(On)", as it has no state editor. The wave path is cut
    // to what follows the last backslash, and the popup's timeout of 0 reads "continuous".
    EXPECT_EQ(summary.text,
              QStringLiteral("On events:\r\nSensor1(On), Motion(Off), Time event 2\r\n\r\nActions:\r\n"
                             "Popup video window(continuous), Play wave file(bell.wav, 3 times), "
                             "E-mail send, Goto PTZ preset(Door), Camera alarm control(Alarm2, On)"));

    std::vector<QString> linked;
    for (const SummaryLink& link : summary.links)
        linked.push_back(At(summary, link.first, link.last));
    // A link covers the name alone, without parentheses or commas, and the links run in the order
    // of the text.
    EXPECT_EQ(linked, (std::vector<QString>{"Sensor1", "Motion", "Time event 2", "Popup video window",
                                            "Play wave file", "E-mail send", "Goto PTZ preset",
                                            "Camera alarm control"}));
    EXPECT_EQ(summary.links[1].kind, kLinkEvent);
    // The row is the place in the table, not among the links: Motion is the second link but table
    // row 9.
    EXPECT_EQ(summary.links[1].row, 9);
    EXPECT_EQ(summary.links[3].kind, kLinkAction);
    EXPECT_EQ(summary.links[3].row, 2);

    std::vector<QString> parts;
    for (const SummaryRange& range : summary.params)
        parts.push_back(At(summary, range.first, range.last));
    // Eight links but six ranges, because Time event 2 and E-mail send have no parameter part. A
    // range leaves out the parentheses around it.
    EXPECT_EQ(parts, (std::vector<QString>{"On", "Off", "continuous", "bell.wav, 3 times", "Door", "Alarm2, On"}));

    const SummaryLink& motion = summary.links[1];
    // This compares addresses: the result points to the element inside summary.links, so it is
    // good only as long as that summary lives and its links are not changed.
    EXPECT_EQ(FindLink(summary, motion.first, motion.last), &motion);
    // Both ends have to match, so a selection one position too long finds no link.
    EXPECT_EQ(FindLink(summary, motion.first, motion.last + 1), nullptr);
}

TEST(EventhandlerEditRules, TheClientShowsNoEventStateAndHasNoStateEditor)
{
    EventHandlerRecord handler(QStringLiteral("H"));
    handler.events = {{0x40000001, 0, ""}};  // Camera disconnected
    WorkingState state = LoadWorkingState(handler, true);
    const Summary summary = BuildSummary(state, HandlerTexts());
    // The entry's state is 0, yet no "(Off)" follows the name as it would for a camera's Motion.
    EXPECT_TRUE(summary.text.startsWith(QStringLiteral("On events:\r\nCamera disconnected\r\n")));
    EXPECT_FALSE(EventHasStateEditor(state, 2));

    const WorkingState camera = LoadWorkingState(handler, false);
    EXPECT_TRUE(EventHasStateEditor(camera, 9)) << "Motion";
    EXPECT_FALSE(EventHasStateEditor(camera, 13)) << "Time event 2";
    // The camera's rows end at 16, so 17 is one past the last and must answer false instead of
    // reading beyond the table.
    EXPECT_FALSE(EventHasStateEditor(camera, 17));
}

TEST(EventhandlerEditRules, ParameterPartsByEditorKind)
{
    const HandlerTexts texts;
    struct Case {
        const char* name;
        std::int32_t kind;
        std::int32_t duration;
        std::int32_t param;
        std::int32_t timeout;
        const char* textparam;
        // nullopt means that the action has no parameter part at all, which is not the same as an
        // empty text.
        std::optional<QString> expected;
    };
    // The kind decides which values count. With kEditorListOnOff a param of 2 lacks the 0x8000 bit
    // and gives "Alarm3, Off", but without a text even a set bit gives nothing. A wave file shows
    // its param as a repeat count only when has_duration is 1, and either half can stand alone.
    // kEditorDwellOnly reads the timeout, where 0 is "continuous".
    const Case cases[] = {
        {"on", kEditorOnOff, 0, 1, 0, "", "On"},
        {"off", kEditorOnOff, 1, 0, 0, "", "Off"},
        {"list without a text", kEditorList, 0, 3, 0, "", std::nullopt},
        {"list", kEditorList, 0, 3, 0, "Gate", "Gate"},
        {"list with off", kEditorListOnOff, 1, 2, 0, "Alarm3", "Alarm3, Off"},
        {"list with on, no text", kEditorListOnOff, 1, 0x8000, 0, "", std::nullopt},
        {"wave without duration", kEditorWaveFile, 0, 4, 0, "/home/op/ring.wav", "ring.wav"},
        {"wave without duration or file", kEditorWaveFile, 0, 4, 0, "", std::nullopt},
        {"wave without file", kEditorWaveFile, 1, 4, 0, "", "4 times"},
        {"wave without separator", kEditorWaveFile, 1, 1, 0, "ring.wav", "ring.wav, 1 times"},
        {"dwell continuous", kEditorDwellOnly, 1, 0, 0, "", "continuous"},
        {"dwell", kEditorDwellOnly, 1, 0, 120, "", "120 sec"},
        {"text", kEditorText, 0, 0, 0, "mail", std::nullopt},
        {"none", kEditorNone, 0, 0, 0, "", std::nullopt},
    };
    for (const Case& c : cases) {
        ActionTypeInfo action;
        action.editor_kind = c.kind;
        action.has_duration = c.duration;
        EXPECT_EQ(ActionParamPart(action, c.param, c.timeout, QString::fromUtf8(c.textparam), texts), c.expected)
            << c.name;
    }
}

TEST(EventhandlerEditRules, CaptionTitlesAndLabels)
{
    const HandlerTexts texts;
    EXPECT_EQ(Caption(true, false, "Hall"), QStringLiteral("Modify event handler - Hall"));
    EXPECT_EQ(Caption(false, true, "ignored"), QStringLiteral("Add event handler - VMS"));
    EXPECT_EQ(EditorTitle(false, "Motion", texts), QStringLiteral("Event \"Motion\" settings"));
    // A long name is cut to 49 characters before it goes between the quotes, so the closing words
    // of the title are kept.
    EXPECT_EQ(EditorTitle(true, QString(60, QLatin1Char('a')), texts),
              QStringLiteral("Action \"") + QString(49, QLatin1Char('a')) + QStringLiteral("\" settings"));
    EXPECT_EQ(EventStateLabel("Motion", texts), QStringLiteral("Execute the actions\r\nwhen Motion is:"));
    // Here the limit holds for the whole label, not just for the name put into it.
    EXPECT_EQ(EventStateLabel(QString(200, QLatin1Char('m')), texts).size(), kMaxStateLabelLength);
}

TEST(EventhandlerEditRules, ScheduleSelection)
{
    // Two names differ only in case, so "night" matches rows 2 and 3. The expected 3 shows that
    // case is ignored and that the later row wins.
    const HandlerScheduleList schedules{HandlerSchedule("Full-on"), HandlerSchedule("Full-off", 0),
                                        HandlerSchedule("Night"), HandlerSchedule("NIGHT")};
    struct Case {
        std::int32_t use;
        const char* name;
        int expected;
    };
    // -1 means no choice. It comes when the flag is 0, even if the name exists, and when the name
    // is empty or no longer in the list.
    for (const Case c : {Case{1, "night", 3}, Case{1, "Full-on", 0}, Case{0, "Night", -1}, Case{1, "", -1},
                         Case{1, "Renamed", -1}}) {
        EXPECT_EQ(ScheduleSelection(schedules, c.use, QString::fromUtf8(c.name)), c.expected) << c.name;
    }
}

TEST(EventhandlerEditRules, WriteBackTakesTheCheckedRows)
{
    EventHandlerRecord handler(QStringLiteral("Old"));
    // The stored name differs from the table's, and the write-back is expected to put "Alarm1" in
    // its place.
    handler.events = {{kEventAlarm1, 1, "old name"}};
    handler.use_schedule = 1;
    handler.schedule_name = QStringLiteral("Gone");
    WorkingState state = LoadWorkingState(handler, false);

    // Unchecking keeps the working values; checking again brings them back.
    const int mail = ActionRowOf(state, kActionEmail);
    state.actions[static_cast<std::size_t>(mail)].checked = true;
    state.actions[static_cast<std::size_t>(mail)].textparam = QStringLiteral("Body");
    state.actions[static_cast<std::size_t>(mail)].checked = false;
    state.actions[static_cast<std::size_t>(mail)].checked = true;
    state.events[9] = {true, 0};  // Motion Off; the entries follow table order (Alarm1 is row 4)

    DialogValues values;
    values.name = QString(120, QLatin1Char('n'));
    values.scheduleChecked = true;  // but nothing chosen: the flag is cleared, the name stays
    WriteBack(state, values, &handler);

    ASSERT_EQ(handler.events.size(), 2u);
    EXPECT_EQ(handler.events[0], HandlerEventEntry(kEventAlarm1, 1, "Alarm1"));
    EXPECT_EQ(handler.events[1], HandlerEventEntry(kEventMotion, 0, "Motion"));
    ASSERT_EQ(handler.actions.size(), 1u);
    EXPECT_EQ(handler.actions[0].id, kActionEmail);
    EXPECT_EQ(handler.actions[0].textparam, "Body");
    // The written action has a thread object already, but writing back must not start it.
    EXPECT_FALSE(handler.actions[0].thread->IsRunning());
    EXPECT_EQ(handler.name.size(), handleredit::kMaxNameLength);
    EXPECT_EQ(handler.use_schedule, 0);
    EXPECT_EQ(handler.schedule_name, "Gone");

    // scheduleChecked is still true from before, so the chosen name is the only change that lets
    // the flag become 1.
    values.chosenSchedule = QStringLiteral("Night");
    WriteBack(state, values, &handler);
    EXPECT_EQ(handler.use_schedule, 1);
    EXPECT_EQ(handler.schedule_name, "Night");

    // Nothing checked: empty lists.
    WriteBack(LoadWorkingState(EventHandlerRecord(QString()), false), values, &handler);
    // The handler still held two events and an action, so empty lists show that WriteBack replaces
    // them and does not add to them.
    EXPECT_TRUE(handler.events.empty());
    EXPECT_TRUE(handler.actions.empty());
}
