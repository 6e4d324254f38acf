/*
 * Turns a format string and typed arguments into text, and converts numbers to and from text.
 * FormatText walks the string, has ParsePlaceholder fill a Placeholder, and hands that with the
 * next argument to FormatOne. FormatOne chooses an integer, float or text formatter from the
 * conversion letter and the type held in the variant, and Pad applies the width last.
 * CountPlaceholders shares the parser, so both agree on what a placeholder is. In the other
 * direction, the strict readers refuse bad input while the lenient ones clamp it.
 */
#include "platform/Format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace platform {
namespace {

// A width or precision of -1 means "not given", which differs from an explicit 0: "%f" prints six
// decimals, "%.0f" none.
struct Placeholder {
    bool left = false, plus = false, space = false, zero = false, alt = false;
    int width = -1;
    int precision = -1;
    bool wide64 = false;
    char conv = 0;
};

bool IsConversion(QChar c)
{
    static const QString kConv = QStringLiteral("diuxXocsSfFeEgG");
    return kConv.contains(c);
}

// Parses a placeholder starting after '%'; returns the index after it, or -1.
int ParsePlaceholder(QStringView f, int i, Placeholder& s)
{
    const int n = static_cast<int>(f.size());
    for (; i < n; ++i) {
        QChar c = f[i];
        if (c == QChar('-')) s.left = true;
        else if (c == QChar('+')) s.plus = true;
        else if (c == QChar(' ')) s.space = true;
        else if (c == QChar('0')) s.zero = true;
        else if (c == QChar('#')) s.alt = true;
        else break;
    }
    // Leaves out untouched when there are no digits, so a missing width stays -1 and a bare "."
    // keeps precision 0. The cap on each step keeps v from overflowing and bounds the padding:
    // "%99999d" runs 9, 99, 999, 4096, 4096.
    auto readNumber = [&](int& out) {
        int v = 0;
        bool any = false;
        // isDigit() also accepts digits of other scripts, for which subtracting '0' would give
        // nonsense; the bound of 128 leaves only ASCII.
        while (i < n && f[i].isDigit() && f[i].unicode() < 128) {
            v = std::min(v * 10 + (f[i].unicode() - '0'), 4096);
            ++i;
            any = true;
        }
        if (any)
            out = v;
        return any;
    };
    readNumber(s.width);
    if (i < n && f[i] == QChar('.')) {
        ++i;
        s.precision = 0;
        readNumber(s.precision);
    }
    // Length modifiers.
    if (f.mid(i).startsWith(u"I64")) {
        s.wide64 = true;
        i += 3;
    } else if (f.mid(i).startsWith(u"I32")) {
        i += 3;
    } else if (f.mid(i).startsWith(u"ll")) {
        s.wide64 = true;
        i += 2;
    } else if (f.mid(i).startsWith(u"hh")) {
        i += 2;
    } else if (i < n && (f[i] == QChar('l') || f[i] == QChar('h') || f[i] == QChar('w') || f[i] == QChar('L'))) {
        // Must come after the two-letter forms: taking one "l" of "lld" would leave the other
        // where the conversion letter is expected. These short lengths are skipped without
        // narrowing further, so "%hd" of 70000 prints 70000.
        ++i;
    }
    // Also catches a format that ends too early ("%5") and the unsupported "%*d".
    if (i >= n || !IsConversion(f[i]))
        return -1;
    s.conv = static_cast<char>(f[i].unicode());
    return i + 1;
}

// A width of -1 is below any size, so the body comes back unchanged. The "-" flag is tested before
// "0" and therefore wins when both are given.
QString Pad(QString body, const Placeholder& s, bool numeric)
{
    if (s.width <= body.size())
        return body;
    int fill = s.width - static_cast<int>(body.size());
    if (s.left)
        return body + QString(fill, QChar(' '));
    if (s.zero && numeric) {
        // Zeros go after a sign or a 0x prefix.
        int at = 0;
        // With width 6, "-42" has a fill of 3 and becomes "-00042"; with width 8, "0x1f" becomes
        // "0x00001f".
        if (!body.isEmpty() && (body[0] == QChar('-') || body[0] == QChar('+') || body[0] == QChar(' ')))
            at = 1;
        if (body.mid(at).startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            at += 2;
        return body.left(at) + QString(fill, QChar('0')) + body.mid(at);
    }
    return QString(fill, QChar(' ')) + body;
}

// Only one of sv and uv carries the value; isSigned tells which, and the callers pass 0 for the
// other. The conversion letter, not the argument's type, decides whether the result is read as
// signed.
QString FormatInteger(const Placeholder& s, std::int64_t sv, std::uint64_t uv, bool isSigned)
{
    QString digits;
    bool negative = false;
    const bool signedConv = s.conv == 'd' || s.conv == 'i';
    if (signedConv) {
        // Without a 64-bit length only the low 32 bits count, so an unsigned 4294967295 prints as
        // -1 under "%d".
        std::int64_t v = isSigned ? sv : static_cast<std::int64_t>(uv);
        if (!s.wide64)
            v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        negative = v < 0;
        // Negating in unsigned arithmetic keeps the smallest int64 valid: its magnitude
        // 9223372036854775808 does not fit in a signed 64-bit integer.
        std::uint64_t mag = negative ? (0 - static_cast<std::uint64_t>(v)) : static_cast<std::uint64_t>(v);
        digits = QString::number(mag);
    } else {
        std::uint64_t v = isSigned ? static_cast<std::uint64_t>(sv) : uv;
        if (!s.wide64)
            v = static_cast<std::uint32_t>(v);
        int base = (s.conv == 'x' || s.conv == 'X') ? 16 : s.conv == 'o' ? 8 : 10;
        digits = QString::number(v, base);
        if (s.conv == 'X')
            digits = digits.toUpper();
        if (s.alt && v != 0 && base == 16)
            digits = (s.conv == 'X' ? QStringLiteral("0X") : QStringLiteral("0x")) + digits;
        else if (s.alt && base == 8)
            digits = QChar('0') + digits;
    }
    // Precision is a minimum digit count: "%.5d" of 42 gives "00042". The sign is added later so
    // that it is not counted as a digit.
    if (s.precision >= 0 && digits.size() < s.precision)
        digits = QString(s.precision - digits.size(), QChar('0')) + digits;
    if (s.precision == 0 && digits == QLatin1String("0"))
        digits.clear();
    QString sign = negative ? QStringLiteral("-") : (signedConv && s.plus) ? QStringLiteral("+")
                                                    : (signedConv && s.space) ? QStringLiteral(" ")
                                                                              : QString();
    // As in C, an explicit precision switches off the "0" flag for integers: "%08.3d" of 5 is five
    // blanks and "005".
    Placeholder padded = s;
    if (s.precision >= 0)
        padded.zero = false;
    return Pad(sign + digits, padded, true);
}

QString FormatFloat(const Placeholder& s, double v)
{
    // The cap of 100 keeps the result inside the buffer below: the largest double has 309 integer
    // digits, so sign, point and 100 decimals make 411 characters at most.
    int precision = s.precision < 0 ? 6 : std::min(s.precision, 100);
    if (!std::isfinite(v)) {
        QString t = std::isnan(v) ? QStringLiteral("nan") : (v < 0 ? QStringLiteral("-inf") : QStringLiteral("inf"));
        // Passed as non-numeric so that the "0" flag pads with blanks instead of producing
        // "00inf".
        return Pad(t, s, false);
    }
    std::chars_format fmt = std::chars_format::fixed;
    char conv = static_cast<char>(std::tolower(static_cast<unsigned char>(s.conv)));
    if (conv == 'e')
        fmt = std::chars_format::scientific;
    else if (conv == 'g')
        fmt = std::chars_format::general;
    if (conv == 'g' && precision == 0)
        precision = 1;
    std::array<char, 512> buf{};
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, fmt, precision);
    QString body = r.ec == std::errc() ? QString::fromLatin1(buf.data(), static_cast<int>(r.ptr - buf.data()))
                                       : QString::number(v, 'g', 17);
    if (conv == 'e') {
        // C writes at least two exponent digits: 1.5e+00.
        int e = static_cast<int>(body.indexOf(QChar('e')));
        // The difference is 3 only for a one-digit exponent such as "1.5e+0"; "1.5e+10" gives 4
        // and is left alone. This has to run before the upper-casing, because the search is for a
        // lowercase 'e'.
        if (e >= 0 && body.size() - e == 3)
            body.insert(e + 2, QChar('0'));
    }
    if (std::isupper(static_cast<unsigned char>(s.conv)))
        body = body.toUpper();
    if (!body.startsWith(QChar('-'))) {
        if (s.plus)
            body.prepend(QChar('+'));
        else if (s.space)
            body.prepend(QChar(' '));
    }
    // Unlike for integers, a precision does not cancel zero padding here: "%08.2f" of -1.5 gives
    // "-0001.50".
    return Pad(body, s, true);
}

// Precision is a maximum length here, whereas "%c" ignores it and keeps one UTF-16 unit.
QString FormatTextArg(const Placeholder& s, const QString& text)
{
    QString t = text;
    if (s.conv == 'c')
        t = t.left(1);
    else if (s.precision >= 0 && t.size() > s.precision)
        t = t.left(s.precision);
    return Pad(t, s, false);
}

// Each branch tests the variant's alternatives in turn, so the closing std::get cannot throw. A
// new alternative in FormatArg::Value needs a test in every branch before that point.
QString FormatOne(const Placeholder& s, const FormatArg& arg)
{
    const auto& v = arg.value();
    switch (s.conv) {
    case 's':
    case 'S':
        if (auto t = std::get_if<QString>(&v))
            return FormatTextArg(s, *t);
        if (auto i = std::get_if<std::int64_t>(&v))
            return FormatTextArg(s, QString::number(*i));
        if (auto u = std::get_if<std::uint64_t>(&v))
            return FormatTextArg(s, QString::number(*u));
        // The precision then cuts this text rather than rounding the number: "%.3s" of 1.5 makes
        // "1.500000" and keeps "1.5".
        return FormatTextArg(s, NumberText(std::get<double>(v), 6));
    case 'c':
        if (auto t = std::get_if<QString>(&v))
            return FormatTextArg(s, *t);
        {
            std::int64_t code = std::holds_alternative<std::int64_t>(v)   ? std::get<std::int64_t>(v)
                                : std::holds_alternative<std::uint64_t>(v) ? static_cast<std::int64_t>(std::get<std::uint64_t>(v))
                                                                           : static_cast<std::int64_t>(std::get<double>(v));
            // Codes that do not fit one UTF-16 unit, and zero, give an empty text that is still
            // padded to the width. An unsigned value above the int64 maximum has turned negative
            // by now and ends here too.
            if (code <= 0 || code > 0xFFFF)
                return FormatTextArg(s, QString());
            return FormatTextArg(s, QString(QChar(static_cast<char16_t>(code))));
        }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
        if (auto d = std::get_if<double>(&v))
            return FormatFloat(s, *d);
        if (auto i = std::get_if<std::int64_t>(&v))
            return FormatFloat(s, static_cast<double>(*i));
        if (auto u = std::get_if<std::uint64_t>(&v))
            return FormatFloat(s, static_cast<double>(*u));
        // Only alignment and width are carried over. Passing the precision on would cut the text:
        // "%.2f" with "n/a" would print "n/".
        return FormatTextArg(Placeholder{.left = s.left, .width = s.width}, std::get<QString>(v));
    default:  // integers
        if (auto i = std::get_if<std::int64_t>(&v))
            return FormatInteger(s, *i, 0, true);
        if (auto u = std::get_if<std::uint64_t>(&v))
            return FormatInteger(s, 0, *u, false);
        if (auto d = std::get_if<double>(&v)) {
            double t = std::trunc(*d);
            // The cast below is defined only within the int64 range, which ends near 9.22e18.
            // Larger values and non-finite ones go out in general notation without a width, so
            // 1e20 under "%d" prints "1e+20".
            if (!std::isfinite(t) || std::fabs(t) > 9.2e18)
                return FormatFloat(Placeholder{.conv = 'g'}, *d);
            return FormatInteger(s, static_cast<std::int64_t>(t), 0, true);
        }
        return FormatTextArg(Placeholder{.left = s.left, .width = s.width}, std::get<QString>(v));
    }
}

// std::from_chars ignores the locale, skips no blanks and knows neither "+" nor "0x", so both are
// stripped beforehand.
template <class T>
std::optional<T> ParseIntegral(QStringView s, int base)
{
    if (base == 16 && (s.startsWith(u"0x") || s.startsWith(u"0X")))
        s = s.mid(2);
    if (s.isEmpty() || s.size() > 80)
        return std::nullopt;
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(s.size()));
    for (QChar c : s) {
        if (c.unicode() > 127)
            return std::nullopt;
        ascii.push_back(static_cast<char>(c.unicode()));
    }
    if (ascii[0] == '+')
        ascii.erase(0, 1);
    // Looking at the original first character catches "+-5", which would otherwise pass as -5 once
    // the plus is gone.
    if (ascii.empty() || ascii[0] == '+' || (ascii[0] == '-' && (s[0] == QChar('+') || std::is_unsigned_v<T>)))
        return std::nullopt;
    T value{};
    auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value, base);
    // Out-of-range values set ec, while trailing characters leave ptr short of the end: "12a"
    // stops at the 'a' and is refused.
    if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size())
        return std::nullopt;
    return value;
}

