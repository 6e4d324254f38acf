/*
 * Tests how event handler records and their weekly schedules are copied, matched, scheduled and
 * stored as XML. A record holds events (a mask and a state) and actions (parameters, neighbour
 * cameras and a shared marker for a playing sound). The in-memory tests change a copy and look at
 * the original; the XML tests write under an xmldata node, parse the text again and compare field
 * by field. SampleHandler feeds both the copy test and the round trip, and the ExpectSame helpers
 * define what counts as equal. ReadHandler takes the root's first child, so its snippets wrap the
 * handler in an outer element.
 */
#include <gtest/gtest.h>

#include <limits>

#include <thread>

#include "common/EventHandlerRecord.h"
#include "common/EventTables.h"
#include "common/XmlHelpers.h"

namespace {

// The sound marker in thread is not compared: it is run-time state that the XML does not carry.
void ExpectSameAction(const HandlerActionEntry& a, const HandlerActionEntry& b)
{
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.param, b.param);
    EXPECT_EQ(a.timeout, b.timeout);
    EXPECT_EQ(a.textparam, b.textparam);
    EXPECT_EQ(a.handle_my_cam, b.handle_my_cam);
    EXPECT_EQ(a.neighbors, b.neighbors);
}

// Events and actions are compared in order. The action count is asserted because the loop indexes
// both lists by the first one's size; a mismatch leaves just this helper, and the calling test
// goes on.
void ExpectSameHandler(const EventHandlerRecord& a, const EventHandlerRecord& b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_EQ(a.use_schedule, b.use_schedule);
    EXPECT_EQ(a.schedule_name, b.schedule_name);
    EXPECT_EQ(a.events, b.events);
    ASSERT_EQ(a.actions.size(), b.actions.size());
    for (std::size_t i = 0; i < a.actions.size(); ++i)
        ExpectSameAction(a.actions[i], b.actions[i]);
}

// A camera handler with every kind of field filled in.
EventHandlerRecord SampleHandler()
{
    // A non-ASCII letter, an ampersand, quotes and angle brackets make the round trip fail if the
    // writer does not escape them or the encoding is lost.
    EventHandlerRecord h(QStringLiteral("Tür & \"Tor\" <1>"));
    // Both flags differ from the constructor's defaults, 1 and 0, so a copy that fell back to
    // those defaults would be noticed.
    h.enabled = 0;
    h.use_schedule = 1;
    h.schedule_name = QStringLiteral("Nights");
    h.events.emplace_back(kEventSensor2, 0, QStringLiteral("Sensor2"));
    h.events.emplace_back(kEventTime4, 1, QStringLiteral("Time event 4"));
    // This mask and the next lose bits if they pass through a 32-bit integer, and the all-ones
    // mask would print as -1 from a signed 64-bit one.
    h.events.emplace_back(0x0000800000000002ULL, 1, QStringLiteral("SMS/MMS"));
    h.events.emplace_back(0xFFFFFFFFFFFFFFFFULL, 1, QStringLiteral("all bits"));
    h.actions.emplace_back(kActionGotoPreset, 3, 0, QStringLiteral("Preset 'door'"), 1,
                           std::vector<NeighborCamera>{{-1234567, 2}, {2147483647, -1}});
    // An XML parser turns raw line breaks and tabs in an attribute value into spaces, so this text
    // survives only if the writer emits character references for them.
    h.actions.emplace_back(kActionEmail, 0, 0, QStringLiteral("Line 1\r\nLine 2\tend"), 0);
    // 0x8000 | 2 is 32770, a param above the signed 16-bit range.
    h.actions.emplace_back(kActionCameraAlarm, 0x8000 | 2, 30, QStringLiteral("Out 3"), 1,
                           std::vector<NeighborCamera>{{42, 0}});
    return h;
}

// Uses EXPECT because ASSERT needs a function returning void. The caller owns doc, so the document
// is still in scope while the returned node is used.
XmlNode Root(XmlDocument& doc, const QString& text)
{
    EXPECT_EQ(LoadXmlString(text, &doc), S_OK) << text.toStdString();
    return doc.DocumentElement();
}

