/*
 * Turns plain text into text for hand-built XML. One constant table of five escapes feeds both the
 * lookup class and XmlEscape, so the two agree. FormatXmlText sends its string arguments through
 * XmlEscape before the format is filled in, while the character and name tests stand alone for
 * callers that strip or refuse input.
 */
#include "common/XmlEscape.h"

#include <array>
#include <utility>
#include <vector>

#include "platform/Log.h"

namespace {

constexpr std::array<std::pair<char16_t, const char16_t*>, 5> kEscapes{{
    {u'&', u"&amp;"},
    {u'<', u"&lt;"},
    {u'>', u"&gt;"},
    {u'"', u"&quot;"},
    {u'\'', u"&#39;"},
}};

}  // namespace

XmlEscapeTable::XmlEscapeTable()
{
    for (const auto& [c, entity] : kEscapes)
        entries_.emplace(QString(QChar(c)), QString::fromUtf16(entity));
}

int XmlEscapeTable::Lookup(QStringView oneCharacter, QString* replacement) const
{
    auto it = entries_.find(oneCharacter.toString());
    if (it == entries_.end())
        return 0;
    if (replacement)
        *replacement = it->second;
    return 1;
}

QString XmlEscapeTable::Escape(QStringView text) const { return XmlEscape(text); }

bool IsXmlChar(char16_t c)
{
    if (c < 0x20)
        return c == u'\t' || c == u'\n' || c == u'\r';
    // Surrogate halves pass, since a character beyond U+FFFF arrives here as two units.
    return c != 0xFFFE && c != 0xFFFF;
}

QString XmlEscape(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    int dropped = 0;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        bool done = false;
        for (const auto& [e, entity] : kEscapes) {
            if (c == e) {
                out += QString::fromUtf16(entity);
                done = true;
                break;
            }
        }
        if (done)
            continue;
        // This test must come before the next one: after it, a value below 0x20 can only be tab,
        // line feed or carriage return. A tab, 9, then becomes "&#9;".
        if (!IsXmlChar(c)) {
            ++dropped;
            continue;
        }
        if (c < 0x20) {
            out += QStringLiteral("&#%1;").arg(static_cast<int>(c));
            continue;
        }
        out += ch;
    }
    if (dropped > 0)
        qCWarning(lcCommon) << "Dropped" << dropped << "characters that an XML document cannot hold";
    return out;
}

QString WithoutNonXmlChars(QStringView text, int* dropped)
{
    QString out;
    out.reserve(text.size());
    int count = 0;
    for (QChar ch : text) {
        if (IsXmlChar(ch.unicode()))
            out += ch;
        else
            ++count;
    }
    if (dropped)
        *dropped = count;
    return out;
}

QString FormatXmlText(QStringView format, std::span<const platform::FormatArg> args)
{
    std::vector<platform::FormatArg> escaped;
    escaped.reserve(args.size());
    for (const auto& a : args) {
        // Only string arguments are escaped, and before formatting, so markup in the format itself
        // stays markup.
        if (const QString* s = std::get_if<QString>(&a.value()))
            escaped.emplace_back(XmlEscape(*s));
        else
            escaped.push_back(a);
    }
    return platform::FormatText(format, std::span<const platform::FormatArg>(escaped));
}

bool IsXmlName(QStringView name)
{
    if (name.isEmpty())
        return false;
    auto startChar = [](QChar c) {
        // From U+0080 on, surrogate halves and printable characters other than spaces count as
        // well as letters. Digits, '-' and '.' are accepted only after the first character: "a1"
        // is a name, "1a" is not.
        return c.isLetter() || c == QChar('_') || c == QChar(':') || (c.unicode() >= 0x80 && (c.isSurrogate() || (!c.isSpace() && c.isPrint())));
    };
    if (!startChar(name.front()))
        return false;
    for (QChar c : name.mid(1)) {
        if (startChar(c) || c.isDigit() || c == QChar('-') || c == QChar('.'))
            continue;
        return false;
    }
    return true;
}
