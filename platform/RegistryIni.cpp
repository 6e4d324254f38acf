/*
 * Turns INI text into a map from keys to escaped value texts, and that map back into INI text.
 * Parse takes logical lines from NextIniLine, keeps the current section as a key prefix and stores
 * values still escaped; Value decodes one when asked, through UnescapedIniText and then
 * IniTextValue or IniListValue. Set goes the other way at once: EncodeIniValue builds the text and
 * the typed value is kept beside it. Serialise joins the stored texts without decoding them.
 * Reader and writer have to change together, since an escape or "@" notation that one writes must
 * be undone by the other.
 */
#include "platform/RegistryIni.h"

#include <QDataStream>
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringDecoder>
#include <cctype>
#include <cstring>

namespace platform {
namespace {

// The value of an ASCII digit of base 8 or 16; -1 for anything else.
int IniDigitValue(char16_t c, int base)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    // tolower is defined only for unsigned char values, and memchr compares the low byte alone:
    // without this check U+0130 could pass for '0' (0x30).
    if (c >= 0x80)
        return -1;
    // Only the first `base` digits are searched: '8' in base 8 is not found and gives -1, 'F' in
    // base 16 is lowered to 'f' and gives 15.
    const void* at = std::memchr(kDigits, std::tolower(int(c)), std::size_t(base));
    return at ? int(static_cast<const char*>(at) - kDigits) : -1;
}

bool IsIniSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One logical line of the file from `pos`: leading blanks and comment lines
// skipped, ended by a line break or a ';' outside quotes; a quoted part and a
// backslash-escaped line break continue it. `equals` is the first '=' outside
// quotes, or -1. False at the end of the data.
bool NextIniLine(QByteArrayView data, qsizetype& pos, qsizetype& start, qsizetype& length, qsizetype& equals)
{
    const qsizetype n = data.size();
    // A line break inside quotes does not end the line, so a quote left open carries the line on
    // over those after it.
    bool inQuotes = false;
    equals = -1;
    start = pos;
    while (start < n && IsIniSpace(data[start]))
        ++start;
    qsizetype i = start;
    while (i < n) {
        const char c = data[i++];
        if (c == '=') {
            if (!inQuotes && equals < 0)
                equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                // The break is left out of the line; the next call skips it as a leading blank.
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < n) {
                // The character after a backslash is passed over unseen, so \" does not switch the
                // quotes and \; does not end the line. An escaped break of two characters (CR LF
                // or LF CR) is taken whole, or its second half would end the line.
                const char escaped = data[i++];
                if (i < n) {
                    const char next = data[i];
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == start + 1) {  // a comment line
                while (i < n && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < n && IsIniSpace(data[i]))
                    ++i;
                // The line starts anew after the comment. `equals` is still -1, because an '='
                // within the comment was passed over without being looked at.
                start = i;
            } else if (!inQuotes) {
                // The ';' is left for the next call, which finds it at the start of its line and
                // drops the note as a comment: "a=1 ; note" gives "a=1 " and then nothing.
                --i;
                break;
            }
        }
    }
    pos = i;
    length = i - start;
    // Nothing is left only at the end of the data: breaks and comments at the front move `start`
    // on instead of ending the line.
    return length > 0;
}

// A name as the file writes it: '\' for '/', %XX and %UXXXX escapes.
QString UnescapedIniKey(QByteArrayView key)
{
    const QString decoded = QString::fromUtf8(key);
    QString result;
    const qsizetype n = decoded.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = decoded[i].unicode();
        if (c == u'\\') {
            result += QChar('/');
            ++i;
            continue;
        }
        // A '%' that is the last character has no digits after it and stands for itself; this also
        // makes the look at the next character below valid.
        if (c != u'%' || i == n - 1) {
            result += decoded[i++];
            continue;
        }
        qsizetype first = i + 1;
        int digits = 2;
        if (decoded[first] == QChar('U')) {
            ++first;
            digits = 4;
        }
        // The length is tested before the digits are cut out, as sliced() must not reach past the
        // end. "%20" gives a space, "%U0416" the one character U+0416.
        bool ok = first + digits <= n;
        const ushort code = ok ? QStringView(decoded).sliced(first, digits).toUShort(&ok, 16) : 0;
        // A malformed escape keeps its '%' and reading goes on right behind it, so "%zz" stays
        // "%zz".
        if (!ok) {
            result += QChar('%');
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
    return result;
}

// The inverse of UnescapedIniKey, working on UTF-16 units: a space becomes "%20", U+00E9 "%E9",
// U+0416 "%U0416", and a character outside the basic plane two %U escapes. A '\' in the key itself
// becomes "%5C", which keeps it apart from the '\' written for a '/'.
void AppendEscapedIniKey(const QString& key, QByteArray& out)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == u'/') {
            out += '\\';
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                   c == u'-' || c == u'.') {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(c >> shift) & 0xF];
        }
    }
}

