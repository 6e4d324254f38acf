#pragma once
// Byte encodings of texts that cross fixed byte layouts: the legacy 8-bit code
// page (Windows-1252, the system's "ANSI" code page), UTF-8 and UTF-16LE.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace platform {

// Characters without a place in the code page become '?'.
QByteArray ToAnsi(QStringView text);
QString FromAnsi(QByteArrayView bytes);

QByteArray ToUtf16LE(QStringView text);
// An odd trailing byte is ignored.
QString FromUtf16LE(QByteArrayView bytes);

// Decodes a file's bytes: UTF-8 (with or without its signature) or UTF-16 with
// a byte-order mark (either order).
QString DecodeTextFile(QByteArrayView bytes);

// How a file's bytes hold its text, byte-order mark included.
enum class TextEncoding { Utf8, Utf8WithBom, Utf16LE, Utf16BE, Ansi };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
};

// Decodes a file's bytes so that EncodeText(text, encoding) gives the same bytes
// back: by the byte-order mark when there is one, else as UTF-8 when the bytes
// are valid UTF-8, else in the code page when `ansiFallback` is set. No value for
// bytes that are none of these (invalid UTF-8 without the fallback, UTF-16 of an
// odd length or with a broken surrogate pair).
std::optional<DecodedText> DecodeTextExactly(QByteArrayView bytes, bool ansiFallback);

// The text in that encoding, led by its byte-order mark where it has one.
// Characters the code page cannot hold become '?' (as ToAnsi).
QByteArray EncodeText(QStringView text, TextEncoding encoding);

// True when the code page has a byte for the character.
bool AnsiHolds(char32_t character);

}  // namespace platform
