/*
 * Holds one value tagged with a VARTYPE and converts it between kinds. The tag vt_ and the
 * alternative stored in value_ are set together by the factories, and the plain getters read
 * value_ without converting. Conversion runs through ChangeType, which first reduces the source to
 * an integer, a big unsigned, a double or a text, then builds the target or reports a type
 * mismatch or overflow. ConvertedTo and the To... methods wrap it and turn a failure into no value
 * or an empty text.
 */
#include "platform/Variant.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {
namespace {

// Both ends are inclusive.
struct Range {
    std::int64_t min;
    std::int64_t max;
};

// Range of the signed-representable integer kinds (VT_UI8 is handled apart).
std::optional<Range> IntegerRange(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: return Range{-128, 127};
    case VT_UI1: return Range{0, 255};
    case VT_I2: return Range{-32768, 32767};
    case VT_UI2: return Range{0, 65535};
    case VT_I4:
    case VT_INT: return Range{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    case VT_UI4:
    case VT_UINT: return Range{0, std::numeric_limits<std::uint32_t>::max()};
    case VT_I8: return Range{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    default: return std::nullopt;
    }
}

bool IsIntegerType(VARTYPE vt) { return vt == VT_UI8 || IntegerRange(vt).has_value(); }
// A date is stored as a double counting days, so it converts like the other floating kinds.
bool IsFloatType(VARTYPE vt) { return vt == VT_R4 || vt == VT_R8 || vt == VT_DATE; }

// Rounds half to even, as conversions from doubles to integers do.
std::optional<double> RoundEven(double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    double r = std::round(d);
    // std::round takes halves away from zero, so exact halves are redone through the half value:
    // 2.5 gives 2 * round(1.25) = 2, and 3.5 gives 2 * round(1.75) = 4.
    if (std::fabs(d - std::trunc(d)) == 0.5)
        r = 2.0 * std::round(d / 2.0);
    return r;
}

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Day zero of the date numbers; 2.0 is therefore 1900-01-01.
const QDateTime& OaBase()
{
    static const QDateTime base(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return base;
}

// A number read from a text in the locale: integer first, then double.
struct ParsedNumber {
    bool isInt = false;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    bool isUnsignedBig = false;
    double d = 0;
};

// Integers are tried before double because a double holds just 53 bits exactly and would change
// the last digits of large numbers.
std::optional<ParsedNumber> ParseNumber(const QString& raw, const QLocale& locale)
{
    QString t = raw.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    ParsedNumber n;
    qlonglong i = locale.toLongLong(t, &ok);
    if (ok) {
        n.isInt = true;
        n.i = i;
        n.d = static_cast<double>(i);
        return n;
    }
    // Reached with success for values above the signed maximum, from 9223372036854775808 up; a
    // negative text fails here and goes on to double.
    qulonglong u = locale.toULongLong(t, &ok);
    if (ok) {
        n.isInt = true;
        n.isUnsignedBig = true;
        n.u = u;
        n.d = static_cast<double>(u);
        return n;
    }
    double d = locale.toDouble(t, &ok);
    // Texts that read as infinity or NaN do not count as numbers.
    if (ok && std::isfinite(d)) {
        n.d = d;
        return n;
    }
    return std::nullopt;
}

std::optional<QDateTime> ParseDateText(const QString& raw)
{
    QString t = raw.trimmed();
    for (const QString& f : {kDateTimeFormat, QStringLiteral("yyyy-MM-ddTHH:mm:ss"), kDateFormat}) {
        QDateTime dt = QDateTime::fromString(t, f);
        if (dt.isValid()) {
            // Relabels the clock reading as UTC without shifting it, so the time zone of the
            // machine does not move the result.
            dt.setTimeSpec(Qt::UTC);
            return dt;
        }
    }
    return std::nullopt;
}

}  // namespace

QDateTime OaDateToDateTime(double oaDate)
{
    // The sign belongs to the day alone and the fraction counts forward from midnight: -1.25 is
    // day -1 plus 0.25, which is 1899-12-29 06:00.
    double day = std::trunc(oaDate);
    double frac = std::fabs(oaDate - day);
    // Rounding to whole milliseconds keeps a tiny error in the fraction from showing as the second
    // before.
    qint64 ms = static_cast<qint64>(std::llround(frac * 86400000.0));
    return OaBase().addDays(static_cast<qint64>(day)).addMSecs(ms);
}

double DateTimeToOaDate(const QDateTime& dt)
{
    // Takes date and clock time as they read, with no zone conversion; in UTC each day has the
    // same length.
    QDateTime u(dt.date(), dt.time(), Qt::UTC);
    qint64 days = OaBase().date().daysTo(u.date());
    double frac = u.time().msecsSinceStartOfDay() / 86400000.0;
    // Mirror of OaDateToDateTime: before day zero the fraction is subtracted, so 1899-12-29 06:00
    // gives -1 - 0.25 = -1.25.
    return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

Variant Variant::Null()
{
    Variant v;
    v.vt_ = VT_NULL;
    return v;
}

// Clamps instead of failing: 300 as VT_UI1 becomes 255, and a negative value as VT_UI8 becomes 0.
// A kind that is no integer is replaced by VT_I8.
Variant Variant::Integer(VARTYPE vt, std::int64_t value)
{
    Variant v;
    if (vt == VT_UI8) {
        v.vt_ = VT_UI8;
        v.value_ = static_cast<std::uint64_t>(value < 0 ? 0 : value);
        return v;
    }
    auto range = IntegerRange(vt);
    if (!range)
        vt = VT_I8;
    range = IntegerRange(vt);
    v.vt_ = vt;
    v.value_ = std::clamp(value, range->min, range->max);
    return v;
}

Variant Variant::UInt64(std::uint64_t value)
{
    Variant v;
    v.vt_ = VT_UI8;
    v.value_ = value;
    return v;
}

Variant Variant::Date(double oaDate)
{
    Variant v;
    v.vt_ = VT_DATE;
    v.value_ = oaDate;
    return v;
}

Variant Variant::FromDateTime(const QDateTime& local) { return Date(DateTimeToOaDate(local)); }

// Keeps the caller's pointer, not the characters, so the buffer must outlive its use through the
// variant. A null buffer gets size 0.
Variant Variant::CharBufferRef(char* buffer, std::size_t size)
{
    Variant v;
    v.vt_ = VT_BYREF | VT_I1;
    v.value_ = BufferRef{buffer, buffer ? size : 0};
    return v;
}

char* Variant::CharBuffer() const
{
    auto p = std::get_if<BufferRef>(&value_);
    return p ? p->data : nullptr;
}

std::size_t Variant::CharBufferSize() const
{
    auto p = std::get_if<BufferRef>(&value_);
    return p ? p->size : 0;
}

bool Variant::IsInteger() const { return IsIntegerType(vt_); }

// Reads the stored value without a range check: a VT_UI8 above the signed maximum comes out
// negative, and doubles and texts give 0. True is -1, as in ChangeType.
std::int64_t Variant::IntValue() const
{
    if (auto p = std::get_if<std::int64_t>(&value_))
        return *p;
    if (auto p = std::get_if<std::uint64_t>(&value_))
        return static_cast<std::int64_t>(*p);
    if (auto p = std::get_if<bool>(&value_))
        return *p ? -1 : 0;
    return 0;
}

// A negative integer wraps around: -1 gives 18446744073709551615.
std::uint64_t Variant::UIntValue() const
{
    if (auto p = std::get_if<std::uint64_t>(&value_))
        return *p;
    return static_cast<std::uint64_t>(IntValue());
}

double Variant::DoubleValue() const
{
    if (auto p = std::get_if<double>(&value_))
        return *p;
    return 0.0;
}

bool Variant::BoolValue() const
{
    if (auto p = std::get_if<bool>(&value_))
        return *p;
    return false;
}

// The reference points into this variant when it holds a text, so it must not be used after the
// variant changes or dies.
const QString& Variant::TextValue() const
{
    static const QString empty;
    if (auto p = std::get_if<QString>(&value_))
        return *p;
    return empty;
}

// Writes out just on the paths that return S_OK; after an error it keeps its former value. The
// source is read before out is assigned, so out may be this same variant.
HRESULT Variant::ChangeType(VARTYPE target, Variant& out, const QLocale& locale) const
{
    // Comes before the mismatch test, so a null or a buffer reference can still be copied to its
    // own kind.
    if (target == vt_) {
        out = *this;
        return S_OK;
    }
    if (target == VT_EMPTY) {
        out = Variant();
        return S_OK;
    }
    if (target == VT_NULL || vt_ == VT_NULL || (vt_ & VT_BYREF))
        return DISP_E_TYPEMISMATCH;

    const bool toInt = IsIntegerType(target);
    const bool toFloat = IsFloatType(target);
    // From here on the target is an integer, a floating kind, a boolean or a text, which the last
    // steps rely on when they use IntegerRange(target) unchecked.
    if (!toInt && !toFloat && target != VT_BOOL && target != VT_BSTR)
        return DISP_E_TYPEMISMATCH;

    // Gather the source as one of: integer, big unsigned, double, bool, text.
    enum class Kind { Int, BigUnsigned, Double, Text } kind;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    QString text;
    if (vt_ == VT_EMPTY) {
        // Empty counts as the integer 0, hence false or 0.0; a text target is handled apart below
        // and gets an empty string, not "0".
        kind = Kind::Int;
    } else if (vt_ == VT_BOOL) {
        kind = Kind::Int;
        i = BoolValue() ? -1 : 0;
    } else if (vt_ == VT_UI8) {
        u = UIntValue();
        // Values that fit the signed range join the integers, so BigUnsigned always means more
        // than 9223372036854775807. Later steps can then treat it as nonzero and too large for the
        // other integer kinds without comparing.
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            kind = Kind::Int;
            i = static_cast<std::int64_t>(u);
        } else {
            kind = Kind::BigUnsigned;
        }
    } else if (IsIntegerType(vt_)) {
        kind = Kind::Int;
        i = IntValue();
    } else if (IsFloatType(vt_)) {
        kind = Kind::Double;
        d = DoubleValue();
    } else {
        kind = Kind::Text;
        text = TextValue();
    }

    if (vt_ == VT_EMPTY && target == VT_BSTR) {
        out = Variant(QString());
        return S_OK;
    }

    if (target == VT_BSTR) {
        QLocale plain(locale);
        // Without group separators 1234567 stays in one piece; the decimal sign is still the
        // locale's.
        plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
        switch (kind) {
        case Kind::Int:
            out = Variant(vt_ == VT_BOOL ? QString::number(i) : plain.toString(static_cast<qlonglong>(i)));
            return S_OK;
        case Kind::BigUnsigned:
            out = Variant(plain.toString(static_cast<qulonglong>(u)));
            return S_OK;
        case Kind::Double:
            // The time is written only when it is not midnight: 2.0 gives "1900-01-01", 2.5 gives
            // "1900-01-01 12:00:00".
            if (vt_ == VT_DATE) {
                QDateTime dt = OaDateToDateTime(d);
                out = Variant(dt.toString(dt.time() == QTime(0, 0) ? kDateFormat : kDateTimeFormat));
            } else {
                // Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 shows as 0.3
                // with a point as decimal sign.
                out = Variant(plain.toString(d, 'g', 15));
            }
            return S_OK;
        case Kind::Text: break;
        }
    }

    // Texts become numbers (or dates, or booleans) first.
    if (kind == Kind::Text) {
        // A text in none of the date formats falls through to the number parser, so "2.5" is taken
        // as a day number.
        if (target == VT_DATE) {
            if (auto dt = ParseDateText(text)) {
                out = FromDateTime(*dt);
                return S_OK;
            }
        }
        // Other texts must be numbers: "5" becomes true, "yes" is a type mismatch.
        if (target == VT_BOOL) {
            QString t = text.trimmed();
            if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                out = Variant(true);
                return S_OK;
            }
            if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                out = Variant(false);
                return S_OK;
            }
        }
        auto n = ParseNumber(text, locale);
        if (!n)
            return DISP_E_TYPEMISMATCH;
        if (n->isInt && n->isUnsignedBig) {
            kind = Kind::BigUnsigned;
            u = n->u;
        } else if (n->isInt) {
            kind = Kind::Int;
            i = n->i;
        } else {
            kind = Kind::Double;
            d = n->d;
        }
    }

