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

// The escapes of XmlEscapeTable; besides, control characters become character
// references ("&#13;") and NUL, which XML cannot hold, is dropped, so that the
// text reads back the same from element content and from attribute values.
QString XmlEscape(QStringView text);

// platform::FormatText with every text argument escaped by XmlEscape; the
// format's own text and numbers are kept as they are.
QString FormatXmlText(QStringView format, std::span<const platform::FormatArg> args);

// True for a name that may stand as an element or attribute name.
bool IsXmlName(QStringView name);
