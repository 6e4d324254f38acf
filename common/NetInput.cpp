/*
 * Parses ports, IPv4 addresses and host names strictly and builds the messages shown when such a
 * text is refused. The parsers return an empty optional instead of a partial value, and the yes/no
 * checks and the canonical port form are built on them. Message texts come from the language
 * service, with the English format as the default. Nothing here keeps state between calls.
 */
#include "common/NetInput.h"

#include "common/Language.h"
#include "platform/Format.h"

namespace netinput {

namespace {

constexpr int kQuotedChars = 40;
constexpr int kMaxLabel = 63;

// ASCII digits alone count; QChar::isDigit would also take digits of other scripts, which the
// arithmetic in Digits cannot convert.
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A decimal number of digits only, at most `maxValue`; nothing otherwise.
std::optional<std::uint32_t> Digits(QStringView text, std::uint32_t maxValue)
{
    if (text.isEmpty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (QChar c : text) {
        if (!IsDigit(c))
            return std::nullopt;
        // The value was at most maxValue before this step, so with 65535 it reaches at most 655359
        // and cannot overflow. "70000" is refused at its fifth digit.
        value = value * 10 + static_cast<std::uint32_t>(c.unicode() - u'0');
        if (value > maxValue)
            return std::nullopt;
    }
    return value;
}

bool IsHostName(QStringView text)
{
    // The length is checked with the trailing dot still on, so that dot counts towards the 253
    // characters.
    if (text.isEmpty() || text.size() > kMaxHostName)
        return false;
    // One trailing dot names the root; nothing else may be empty.
    if (text.endsWith(u'.'))
        text.chop(1);
    // A text of just "." is empty by now and splits into one empty label, which is refused.
    for (QStringView label : text.split(u'.')) {
        if (label.isEmpty() || label.size() > kMaxLabel || label.front() == u'-' || label.back() == u'-')
            return false;
        for (QChar c : label) {
            if (!IsLetter(c) && !IsDigit(c) && c != u'-' && c != u'_')
                return false;
        }
    }
    return true;
}

QString Quoted(const QString& typed)
{
    return typed.size() > kQuotedChars ? typed.left(kQuotedChars) + QStringLiteral("...") : typed;
}

QString Message(QStringView key, const char* english, const QString& field, const QString& typed)
{
    const QString format = LangText(u"COMMON", key, QString::fromLatin1(english));
    return platform::FormatText(format, {field, Quoted(typed)});
}

}  // namespace

std::optional<std::uint16_t> ParsePort(QStringView text)
{
    // Leading zeros are read, so the digit count is not bounded here; the
    // value is, at every digit.
    const auto value = Digits(text, 65535);
    if (!value || *value == 0)
        return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

std::optional<QString> CanonicalPort(QStringView text)
{
    const auto port = ParsePort(text);
    if (!port)
        return std::nullopt;
    return QString::number(*port);
}

QString KeptPort(const QString& text) { return CanonicalPort(text).value_or(text); }

bool SamePort(QStringView a, QStringView b)
{
    const auto pa = ParsePort(a);
    const auto pb = ParsePort(b);
    if (pa && pb)
        return *pa == *pb;
    return a == b;
}

std::optional<std::uint32_t> ParseIpv4(QStringView text)
{
    std::uint32_t address = 0;
    int fields = 0;
    for (QStringView part : text.split(u'.')) {
        // "0" passes but "00" and "01" do not. An empty field, as in "1..2.3", gets past this line
        // and is refused by Digits.
        if (++fields > 4 || part.size() > 3 || (part.size() > 1 && part.front() == u'0'))
            return std::nullopt;
        const auto value = Digits(part, 255);
        if (!value)
            return std::nullopt;
        address = address << 8 | *value;
    }
    if (fields != 4)
        return std::nullopt;
    return address;
}

bool IsIpv4(QStringView text) { return ParseIpv4(text).has_value(); }

bool IsHost(QStringView text)
{
    bool letter = false;
    for (QChar c : text)
        letter = letter || IsLetter(c);
    return letter ? IsHostName(text) : IsIpv4(text);
}

QString PortMessage(const QString& field, const QString& typed)
{
    return Message(u"msg_invalid_port", "%s: \"%s\" is not a port. Enter a number from 1 to 65535.", field, typed);
}

QString Ipv4Message(const QString& field, const QString& typed)
{
    return Message(u"msg_invalid_ipv4",
                   "%s: \"%s\" is not an IPv4 address. Enter four numbers from 0 to 255 separated by dots.", field,
                   typed);
}

QString HostMessage(const QString& field, const QString& typed)
{
    return Message(u"msg_invalid_host",
                   "%s: \"%s\" is neither an IPv4 address (four numbers from 0 to 255 separated by dots) nor a host "
                   "name.",
                   field, typed);
}

}  // namespace netinput
