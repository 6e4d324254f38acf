/*
 * Turns the recorder's filter reply into two masks and paces the requests that follow an answer
 * without one.
 */
#include "view/LogEventFilter.h"

#include "view/writes/LogFilter.h"

std::optional<std::uint64_t> ParseHexMask(QStringView text)
{
    text = text.trimmed();
    if (text.startsWith(u"0x") || text.startsWith(u"0X"))
        text = text.mid(2);
    // Sixteen digits fill 64 bits exactly, so the shifts below push no digit out.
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
    const std::optional<editmerge::Fields> fields = LogEventFilterFields(reply);
    if (!fields)
        return std::nullopt;
    LogEventFilter filter{allCameraEvents, 1};
    // Empty until a server event entry is met: a reply with none keeps allCameraEvents, while one
    // whose entries are all off gives 0.
    std::optional<std::uint64_t> server;
    for (const auto& [entry, value] : *fields) {
        if (const std::optional<int> bit = ServerEventBit(entry))
            server = server.value_or(0) | (value == u"1" ? std::uint64_t{1} << *bit : 0);
        else if (entry == kLocalEventsEntry)
            filter.localEvents = ParseHexMask(value).value_or(filter.localEvents);
    }
    filter.serverEvents = server.value_or(filter.serverEvents);
    return filter;
}

std::uint32_t LogFilterRetry::Missed()
{
    // The count stops at 32, so it cannot wrap round to 1 and make FirstMiss true again.
    if (misses_ < 32)
        ++misses_;
    // The first miss waits 1000, the third 4000, the sixth 32000; the seventh reaches 64000 and is
    // cut to 60000.
    std::uint32_t wait = kFirstMs;
    for (unsigned i = 1; i < misses_ && wait < kLongestMs; ++i)
        wait *= 2;
    return wait < kLongestMs ? wait : kLongestMs;
}
