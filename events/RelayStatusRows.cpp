/*
 * Turns the recorder's two XML replies into flat records and those records into the rows, totals
 * and texts the window shows. ParseRelays and ParseClientSessions each read one reply, and
 * BuildLists combines their results: it sorts and numbers the relays, settles the selection, then
 * filters the sessions against it. That order matters, since the filter and the session rows refer
 * to the sorted relays. A session is matched to a relay by camera address and channel, not by
 * relay id. Nothing is kept between calls.
 */
#include "events/RelayStatusRows.h"

#include <algorithm>
#include <limits>

#include "common/XmlHelpers.h"
#include "events/ReplyRows.h"
#include "platform/Format.h"

namespace relaystatus {
namespace {

using replyrows::ChildText;
using replyrows::LoadReply;

}  // namespace

std::optional<std::vector<RelayRecord>> ParseRelays(QStringView reply)
{
    const std::optional<XmlDocument> document = LoadReply(reply);
    if (!document)
        return std::nullopt;
    std::vector<XmlNode> elements;
    SelectNodesToVector(document->AsNode(), u"//relay", &elements);
    std::vector<RelayRecord> relays;
    relays.reserve(elements.size());
    for (const XmlNode& element : elements) {
        XmlNode id;
        // An element without relay_id gives no record, so the result can be shorter than elements.
        // The other children are not tested; a record is made whatever they yield.
        if (SelectSingleNode(element, u"./relay_id", &id) != S_OK || !id)
            continue;
        RelayRecord relay;
        relay.relayId = platform::LenientInt32(id.Text());
        relay.cameraName = ChildText(element, u"./server_name", kLongText);
        relay.cameraAddress = ChildText(element, u"./server_address", kLongText);
        relay.relayAddress = ChildText(element, u"./relay_address", kLongText);
        relay.channel = ChildText(element, u"./channel", kLongText);
        relay.status = ChildText(element, u"./status", kLongText);
        relay.videoBitrate = ChildText(element, u"./bitrate_video", kNumberText);
        relay.audioBitrate = ChildText(element, u"./bitrate_audio", kNumberText);
        relay.frameRate = ChildText(element, u"./framerate", kNumberText);
        relay.clientCount = ChildText(element, u"./client_count", kNumberText);
        relay.protocol = ChildText(element, u"./protocol", kProtocolText);
        relays.push_back(std::move(relay));
    }
    return relays;
}

std::optional<std::vector<ClientSessionRecord>> ParseClientSessions(QStringView reply)
{
    const std::optional<XmlDocument> document = LoadReply(reply);
    if (!document)
        return std::nullopt;
    std::vector<XmlNode> relays;
    SelectNodesToVector(document->AsNode(), u"//relay", &relays);
    std::vector<ClientSessionRecord> sessions;
    for (const XmlNode& relay : relays) {
        // In this reply the id is an attribute, not a child as in the relay reply; a missing one
        // reads as 0 and the relay's clients are still taken.
        const std::int32_t relayId = platform::LenientInt32(relay.Attribute(u"id").value_or(QString()));
        const QString cameraAddress = ChildText(relay, u"./vs_addr", kLongText);
        // A fresh vector for each relay, so one relay's clients cannot be listed under the next.
        std::vector<XmlNode> clients;
        SelectNodesToVector(relay, u"./client", &clients);
        for (const XmlNode& client : clients) {
            ClientSessionRecord session;
            session.relayId = relayId;
            session.relayCameraAddress = cameraAddress;
            session.clientId = platform::LenientInt32(client.Attribute(u"id").value_or(QString()));
            session.clientAddress = ChildText(client, u"./addr", kLongText);
            session.sessionDuration = ChildText(client, u"./ses_dur", kLongText);
            session.status = ChildText(client, u"./status", kLongText);
            session.videoTx = ChildText(client, u"./v_tx", kLongText);
            session.audioTx = ChildText(client, u"./a_tx", kLongText);
            session.videoTxFps = ChildText(client, u"./v_tx_fps", kLongText);
            session.videoTxDrops = ChildText(client, u"./v_tx_drop", kLongText);
            session.audioTxDrops = ChildText(client, u"./a_tx_drop", kLongText);
            session.protocol = ChildText(client, u"./proto", kLongText);
            session.channel = ChildText(client, u"./vchnl", kLongText);
            sessions.push_back(std::move(session));
        }
    }
    return sessions;
}

namespace {

const QString* SortKey(const RelayRecord& relay, int column)
{
    switch (column) {
    case 1: return &relay.cameraName;
    case 2: return &relay.cameraAddress;
    case 3: return &relay.relayAddress;
    case 4: return &relay.channel;
    case 5: return &relay.status;
    // SortRelays dereferences the result unchecked, so its range test of 1 to 5 and these cases
    // have to change together.
    default: return nullptr;
    }
}

// A rate added to a total; a reply's absurd values saturate instead of wrapping.
void AddRate(std::int64_t* total, const QString& text)
{
    const std::int64_t value = platform::LenientInt64(text);
    // The sum can overflow only in the direction of value, so its sign picks the limit: a total at
    // the maximum plus 5 stays at the maximum.
    if (__builtin_add_overflow(*total, value, total))
        *total = value > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

void SortRelays(std::vector<RelayRecord>& relays, SortOrder order)
{
    if (relays.size() < 2 || order.column < 1 || order.column > 5)
        return;
    const bool descending = order.direction == 1;
    std::stable_sort(relays.begin(), relays.end(), [&](const RelayRecord& a, const RelayRecord& b) {
        const int c = QString::localeAwareCompare(*SortKey(a, order.column), *SortKey(b, order.column));
        // Strict in both directions: equal texts compare as neither before nor after. Writing the
        // descending case as a negated ascending one would break the ordering std::stable_sort
        // requires and the kept order of equal texts.
        return descending ? c > 0 : c < 0;
    });
}

// From {0, 1} a click on column 2 gives {2, 1}, descending; a second click gives {2, -1}; column 4
// then gives {4, -1}, as the direction carries over, and column 0 gives {0, -1}.
SortOrder ClickColumn(SortOrder order, int column)
{
    if (column < 1 || column > 5)
        return {0, order.direction};
    if (column == order.column)
        return {column, order.direction == 1 ? -1 : 1};
    return {column, order.direction};
}

// Row 4 of a list that now has 4 rows gives -1, since the last row is 3.
int KeptSelection(int selected, int rows) { return selected >= 0 && selected < rows ? selected : -1; }

QStringList RelayRowTexts(const RelayRecord& relay)
{
    return {QString::number(relay.rowNumber + 1),
            relay.cameraName,
            relay.cameraAddress,
            relay.relayAddress,
            relay.channel,
            relay.status,
            relay.videoBitrate,
            relay.audioBitrate,
            relay.frameRate,
            relay.clientCount,
            relay.protocol};
}

ListsView BuildLists(ListsInput input)
{
    ListsView view;
    view.relays = std::move(input.relays);
    SortRelays(view.relays, input.order);
    for (std::size_t i = 0; i < view.relays.size(); ++i) {
        RelayRecord& relay = view.relays[i];
        relay.rowNumber = static_cast<int>(i);
        view.relayRows.push_back(RelayRowTexts(relay));
        AddRate(&view.rxTotal, relay.videoBitrate);
        AddRate(&view.rxTotal, relay.audioBitrate);
    }
    // The selection is a row position, checked after the sort: what is selected now is whichever
    // relay stands in that row.
    view.selectedRelayRow = KeptSelection(input.selectedRelayRow, static_cast<int>(view.relays.size()));
    // Points into view.relays, which must not grow or be reordered from here on.
    const RelayRecord* selected = view.selectedRelayRow >= 0 ? &view.relays[view.selectedRelayRow] : nullptr;
    if (selected)
        view.selectedCameraName = selected->cameraName;

    for (const ClientSessionRecord& session : input.clients) {
        const bool shown = input.showAllClients || (selected && session.relayCameraAddress == selected->cameraAddress &&
                                                    session.channel == selected->channel);
        if (!shown)
            continue;
        // The relay row the session belongs to; a session whose relay is not
        // listed names none rather than the first row.
        QString relayRow;
        // If two relays share address and channel, the first in the displayed order gives the
        // number.
        for (const RelayRecord& relay : view.relays) {
            if (relay.cameraAddress == session.relayCameraAddress && relay.channel == session.channel) {
                relayRow = QString::number(relay.rowNumber + 1);
                break;
            }
        }
        ClientRow row;
        row.relayId = session.relayId;
        row.texts = {relayRow,
                     session.clientAddress,
                     session.sessionDuration,
                     session.status,
                     session.videoTx,
                     session.audioTx,
                     session.videoTxFps,
                     session.videoTxDrops,
                     session.audioTxDrops,
                     session.protocol};
        view.clientRows.push_back(std::move(row));
        // Only sessions that passed the filter count toward TX, whereas RX above sums every relay
        // whatever is selected.
        AddRate(&view.txTotal, session.videoTx);
        AddRate(&view.txTotal, session.audioTx);
    }
    return view;
}

QString RateText(std::int64_t kbps)
{
    // 1000 stays "1000 Kbps" while 1500 becomes "1.50 Mbps"; a negative total also takes this
    // branch.
    if (kbps <= 1000)
        return QString::number(kbps) + QStringLiteral(" Kbps");
    return platform::NumberText(static_cast<double>(kbps) / 1000.0, 2) + QStringLiteral(" Mbps");
}

QString SelectedCameraText(const QString& prefix, bool showAll, const QString& selectedName)
{
    return prefix + QStringLiteral(" : ") + (showAll ? QStringLiteral("*") : selectedName);
}

QString TotalsText(const QString& prefix, std::int64_t rx, std::int64_t tx)
{
    return prefix + QStringLiteral(" RX : ") + RateText(rx) + QStringLiteral(" TX : ") + RateText(tx);
}

}  // namespace relaystatus