    if (target == VT_BOOL) {
        bool b = kind == Kind::Int ? i != 0 : kind == Kind::BigUnsigned ? true : d != 0.0;
        out = Variant(b);
        return S_OK;
    }

    if (toFloat) {
        double v = kind == Kind::Int ? static_cast<double>(i)
                   : kind == Kind::BigUnsigned ? static_cast<double>(u)
                                               : d;
        // Checks the range of a float but keeps the value as a double, without rounding it to
        // float precision. Infinity and NaN pass.
        if (target == VT_R4 && std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())
            return DISP_E_OVERFLOW;
        out = Variant(v);
        // The tag is set afterwards because VT_R4, VT_R8 and VT_DATE share the double storage.
        out.vt_ = target;
        return S_OK;
    }

    // Integer targets.
    if (kind == Kind::BigUnsigned) {
        if (target != VT_UI8)
            return DISP_E_OVERFLOW;
        out = UInt64(u);
        return S_OK;
    }
    if (kind == Kind::Double) {
        // Rounds before the range tests: 255.4 fits VT_UI1 as 255, while 255.5 becomes 256 and
        // overflows.
        auto r = RoundEven(d);
        if (!r)
            return DISP_E_OVERFLOW;
        if (target == VT_UI8) {
            // The limit is 2^64, the first value too large, compared with >= because the maximum
            // itself has no exact double. Casting a double outside the range would be undefined.
            if (*r < 0 || *r >= 18446744073709551616.0)
                return DISP_E_OVERFLOW;
            out = UInt64(static_cast<std::uint64_t>(*r));
            return S_OK;
        }
        // Same for 2^63 above; -2^63 is exact as a double and allowed.
        if (*r < -9223372036854775808.0 || *r >= 9223372036854775808.0)
            return DISP_E_OVERFLOW;
        i = static_cast<std::int64_t>(*r);
    }
    if (target == VT_UI8) {
        if (i < 0)
            return DISP_E_OVERFLOW;
        out = UInt64(static_cast<std::uint64_t>(i));
        return S_OK;
    }
    auto range = IntegerRange(target);
    // Must come before Integer, which would clamp 300 to 255 for VT_UI1 and hide the overflow.
    if (i < range->min || i > range->max)
        return DISP_E_OVERFLOW;
    out = Integer(target, i);
    return S_OK;
}

std::optional<Variant> Variant::ConvertedTo(VARTYPE target, const QLocale& locale) const
{
    Variant out;
    if (FAILED(ChangeType(target, out, locale)))
        return std::nullopt;
    return out;
}

// The narrowing cast loses nothing, as ChangeType has already refused values outside 32 bits.
std::optional<std::int32_t> Variant::ToInt32() const
{
    auto v = ConvertedTo(VT_I4);
    if (!v)
        return std::nullopt;
    return static_cast<std::int32_t>(v->IntValue());
}

std::optional<double> Variant::ToDouble() const
{
    auto v = ConvertedTo(VT_R8);
    if (!v)
        return std::nullopt;
    return v->DoubleValue();
}

// A null or a buffer reference cannot become text and gives the same empty string as an empty
// value.
QString Variant::ToText() const
{
    auto v = ConvertedTo(VT_BSTR);
    return v ? v->TextValue() : QString();
}

// Compares without converting: 5 as VT_I4 differs from 5 as VT_I8, and a NaN differs from itself.
bool operator==(const Variant& a, const Variant& b)
{
    return a.vt_ == b.vt_ && a.value_ == b.value_;
}

}  // namespace platform