// A text as one value: C escapes for control characters, '"' and '\'; UTF-8
// for the rest, except in the binary notations, whose bytes past 0x7E are
// escaped; quoted when it holds ';', ',' or '=' or begins or ends with a space.
void AppendEscapedIniString(const QString& text, QByteArray& out)
{
    const bool binary = text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant(")) ||
                        text.startsWith(QLatin1String("@DateTime("));
    // `out` may already hold earlier list items; the test for spaces and the quotes below concern
    // only what is added from here on.
    const qsizetype begin = out.size();
    bool needsQuotes = false;
    bool escapeNextHexDigit = false;
    QString plain;  // characters written as they are, encoded together
    // Must run before anything else is appended to `out`, to keep the order. Encoding a whole run
    // at once also keeps the two halves of a surrogate pair together, which could not be encoded
    // one by one.
    auto flush = [&] {
        out += plain.toUtf8();
        plain.clear();
    };
    auto hexEscape = [&](char16_t c) {
        flush();
        out += "\\x" + QByteArray::number(c, 16);
    };
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == u';' || c == u',' || c == u'=')
            needsQuotes = true;
        // The reader takes hex digits for as long as they come. The flag stays set after such a
        // forced escape, since that one is open-ended too: U+0001, 'a', 'g' are written
        // "\x1\x61g".
        if (escapeNextHexDigit && IniDigitValue(c, 16) >= 0) {
            hexEscape(c);  // or it would be read as part of the escape before it
            continue;
        }
        escapeNextHexDigit = false;
        const char* named = nullptr;
        switch (c) {
        // The reader takes this one as octal and reads on through further digits, so it is the one
        // named escape that guards the character after it.
        case u'\0': named = "\\0"; escapeNextHexDigit = true; break;
        case u'\a': named = "\\a"; break;
        case u'\b': named = "\\b"; break;
        case u'\f': named = "\\f"; break;
        case u'\n': named = "\\n"; break;
        case u'\r': named = "\\r"; break;
        case u'\t': named = "\\t"; break;
        case u'\v': named = "\\v"; break;
        case u'"': named = "\\\""; break;
        case u'\\': named = "\\\\"; break;
        default: break;
        }
        if (named) {
            flush();
            out += named;
        } else if (c <= 0x1F || (c >= 0x7F && binary)) {
            hexEscape(c);
            escapeNextHexDigit = true;
        } else if (binary) {
            out += char(c);
        } else {
            plain += qc;
        }
    }
    flush();
    // The size test keeps an empty text from looking at the last character of the item before it,
    // or of an empty array.
    if (needsQuotes || (out.size() > begin && (out[begin] == ' ' || out.back() == ' '))) {
        // Quotes within the text were escaped above, so the pair added here is the only one the
        // reader sees as quotes.
        out.insert(begin, '"');
        out += '"';
    }
}

// The blank after a comma is skipped by the reader, while an item's own leading space is quoted
// and stays. A list of one text has no comma and reads back as a plain text, not as a list.
void AppendEscapedIniStringList(const QStringList& texts, QByteArray& out)
{
    if (texts.isEmpty()) {
        out += "@Invalid()";  // an empty list reads back as no value, as with QSettings
        return;
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += ", ";
        AppendEscapedIniString(texts[i], out);
    }
}

