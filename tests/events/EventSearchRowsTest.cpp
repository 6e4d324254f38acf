// The Search page's rules: the request document and its event types, the
// event texts composed from a reply, the reply's rows and its paging.

#include <gtest/gtest.h>

#include "events/EventSearchRows.h"

using namespace eventsearch;

namespace {

// Feeds hand-made replies and requests to the Search page's functions and compares the results,
// without a window or a recorder. EventXml and Reply build the XML that ReadSearchReply turns into
// rows; ComposeEvent gives a row its texts, and OffersNextPage decides from the reply whether
// paging can go on. Times travel as FILETIME values, while rows hold seconds since 1970 and a text
// in local time, so both forms of one moment recur in the tests.
TIME_ZONE_INFORMATION EventSearchRowsUtcPlusOne()
{
    TIME_ZONE_INFORMATION zone;
    // Windows defines UTC as local time plus bias, in minutes, so a zone east of Greenwich has a
    // negative one.
    zone.Bias = -60;
    return zone;
}

// 2026-12-15 10:00:00 UTC and seconds after it, as FILETIME values.
constexpr std::int64_t kTen = 134418024000000000LL;
// A FILETIME counts units of 100 nanoseconds, ten million to the second. The LL suffix makes the
// product 64 bits wide.
constexpr std::int64_t Plus(int seconds) { return kTen + seconds * 10000000LL; }

// The mask is hexadecimal text without a prefix and the time a decimal FILETIME. A null state or
// data leaves its element out, whereas an empty string writes an empty element; the tests depend
// on the difference.
QString EventXml(const QString& camera, const QString& mask, std::int64_t time, const QString& state = QString(),
                 const QString& data = QString())
{
    QString xml = QStringLiteral("<event><camera>%1</camera><server_id>1a</server_id><event_id>%2</event_id>"
                                 "<time>%3</time>")
                      .arg(camera, mask, QString::number(time));
    if (!state.isNull())
        xml += QStringLiteral("<state>%1</state>").arg(state);
    if (!data.isNull())
        xml += QStringLiteral("<data>%1</data>").arg(data);
    return xml + QStringLiteral("</event>");
}

// XML allows a single root, so the events have to be wrapped before they can be parsed.
QString Reply(const QString& events) { return QStringLiteral("<events>") + events + QStringLiteral("</events>"); }

TEST(EventSearchRows, TheCheckedTypesGiveTheEventsAskedFor)
{
    const eventlog::EventTypeCopy types;
    std::vector<bool> all(eventlog::kTypeRows, true);
    std::vector<bool> cameras(eventlog::kTypeRows, true);
    // The row of local events stands for all system events together; the other rows each stand for
    // a camera event.
    cameras[eventlog::kLocalEventsRow] = false;
    std::vector<bool> local(eventlog::kTypeRows, false);
    local[eventlog::kLocalEventsRow] = true;
    // Compared as hexadecimal text so that a failure shows the bits. The value is the union of the
    // two masks below.
    EXPECT_EQ(QString::number(SearchEventMask(all, types), 16), QStringLiteral("ffefff017ffb"));
    EXPECT_EQ(QString::number(SearchEventMask(cameras, types), 16), QStringLiteral("f00017ff8"));
    EXPECT_EQ(QString::number(SearchEventMask(local, types), 16), QStringLiteral("ffe0ff000003"));
    // Rows missing from the list count as unchecked, so an empty list asks for nothing.
    EXPECT_EQ(SearchEventMask({}, types), 0u);
}

TEST(EventSearchRows, TheRequestDocumentHoldsItsSixElementsInOrder)
{
    SearchRequest request;
    // An untouched request asks for any camera and at most 500 events.
    EXPECT_EQ(SearchParamDocument(request),
              QStringLiteral("<search_param><camera>*</camera><from_time>0</from_time><to_time>0</to_time>"
                             "<max_count>500</max_count><flag>0</flag><events>0</events></search_param>"));
    // Angle brackets and the ampersand must be escaped in element text, while quotes may stay as
    // they are.
    request.camera = QStringLiteral("Gate <2> & \"yard\"");
    request.fromTime = kTen;
    request.toTime = Plus(60);
    request.events = 0xffe0ff000003ULL;
    const QString xml = SearchParamDocument(request);
    EXPECT_TRUE(xml.contains(QStringLiteral("<camera>Gate &lt;2&gt; &amp; \"yard\"</camera>"))) << qPrintable(xml);
    EXPECT_TRUE(xml.contains(QStringLiteral("<from_time>134418024000000000</from_time><to_time>134418024600000000"
                                            "</to_time>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<events>ffe0ff000003</events>")));
    request.camera = QString(300, QLatin1Char('c'));
    EXPECT_TRUE(SearchParamDocument(request).contains(QString(255, QLatin1Char('c')) + QStringLiteral("</camera>")));
}

TEST(EventSearchRows, EventTextsFollowTheirCodesStatesAndData)
{
    const eventlog::EventTypeCopy types;
    const SearchLabels labels;
    // The last two fields are the expected texts. For client codes the lowest bit decides, not the
    // state: 0x2000000001 is connected and 0x2000000000 disconnected, both with state 1. For the
    // drive error the state picks the letter, so 2 gives C. 0x18 has the bits of two camera rows,
    // and the first one names it.
    const struct {
        std::uint64_t mask;
        const char* state;  // null: no state element
        const char* data;
        const char* camera;
        const char* event;
    } cases[] = {
        {0x40000000, "1", nullptr, "Cam", "Camera connected"},
        {0x40000000, "0", nullptr, "Cam", "disconnected"},
        {0x10000000, "0", nullptr, "Local event", "terminated"},
        {0x10000000, "1", nullptr, "Local event", "VMS started"},
        {0x2000000001ULL, "1", "10.0.0.5", "Local event", "Client connected(10.0.0.5)"},
        {0x2000000000ULL, "1", "10.0.0.6", "Local event", "Client disconnected(10.0.0.6)"},
        {0x1000, "1", nullptr, "Cam", "Motion On"},
        {0x1000, "0", nullptr, "Cam", "Motion Off"},
        {0x1000, nullptr, nullptr, "Cam", "Motion"},
        {0x2000, "1", nullptr, "Cam", "Serial event"},     // no On/Off for serial events
        {0x100000000ULL, "1", nullptr, "Cam", "Time event 1"},
        {0x8000001, "2", nullptr, "Local event", "Initialization of drive C: failed."},
        {0x8000001, "", nullptr, "Local event", "Initialization of drive A: failed."},
        {0x40000001, "1", nullptr, "Local event", "Camera connected"},  // the low two bits take no part
        {0x100000000000ULL, "1", nullptr, "Local event", "EES disconnected"},
        {0x18, "1", nullptr, "Cam", "Sensor1 On"},        // the first camera row with a common bit
        {0x2000000002ULL, "1", "x", "Local event", ""},    // a client code of no row: nothing
    };
    for (const auto& c : cases) {
        SearchEvent event;
        event.camera = QStringLiteral("Cam");
        event.mask = c.mask;
        // Keeps null apart from empty: without a state the motion text has no On or Off, while an
        // empty state counts as 0 and gives drive A.
        event.state = c.state ? QString::fromUtf8(c.state) : QString();
        event.data = c.data ? QString::fromUtf8(c.data) : QString();
        const ComposedEvent composed = ComposeEvent(event, labels, types);
        EXPECT_EQ(composed.camera, QString::fromUtf8(c.camera)) << std::hex << c.mask;
        EXPECT_EQ(composed.event, QString::fromUtf8(c.event)) << std::hex << c.mask;
    }
}

TEST(EventSearchRows, AReplyGivesRowsInLocalTimeAndSkipsWhatCannotBeListed)
{
    const eventlog::EventTypeCopy types;
    // Seven events, of which only the first and the last can be listed. The last one is nested
    // deeper, has a 0x prefix and an empty server id, and is followed by an element that differs
    // from camera in case alone.
    const QString reply = Reply(
        EventXml(QStringLiteral("Door"), QStringLiteral("1000"), kTen, QStringLiteral("1")) +
        EventXml(QStringLiteral("Door"), QStringLiteral("0"), Plus(1)) +                   // no code
        QStringLiteral("<event><camera>Door</camera><event_id>1000</event_id></event>") +   // no time
        EventXml(QString(), QStringLiteral("1000"), Plus(2)) +                             // no camera
        EventXml(QStringLiteral("Door"), QStringLiteral("zz"), Plus(3)) +                   // unreadable code
        QStringLiteral("<event><camera>Door</camera><event_id>8</event_id><time>-5</time></event>") +
        QStringLiteral("<x><event><camera>Yard</camera><server_id></server_id><event_id>0x8</event_id>"
                       "<time>%1</time><Camera>ignored</Camera></event></x>").arg(Plus(60)));
    const SearchReply page = ReadSearchReply(reply, SearchLabels{}, types, EventSearchRowsUtcPlusOne());
    // Skipped events are counted too, so this is the number of elements found and not of rows.
    EXPECT_EQ(page.eventElements, 7);
    ASSERT_EQ(page.rows.size(), 2u);
    // The text is one hour ahead of UTC, but the row's own time stays in UTC seconds. The server
    // id 1a is read as hexadecimal.
    EXPECT_EQ(page.rows[0], (SearchRow{QStringLiteral("Door"), QStringLiteral("Motion On"),
                                       QStringLiteral("2026/12/15 11:00:00"), {0x1a, 0x1000, 1797328800}}));
    EXPECT_EQ(page.rows[1], (SearchRow{QStringLiteral("Yard"), QStringLiteral("Sensor1"),
                                       QStringLiteral("2026/12/15 11:01:00"), {0, 0x8, 1797328860}}));
    // The next page starts at the last time and would bring this row again, so it is the one to
    // drop.
    EXPECT_EQ(page.rowsToDrop, 1);
    EXPECT_EQ(page.lastTime, Plus(60));

    // No text, an unclosed root, no XML, a root without events and a second root: each gives an
    // empty reply that offers no further page.
    for (const QString& bad : {QString(), QStringLiteral("<events>"), QStringLiteral("not xml"),
                               QStringLiteral("<events/>"), QStringLiteral("<a><b/></a><c/>")}) {
        const SearchReply none = ReadSearchReply(bad, SearchLabels{}, types, EventSearchRowsUtcPlusOne());
        EXPECT_TRUE(none.rows.empty()) << qPrintable(bad);
        EXPECT_FALSE(OffersNextPage(none, 0));
    }
}

TEST(EventSearchRows, LongTextsAreCutToTheirBuffers)
{
    const eventlog::EventTypeCopy types;
    const QString longName(400, QLatin1Char('n'));
    // A client event shows "Local event" in place of the long name, so only the event text, which
    // includes the data, reaches the limit here. The camera name is tried with a sensor event
    // below.
    const QString reply =
        Reply(EventXml(longName, QStringLiteral("2000000001"), kTen, QStringLiteral("1"), QString(400, 'd')));
    const SearchReply page = ReadSearchReply(reply, SearchLabels{}, types, TIME_ZONE_INFORMATION{});
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0].camera, QStringLiteral("Local event"));
    EXPECT_EQ(page.rows[0].event.size(), kTextLength);
    EXPECT_TRUE(page.rows[0].event.startsWith(QStringLiteral("Client connected(ddd")));

    const SearchReply camera = ReadSearchReply(Reply(EventXml(longName, QStringLiteral("8"), kTen)), SearchLabels{},
                                               types, TIME_ZONE_INFORMATION{});
    ASSERT_EQ(camera.rows.size(), 1u);
    EXPECT_EQ(camera.rows[0].camera.size(), kTextLength);
}

