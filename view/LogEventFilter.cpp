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

std::optional<LogEventFilter> ReadLogEventFilter(QStringView reply, std::uint64_t allCameraEvents)
{
    XmlDocument document;
    if (LoadXmlString(reply, &document) != S_OK)
        return std::nullopt;
    const XmlNode root = document.DocumentElement();
    if (root.IsNull())
        return std::nullopt;
    LogEventFilter filter;
    filter.serverEvents = allCameraEvents;
    filter.localEvents = 1;
    for (XmlNode child = root.FirstChild(); child; child = child.NextSibling()) {
        if (!child.IsElement())
            continue;
        const QString name = child.Name();
        if (name == u"server_events") {
            if (const auto mask = ParseHexMask(child.Text()))
                filter.serverEvents = *mask;
        } else if (name == u"local_events") {
            if (const auto mask = ParseHexMask(child.Text()))
                filter.localEvents = *mask;
        }
    }
    return filter;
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
