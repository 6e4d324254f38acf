#pragma once
// Per-user settings values kept under the same key and value names as the
// system's registry values ("Software\Halden\localization", value "language").

#include <QString>
#include <QVariant>

namespace platform {

// Reads a value; an invalid QVariant when it is not there, never waiting for
// another process's write. keyPath is written with backslashes and may start
// with "Software\Halden\". Writes are durable and wait at most 3 s for
// another process's write (false when it does not end in time). One that
// changes a value writes the whole file anew from its values: every other
// value stays, the file's comments and the order of its keys do not
// (RegistryIni.h); one that changes nothing leaves the file as it is. The
// file and its folder are the owner's alone (values may hold secrets).
QVariant ReadRegistryValue(const QString& keyPath, const QString& valueName);
// A text value that is set, not empty and at most maxLength characters long;
// else the fallback (a value that cannot serve never replaces a default).
QString ReadRegistryText(const QString& keyPath, const QString& valueName, const QString& fallback, int maxLength);
bool WriteRegistryValue(const QString& keyPath, const QString& valueName, const QVariant& value);
// The same write without any wait: false at once while another process
// holds the store (for a window that must not freeze, or a close that must
// not be held).
bool WriteRegistryValueNow(const QString& keyPath, const QString& valueName, const QVariant& value);
bool DeleteRegistryValue(const QString& keyPath, const QString& valueName);

}  // namespace platform
