// The time-event store: reading by position, identity order, writing through
// the DOM, and an editor's changes put onto the recorder's time events read again.

#include <gtest/gtest.h>

#include "common/VirtualEventScheduleStore.h"

namespace {

// A parse failure is recorded but does not end the test, because a function that returns a value
// cannot use ASSERT. The callers therefore check the result of SetXML themselves.
XmlNode VirtualEventScheduleStoreRoot(const QString& text)
{
    XmlNode root;
    EXPECT_EQ(CreateNodeFromXmlText(text, &root), S_OK) << text.toStdString();
    return root;
}

// The numbers are passed as text so that tests can supply malformed ones. Nothing is escaped here,
// so the arguments must already be valid inside an XML attribute. The single arg call replaces all
// four places in one pass, so a percent sign in an address is not taken for a place marker.
QString Entry(const QString& address, const QString& port, const QString& channel, const QString& schedule)
{
    return QStringLiteral("<entry camera_addr=\"%1\" camera_port=\"%2\" camera_chnl=\"%3\" schedule=\"%4\"/>")
        .arg(address, port, channel, schedule);
}

TEST(VirtualEventScheduleStore, EventsAreTakenByPositionNotById)
{
    CVirtualEventScheduleStore store;
    // Position 3 is filled beforehand to show that reading replaces the whole store, including
    // positions the document does not mention.
    store.Insert(3, VirtualEventEntry(QStringLiteral("old"), 1, 0, 1));
    // Two elements share id 7 and the third has no id, yet they must land in positions 0, 1 and 2.
    const QString text = QStringLiteral("<virtual_events>"
                                        "<virtual_event id=\"7\">%1</virtual_event>"
                                        "<virtual_event id=\"7\">%2%3</virtual_event>"
                                        "<virtual_event>%4</virtual_event>"
                                        "</virtual_events>")
                             .arg(Entry("10.0.0.1", "2220", "0", "5"), Entry("10.0.0.2", "2220", "1", "6"),
                                  Entry("10.0.0.2", "2220", "1", "7"), Entry("rtsp://cam", "554", "0", "-2"));
    ASSERT_EQ(store.SetXML(VirtualEventScheduleStoreRoot(text)), S_OK);
    EXPECT_EQ(store.Entries(0).size(), 1u);
    EXPECT_EQ(store.Entries(1).size(), 2u) << "one camera under two schedules";
    ASSERT_EQ(store.Entries(2).size(), 1u);
    EXPECT_TRUE(store.Entries(3).empty()) << "emptied, and no fourth element";
    const VirtualEventEntry& rtsp = *store.Entries(2).begin();
    // An address with a stream prefix is not native; a plain address is. The negative schedule is
    // kept as it was written.
    EXPECT_FALSE(rtsp.native);
    EXPECT_EQ(rtsp.port, 554u);
    EXPECT_EQ(rtsp.schedule, -2);
    EXPECT_TRUE(store.Entries(0).begin()->native);
}

TEST(VirtualEventScheduleStore, AFifthEventIsIgnored)
{
    QString text = QStringLiteral("<virtual_events>");
    // Each element gets its own address, so the loop below can tell that the first four kept their
    // order and that the fifth did not replace one of them. The extra element does not make the
    // reading fail.
    for (int i = 0; i < 5; ++i)
        text += QStringLiteral("<virtual_event>%1</virtual_event>")
                    .arg(Entry(QStringLiteral("10.0.0.%1").arg(i), "1", "0", "1"));
    text += QStringLiteral("</virtual_events>");
    CVirtualEventScheduleStore store;
    ASSERT_EQ(store.SetXML(VirtualEventScheduleStoreRoot(text)), S_OK);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(store.Entries(i).size(), 1u);
        EXPECT_EQ(store.Entries(i).begin()->address, QStringLiteral("10.0.0.%1").arg(i));
    }
}