template <class T>
T Lenient(QStringView s)
{
    int i = 0;
    const int n = static_cast<int>(s.size());
    while (i < n && (s[i] == QChar(' ') || s[i] == QChar('\t') || s[i] == QChar('\n') || s[i] == QChar('\r') ||
                     s[i] == QChar('\v') || s[i] == QChar('\f')))
        ++i;
    bool negative = false;
    if (i < n && (s[i] == QChar('-') || s[i] == QChar('+'))) {
        negative = s[i] == QChar('-');
        ++i;
    }
    // Accumulate as a negative number so that the minimum value fits.
    T acc = 0;
    bool clamped = false;
    for (; i < n && s[i].unicode() >= '0' && s[i].unicode() <= '9'; ++i) {
        T d = static_cast<T>(s[i].unicode() - '0');
        if (!clamped) {
            // Tests whether acc * 10 - d would fall below the minimum. For 32 bits and acc
            // -214748364, digit 8 gives the limit -214748364 and passes, reaching exactly
            // -2147483648; digit 9 gives -214748363 and clamps.
            if (acc < (std::numeric_limits<T>::min() + d) / 10) {
                clamped = true;
                acc = std::numeric_limits<T>::min();
            } else {
                acc = acc * 10 - d;
            }
        }
    }
    if (negative)
        return acc;
    // The minimum has no positive counterpart, so negating it would overflow. It stands here for
    // 2147483648 (with 32 bits) or for a clamped value, and both become the maximum.
    if (acc == std::numeric_limits<T>::min())
        return std::numeric_limits<T>::max();
    return -acc;
}

}  // namespace

