#pragma once
// Formatting of texts with printf-style placeholders, and locale-independent
// number texts and strict number parsing.
//
// FormatText never trusts its format: texts come from language files. Each
// placeholder takes the next argument; a placeholder left without argument,
// an unknown placeholder and "%n" stay in the text as written; surplus
// arguments are ignored; an argument of another kind than its placeholder is
// converted (a number for "%s" becomes its decimal text, a text for "%d" is
// inserted as it is). Numbers never depend on the user's locale.
//
// Placeholders: flags "-+ 0#", width, ".precision", length "h", "hh", "l",
// "ll", "I64", "I32", "w", and conversions d i u x X o c s S f F e E g G.
// Without a 64-bit length (ll, I64) integers are 32 bits wide, as in the
// system's original formats: "%x" of -1 is "ffffffff".

#include <QString>
#include <QStringView>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace platform {

class FormatArg {
public:
    FormatArg(int v) : v_(static_cast<std::int64_t>(v)) {}
    FormatArg(long v) : v_(static_cast<std::int64_t>(v)) {}
    FormatArg(long long v) : v_(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned v) : v_(static_cast<std::uint64_t>(v)) {}
    FormatArg(unsigned long v) : v_(static_cast<std::uint64_t>(v)) {}
    FormatArg(unsigned long long v) : v_(static_cast<std::uint64_t>(v)) {}
    FormatArg(double v) : v_(v) {}
    FormatArg(const QString& v) : v_(v) {}
    FormatArg(QStringView v) : v_(v.toString()) {}
    FormatArg(const char16_t* v) : v_(QString::fromUtf16(v)) {}
    FormatArg(const char* utf8) : v_(QString::fromUtf8(utf8)) {}
    FormatArg(const std::string& utf8) : v_(QString::fromStdString(utf8)) {}

    using Value = std::variant<std::int64_t, std::uint64_t, double, QString>;
    const Value& value() const { return v_; }

private:
    Value v_;
};

QString FormatText(QStringView format, std::span<const FormatArg> args);
inline QString FormatText(QStringView format, std::initializer_list<FormatArg> args)
{
    return FormatText(format, std::span<const FormatArg>(args.begin(), args.size()));
}
inline QString FormatText(QStringView format) { return FormatText(format, std::span<const FormatArg>()); }

// The number of placeholders (excluding "%%") in a format.
int CountPlaceholders(QStringView format);

// Locale-independent number texts.
QString NumberText(double v, int decimals);    // fixed notation: NumberText(29.97, 2) == "29.97"
QString NumberText(std::int64_t v);
QByteArray NumberBytes(double v, int decimals);

// Strict parsing: the whole text (no blanks) must be a number in range.
// Base 16 accepts an optional "0x"/"0X" prefix.
std::optional<std::int32_t> ParseInt32(QStringView s, int base = 10);
std::optional<std::int64_t> ParseInt64(QStringView s, int base = 10);
std::optional<std::uint32_t> ParseUInt32(QStringView s, int base = 10);
std::optional<std::uint64_t> ParseUInt64(QStringView s, int base = 10);
std::optional<double> ParseDouble(QStringView s);  // C notation, finite values only

// Lenient reading of an integer as the C runtime's text-to-integer routines do:
// leading blanks, optional sign, then digits up to the first other character;
// 0 when there are none; values out of range are clamped.
std::int32_t LenientInt32(QStringView s);
std::int64_t LenientInt64(QStringView s);

}  // namespace platform
