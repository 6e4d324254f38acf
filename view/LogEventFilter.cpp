#include "view/LogEventFilter.h"

#include "common/XmlHelpers.h"

std::optional<std::uint64_t> ParseHexMask(QStringView text)
{
    text = text.trimmed();
    if (text.startsWith(u"0x") || text.startsWith(u"0X"))
        text = text.mid(2);
    if (text.isEmpty() || text.size() > 16)
        return std::nullopt;
    std::uint64_t value = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        int digit = 0;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else
            return std::nullopt;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

namespace {

constexpr int kMaskBits = 64;
const QString kServerEventsEntry = QStringLiteral("server_events ");

QString Hex(std::uint64_t mask) { return QStringLiteral("0x") + QString::number(mask, 16); }

void PutServerEvents(std::uint64_t mask, editmerge::Fields* fields)
{
    for (int bit = 0; bit < kMaskBits; ++bit)
        (*fields)[ServerEventEntry(bit)] = ((mask >> bit) & 1U) != 0 ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

QString ServerEventEntry(int bit) { return kServerEventsEntry + QString::number(bit); }

std::optional<int> ServerEventBit(const QString& entry)
{
    if (!entry.startsWith(kServerEventsEntry))
        return std::nullopt;
    bool ok = false;
    const int bit = entry.mid(kServerEventsEntry.size()).toInt(&ok);
    if (!ok || bit < 0 || bit >= kMaskBits)
        return std::nullopt;
    return bit;
}

namespace {

// The masks the fields hold.
std::optional<std::uint64_t> ServerEventsOf(const editmerge::Fields& fields)
{
    std::optional<std::uint64_t> mask;
    for (const auto& [entry, value] : fields)
        if (const std::optional<int> bit = ServerEventBit(entry))
            mask = mask.value_or(0) | (value == u"1" ? std::uint64_t{1} << *bit : 0);
    return mask;
}

std::optional<std::uint64_t> LocalEventsOf(const editmerge::Fields& fields)
{
    const auto it = fields.find(kLocalEventsEntry);
    return it == fields.end() ? std::nullopt : ParseHexMask(it->second);
}

// The filter of the fields; a mask they lack keeps its value in `defaults`.
LogEventFilter FilterOf(const editmerge::Fields& fields, LogEventFilter defaults)
{
    defaults.serverEvents = ServerEventsOf(fields).value_or(defaults.serverEvents);
    defaults.localEvents = LocalEventsOf(fields).value_or(defaults.localEvents);
    return defaults;
}

}  // namespace

editmerge::Fields LogEventFilterFields(const LogEventFilter& filter)
{
    editmerge::Fields fields;
    PutServerEvents(filter.serverEvents, &fields);
    fields[kLocalEventsEntry] = Hex(filter.localEvents);
    return fields;
}

std::optional<editmerge::Fields> LogEventFilterFields(QStringView reply)
{
    XmlDocument document;
    if (LoadXmlString(reply, &document) != S_OK)
        return std::nullopt;
    const XmlNode root = document.DocumentElement();
    if (root.IsNull())
        return std::nullopt;
    editmerge::Fields fields;
    for (XmlNode child = root.FirstChild(); child; child = child.NextSibling()) {
        if (!child.IsElement())
            continue;
        const QString name = child.Name();
        if (name == u"server_events") {
            if (const auto mask = ParseHexMask(child.Text()))
                PutServerEvents(*mask, &fields);
        } else if (name == u"local_events") {
            if (const auto mask = ParseHexMask(child.Text()))
                fields[kLocalEventsEntry] = Hex(*mask);
        }
    }
    return fields;
}

std::optional<LogEventFilter> ReadLogEventFilter(QStringView reply, std::uint64_t allCameraEvents)
{
    const std::optional<editmerge::Fields> fields = LogEventFilterFields(reply);
    if (!fields)
        return std::nullopt;
    return FilterOf(*fields, LogEventFilter{allCameraEvents, 1});
}

QString LogEventFilterDocument(const editmerge::Fields& fields)
{
    // Numbers only: nothing from outside goes into the text.
    const std::optional<std::uint64_t> server = ServerEventsOf(fields);
    const std::optional<std::uint64_t> local = LocalEventsOf(fields);
    QString text = QStringLiteral("<log_events>\n");
    if (server)
        text += QStringLiteral("<server_events>") + Hex(*server) + QStringLiteral("</server_events>\n");
    if (local)
        text += QStringLiteral("<local_events>") + Hex(*local) + QStringLiteral("</local_events>\n");
    return text + QStringLiteral("</log_events>");
}

std::uint32_t LogFilterRetry::Missed()
{
    if (misses_ < 32)
        ++misses_;
    std::uint32_t wait = kFirstMs;
    for (unsigned i = 1; i < misses_ && wait < kLongestMs; ++i)
        wait *= 2;
    return wait < kLongestMs ? wait : kLongestMs;
}
