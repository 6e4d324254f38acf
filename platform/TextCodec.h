#pragma once
// Byte encodings of texts that cross fixed byte layouts: the legacy 8-bit code
// page (Windows-1252, the system's "ANSI" code page), UTF-8 and UTF-16LE.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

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

}  // namespace platform