// The text of a value before it is escaped: "@Type(...)" for what is not
// plain text, a leading '@' doubled.
QString IniValueText(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::UnknownType: return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        // Latin-1 maps bytes 0 to 255 to the characters of the same number, so the bytes survive
        // as text and toLatin1 in IniTextValue restores them.
        return QStringLiteral("@ByteArray(") + QString::fromLatin1(bytes) + QChar(')');
    }
    case QMetaType::QKeySequence:
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        QString text = v.toString();
        // Inside "@String(...)" a leading '@' needs no doubling, because IniTextValue returns the
        // inner text as it is.
        if (text.contains(QChar(QChar::Null)))
            return QStringLiteral("@String(") + text + QChar(')');
        // Keeps a plain text such as "@Size(1 2)" from being read as a size: it is written
        // "@@Size(1 2)" and loses one '@' on reading.
        if (text.startsWith(QChar('@')))
            text.prepend(QChar('@'));
        return text;
    }
    case QMetaType::QRect: {
        const QRect r = v.toRect();
        return QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    case QMetaType::QSize: {
        const QSize s = v.toSize();
        return QStringLiteral("@Size(%1 %2)").arg(s.width()).arg(s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = v.toPoint();
        return QStringLiteral("@Point(%1 %2)").arg(p.x()).arg(p.y());
    }
    default: {
        const bool dateTime = v.metaType().id() == QMetaType::QDateTime;
        QByteArray bytes;
        {
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            // The stream version has to equal the one IniTextValue sets for the same notation;
            // with another, stored bytes could be read in the wrong layout.
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            stream << v;
        }
        return (dateTime ? QStringLiteral("@DateTime(") : QStringLiteral("@Variant(")) + QString::fromLatin1(bytes) +
               QChar(')');
    }
    }
}

// The parts between the '(' at `open` and the last character, which the caller has checked to be
// ')'. For "@Size(80 24)", 12 characters with `open` 5, the middle 5 characters give "80" and
// "24".
QStringList IniArguments(const QString& text, qsizetype open)
{
    return text.mid(open + 1, text.size() - open - 2).split(QChar(' '));
}

// The inverse of IniValueText for one text already freed of quotes and C escapes. What looks like
// a notation but does not fit one comes back as plain text.
QVariant IniTextValue(const QString& s)
{
    if (s.startsWith(QChar('@')) && s.endsWith(QChar(')'))) {
        // The numbers cut off here and below are the lengths of the prefixes: 11 for
        // "@ByteArray(", 8 for "@String(", 9 for "@Variant(" and 10 for "@DateTime(".
        if (s.startsWith(QLatin1String("@ByteArray(")))
            return QVariant(QStringView(s).sliced(11).chopped(1).toLatin1());
        if (s.startsWith(QLatin1String("@String(")))
            return QVariant(s.sliced(8).chopped(1));
        if (s.startsWith(QLatin1String("@Variant(")) || s.startsWith(QLatin1String("@DateTime("))) {
            const bool dateTime = s[1] == QChar('D');
            // The closing ')' stays behind the data; the stream reads a single QVariant and has no
            // use for it.
            QByteArray bytes = QStringView(s).sliced(dateTime ? 10 : 9).toLatin1();
            QDataStream stream(&bytes, QIODevice::ReadOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            QVariant result;
            stream >> result;
            return result;
        }
        // With the wrong number of arguments these branches fall through, so "@Size(5)" stays a
        // text. An argument that is not a number counts as 0.
        if (s.startsWith(QLatin1String("@Rect("))) {
            const QStringList a = IniArguments(s, 5);
            if (a.size() == 4)
                return QVariant(QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()));
        } else if (s.startsWith(QLatin1String("@Size("))) {
            const QStringList a = IniArguments(s, 5);
            if (a.size() == 2)
                return QVariant(QSize(a[0].toInt(), a[1].toInt()));
        } else if (s.startsWith(QLatin1String("@Point("))) {
            const QStringList a = IniArguments(s, 6);
            if (a.size() == 2)
                return QVariant(QPoint(a[0].toInt(), a[1].toInt()));
        } else if (s == QLatin1String("@Invalid()")) {
            return QVariant();
        }
    }
    // Reached by doubled texts even when they end with ')', as none of the prefixes above begins
    // with "@@".
    if (s.startsWith(QLatin1String("@@")))
        return QVariant(s.sliced(1));
    return QVariant(s);
}

