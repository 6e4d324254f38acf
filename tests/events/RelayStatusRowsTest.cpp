// The relay status window's rows without widgets: the two replies, the order,
// the rows, totals and texts.

#include <gtest/gtest.h>

#include "events/RelayStatusRows.h"
#include "support/TestEnv.h"

using namespace relaystatus;

namespace {

// Checks the data side of the relay status window with plain records and strings, no widgets.
// Replies are parsed into relay and session records, SortRelays orders the relays, and BuildLists
// turns both lists plus order, selection and the show-all flag into rows and totals. The small
// builders here make reply fragments or records with just the fields a test needs. Row numbers and
// selection refer to the sorted relays, so a change to the ordering also affects which sessions
// are shown and what number they carry.
QString Relay(const QString& id, const QString& name, const QString& address, const QString& channel,
              const QString& extra = QString())
{
    // The arg call with several values replaces the markers in one pass, so a marker inside a
    // value would stay as it is. Values are not escaped; extra relies on this to add whole
    // elements.
    return QStringLiteral("<relay><relay_id>%1</relay_id><server_name>%2</server_name>"
                          "<server_address>%3</server_address><channel>%4</channel>%5</relay>")
        .arg(id, name, address, channel, extra);
}

// Leaves relayId unset, because sorting and the matching of sessions work on the name, address and
// channel. Channel 1 is the default that Session calls mostly pair with.
RelayRecord Record(const QString& name, const QString& address = {}, const QString& channel = QStringLiteral("1"))
{
    RelayRecord r;
    r.cameraName = name;
    r.cameraAddress = address;
    r.channel = channel;
    return r;
}

// The address and channel are those of the relay's camera and decide which relay row the session
// belongs to; client is the address shown in the row.
ClientSessionRecord Session(const QString& address, const QString& channel, const QString& client)
{
    ClientSessionRecord s;
    s.relayCameraAddress = address;
    s.channel = channel;
    s.clientAddress = client;
    return s;
}

QStringList Names(const std::vector<RelayRecord>& relays)
{
    QStringList names;
    for (const RelayRecord& r : relays)
        names << r.cameraName;
    return names;
}

// The first relay sits inside a group element and is still found. The one without relay_id is
// dropped, while the one with "x9" stays, which makes two records from three elements.
TEST(RelayReplies, RelaysWithoutAnIdAreSkippedAndMissingFieldsStayEmpty)
{
    const QString reply = QStringLiteral("<relays><group>") +
                          Relay(QStringLiteral("7"), QStringLiteral("Door"), QStringLiteral("10.0.0.5"),
                                QStringLiteral("2"),
                                QStringLiteral("<relay_address>1.2.3.4</relay_address><status>ok</status>"
                                               "<bitrate_video>800</bitrate_video><bitrate_audio>64</bitrate_audio>"
                                               "<framerate>25</framerate><client_count>3</client_count>"
                                               "<protocol>TCP</protocol>")) +
                          QStringLiteral("</group><relay><server_name>No id</server_name></relay>"
                                         "<relay><relay_id>x9</relay_id></relay></relays>");
    const auto relays = ParseRelays(reply);
    ASSERT_TRUE(relays);
    ASSERT_EQ(relays->size(), 2u);
    const RelayRecord& door = (*relays)[0];
    EXPECT_EQ(door.relayId, 7);
    // The first text is "1" although the relay id is 7, so this column does not show the id.
    EXPECT_EQ(RelayRowTexts(door),
              (QStringList{"1", "Door", "10.0.0.5", "1.2.3.4", "2", "ok", "800", "64", "25", "3", "TCP"}));
    EXPECT_EQ((*relays)[1].relayId, 0) << "a relay_id that is not a number reads as 0";
    EXPECT_TRUE((*relays)[1].cameraName.isEmpty());
}

// Three sessions come from four elements: the empty client still counts and takes its relay's id
// and address, the relay without an id gives 0, and relay 5 has no clients and adds nothing.
TEST(RelayReplies, ClientSessionsCarryTheirRelaysIdAndCameraAddress)
{
    const auto sessions = ParseClientSessions(QStringLiteral(
        "<r><relay id=\"4\"><vs_addr>10.0.0.5</vs_addr>"
        "<client id=\"41\"><addr>10.0.0.50</addr><ses_dur>00:01</ses_dur><status>s</status><v_tx>100</v_tx>"
        "<a_tx>8</a_tx><v_tx_fps>25</v_tx_fps><v_tx_drop>1</v_tx_drop><a_tx_drop>2</a_tx_drop><proto>UDP</proto>"
        "<vchnl>3</vchnl></client><client/></relay>"
        "<relay><client id=\"9\"><addr>10.0.0.9</addr></client></relay><relay id=\"5\"/></r>"));
    ASSERT_TRUE(sessions);
    ASSERT_EQ(sessions->size(), 3u);
    const ClientSessionRecord& first = (*sessions)[0];
    EXPECT_EQ(first.relayId, 4);
    EXPECT_EQ(first.clientId, 41);
    EXPECT_EQ(first.relayCameraAddress, QStringLiteral("10.0.0.5"));
    EXPECT_EQ((QStringList{first.clientAddress, first.sessionDuration, first.status, first.videoTx, first.audioTx,
                           first.videoTxFps, first.videoTxDrops, first.audioTxDrops, first.protocol, first.channel}),
              (QStringList{"10.0.0.50", "00:01", "s", "100", "8", "25", "1", "2", "UDP", "3"}));
    EXPECT_EQ((*sessions)[1].relayCameraAddress, QStringLiteral("10.0.0.5"));
    EXPECT_TRUE((*sessions)[1].clientAddress.isEmpty());
    EXPECT_EQ((*sessions)[2].relayId, 0) << "a relay without an id";
    EXPECT_TRUE((*sessions)[2].relayCameraAddress.isEmpty());
}

// A reply that fails to parse must stay distinct from one without rows: the first gives no value,
// the second an empty list. Input with two root elements or mismatched tags counts as failed, with
// no partial rows.
TEST(RelayReplies, RepliesThatDoNotParseGiveNothingAndAnEmptyDocumentNoRows)
{
    for (const char* bad : {"", "not xml", "<relays>", "<a/><b/>", "<relays><relay></relays>"}) {
        EXPECT_FALSE(ParseRelays(QString::fromUtf8(bad))) << bad;
        EXPECT_FALSE(ParseClientSessions(QString::fromUtf8(bad))) << bad;
    }
    ASSERT_TRUE(ParseRelays(QStringLiteral("<relays/>")));
    EXPECT_TRUE(ParseRelays(QStringLiteral("<relays/>"))->empty());
    EXPECT_TRUE(ParseClientSessions(QStringLiteral("<relays/>"))->empty());
}

TEST(RelayReplies, LongTextsAreCutToTheirFields)
{
    // Longer than the field limits checked below, so the cut is visible. A field keeps one
    // character less than its constant.
    const QString longText(400, QLatin1Char('a'));
    const auto relays = ParseRelays(QStringLiteral("<r>") +
                                    Relay(QStringLiteral("1"), longText, longText, longText,
                                          QStringLiteral("<bitrate_video>%1</bitrate_video><protocol>%1</protocol>")
                                              .arg(longText)) +
                                    QStringLiteral("</r>"));
    ASSERT_TRUE(relays);
    const RelayRecord& r = relays->front();
    EXPECT_EQ(r.cameraName.size(), relaystatus::kLongText - 1);
    EXPECT_EQ(r.channel.size(), relaystatus::kLongText - 1);
    EXPECT_EQ(r.videoBitrate.size(), kNumberText - 1);
    EXPECT_EQ(r.protocol.size(), kProtocolText - 1);
    const auto sessions = ParseClientSessions(
        QStringLiteral("<r><relay id=\"1\"><vs_addr>%1</vs_addr><client><addr>%1</addr></client></relay></r>").arg(longText));
    ASSERT_TRUE(sessions);
    EXPECT_EQ(sessions->front().relayCameraAddress.size(), relaystatus::kLongText - 1);
    EXPECT_EQ(sessions->front().clientAddress.size(), relaystatus::kLongText - 1);
}

TEST(RelayOrder, SortsStablyByTheColumnAndDirection)
{
    const std::vector<RelayRecord> reply = {Record("b", "2"), Record("a", "1"), Record("b", "0"), Record("c", "1")};
    // Direction 1 sorts descending and -1 ascending. With {1, 1} the names run c, b, b, a, and the
    // two b keep their reply order, addresses 2 then 0. With {2, -1} the equal addresses of a and
    // c keep theirs. Column 0 means the order of the reply.
    struct Case {
        SortOrder order;
        QStringList names;
        QStringList addresses;
    } cases[] = {
        {{0, 1}, {"b", "a", "b", "c"}, {"2", "1", "0", "1"}},
        {{1, 1}, {"c", "b", "b", "a"}, {"1", "2", "0", "1"}},
        {{1, -1}, {"a", "b", "b", "c"}, {"1", "2", "0", "1"}},
        {{2, -1}, {"b", "a", "c", "b"}, {"0", "1", "1", "2"}},
        {{7, -1}, {"b", "a", "b", "c"}, {"2", "1", "0", "1"}},
    };
    for (const Case& c : cases) {
        // Sorting works in place, so each case starts from a fresh copy; otherwise the order left
        // by the previous case would decide the ties.
        std::vector<RelayRecord> relays = reply;
        SortRelays(relays, c.order);
        QStringList addresses;
        for (const RelayRecord& r : relays)
            addresses << r.cameraAddress;
        EXPECT_EQ(Names(relays), c.names) << c.order.column << " " << c.order.direction;
        // The addresses tell the two relays named b apart, which the names alone cannot, so this
        // is the check for stability.
        EXPECT_EQ(addresses, c.addresses) << c.order.column << " " << c.order.direction;
    }
}

TEST(RelayOrder, HeaderClicks)
{
    // Each case is the order before, the clicked column and the order after. From {0, 1}, a click
    // on column 1 gives {1, 1}, names descending, and a second click gives {1, -1}, names
    // ascending. A return to the reply's order keeps the direction for the next column.
    struct Case {
        SortOrder before;
        int column;
        SortOrder after;
    } cases[] = {
        {{0, 1}, 1, {1, 1}},    // a new column keeps the direction
        {{1, 1}, 1, {1, -1}},   // the same column flips it
        {{1, -1}, 1, {1, 1}},
        {{1, 5}, 1, {1, 1}},    // anything but 1 becomes 1
        {{2, -1}, 3, {3, -1}},
        {{3, -1}, 9, {0, -1}},  // "Clients": the reply's order again
        {{3, 1}, 0, {0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClickColumn(c.before, c.column), c.after) << c.before.column << " -> " << c.column;
}

TEST(RelayLists, WithoutASelectionAndAllClientsClearedNoSessionShows)
{
    ListsInput input;
    input.relays = {Record("Door", "10.0.0.5")};
    input.clients = {Session("10.0.0.5", "1", "10.0.0.50")};
    // The session matches the listed relay by address and channel, so only the cleared flag
    // together with the missing selection keeps it out.
    input.showAllClients = false;
    const ListsView view = BuildLists(input);
    EXPECT_TRUE(view.clientRows.empty());
    EXPECT_EQ(SelectedCameraText(QStringLiteral("Selected camera"), false, view.selectedCameraName),
              QStringLiteral("Selected camera : "));
    EXPECT_EQ(SelectedCameraText(QStringLiteral("Selected camera"), true, QString()),
              QStringLiteral("Selected camera : *"));
}

TEST(RelayLists, SessionsShowTheirRelaysRowAndFollowTheSelection)
{
    ListsInput input;
    input.relays = {Record("Yard", "10.0.0.7"), Record("Door", "10.0.0.5"), Record("Door 2", "10.0.0.5", "2")};
    // Sorted, the relays are Door 1, Door 2 and Yard 3. Sessions a and d share an address and
    // differ by channel, giving rows 1 and 2; b gives 3, and c matches no relay but is still
    // listed while all clients are shown.
    input.clients = {Session("10.0.0.5", "1", "a"), Session("10.0.0.7", "1", "b"), Session("10.0.0.9", "1", "c"),
                     Session("10.0.0.5", "2", "d")};
    input.order = {1, -1};  // Door, Door 2, Yard
    ListsView view = BuildLists(input);
    ASSERT_EQ(view.clientRows.size(), 4u);
    QStringList relayColumn;
    for (const ClientRow& row : view.clientRows)
        relayColumn << row.texts[0];
    EXPECT_EQ(relayColumn, (QStringList{"1", "3", "", "2"})) << "a session of an unlisted relay names no row";

    input.showAllClients = false;
    // The selection counts from 0 in the sorted list, while the shown row numbers count from 1.
    // Read against the unsorted input, index 1 would be Door and session a would show instead of
    // d.
    input.selectedRelayRow = 1;  // Door 2 after sorting
    view = BuildLists(input);
    ASSERT_EQ(view.clientRows.size(), 1u);
    EXPECT_EQ(view.clientRows[0].texts[1], QStringLiteral("d"));
    EXPECT_EQ(view.selectedCameraName, QStringLiteral("Door 2"));
}

TEST(RelayLists, ThreeRelaysBecomeOne)
{
    ListsInput input;
    input.relays = {Record("a"), Record("b"), Record("c")};
    input.selectedRelayRow = 2;
    EXPECT_EQ(BuildLists(input).relayRows.size(), 3u);
    // The input still selects row 2, which one relay no longer has. The selection is dropped to -1
    // rather than moved to a remaining row.
    input.relays.resize(1);
    const ListsView view = BuildLists(input);
    EXPECT_EQ(view.relayRows.size(), 1u);
    EXPECT_EQ(view.selectedRelayRow, -1) << "the selected row went";
    EXPECT_EQ(KeptSelection(0, 1), 0);
    EXPECT_EQ(KeptSelection(-1, 3), -1);
}

TEST(RelayLists, TotalsAddTheRatesAndSaturate)
{
    ListsInput input;
    RelayRecord a = Record("a");
    a.videoBitrate = "600";
    // Leading digits count and the rest is ignored, so this adds 64: 600 + 64 + 336 = 1000. Text
    // without leading digits, such as "junk" below, adds 0.
    a.audioBitrate = "64x";
    RelayRecord b = Record("b");
    b.videoBitrate = "336";
    input.relays = {a, b};
    ClientSessionRecord s = Session("", "1", "c");
    s.videoTx = "1001";
    s.audioTx = "junk";
    ClientSessionRecord huge = s;
    // Two hundred nines do not fit in 64 bits. Both the reading of one value and the adding of two
    // must stop at the maximum instead of wrapping round.
    huge.videoTx = QString(200, QLatin1Char('9'));
    input.clients = {s};
    ListsView view = BuildLists(input);
    EXPECT_EQ(view.rxTotal, 1000);
    EXPECT_EQ(view.txTotal, 1001);
    input.clients = {huge, huge};
    EXPECT_EQ(BuildLists(input).txTotal, std::numeric_limits<std::int64_t>::max());
}

// Up to and including 1000 the rate stays in Kbps; above that it is divided by 1000 and shown with
// two decimals, so 1001 reads 1.00 and 2326 reads 2.33. Mbps is the largest unit, as 1500000
// shows.
TEST(RelayLists, RateTexts)
{
    testsupport::ScopedLocale comma("de_DE.UTF-8");  // numbers never take the user's decimal comma
    struct Case {
        std::int64_t kbps;
        const char* text;
    } cases[] = {{0, "0 Kbps"}, {1000, "1000 Kbps"}, {1001, "1.00 Mbps"}, {2326, "2.33 Mbps"}, {1500000, "1500.00 Mbps"}};
    for (const Case& c : cases)
        EXPECT_EQ(RateText(c.kbps), QString::fromUtf8(c.text)) << c.kbps;
    // The title brings its own trailing blank and another is added after it, which explains the
    // two blanks before RX.
    EXPECT_EQ(TotalsText(QStringLiteral("Total "), 1000, 1001), QStringLiteral("Total  RX : 1000 Kbps TX : 1.00 Mbps"));
}

}  // namespace