TEST(VirtualEventScheduleStore, IdentityOfNativeAndStreamAddresses)
{
    struct Case {
        const char* name;
        VirtualEventEntry a, b;
        std::size_t entries;
    };
    const Case cases[] = {
        {"rtsp, other port, same schedule", {"rtsp://x", 554, 0, 1}, {"rtsp://x", 8554, 0, 1}, 1},
        {"onvif, other channel", {"onvif://x", 80, 0, 1}, {"onvif://x", 80, 3, 1}, 1},
        {"mpegts, same address other schedule", {"mpegts://x", 1, 0, 1}, {"mpegts://x", 1, 0, 2}, 2},
        {"native, other channel", {"10.0.0.1", 2220, 0, 1}, {"10.0.0.1", 2220, 1, 1}, 2},
        {"native, other port", {"10.0.0.1", 2220, 0, 1}, {"10.0.0.1", 2221, 0, 1}, 2},
        {"native, same camera and schedule", {"10.0.0.1", 2220, 0, 1}, {"10.0.0.1", 2220, 0, 1}, 1},
        {"prefix is case-sensitive", {"RTSP://x", 1, 0, 1}, {"RTSP://x", 2, 0, 1}, 2},
    };
    for (const Case& c : cases) {
        // A new store for each case keeps the count to the two entries inserted here.
        CVirtualEventScheduleStore store;
        store.Insert(0, c.a);
        store.Insert(0, c.b);
        EXPECT_EQ(store.Entries(0).size(), c.entries) << c.name;
    }
}

TEST(VirtualEventScheduleStore, AnEntryWithoutItsPortStopsTheReadingAndKeepsWhatCameBefore)
{
    // The second of three entries lacks its port. The first stays, while both the third, in the
    // same element, and the one in the next element are not read.
    const QString text = QStringLiteral("<virtual_events><virtual_event>%1%2%3</virtual_event>"
                                        "<virtual_event>%4</virtual_event></virtual_events>")
                             .arg(Entry("a", "1", "0", "1"),
                                  QStringLiteral("<entry camera_addr=\"b\" camera_chnl=\"0\" schedule=\"1\"/>"),
                                  Entry("c", "1", "0", "1"), Entry("d", "1", "0", "1"));
    CVirtualEventScheduleStore store;
    EXPECT_TRUE(FAILED(store.SetXML(VirtualEventScheduleStoreRoot(text))));
    ASSERT_EQ(store.Entries(0).size(), 1u);
    EXPECT_EQ(store.Entries(0).begin()->address, QStringLiteral("a"));
    EXPECT_TRUE(store.Entries(1).empty());
}

TEST(VirtualEventScheduleStore, NumbersReadAsTheRecorderWritesThem)
{
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Leading spaces and a sign are accepted, and reading ends at the first character that is not
    // a digit. Text without a number gives 0, and values beyond 32 bits are held at the nearest
    // limit.
    const Case cases[] = {{"", 0}, {"abc", 0}, {"  42", 42}, {"-7", -7}, {"+9x", 9}, {"12abc", 12},
                          {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}};
    for (const Case& c : cases) {
        const QString text = QStringLiteral("<virtual_events><virtual_event>%1</virtual_event></virtual_events>")
                                 .arg(Entry("a", c.text, c.text, c.text));
        CVirtualEventScheduleStore store;
        ASSERT_EQ(store.SetXML(VirtualEventScheduleStoreRoot(text)), S_OK) << c.text;
        ASSERT_EQ(store.Entries(0).size(), 1u);
        const VirtualEventEntry& e = *store.Entries(0).begin();
        EXPECT_EQ(e.schedule, c.value) << c.text;
        EXPECT_EQ(e.channel, c.value) << c.text;
        // The port is unsigned, so a negative text wraps: -7 becomes 4294967289.
        EXPECT_EQ(e.port, static_cast<std::uint32_t>(c.value)) << c.text;
    }
}

TEST(VirtualEventScheduleStore, AnEmptyStoreWritesFourEmptyEvents)
{
    CVirtualEventScheduleStore store;
    XmlNode root;
    // All four positions are written even when empty, each with its position as id, although
    // reading goes by order and not by that id.
    ASSERT_EQ(store.GetXmlConfig(&root), S_OK);
    EXPECT_EQ(root.Xml(), QStringLiteral("<virtual_events><virtual_event id=\"0\"/><virtual_event id=\"1\"/>"
                                         "<virtual_event id=\"2\"/><virtual_event id=\"3\"/></virtual_events>"));
    // The copy already holds a node, which makes it an invalid target for the next call.
    XmlNode again = root;
    EXPECT_EQ(store.GetXmlConfig(&again), E_POINTER) << "the out node must be empty";
    EXPECT_EQ(store.GetXmlConfig(nullptr), E_POINTER);
}