// Reads the first child element of the text's root.
HRESULT ReadHandler(const QString& xml, std::shared_ptr<EventHandlerRecord>* out, QString* serverId)
{
    XmlDocument doc;
    return EventHandlerRecord::ReadXml(Root(doc, xml).FirstChild(), out, serverId);
}

}  // namespace

TEST(EventHandlerRecord, NewRecordDefaults)
{
    const EventHandlerRecord h(QStringLiteral("Handler 1"));
    EXPECT_EQ(h.name, QStringLiteral("Handler 1"));
    EXPECT_EQ(h.enabled, 1);
    EXPECT_EQ(h.use_schedule, 0);
    EXPECT_EQ(h.schedule_name, QString());
    EXPECT_TRUE(h.events.empty());
    EXPECT_TRUE(h.actions.empty());

    const HandlerEventEntry e(kEventMotion, 1, QStringLiteral("Motion"));
    EXPECT_EQ(e.state, 1);
    // Built from the id alone, handle_my_cam starts at 1, whereas an attribute missing in the XML
    // reads as 0 (see ReaderRules).
    const HandlerActionEntry a(kActionPopupVideo);
    EXPECT_EQ(a.param, 0);
    EXPECT_EQ(a.timeout, 0);
    EXPECT_EQ(a.handle_my_cam, 1);
    EXPECT_TRUE(a.neighbors.empty());
    ASSERT_NE(a.thread, nullptr);
    EXPECT_FALSE(a.thread->IsRunning());
}

TEST(EventHandlerRecord, ActionEntryKeepsPrivateCopiesAndStartsWithoutSound)
{
    std::vector<NeighborCamera> neighbors{{7, 1}, {8, -1}};
    QString text = QStringLiteral("C:\\sounds\\bell.wav");
    // This marker is started before an equal entry is built, so a marker shared between the two
    // would show up as running in the second.
    HandlerActionEntry playing(kActionPlayWave, 2, 0, text, 1, neighbors);
    ASSERT_TRUE(playing.thread->TryStart());

    HandlerActionEntry fresh(kActionPlayWave, 2, 0, text, 1, neighbors);
    // The sources change after construction. Had the entry kept references, it would now show {7,
    // 99}, a third neighbour and a path starting with D.
    neighbors[0].param = 99;
    neighbors.push_back({9, 0});
    text[0] = u'D';
    EXPECT_EQ(fresh.neighbors, (std::vector<NeighborCamera>{{7, 1}, {8, -1}}));
    EXPECT_EQ(fresh.textparam, QStringLiteral("C:\\sounds\\bell.wav"));
    EXPECT_FALSE(fresh.thread->IsRunning()) << "a new entry never inherits a running sound";
    EXPECT_NE(fresh.thread, playing.thread);
}

TEST(EventHandlerRecord, CopyIsDeepAndIndependent)
{
    const EventHandlerRecord original = SampleHandler();
    EventHandlerRecord copy = original;
    ExpectSameHandler(copy, original);

    // The edits reach the record's strings, an event, an action's text, its nested neighbour
    // vector and the lengths of the lists, so a shallow copy at one of these levels would alter
    // the original.
    copy.name = QStringLiteral("Copy");
    copy.schedule_name = QStringLiteral("Days");
    copy.events[0].name = QStringLiteral("changed");
    copy.events.pop_back();
    copy.actions[0].textparam = QStringLiteral("other");
    copy.actions[0].neighbors[0].param = 5;
    copy.actions[0].neighbors.push_back({1, 1});
    copy.actions.erase(copy.actions.begin() + 1);

    // The reference is a newly built sample, not the copy, so an edit that leaked into the
    // original appears as a difference.
    ExpectSameHandler(original, SampleHandler());
}