// Every pass moves i forward, and an argument is used up only when a placeholder was parsed. A
// literal percent sign should be written "%%": in "100% sure" the "% s" parses as a conversion
// with the blank flag.
QString FormatText(QStringView f, std::span<const FormatArg> args)
{
    QString out;
    out.reserve(f.size() + 16);
    std::size_t next = 0;
    const int n = static_cast<int>(f.size());
    int i = 0;
    while (i < n) {
        QChar c = f[i];
        if (c != QChar('%')) {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < n && f[i + 1] == QChar('%')) {
            out += QChar('%');
            i += 2;
            continue;
        }
        Placeholder placeholder;
        int end = ParsePlaceholder(f, i + 1, placeholder);
        if (end < 0 || next >= args.size()) {
            // Unknown placeholder, or none left to fill it: keep it as written.
            int stop = end < 0 ? i + 1 : end;
            out += f.mid(i, stop - i);
            i = stop;
            continue;
        }
        out += FormatOne(placeholder, args[next++]);
        i = end;
    }
    return out;
}

int CountPlaceholders(QStringView f)
{
    int count = 0;
    const int n = static_cast<int>(f.size());
    for (int i = 0; i < n; ++i) {
        if (f[i] != QChar('%'))
            continue;
        if (i + 1 < n && f[i + 1] == QChar('%')) {
            ++i;
            continue;
        }
        Placeholder s;
        int end = ParsePlaceholder(f, i + 1, s);
        if (end > 0) {
            ++count;
            // One short of the end, because the loop's own increment adds the last step.
            i = end - 1;
        }
    }
    return count;
}

