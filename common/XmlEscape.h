#pragma once
// Escaping of texts for hand-built XML.

#include <QString>
#include <QStringView>
#include <map>
#include <span>

#include "platform/Format.h"

// The five characters that must be escaped in XML, with their entities:
// & "&amp;", < "&lt;", > "&gt;", " "&quot;", ' "&#39;".
class XmlEscapeTable {
public:
    XmlEscapeTable();

    // 1 and the replacement when the one-character text is in the table, else 0.
    int Lookup(QStringView oneCharacter, QString* replacement) const;
    // The text with every character of the table replaced by its entity (XmlEscape).
    QString Escape(QStringView text) const;

    const std::map<QString, QString>& Entries() const { return entries_; }

private:
    std::map<QString, QString> entries_;
};

// Characters an XML 1.0 document can hold, also as character references:
// tab, line feed and carriage return of the control characters, and none of
// U+FFFE and U+FFFF.
bool IsXmlChar(char16_t c);

// The escapes of XmlEscapeTable; besides, tab, line feed and carriage return
// become character references ("&#13;"), so that the text reads back the same
// from element content and from attribute values. Characters XML cannot hold
// (NUL and the other control characters, U+FFFE, U+FFFF) are dropped, never
// written as references a strict reader refuses; a warning tells how many.
QString XmlEscape(QStringView text);

// The text without the characters XML cannot hold; their number in *dropped.
QString WithoutNonXmlChars(QStringView text, int* dropped = nullptr);

// platform::FormatText with every text argument escaped by XmlEscape; the
// format's own text and numbers are kept as they are.
QString FormatXmlText(QStringView format, std::span<const platform::FormatArg> args);

// True for a name that may stand as an element or attribute name.
bool IsXmlName(QStringView name);
