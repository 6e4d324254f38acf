#pragma once
// A tagged value that stands for the automation VARIANT: empty, null, integers
// of several widths, double, date, boolean and text.
//
// Equality is "same type and same content". Conversion between types follows
// explicit rules (see ChangeType); a conversion that cannot be made reports an
// error instead of guessing.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "platform/Com.h"

using VARTYPE = std::uint16_t;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R4 = 4;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_DATE = 7;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_I1 = 16;
inline constexpr VARTYPE VT_UI1 = 17;
inline constexpr VARTYPE VT_UI2 = 18;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_I8 = 20;
inline constexpr VARTYPE VT_UI8 = 21;
inline constexpr VARTYPE VT_INT = 22;
inline constexpr VARTYPE VT_UINT = 23;
// Combined with VT_I1: a reference to the caller's buffer of 8-bit characters.
inline constexpr VARTYPE VT_BYREF = 0x4000;

using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

namespace platform {

class Variant {
public:
    Variant() = default;  // VT_EMPTY
    static Variant Null();
    Variant(std::int32_t v) : vt_(VT_I4), value_(static_cast<std::int64_t>(v)) {}
    Variant(double v) : vt_(VT_R8), value_(v) {}
    Variant(bool v) : vt_(VT_BOOL), value_(v) {}
    Variant(const QString& v) : vt_(VT_BSTR), value_(v) {}
    Variant(const char16_t* v) : Variant(QString::fromUtf16(v)) {}
    explicit Variant(const char* utf8) : Variant(QString::fromUtf8(utf8)) {}

    // A value of an integer type (VT_I1 .. VT_UINT); false when the value does
    // not fit the type.
    static Variant Integer(VARTYPE vt, std::int64_t v);
    static Variant UInt64(std::uint64_t v);
    static Variant Int64(std::int64_t v) { return Integer(VT_I8, v); }
    // A date as days since 1899-12-30 00:00, the fraction being the time of day.
    static Variant Date(double oaDate);
    static Variant FromDateTime(const QDateTime& local);
    // A reference to the caller's buffer of `size` 8-bit characters (VT_BYREF
    // | VT_I1). The callee may read and write the buffer during the call and
    // keeps no pointer to it afterwards; such a value is never queued for
    // another thread. It converts to nothing but VT_EMPTY; two are equal when
    // they refer to the same buffer.
    static Variant CharBufferRef(char* buffer, std::size_t size);

    VARTYPE Type() const { return vt_; }
    bool IsEmpty() const { return vt_ == VT_EMPTY; }
    bool IsNull() const { return vt_ == VT_NULL; }
    bool IsInteger() const;
    void Clear() { *this = Variant(); }

    // Raw access to the stored content (valid only for the matching kinds).
    std::int64_t IntValue() const;       // integer kinds and VT_BOOL (-1/0)
    std::uint64_t UIntValue() const;     // VT_UI8
    double DoubleValue() const;          // VT_R4, VT_R8, VT_DATE
    bool BoolValue() const;              // VT_BOOL
    const QString& TextValue() const;    // VT_BSTR; empty text otherwise
    char* CharBuffer() const;            // VT_BYREF | VT_I1; null otherwise
    std::size_t CharBufferSize() const;  // VT_BYREF | VT_I1; 0 otherwise

    // Converts to another type:
    //  - to VT_EMPTY: always; to VT_NULL: only from VT_NULL.
    //  - from VT_EMPTY: 0, 0.0, false or "" of the target type.
    //  - from VT_NULL: DISP_E_TYPEMISMATCH for every other type.
    //  - numbers between numeric kinds: doubles round half to even; a value out
    //    of the target's range is DISP_E_OVERFLOW.
    //  - VT_BOOL: any non-zero number is true; true is -1 as a number, "-1"
    //    and false "0" as text; texts "true"/"false" (any case) are accepted.
    //  - texts to numbers: surrounding blanks ignored, then the whole text must
    //    be a number in `locale` (group separators allowed); otherwise
    //    DISP_E_TYPEMISMATCH.
    //  - numbers to text: in `locale` without group separators; doubles with up
    //    to 15 significant digits.
    //  - dates to text "yyyy-MM-dd" when the time is 0, else
    //    "yyyy-MM-dd HH:mm:ss"; from text in those forms.
    HRESULT ChangeType(VARTYPE target, Variant& out, const QLocale& locale = QLocale::c()) const;
    std::optional<Variant> ConvertedTo(VARTYPE target, const QLocale& locale = QLocale::c()) const;

    // Conveniences over ChangeType with the C locale.
    std::optional<std::int32_t> ToInt32() const;
    std::optional<double> ToDouble() const;
    QString ToText() const;  // "" when no text form exists

    friend bool operator==(const Variant& a, const Variant& b);

private:
    struct BufferRef {
        char* data = nullptr;
        std::size_t size = 0;
        friend bool operator==(const BufferRef&, const BufferRef&) = default;
    };

    VARTYPE vt_ = VT_EMPTY;
    std::variant<std::monostate, std::int64_t, std::uint64_t, double, bool, QString, BufferRef> value_;
};

QDateTime OaDateToDateTime(double oaDate);
double DateTimeToOaDate(const QDateTime& dt);

}  // namespace platform
