/*
 * Turns search choices into a request document and the reply to it into list rows, without
 * touching a widget. On the way out, SearchEventMask merges the checked types into one 64-bit mask
 * that SearchParamDocument writes with the camera and time range. On the way back, ReadSearchReply
 * takes the event elements in order through ReadEvent and ComposeEvent, keeps those that give a
 * complete row, and records what OffersNextPage needs to decide on another page. The functions
 * share no state; labels, event types and time zone are passed in.
 */
#include "events/EventSearchRows.h"

#include <limits>

#include "common/Language.h"
#include "common/XmlHelpers.h"
#include "platform/Format.h"

namespace eventsearch {

namespace {

// Camera events whose state is shown as On or Off: all but "Serial event" and
// the time events.
constexpr std::uint32_t kStatefulCameraEvents = 0x15FF8;
// Client events (the high word's bit 0x20) count only for their exact row.
constexpr std::uint32_t kClientEventsHigh = 0x20;
// ComposeEvent compares these three with the whole 64-bit mask, so an event carrying a further bit
// does not match them.
constexpr std::uint64_t kCameraConnected = 0x40000000;
constexpr std::uint64_t kVmsStarted = 0x10000000;
constexpr std::uint64_t kDriveInitError = 0x8000001;
// The two lowest bits of the low word tell related system events apart; they
// take no part in finding an event's row.
constexpr std::uint32_t kSystemRowBits = 0xFFFFFFFC;

std::uint32_t Low(std::uint64_t v) { return static_cast<std::uint32_t>(v); }
std::uint32_t High(std::uint64_t v) { return static_cast<std::uint32_t>(v >> 32); }

QString Cut(QString text, int length)
{
    if (text.size() > length)
        text.truncate(length);
    return text;
}

// The label's present value goes in as the default, so it must be set before the call.
void LoadLabel(QStringView section, QStringView key, QString* label)
{
    *label = LangText(section, key, *label, kLabelLength);
}

// Child elements may come in any order and unknown ones are skipped. A repeated text element
// replaces the earlier one, while a number that cannot be read leaves the field as it was.
SearchEvent ReadEvent(const XmlNode& element)
{
    SearchEvent event;
    for (XmlNode child = element.FirstChild(); child; child = child.NextSibling()) {
        if (!child.IsElement())
            continue;
        const QString name = child.Name();
        if (name == u"camera") {
            event.camera = Cut(child.Text(), kTextLength);
        } else if (name == u"server_id" || name == u"event_id") {
            const QString text = child.Text().trimmed();
            if (text.isEmpty())
                continue;
            // Both numbers are hexadecimal without a prefix: "10" gives 16. The time below is
            // decimal.
            if (const auto value = platform::ParseUInt64(text, 16))
                (name == u"server_id" ? event.serverId : event.mask) = *value;
        } else if (name == u"time") {
            const auto value = platform::ParseInt64(child.Text().trimmed());
            // A negative time counts as none, and ReadSearchReply then skips the event. Zero is
            // accepted.
            if (value && *value >= 0)
                event.time = *value;
        } else if (name == u"state") {
            event.state = Cut(child.Text(), kTextLength);
        } else if (name == u"data") {
            event.data = Cut(child.Text(), kTextLength);
        }
    }
    return event;
}

}  // namespace

// The input is clamped first so that neither the product nor the sum can overflow; the lower limit
// gives exactly 0, so the result is not negative. For example, 1000 ms give 116444736000000000 +
// 10000000 = 116444736010000000.
std::int64_t FileTimeOfMsecs(std::int64_t msecsSince1970)
{
    constexpr std::int64_t kMax = (std::numeric_limits<std::int64_t>::max() - kFileTimeOf1970) / kFileTimePerMs;
    constexpr std::int64_t kMin = -kFileTimeOf1970 / kFileTimePerMs;
    if (msecsSince1970 > kMax)
        msecsSince1970 = kMax;
    if (msecsSince1970 < kMin)
        msecsSince1970 = kMin;
    return kFileTimeOf1970 + msecsSince1970 * kFileTimePerMs;
}

std::uint32_t SecondsOfFileTime(std::int64_t fileTime)
{
    if (fileTime < kFileTimeOf1970)
        return 0;
    // Part seconds are cut off: 15000000 intervals after 1970 are 1.5 seconds and give 1.
    const std::int64_t seconds = (fileTime - kFileTimeOf1970) / (kFileTimePerMs * 1000);
    if (seconds > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(seconds);
}

SearchLabels LoadSearchLabels()
{
    SearchLabels labels;
    LoadLabel(u"EVENT_SEARCH_DIALOG", u"txt_local_event", &labels.localEvent);
    LoadLabel(u"COMMON", u"on", &labels.on);
    LoadLabel(u"COMMON", u"off", &labels.off);
    LoadLabel(u"EVENT_HANDLER_DIALOG", u"system_event3", &labels.disconnected);
    LoadLabel(u"EVENT_SEARCH_DIALOG", u"nvr_term", &labels.terminated);
    LoadLabel(u"EVENT_SEARCH_DIALOG", u"drive_init_fail", &labels.drive);
    return labels;
}

std::uint64_t SearchEventMask(const std::vector<bool>& checked, const eventlog::EventTypeCopy& copy)
{
    // A row beyond the end of the check list counts as unchecked, so a short or empty list is
    // accepted.
    auto isChecked = [&](std::size_t row) { return row < checked.size() && checked[row]; };
    std::uint64_t events = 0;
    // Bounded by the copy as well as the fixed count, as the copy may hold fewer rows. Checked
    // rows with masks 0x8 and 0x10 give 0x18.
    for (std::size_t i = 0; i < copy.camera.size() && i < static_cast<std::size_t>(kCameraEventCount); ++i) {
        if (isChecked(i))
            events |= copy.camera[i].mask;
    }
    if (isChecked(eventlog::kLocalEventsRow))
        events |= eventlog::AllSystemEvents(copy);
    return events;
}

QString SearchParamDocument(const SearchRequest& request)
{
    XmlDocument document = XmlDocument::Create();
    XmlNode root = document.AsNode().AppendElement(u"search_param");
    auto add = [&](QStringView name, const QString& text) { root.AppendElement(name).SetText(text); };
    add(u"camera", Cut(request.camera, kCameraLength));
    add(u"from_time", QString::number(request.fromTime));
    add(u"to_time", QString::number(request.toTime));
    add(u"max_count", QString::number(kMaxCount));
    add(u"flag", QStringLiteral("0"));
    add(u"events", QString::number(request.events, 16));
    return document.Xml();
}

// System rows are tried first, and camera rows only when no system row counted. State, client data
// and the drive message then extend or replace the name found, so the order of the blocks decides
// which text wins.
ComposedEvent ComposeEvent(const SearchEvent& event, const SearchLabels& labels,
                           const eventlog::EventTypeCopy& copy)
{
    const std::uint64_t m = event.mask;
    const int state = platform::LenientInt32(event.state);
    ComposedEvent out{event.camera, QString()};
    bool counted = false;
    for (const EventTypeInfo& row : copy.system) {
        // The halves are tested apart because only the low one ignores its two lowest bits. Event
        // 0x8000001 thus hits a row with mask 0x8000002 through the shared bit 0x8000000.
        const bool hit = (Low(m) & Low(row.mask) & kSystemRowBits) != 0 || (High(m) & High(row.mask)) != 0;
        if (!hit)
            continue;
        // Done before the exact-match test below, so a client event that shares a bit with a row
        // gets the local-event label even if that row does not count.
        if (m != kCameraConnected)
            out.camera = labels.localEvent;
        // Sharing the client bit is not enough: event 0x2100000000 hits a row with mask
        // 0x2000000000 but differs from it, so the search goes on.
        if ((High(m) & kClientEventsHigh) && m != row.mask)
            continue;
        counted = true;
        // For these two events a state of 0 means the opposite of the row's name. The text stays
        // empty here and is filled from the labels below, provided the state text is not empty.
        if (!((m == kVmsStarted || m == kCameraConnected) && state == 0))
            out.event = row.name;
        break;
    }
    if (High(m) & kClientEventsHigh)
        out.event += QLatin1Char('(') + event.data + QLatin1Char(')');
    // Also removes the bracketed data added just above, so a client event without its exact row
    // starts again from the camera rows. The first camera row sharing a bit gives the name.
    if (!counted) {
        out.event.clear();
        for (const EventTypeInfo& row : copy.camera) {
            if (row.mask & m) {
                out.event = row.name;
                break;
            }
        }
    }
    if (!event.state.isEmpty()) {
        // With the default labels, a row named X becomes "X On" for state 1 and "X Off" for state
        // 0 or below.
        if (!out.event.isEmpty() && (Low(m) & kStatefulCameraEvents))
            out.event += QLatin1Char(' ') + (state > 0 ? labels.on : labels.off);
        if (state == 0) {
            if (m == kCameraConnected)
                out.event = labels.disconnected;
            else if (m == kVmsStarted)
                out.event = labels.terminated;
        }
    }
    if (m == kDriveInitError) {
        // The state is the drive's index counted from A: 2 gives 65 + 2 = 67, the letter C. The
        // message replaces whatever text was composed so far.
        const std::int64_t letter = std::int64_t{'A'} + state;
        out.event = platform::FormatText(labels.drive, {static_cast<long long>(letter)});
    }
    out.event = Cut(out.event, kTextLength);
    return out;
}

SearchReply ReadSearchReply(const QString& reply, const SearchLabels& labels, const eventlog::EventTypeCopy& copy,
                            const TIME_ZONE_INFORMATION& zone)
{
    SearchReply out;
    XmlDocument document;
    if (LoadXmlString(reply, &document) != S_OK || document.IsEmpty())
        return out;
    std::vector<XmlNode> elements;
    if (FAILED(SelectNodesToVector(document, u"//event", &elements)))
        return out;
    // Counted before any element is skipped, so a full reply is still seen as full when some of
    // its events give no row.
    out.eventElements = static_cast<int>(elements.size());
    for (const XmlNode& element : elements) {
        const SearchEvent event = ReadEvent(element);
        if (event.mask == 0 || !event.time)
            continue;
        const std::int64_t t = *event.time;
        const ComposedEvent composed = ComposeEvent(event, labels, copy);
        SYSTEMTIME utc;
        FileTime64ToSystemTime(static_cast<ULONGLONG>(t), &utc);
        SYSTEMTIME local = utc;
        UtcToLocalSystemTime(&utc, &local, &zone);
        const QString dateTime = eventlog::DateTimeText(local);
        // An event without a camera or event text is left out before the paging values are
        // updated, so it cannot become the start of the next page.
        if (composed.camera.isEmpty() || composed.event.isEmpty())
            continue;
        out.rows.push_back({composed.camera, composed.event, dateTime, {event.serverId, event.mask, SecondsOfFileTime(t)}});
        // The next page starts at the last listed time: the rows of that
        // time are listed again there, so they are dropped here.
        if (t != 0) {
            out.rowsToDrop = 1;
            out.lastTime = t;
        } else {
            ++out.rowsToDrop;
        }
    }
    return out;
}

// 499 elements end the search, and so do 500 whose last time equals the request's start. The test
// for lastTime comes before it is read, as a reply without usable times leaves it unset.
bool OffersNextPage(const SearchReply& reply, std::int64_t requestFromTime)
{
    return reply.eventElements >= kMaxCount && reply.eventElements != reply.rowsToDrop && reply.lastTime &&
           *reply.lastTime > requestFromTime;
}

}  // namespace eventsearch
