#pragma once
// The settings file's text: INI as QSettings' IniFormat writes and reads it, so
// that files written by earlier versions read back the same and earlier
// versions read ours. Parsed and written in memory only; the file itself is
// read and replaced by the store (Registry.cpp).
//
// Keys are the store's own, with '/' between groups ("Ravel/AbnormalExit"):
// the first group is the file's [section] ("[General]" holds keys without a
// group), the rest is written with '\' in the entry's name. Names are escaped
// as %XX / %UXXXX outside [A-Za-z0-9_.-]; values are UTF-8 with C escapes,
// quoted where they hold ';', ',' or '=' or begin or end with a space, and
// typed values keep QSettings' "@Type(...)" notation.
//
// The text written back is made from the values, not from the file's lines:
// every value that could be read stays and reads as it did, the text after
// its '=' kept as it stood (written again only where, on a line of its own,
// it would read otherwise). The layout is not kept: comments, notes after a
// value and blank lines go; groups are written in the order they first
// appeared, new ones last, a group that stood in two parts as one; within
// each group, written to or not, the keys are sorted by character code
// (upper case before lower); names are written in the escapes above; a key
// that stood twice is written once, with the value a read gives (the last);
// every line ends with '\n' and a leading byte-order mark goes.

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform {

// "a//b/" as "a/b": the form QSettings keeps a key in.
QString NormalisedSettingsKey(const QString& key);

class IniContent {
public:
    // What a file holds. Lines that cannot be read (a section without its
    // "]", a line without "=", a key with an empty name or group, which no
    // lookup reaches) are skipped as QSettings skips them, and IsClean()
    // tells it; comments and blank lines are not kept.
    static IniContent Parse(QByteArrayView data);
    // The file's text made from the values, laid out as said above.
    QByteArray Serialise() const;

    bool IsClean() const { return clean_; }
    bool Contains(const QString& key) const { return entries_.contains(key); }
    // The value as QSettings would give it: the one this process set, with its
    // type, else as read from the text (a QString, a QStringList, "@..." types).
    QVariant Value(const QString& key) const;
    void Set(const QString& key, const QVariant& value);
    void Remove(const QString& key);

private:
    struct Entry {
        QByteArray text;  // escaped, as it stands after the '=' in the file
        QVariant value;   // as set in this process; invalid once read from a file
        bool typed = false;
    };
    QMap<QString, Entry> entries_;
    QStringList sections_;  // the sections' order in the file; new ones go last
    bool clean_ = true;
};

// A value in the file's notation, and back.
QByteArray EncodeIniValue(const QVariant& value);
QVariant DecodeIniValue(QByteArrayView text);

}  // namespace platform