// Removes the blanks that end `text` past `keep` characters.
void ChopIniBlanks(QString& text, qsizetype keep)
{
    qsizetype end = text.size();
    while (end > keep && (text[end - 1] == QChar(' ') || text[end - 1] == QChar('\t')))
        --end;
    text.truncate(end);
}

// The text after '=' as a string, or as a list when it holds a ',' outside
// quotes: blanks around the items go unless quoted or escaped, C escapes
// (\n, \x41, \101) are decoded, the rest is UTF-8.
struct IniText {
    // The item being built during the scan; once isList is set it holds just the last item, which
    // `list` has too.
    QString text;
    QStringList list;
    bool isList = false;
};

// Makes one pass over the bytes, building the current item in `cur`, which is r.text itself; a
// comma outside quotes moves it to the list and starts the next. "@" notations are left as they
// stand for the callers to interpret.
IniText UnescapedIniText(QByteArrayView s)
{
    static constexpr char kNamed[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                         {'v', '\v'}, {'"', '"'}, {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    IniText r;
    QString& cur = r.text;
    const qsizetype n = s.size();
    qsizetype i = 0;
    bool inQuotes = false;
    bool quoted = false;  // the current item had a quoted part
    QStringDecoder utf8(QStringDecoder::Utf8);
    auto skipBlanks = [&] {
        while (i < n && (s[i] == ' ' || s[i] == '\t'))
            ++i;
    };
    skipBlanks();
    // In "a\x20" followed by two blanks, the escape sets it to 2: the space it made stays, the two
    // raw blanks are chopped.
    qsizetype keep = 0;  // what an escape or a quote made stays
    bool ended = false;  // a backslash ended the text: nothing is chopped
    while (i < n && !ended) {
        const char c = s[i];
        if (c == '\\') {
            if (++i >= n) {
                ended = true;
                break;
            }
            const char e = s[i++];
            bool named = false;
            for (const auto& pair : kNamed) {
                if (e == pair[0]) {
                    cur += QChar(pair[1]);
                    named = true;
                    break;
                }
            }
            if (!named) {
                // What is neither named nor a number adds nothing: "\q" vanishes with its
                // backslash, and an escaped line break joins the two lines.
                const int base = e == 'x' ? 16 : (e >= '0' && e <= '7') ? 8 : 0;
                if (base != 0) {
                    // In octal the first digit is already in `e`: "\101" starts at 1, goes to 8
                    // and ends at 65, 'A'.
                    char16_t value = base == 8 ? char16_t(e - '0') : 0;
                    const qsizetype digitsFrom = i;
                    while (i < n) {
                        const int d = IniDigitValue(char16_t(uchar(s[i])), base);
                        if (d < 0)
                            break;
                        // The number of digits has no limit and only the low 16 bits remain:
                        // "\x10041" gives U+0041.
                        value = char16_t(value * base + d);
                        ++i;
                    }
                    // "\x" without a digit adds no character; the text after it is read as usual.
                    if (base == 16 && i == digitsFrom) {
                        if (i >= n) {
                            ended = true;  // "\x" at the very end
                            break;
                        }
                    } else {
                        cur += QChar(value);
                        // Leaving here skips the update of `keep` below, so `ended` must hold off
                        // the final chop: "a\x20" would otherwise lose its space.
                        if (i >= n) {
                            ended = true;
                            break;
                        }
                    }
                } else if ((e == '\n' || e == '\r') && i < n) {
                    const char next = s[i];
                    if ((next == '\n' || next == '\r') && next != e)
                        ++i;
                }
            }
            keep = cur.size();
        } else if (c == '"') {
            ++i;
            // One quoted part turns chopping off for the whole item. Blanks behind the closing
            // quote are skipped below instead, so `"a " , b` gives "a " and "b".
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                keep = cur.size();
            }
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                ChopIniBlanks(cur, keep);
            if (!r.isList) {
                r.isList = true;
                r.list.clear();
            }
            r.list.append(cur);
            cur.clear();
            quoted = false;
            ++i;
            skipBlanks();
            // `keep` counts characters of the current item, so it starts over with the new one.
            keep = 0;
        } else {
            // The current byte is taken without a test, which is how a comma inside quotes gets
            // into the text and why the loop moves on. The run stops only at ASCII characters,
            // which do not occur within a UTF-8 sequence.
            qsizetype j = i + 1;
            while (j < n && s[j] != '\\' && s[j] != '"' && s[j] != ',')
                ++j;
            cur += utf8(s.sliced(i, j - i));
            i = j;
        }
    }
    if (!ended && !quoted)
        ChopIniBlanks(cur, keep);
    // The last item has no comma to add it; after a closing comma it is empty, so "a," gives "a"
    // and "".
    if (r.isList)
        r.list.append(cur);
    return r;
}

// Gives a QStringList as long as no item is in an "@" notation; the first one that begins with a
// single '@' makes the whole result a QVariantList.
QVariant IniListValue(const QStringList& items)
{
    QStringList texts = items;
    for (QString& item : texts) {
        if (!item.startsWith(QChar('@')))
            continue;
        if (item.size() >= 2 && item[1] == QChar('@')) {
            item.remove(0, 1);
            continue;
        }
        QVariantList values;
        // Starts again from `items`: in `texts` some doubled '@' are already single, and
        // IniTextValue would undo them a second time.
        for (const QString& each : items)
            values.append(IniTextValue(each));
        return values;
    }
    return texts;
}

// True when the text, written back as it stands with a line break after it,
// reads back the same: not so where the file ended inside quotes or after a
// lone backslash, without a line break, nor where it ends with an escaped
// carriage return, which the line break would join to the next line.
bool IniTextSurvivesRewrite(QByteArrayView text)
{
    bool inQuotes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            if (++i >= text.size() || (i == text.size() - 1 && text[i] == '\r'))
                return false;
        } else if (text[i] == '"') {
            inQuotes = !inQuotes;
        }
    }
    return !inQuotes;
}