TEST(EventHandlerRecord, CopiesShareTheRunningSoundMarkerAndSeeTheSoundEnd)
{
    auto handler = std::make_shared<EventHandlerRecord>(QStringLiteral("Bell"));
    handler->actions.emplace_back(kActionPlayWave, 1, 0, QStringLiteral("/tmp/bell.wav"));
    std::shared_ptr<RunningSoundMarker> marker = handler->actions[0].thread;
    // TryStart claims an idle marker and returns true; further calls return false until Finish
    // releases it, as the end of this test shows.
    ASSERT_TRUE(marker->TryStart());
    EXPECT_FALSE(marker->TryStart()) << "a playing sound is not started again";

    // The copy takes the pointer to the marker, not its state. A marker duplicated while running
    // would miss the Finish call made on the other one and stay running.
    const EventHandlerRecord copy = *handler;  // "Copy from..." while the sound plays
    EXPECT_TRUE(copy.actions[0].thread->IsRunning());

    // The handler is deleted while its sound still plays; the sound's thread
    // keeps the marker and ends later.
    std::thread sound([marker] { marker->Finish(); });
    handler.reset();
    // Finish has completed once join returns, so the checks below do not depend on timing.
    // Destroying a thread that was not joined would terminate the program.
    sound.join();
    EXPECT_FALSE(copy.actions[0].thread->IsRunning()) << "the copy must not stay blocked";
    EXPECT_TRUE(copy.actions[0].thread->TryStart());
}

TEST(EventHandlerRecord, CameraRecordCopiesShareHandlersUntilTheLastListLetsGo)
{
    EventHandlerList viewList{std::make_shared<EventHandlerRecord>(QStringLiteral("Shared"))};
    EventHandlerList pageList = viewList;  // the page's copy of the camera record
    // A weak pointer watches the record without owning it, so the expiry checks depend on the two
    // lists alone.
    std::weak_ptr<EventHandlerRecord> watch = viewList[0];

    pageList[0]->enabled = 0;  // Modify on the page reaches the view at once
    EXPECT_EQ(viewList[0]->enabled, 0);
    EXPECT_EQ(pageList[0], viewList[0]);

    pageList.clear();  // deleted on the page, not yet applied
    ASSERT_FALSE(watch.expired()) << "the view's list still holds it";
    EXPECT_EQ(viewList[0]->name, QStringLiteral("Shared"));

    viewList = pageList;  // applied
    EXPECT_TRUE(watch.expired());
}