TEST(VirtualEventScheduleStore, EveryAddressReadsBackTheSame)
{
    CVirtualEventScheduleStore store;
    // The address holds the characters that have a meaning in XML, so it survives only if writing
    // escapes them and reading undoes that.
    store.Insert(0, VirtualEventEntry(QStringLiteral("rtsp://u:p<&\"'>@cam/a?b=1&c=2"), 554, 0, 3));
    store.Insert(2, VirtualEventEntry(QStringLiteral("10.0.0.9"), 2220, 15, -1));
    // The same camera with another schedule is a second entry, and both have to come back.
    store.Insert(2, VirtualEventEntry(QStringLiteral("10.0.0.9"), 2220, 15, 4));
    XmlNode root;
    ASSERT_EQ(store.GetXmlConfig(&root), S_OK);
    const QString text = root.Xml();
    EXPECT_TRUE(text.contains(QStringLiteral(
        "<entry camera_addr=\"10.0.0.9\" camera_port=\"2220\" camera_chnl=\"15\" schedule=\"-1\"/>")))
        << text.toStdString();

    CVirtualEventScheduleStore read;
    ASSERT_EQ(read.SetXML(VirtualEventScheduleStoreRoot(text)), S_OK);
    EXPECT_EQ(read, store);
}

TEST(VirtualEventScheduleStore, NoNodeIsRefused)
{
    CVirtualEventScheduleStore store;
    store.Insert(1, VirtualEventEntry(QStringLiteral("a"), 1, 0, 1));
    EXPECT_EQ(store.SetXML(XmlNode()), E_INVALIDARG);
    // A refused node still empties the store: the entry inserted above is gone, so a caller cannot
    // count on its old contents after this error.
    EXPECT_TRUE(store.Entries(1).empty());
}

// Stores of one time event (event 0), camera by camera: "a" and "b" native
// cameras at port 1, channels 0 and 1; the value is the schedule (0: none).
CVirtualEventScheduleStore OneEvent(std::initializer_list<std::pair<int, std::int32_t>> cameras)
{
    // Because schedule 0 inserts nothing, {{1, 0}} builds the same empty store as an empty list.
    CVirtualEventScheduleStore store;
    for (const auto& [channel, schedule] : cameras)
        if (schedule != 0)
            store.Insert(0, VirtualEventEntry(QStringLiteral("10.0.0.1"), 1, channel, schedule));
    return store;
}

// The editor's changes onto the recorder's time events as a write builds
// them: the time events as keyed fields, by the one merge rule. The
// conflicts, and *out only when there are none.
std::vector<TimeEventConflict> MergeTimeEventEdits(const CVirtualEventScheduleStore& shown,
                                                   const CVirtualEventScheduleStore& edited,
                                                   const CVirtualEventScheduleStore& present,
                                                   CVirtualEventScheduleStore* out)
{
    // The shown store is the base of a three-way merge. What differs between shown and edited is
    // the editor's change, and it is applied to what the recorder holds at present. Anything the
    // editor left alone keeps the present value.
    const editmerge::Merged merged =
        editmerge::Merge(TimeEventFields(shown), TimeEventFields(edited), TimeEventFields(present));
    std::vector<TimeEventConflict> conflicts;
    for (const QString& entry : merged.conflicts)
        if (const std::optional<TimeEventConflict> at = TimeEventOfEntry(entry))
            conflicts.push_back(*at);
    // With a conflict the output keeps what the caller had in it, so a partly merged store never
    // gets out.
    if (conflicts.empty())
        *out = TimeEventsFromFields(merged.fields);
    return conflicts;
}

TEST(TimeEventFields, AStoreReadsBackFromItsFields)
{
    CVirtualEventScheduleStore store;
    store.Insert(0, VirtualEventEntry(QStringLiteral("10.0.0.1"), 2220, 0, 5));
    store.Insert(0, VirtualEventEntry(QStringLiteral("10.0.0.1"), 2220, 0, 6));
    store.Insert(2, VirtualEventEntry(QStringLiteral("rtsp://cam/1"), 554, 3, 7));
    // The control character, comma and colon in this address check that a field's key and value
    // can be taken apart again whatever the address contains.
    store.Insert(3, VirtualEventEntry(QStringLiteral("a\x1e,b:c"), 1, 1, 8));
    const editmerge::Fields fields = TimeEventFields(store);
    // Four entries make three fields, because the two schedules of the first camera, 5 and 6,
    // share one field.
    EXPECT_EQ(fields.size(), 3u) << "one field per time event and camera";
    EXPECT_EQ(TimeEventsFromFields(fields), store);
    EXPECT_EQ(SchedulesNamed(fields), (std::set<std::int32_t>{5, 6, 7, 8}));
}