// The first group: "a/b/c" gives "a". A key without a group gives the empty text, which stands for
// [General] throughout.
QString IniSectionOf(const QString& key)
{
    const qsizetype slash = key.indexOf(QChar('/'));
    return slash < 0 ? QString() : key.left(slash);
}

}  // namespace

// Parse also uses this as a test: a key that it changes has an empty part somewhere.
QString NormalisedSettingsKey(const QString& key)
{
    return key.split(QChar('/'), Qt::SkipEmptyParts).join(QChar('/'));
}

QByteArray EncodeIniValue(const QVariant& value)
{
    QByteArray out;
    const int type = value.metaType().id();
    // A QVariantList of one item has no comma to mark it as a list, so it goes through
    // IniValueText as "@Variant(...)" and keeps its type. An empty one is written as "@Invalid()".
    if (type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1)) {
        QStringList texts;
        for (const QVariant& item : value.toList())
            texts.append(IniValueText(item));
        AppendEscapedIniStringList(texts, out);
    } else {
        AppendEscapedIniString(IniValueText(value), out);
    }
    return out;
}

QVariant DecodeIniValue(QByteArrayView text)
{
    const IniText t = UnescapedIniText(text);
    return t.isList ? IniListValue(t.list) : IniTextValue(t.text);
}