TEST(EventHandlerRecord, MatchesEnabledHandlersByWholeMaskAndState)
{
    EventHandlerRecord h(QStringLiteral("h"));
    // State 1 stands for a positive state and 0 for zero or less: 7 matches Sensor1's 1, and -3
    // matches Motion's 0.
    h.events.emplace_back(kEventSensor1, 1, QStringLiteral("Sensor1"));
    h.events.emplace_back(kEventMotion, 0, QStringLiteral("Motion"));
    h.events.emplace_back(kEventTime2, 1, QStringLiteral("Time event 2"));

    struct Case {
        std::uint64_t mask;
        int state;
        bool matches;
    };
    // Masks are compared whole. Sensor1 | Motion is 0x8 | 0x1000 = 0x1008, which equals no entry
    // although both parts are registered. Time event 2 is 0x200000000; its low 32 bits are 0,
    // which must not match either.
    const Case cases[] = {
        {kEventSensor1, 1, true},  {kEventSensor1, 7, true},   {kEventSensor1, 0, false},
        {kEventSensor1, -1, false}, {kEventMotion, 0, true},   {kEventMotion, -3, true},
        {kEventMotion, 1, false},  {kEventSensor1 | kEventMotion, 1, false},
        {kEventTime2, 1, true},    {kEventTime2 & 0xFFFFFFFFULL, 1, false},
        {kEventSensor2, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(h.Matches(c.mask, c.state), c.matches) << std::hex << c.mask << " state " << c.state;

    // The same pair matched in the first case above, so the flag alone makes the difference.
    h.enabled = 0;
    EXPECT_FALSE(h.Matches(kEventSensor1, 1));
}

TEST(EventHandlerRecord, ScheduleDecidesTheHour)
{
    // Begins with all hours closed. Bit n of a row covers the hour from n:00 to n:59.
    HandlerSchedule nights(QStringLiteral("Nights"), 0);
    nights.bits[1] = 1u << 22;                      // Monday 22:00-22:59
    nights.bits[HandlerSchedule::kHolidayRow] = 1u << 10;
    // The order matters. On Monday at 21 the first Nights says no, while the later NIGHTS, open at
    // all hours, would say yes, so the cases show which one was picked.
    const HandlerScheduleList schedules{HandlerSchedule(QStringLiteral("Full-on")),
                                        HandlerSchedule(QStringLiteral("Full-off"), 0), nights,
                                        HandlerSchedule(QStringLiteral("NIGHTS"))};  // later, same name

    struct Case {
        int use;
        const char* name;
        int weekday, hour;
        bool holiday;
        bool runs;
    };
    // A handler runs at any hour unless it uses a schedule that is found by name. The hour must
    // then be open in the weekday's row or, on a holiday, in the holiday row: day 2 at 10 runs
    // just on a holiday, day 1 at 22 runs on both kinds of day. Weekdays -1 and 7 and hour 24 give
    // false.
    const Case cases[] = {
        {0, "Full-off", 1, 3, false, true},     // schedule not used
        {1, "", 1, 3, false, true},             // no name
        {1, "Deleted", 1, 3, false, true},      // a name no schedule carries: every hour
        {1, "Deleted", 6, 23, true, true},
        {1, "Full-off", 1, 3, false, false},
        {1, "full-ON", 0, 0, false, true},      // names compare without case
        {1, "nights", 1, 22, false, true},      // the first equal name counts
        {1, "nights", 1, 21, false, false},
        {1, "nights", 2, 22, false, false},     // other weekday
        {1, "nights", 2, 10, true, true},       // holiday row
        {1, "nights", 2, 10, false, false},
        {1, "nights", 1, 22, true, true},       // weekday row still counts on a holiday
        {1, "nights", 7, 10, false, false},     // the holiday row is not a weekday
        {1, "nights", -1, 22, false, false},
        {1, "nights", 1, 24, false, false},
    };
    for (const Case& c : cases) {
        EventHandlerRecord h(QStringLiteral("h"));
        h.use_schedule = c.use;
        h.schedule_name = QString::fromUtf8(c.name);
        EXPECT_EQ(h.IsScheduled(schedules, c.weekday, c.hour, c.holiday), c.runs)
            << c.name << " day " << c.weekday << " hour " << c.hour << " holiday " << c.holiday;
    }
    // The result points into the list passed in, so it must not outlive that list. A partial name
    // finds nothing.
    EXPECT_EQ(FindHandlerSchedule(schedules, u"NiGhTs"), &schedules[2]);
    EXPECT_EQ(FindHandlerSchedule(schedules, u"Night"), nullptr);
}

TEST(EventHandlerRecordXml, RoundTripKeepsEveryFieldAnd64BitMasks)
{
    EventHandlerRecord system(QStringLiteral("Client handler"));
    system.events.emplace_back(0x0000100000000000ULL, 1, QStringLiteral("EES disconnected"));
    system.actions.emplace_back(kActionPcSpeaker, 1, 120);
    const EventHandlerRecord camera = SampleHandler();

    XmlDocument doc = XmlDocument::Create();
    XmlNode xmldata = doc.AsNode().AppendElement(u"xmldata");
    // The server id is handed to the writer and comes back beside the record, so it is checked
    // apart from ExpectSameHandler.
    ASSERT_EQ(camera.AppendXml(xmldata, u"-1587315946"), S_OK);
    ASSERT_EQ(system.AppendXml(xmldata, u"-1"), S_OK);

    // Through the text, as the settings file does.
    const QString text = doc.Xml();
    // Masks are written as unsigned decimal: all 64 bits give 18446744073709551615, and
    // 0x0000800000000002 gives 2^47 + 2 = 140737488355330.
    EXPECT_TRUE(text.contains(QStringLiteral("type=\"18446744073709551615\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("type=\"140737488355330\""))) << text.toStdString();
    XmlDocument reread;
    const XmlNode root = Root(reread, text);

    std::vector<XmlNode> handlers;
    ASSERT_EQ(SelectNodesToVector(root, u"event_handler", &handlers), S_OK);
    ASSERT_EQ(handlers.size(), 2u);
    std::shared_ptr<EventHandlerRecord> read;
    QString serverId;
    ASSERT_EQ(EventHandlerRecord::ReadXml(handlers[0], &read, &serverId), S_OK);
    EXPECT_EQ(serverId, QStringLiteral("-1587315946"));
    ExpectSameHandler(*read, camera);
    EXPECT_FALSE(read->actions[0].thread->IsRunning());

    // read and serverId are reused, so this call has to replace the results of the first one.
    ASSERT_EQ(EventHandlerRecord::ReadXml(handlers[1], &read, &serverId), S_OK);
    EXPECT_EQ(serverId, QStringLiteral("-1"));
    ExpectSameHandler(*read, system);
    EXPECT_EQ(handlers[1].Attribute(u"sheduler"), std::nullopt) << "written only when the schedule is used";
}

TEST(EventHandlerRecordXml, WriterUsesTheFileForm)
{
    EventHandlerRecord h(QStringLiteral("H"));
    // use_schedule stays 0, so this name must not reach the output: the attribute depends on the
    // flag, not on a name being set.
    h.schedule_name = QStringLiteral("Kept only in memory");
    h.events.emplace_back(kEventTime1, 1, QStringLiteral("Time event 1"));
    h.actions.emplace_back(kActionSnapshot, 2, 0, QStringLiteral("3"), 1, std::vector<NeighborCamera>{{5, -1}});
    XmlDocument doc = XmlDocument::Create();
    XmlNode xmldata = doc.AsNode().AppendElement(u"xmldata");
    ASSERT_EQ(h.AppendXml(xmldata, u"17"), S_OK);
    // Comparing the whole text also fixes the order of elements and attributes: events come before
    // actions, and neighbours nest in their action. Time event 1 is 2^32, hence type 4294967296.
    EXPECT_EQ(doc.Xml().toStdString(),
              std::string("<xmldata><event_handler server_id=\"17\" name=\"H\" enabled=\"1\">"
                          "<event name=\"Time event 1\" type=\"4294967296\" param=\"1\"/>"
                          "<action type=\"14\" param=\"2\" timeout=\"0\" textparam=\"3\" handle_my_cam=\"1\">"
                          "<handle_neighbor_cam cam_id=\"5\" param=\"-1\"/></action></event_handler></xmldata>"));

    EXPECT_EQ(h.AppendXml(XmlNode(), u"1"), E_INVALIDARG);
}

TEST(EventHandlerRecordXml, ReaderRules)
{
    std::shared_ptr<EventHandlerRecord> h;
    QString id;

    // Elements that are skipped.
    for (const char* xml : {"<x><event_handler name=\"a\" enabled=\"1\"/></x>",
                            "<x><event_handler server_id=\"\" name=\"a\"/></x>",
                            "<x><event_handler server_id=\"5\"/></x>",
                            "<x><event_handler server_id=\"5\" name=\"\"/></x>"}) {
        // S_FALSE passes the SUCCEEDED macro, so a caller has to compare with S_OK before using
        // the record, which is still null here.
        EXPECT_EQ(ReadHandler(QString::fromUtf8(xml), &h, &id), S_FALSE) << xml;
        EXPECT_EQ(h, nullptr) << xml;
    }

    // Good and bad children are mixed. An event is dropped when its type is missing, 0, negative,
    // not plain decimal or too big for 64 bits, so two of the eight remain, in document order. The
    // unknown element is ignored.
    ASSERT_EQ(ReadHandler(QStringLiteral(
                              "<x><event_handler server_id=\"5\" name=\"n\" sheduler=\"\">"
                              "<action type=\"2\" textparam=\"/a.wav\"><handle_neighbor_cam cam_id=\"3\"/>"
                              "<handle_neighbor_cam param=\"4\"/><handle_neighbor_cam cam_id=\"x\" param=\"1\"/>"
                              "<handle_neighbor_cam cam_id=\"-8\" param=\"2\"/></action>"
                              "<event type=\"0\" name=\"zero\" param=\"1\"/>"
                              "<event type=\"abc\" name=\"text\"/>"
                              "<event type=\"0x10\" name=\"hex\"/>"
                              "<event type=\"-8\" name=\"negative\"/>"
                              "<event type=\"18446744073709551616\" name=\"too big\"/>"
                              "<event name=\"no type\"/>"
                              "<event type=\"4096\" name=\"Motion\"/>"
                              "<comment_like/>"
                              "<action/>"
                              "<event type=\"8\" name=\"Sensor1\" param=\"1\"><handle_neighbor_cam cam_id=\"1\"/></event>"
                              "</event_handler></x>"),
                          &h, &id),
              S_OK);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(id, QStringLiteral("5"));
    EXPECT_EQ(h->enabled, 0) << "missing enabled counts as 0";
    EXPECT_EQ(h->use_schedule, 0) << "an empty sheduler sets no schedule";
    // Motion has no param and gets state 0. The neighbour nested in Sensor1's event has no effect.
    EXPECT_EQ(h->events, (std::vector<HandlerEventEntry>{{kEventMotion, 0, QStringLiteral("Motion")},
                                                         {kEventSensor1, 1, QStringLiteral("Sensor1")}}));
    ASSERT_EQ(h->actions.size(), 2u);
    // Two of four neighbours remain: a numeric cam_id is required and may be negative, while a
    // missing param becomes -1.
    ExpectSameAction(h->actions[0], HandlerActionEntry(kActionPlayWave, 0, 0, QStringLiteral("/a.wav"), 0,
                                                        std::vector<NeighborCamera>{{3, -1}, {-8, 2}}));
    // Unlike an event, an action without a type is kept, with id 0.
    ExpectSameAction(h->actions[1], HandlerActionEntry(0, 0, 0, QString(), 0));

    ASSERT_EQ(ReadHandler(QStringLiteral("<x><event_handler server_id=\"-1\" name=\"s\" sheduler=\"Nights\" "
                                         "enabled=\"1\"/></x>"),
                          &h, &id),
              S_OK);
    EXPECT_EQ(h->use_schedule, 1);
    EXPECT_EQ(h->schedule_name, QStringLiteral("Nights"));
    EXPECT_EQ(h->enabled, 1);

    XmlDocument doc;
    EXPECT_EQ(EventHandlerRecord::ReadXml(XmlNode(), &h, &id), E_INVALIDARG);
    EXPECT_EQ(EventHandlerRecord::ReadXml(Root(doc, QStringLiteral("<a/>")), nullptr, &id), E_INVALIDARG);
}

// The integer attributes of handlers read as the settings file has always
// been read: the number at the start of the text.
TEST(EventHandlerRecordXml, IntegerAttributesReadTheLeadingNumber)
{
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Leading blanks are skipped, a sign is accepted and reading stops at the first other
    // character, so 7.9 gives 7. Text with no number in front gives 0, and values beyond 32 bits
    // stop at the nearest limit.
    const Case cases[] = {
        {"1", 1}, {"1x", 1}, {" 2", 2}, {"+3", 3}, {"-4", -4}, {"x", 0}, {"", 0}, {"7.9", 7},
        {"99999999999", std::numeric_limits<std::int32_t>::max()},
        {"-99999999999", std::numeric_limits<std::int32_t>::min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString v = QString::fromLatin1(c.text);
        std::shared_ptr<EventHandlerRecord> h;
        QString id;
        // arg replaces all occurrences of %1, so one text reaches seven attributes. The event type
        // and cam_id keep fixed numbers because a text such as x there would drop the entry.
        ASSERT_EQ(ReadHandler(QStringLiteral("<x><event_handler server_id=\"-1\" name=\"n\" enabled=\"%1\">"
                                             "<event type=\"8\" param=\"%1\"/>"
                                             "<action type=\"%1\" param=\"%1\" timeout=\"%1\" handle_my_cam=\"%1\">"
                                             "<handle_neighbor_cam cam_id=\"3\" param=\"%1\"/></action>"
                                             "</event_handler></x>")
                                  .arg(v),
                              &h, &id),
                  S_OK);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->enabled, c.value);
        ASSERT_EQ(h->events.size(), 1u);
        EXPECT_EQ(h->events[0].state, c.value);
        ASSERT_EQ(h->actions.size(), 1u);
        ExpectSameAction(h->actions[0], HandlerActionEntry(c.value, c.value, c.value, QString(), c.value,
                                                            std::vector<NeighborCamera>{{3, c.value}}));
    }
}

TEST(HandlerScheduleXml, RoundTripAndMissingRows)
{
    // The rows get different patterns, so a row stored in the wrong place would be noticed. Row 7
    // is 0x00FF00 << 7 = 0x7F8000 = 8355840, the value looked for in the text.
    HandlerSchedule s(QStringLiteral("Büro <Tag>"), 0);
    for (int row = 0; row < HandlerSchedule::kRows; ++row)
        s.bits[static_cast<std::size_t>(row)] = 0x00FF00u << row;
    s.bits[0] = 0xFFFFFFFFu;  // the upper bits are carried as they are

    XmlDocument doc = XmlDocument::Create();
    XmlNode xmldata = doc.AsNode().AppendElement(u"xmldata");
    ASSERT_EQ(s.AppendXml(xmldata), S_OK);
    XmlDocument reread;
    HandlerSchedule read;
    ASSERT_EQ(HandlerSchedule::ReadXml(Root(reread, doc.Xml()).FirstChild(), &read), S_OK);
    EXPECT_EQ(read, s);
    EXPECT_TRUE(doc.Xml().contains(QStringLiteral("bits7=\"8355840\""))) << doc.Xml().toStdString();

    // read still holds the schedule from the round trip, so rows absent here must be reset, not
    // left as they were.
    XmlDocument partial;
    ASSERT_EQ(HandlerSchedule::ReadXml(
                  Root(partial, QStringLiteral("<handler_sheduler name=\"Only name\" bits2=\"5\" bits3=\"x\" "
                                               "bits4=\"4294967296\" bits5=\"-1\"/>")),
                  &read),
              S_OK);
    EXPECT_EQ(read.name, QStringLiteral("Only name"));
    // A missing row is open at every hour; a damaged one is closed, never opened.
    const std::uint32_t expected[HandlerSchedule::kRows] = {HandlerSchedule::kAllHours, HandlerSchedule::kAllHours, 5u, 0,
                                                            0, 0, HandlerSchedule::kAllHours, HandlerSchedule::kAllHours};
    for (int row = 0; row < HandlerSchedule::kRows; ++row)
        EXPECT_EQ(read.bits[static_cast<std::size_t>(row)], expected[row]) << row;
    // Rows are parsed more strictly than a handler's integers: a leading blank or trailing
    // characters spoil the number, so 5x closes the row instead of giving 5.
    for (const char* damaged : {"", " 5", "5x", "0x10", "+", "1e3"}) {
        XmlDocument one;
        ASSERT_EQ(HandlerSchedule::ReadXml(Root(one, QStringLiteral("<handler_sheduler name=\"n\" bits1=\"%1\"/>")
                                                         .arg(QString::fromLatin1(damaged))),
                                           &read),
                  S_OK);
        EXPECT_EQ(read.bits[1], 0u) << damaged;
        EXPECT_EQ(read.bits[0], HandlerSchedule::kAllHours) << damaged;
    }

    // An element without a name is skipped, and the output keeps both its name and its rows.
    HandlerSchedule untouched(QStringLiteral("keep"), 7);
    XmlDocument nameless;
    EXPECT_EQ(HandlerSchedule::ReadXml(Root(nameless, QStringLiteral("<handler_sheduler bits0=\"1\"/>")), &untouched),
              S_FALSE);
    EXPECT_EQ(untouched, HandlerSchedule(QStringLiteral("keep"), 7));
    EXPECT_EQ(HandlerSchedule::ReadXml(XmlNode(), &read), E_INVALIDARG);
}

TEST(HandlerSchedule, ConstructorsAndHours)
{
    // With no second argument all rows are open: 0xFFFFFF has bits 0 to 23 set, one for each hour.
    const HandlerSchedule on(QStringLiteral("new"));
    for (std::uint32_t row : on.bits)
        EXPECT_EQ(row, 0xFFFFFFu);
    // Rows run from 0 to 7 and hours from 0 to 23. Outside these ranges the answer is false, so
    // row 8 or hour -1 may be asked for.
    EXPECT_TRUE(on.AllowsHour(0, 0));
    EXPECT_TRUE(on.AllowsHour(7, 23));
    EXPECT_FALSE(on.AllowsHour(8, 0));
    EXPECT_FALSE(on.AllowsHour(0, 24));
    EXPECT_FALSE(on.AllowsHour(0, -1));

    HandlerSchedule copy = on;
    copy.name[0] = u'N';
    copy.bits[3] = 0;
    EXPECT_EQ(on.name, QStringLiteral("new"));
    EXPECT_EQ(on.bits[3], 0xFFFFFFu);
}