TEST(EventSearchRows, AFullReplyOffersTheNextPageFromItsLastTime)
{
    const eventlog::EventTypeCopy types;
    // Builds a reply of the given length, its events one second apart or all at the same moment.
    auto page = [&](int count, bool sameTime) {
        QString events;
        for (int i = 0; i < count; ++i)
            events += EventXml(QStringLiteral("Door"), QStringLiteral("1000"), sameTime ? kTen : Plus(i));
        return ReadSearchReply(Reply(events), SearchLabels{}, types, TIME_ZONE_INFORMATION{});
    };
    const SearchReply full = page(500, false);
    EXPECT_EQ(full.rows.size(), 500u);
    EXPECT_EQ(full.rowsToDrop, 1);
    EXPECT_EQ(full.lastTime, Plus(499));
    // The second argument is the from-time of the request that brought this reply.
    EXPECT_TRUE(OffersNextPage(full, 0));
    EXPECT_TRUE(OffersNextPage(full, kTen));
    // One event below the 500 asked for: the recorder had no more to send.
    EXPECT_FALSE(OffersNextPage(page(499, false), 0));
    // Every event at the request's own from-time: the next page would be this one again.
    EXPECT_FALSE(OffersNextPage(page(500, true), kTen));
    // The same reply to a request from time 0 does move on, to kTen, so another page is worth
    // asking for.
    EXPECT_TRUE(OffersNextPage(page(500, true), 0));

    // Rows at time 0 after the last timed one are dropped with it.
    QString events;
    // 498 timed events and two at time 0 fill the reply to 500. The last usable time is that of
    // event 497, so that row and the two behind it are dropped, three in all.
    for (int i = 0; i < 498; ++i)
        events += EventXml(QStringLiteral("Door"), QStringLiteral("1000"), Plus(i));
    events += EventXml(QStringLiteral("Door"), QStringLiteral("1000"), 0);
    events += EventXml(QStringLiteral("Door"), QStringLiteral("1000"), 0);
    const SearchReply zeros = ReadSearchReply(Reply(events), SearchLabels{}, types, TIME_ZONE_INFORMATION{});
    EXPECT_EQ(zeros.rowsToDrop, 3);
    EXPECT_EQ(zeros.lastTime, Plus(497));
    EXPECT_EQ(zeros.rows.back().row.time, 0u) << "before 1970: time 0";
}

TEST(EventSearchRows, FileTimesConvertBothWays)
{
    EXPECT_EQ(FileTimeOfMsecs(0), kFileTimeOf1970);
    // 1797328800 seconds are 2026-12-15 10:00:00 UTC, the moment the other tests use.
    EXPECT_EQ(FileTimeOfMsecs(1797328800000LL), kTen);
    EXPECT_EQ(SecondsOfFileTime(kTen), 1797328800u);
    EXPECT_EQ(SecondsOfFileTime(0), 0u);
    // A time beyond 32 bits of seconds stops at the largest value instead of wrapping round to an
    // early date.
    EXPECT_EQ(SecondsOfFileTime(std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::uint32_t>::max());
    // Multiplying this by 10000 would overflow, so the result must be limited and stay positive;
    // the lowest input ends at 0.
    EXPECT_GT(FileTimeOfMsecs(std::numeric_limits<std::int64_t>::max()), 0);
    EXPECT_EQ(FileTimeOfMsecs(std::numeric_limits<std::int64_t>::min()), 0);
}

}  // namespace