QString NumberText(double v, int decimals) { return QString::fromLatin1(NumberBytes(v, decimals)); }

QString NumberText(std::int64_t v) { return QString::number(v); }

QByteArray NumberBytes(double v, int decimals)
{
    std::array<char, 512> buf{};
    // Negative decimals count as 0, and the upper bound of 100 keeps any finite value within the
    // buffer, as in FormatFloat.
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed,
                           std::clamp(decimals, 0, 100));
    if (r.ec != std::errc())
        return QByteArray::number(v, 'g', 17);
    return QByteArray(buf.data(), static_cast<int>(r.ptr - buf.data()));
}

std::optional<std::int32_t> ParseInt32(QStringView s, int base) { return ParseIntegral<std::int32_t>(s, base); }
std::optional<std::int64_t> ParseInt64(QStringView s, int base) { return ParseIntegral<std::int64_t>(s, base); }
std::optional<std::uint32_t> ParseUInt32(QStringView s, int base) { return ParseIntegral<std::uint32_t>(s, base); }
std::optional<std::uint64_t> ParseUInt64(QStringView s, int base) { return ParseIntegral<std::uint64_t>(s, base); }

// std::from_chars also accepts "inf" and "nan"; the final isfinite test refuses them.
std::optional<double> ParseDouble(QStringView s)
{
    if (s.isEmpty() || s.size() > 400)
        return std::nullopt;
    std::string ascii;
    for (QChar c : s) {
        if (c.unicode() > 127)
            return std::nullopt;
        ascii.push_back(static_cast<char>(c.unicode()));
    }
    const char* b = ascii.data();
    if (*b == '+')
        ++b;
    double v = 0;
    auto r = std::from_chars(b, ascii.data() + ascii.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::int32_t LenientInt32(QStringView s) { return Lenient<std::int32_t>(s); }
std::int64_t LenientInt64(QStringView s) { return Lenient<std::int64_t>(s); }

}  // namespace platform
