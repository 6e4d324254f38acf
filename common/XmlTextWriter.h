#pragma once
// A streaming writer of small XML texts: keeps a stack of open elements, writes
// start tags, attributes, values and end tags, and hands out the whole text.
//
// Every append returns the number of characters it appended, or E_INVALIDARG
// (negative) for misuse, which leaves the text unchanged: closing what is not
// open, an attribute after the start tag was closed, a name that is not an XML
// name, taking the text while elements are open.
//
// Formats are printf-style (platform::FormatText). Attribute values are always
// escaped as a whole. Text arguments are always escaped (XmlEscape), in plain
// values and in AppendFormat too; only the format's own text of a plain value
// or of AppendFormat is written as it is. So outside texts can never change the
// document's structure.

#include <QString>
#include <QStringView>
#include <deque>
#include <initializer_list>
#include <span>

#include "common/XmlEscape.h"
#include "platform/Com.h"
#include "platform/Format.h"

class XmlTextWriter {
public:
    using Args = std::initializer_list<platform::FormatArg>;

    explicit XmlTextWriter(int indentLevel = 0);

    // "<" and the formatted name; the start tag stays open for attributes.
    int StartElement(QStringView nameFormat, Args args = {});
    // ">" for the innermost element, whose start tag must be open.
    int CloseStartTag();
    // StartElement, then CloseStartTag.
    int StartElementClosed(QStringView nameFormat, Args args = {});
    // A blank, the name, "=" and the formatted value, escaped, in double quotes;
    // the innermost element's start tag must be open.
    int WriteAttribute(QStringView name, QStringView valueFormat, Args args = {});
    // <name>value</name>. With `escape` the whole formatted value is escaped;
    // without it the format's own text is written as it is (its text arguments
    // are still escaped).
    int WriteElement(bool escape, QStringView name, QStringView valueFormat, Args args = {});
    // "/>" while the start tag is open, else "</name>"; pops the element.
    int EndElement();
    // A line feed and one tab per indent level.
    int NewLine();
    // The formatted text; the format's own text is written as it is, text
    // arguments are escaped.
    int AppendFormat(QStringView format, Args args = {});

    // Moves the text into *out and empties the writer. E_POINTER for no out,
    // E_INVALIDARG when *out already holds a text (is not null) or elements are
    // still open.
    HRESULT GetXml(QString* out);

    int IndentLevel() const { return indent_; }
    void SetIndentLevel(int level) { indent_ = level; }
    int OpenElements() const { return static_cast<int>(stack_.size()); }
    // The text written so far.
    const QString& Text() const { return buffer_; }

private:
    struct Open {
        qsizetype namePos;
        qsizetype nameLen;
        bool startTagOpen;
    };
    int Append(const QString& text);
    static QString Format(QStringView format, Args args);

    QString buffer_;
    std::deque<Open> stack_;
    int indent_;
    XmlEscapeTable table_;
};