IniContent IniContent::Parse(QByteArrayView data)
{
    IniContent content;
    // The three bytes of the UTF-8 byte-order mark would otherwise become part of the first name,
    // and a first section would not be seen as one.
    if (data.startsWith("\xef\xbb\xbf"))
        data = data.sliced(3);
    QString prefix;  // "" in [General], else the section and '/'
    qsizetype pos = 0, start = 0, length = 0, equals = -1;
    while (NextIniLine(data, pos, start, length, equals)) {
        const QByteArrayView line = data.sliced(start, length);
        if (line.startsWith('[')) {
            qsizetype close = line.indexOf(']');
            if (close < 0) {
                content.clean_ = false;
                // The rest of the line serves as the name, so the keys that follow still get a
                // group of their own.
                close = line.size();
            }
            const QByteArrayView name = line.sliced(1, close - 1).trimmed();
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                prefix.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                prefix = QString::fromLatin1(name.sliced(1)) + QChar('/');
            else
                prefix = UnescapedIniKey(name) + QChar('/');
            continue;
        }
        if (equals < 0) {
            content.clean_ = false;
            continue;
        }
        // `equals` counts from the start of `data`, whereas `close` above counts from the start of
        // the line.
        const QString key = prefix + UnescapedIniKey(data.sliced(start, equals - start).trimmed());
        if (key.isEmpty() || NormalisedSettingsKey(key) != key) {
            // An empty name or group ("[]", "a\\b"): no lookup reaches it, as
            // with QSettings; left out, and the file kept if it is rewritten.
            content.clean_ = false;
            continue;
        }
        // Copied, because `data` is only a view of the caller's bytes while the entry outlives the
        // call. Blanks around the value stay in it and are dealt with on decoding.
        QByteArray text = data.sliced(equals + 1, start + length - equals - 1).toByteArray();
        if (!IniTextSurvivesRewrite(text)) {
            // Written again as what it reads as.
            const IniText t = UnescapedIniText(text);
            text.clear();
            if (t.isList)
                AppendEscapedIniStringList(t.list, text);
            else
                AppendEscapedIniString(t.text, text);
        }
        const QString section = IniSectionOf(key);
        // A section is noted with its first stored value, not with its header, so one without
        // values leaves no trace.
        if (!content.sections_.contains(section))
            content.sections_.append(section);
        content.entries_.insert(key, Entry{text, QVariant(), false});
    }
    return content;
}

QByteArray IniContent::Serialise() const
{
    // Both maps iterate in key order, which gives sorted keys within a section and sorted names
    // for the sections added below.
    QMap<QString, QList<QString>> bySection;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
        bySection[IniSectionOf(it.key())].append(it.key());
    QStringList order;
    // A section whose values have all been removed is still in the list and is passed over here.
    for (const QString& section : sections_)
        if (bySection.contains(section))
            order.append(section);
    // Set does not touch sections_, so groups that did not come from the file are found here and
    // go last.
    for (auto it = bySection.cbegin(); it != bySection.cend(); ++it)
        if (!order.contains(it.key()))
            order.append(it.key());
    QByteArray out;
    for (const QString& section : order) {
        if (!out.isEmpty())
            out += '\n';
        QByteArray header;
        AppendEscapedIniKey(section, header);
        if (header.isEmpty())
            header = "General";
        else if (header.compare("general", Qt::CaseInsensitive) == 0)
            header.prepend('%');
        out += '[' + header + "]\n";
        for (const QString& key : bySection.value(section)) {
            // Cuts the section and its '/' off: "Ravel/AbnormalExit" stands under [Ravel] as
            // "AbnormalExit". A further '/' is written as '\'.
            AppendEscapedIniKey(section.isEmpty() ? key : key.sliced(section.size() + 1), out);
            out += '=';
            out += entries_.value(key).text;
            out += '\n';
        }
    }
    return out;
}

// The key is looked up as given, here and in Set and Remove, so it must already have the form
// NormalisedSettingsKey makes.
QVariant IniContent::Value(const QString& key) const
{
    const auto it = entries_.constFind(key);
    if (it == entries_.cend())
        return QVariant();
    // Text from a file is decoded anew on each call. A number set as an int comes back as an int
    // from this object, but as a text after the file is parsed again.
    return it->typed ? it->value : DecodeIniValue(it->text);
}

void IniContent::Set(const QString& key, const QVariant& value)
{
    entries_.insert(key, Entry{EncodeIniValue(value), value, true});
}

// The section keeps its place in sections_, so a value set in it later is written where the
// section stood before.
void IniContent::Remove(const QString& key) { entries_.remove(key); }

}  // namespace platform