TEST(MergeTimeEventEdits, TheEditorsChangesGoOntoTheRecordersTimeEventsNow)
{
    struct Case {
        const char* what;
        CVirtualEventScheduleStore shown, edited, present;
        CVirtualEventScheduleStore want;  // when no conflict
        std::vector<int> conflictChannels;
    };
    // The pairs are channel and schedule. An edit goes through when the recorder still holds the
    // shown value, or already holds the edited one: shown 7, edited 9 and present 7 or 9 all end
    // in 9. It is a conflict when the recorder holds something else, as with nothing shown, 9
    // edited and 8 present, or when it has dropped the entry that was edited.
    const std::vector<Case> cases = {
        {"nothing edited: the recorder's stay", OneEvent({{0, 7}}), OneEvent({{0, 7}}), OneEvent({{0, 7}, {1, 8}}),
         OneEvent({{0, 7}, {1, 8}}), {}},
        {"an edit of one camera, another changed on the recorder", OneEvent({{0, 7}}), OneEvent({{0, 9}}),
         OneEvent({{0, 7}, {1, 8}}), OneEvent({{0, 9}, {1, 8}}), {}},
        {"a camera's time event taken away", OneEvent({{0, 7}}), OneEvent({}), OneEvent({{0, 7}, {1, 8}}),
         OneEvent({{1, 8}}), {}},
        {"the recorder already holds the edit", OneEvent({{0, 7}}), OneEvent({{0, 9}}), OneEvent({{0, 9}}),
         OneEvent({{0, 9}}), {}},
        {"an edit of a camera the recorder changed", OneEvent({{1, 0}}), OneEvent({{1, 9}}), OneEvent({{1, 8}}),
         {}, {1}},
        {"a time event the recorder took away, edited", OneEvent({{0, 7}}), OneEvent({{0, 9}}), OneEvent({}), {},
         {0}},
    };
    for (const Case& c : cases) {
        // Schedule 1 is used in no expected result, so this starting value tells an output that
        // was written from one that was left alone.
        CVirtualEventScheduleStore out = OneEvent({{0, 1}, {1, 1}});
        const CVirtualEventScheduleStore before = out;
        const std::vector<TimeEventConflict> conflicts = MergeTimeEventEdits(c.shown, c.edited, c.present, &out);
        std::vector<int> channels;
        for (const TimeEventConflict& conflict : conflicts) {
            EXPECT_EQ(conflict.event, 0) << c.what;
            channels.push_back(conflict.camera.channel);
        }
        // The list of channels is compared whole, so an extra or missing conflict fails as well.
        EXPECT_EQ(channels, c.conflictChannels) << c.what;
        if (conflicts.empty())
            EXPECT_EQ(out, c.want) << c.what;
        else
            EXPECT_EQ(out, before) << c.what << ": nothing is written on a conflict";
    }
}

TEST(MergeTimeEventEdits, EachTimeEventIsItsOwn)
{
    CVirtualEventScheduleStore shown, edited, present;
    // The same camera is used in several time events, so the test fails if the merge tells fields
    // apart by camera alone.
    const VirtualEventEntry camera(QStringLiteral("rtsp://cam/1"), 0, 0, 5);
    shown.Insert(2, camera);
    edited.Insert(2, camera);
    edited.Insert(3, VirtualEventEntry(QStringLiteral("rtsp://cam/1"), 0, 0, 6));
    present = shown;
    // The recorder adds the camera at position 1 while the editor adds it at position 3. The two
    // additions touch different fields, so neither is a conflict and both have to be in the
    // result.
    present.Insert(1, camera);  // the recorder gave the camera time event 2 meanwhile
    CVirtualEventScheduleStore out;
    ASSERT_TRUE(MergeTimeEventEdits(shown, edited, present, &out).empty());
    CVirtualEventScheduleStore want = present;
    want.Insert(3, VirtualEventEntry(QStringLiteral("rtsp://cam/1"), 0, 0, 6));
    EXPECT_EQ(out, want);
}

// ReadDocument takes text instead of a parsed node, and the name of the root element decides
// whether it is accepted.
TEST(VirtualEventScheduleStore, OnlyATimeEventsDocumentReads)
{
    CVirtualEventScheduleStore store;
    EXPECT_EQ(store.ReadDocument(QStringLiteral("<virtual_events><virtual_event id=\"0\">%1</virtual_event>"
                                                "</virtual_events>")
                                     .arg(Entry(QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("0"),
                                                QStringLiteral("5")))),
              S_OK);
    EXPECT_EQ(store.Entries(0).size(), 1u);
    // This text is well-formed XML with a different root. It is refused, and the entry read before
    // is gone afterwards, just as with a refused node.
    EXPECT_EQ(store.ReadDocument(QStringLiteral("<general_schedule/>")), E_FAIL);
    EXPECT_TRUE(store.Entries(0).empty());
    EXPECT_EQ(store.ReadDocument(QString()), E_FAIL);
}

}  // namespace
