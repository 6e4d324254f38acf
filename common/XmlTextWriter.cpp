/*
 * Builds the text in one growing buffer. A stack holds, for each open element, where its name lies
 * in that buffer and whether its start tag is still open, so an end tag copies the name from the
 * text already written. Checks come before appends, and GetXml hands the buffer over once the
 * stack is empty.
 */
#include "common/XmlTextWriter.h"

#include <limits>

XmlTextWriter::XmlTextWriter(int indentLevel) : indent_(indentLevel) {}

QString XmlTextWriter::Format(QStringView format, Args args)
{
    return FormatXmlText(format, std::span<const platform::FormatArg>(args.begin(), args.size()));
}

int XmlTextWriter::Append(const QString& text)
{
    buffer_ += text;
    // The count is capped at the int maximum, so a huge text cannot look like a negative error
    // code.
    return static_cast<int>(std::min<qsizetype>(text.size(), std::numeric_limits<int>::max()));
}

int XmlTextWriter::StartElement(QStringView nameFormat, Args args)
{
    const QString name = platform::FormatText(nameFormat, std::span<const platform::FormatArg>(args.begin(), args.size()));
    if (!IsXmlName(name))
        return E_INVALIDARG;
    // Taken before the append and one past the bracket: in a buffer of 3 characters the bracket
    // lands at 3 and the name at 4.
    const qsizetype pos = buffer_.size() + 1;
    int n = Append(QChar('<') + name);
    stack_.push_back({pos, name.size(), true});
    return n;
}

int XmlTextWriter::CloseStartTag()
{
    if (stack_.empty() || !stack_.back().startTagOpen)
        return E_INVALIDARG;
    stack_.back().startTagOpen = false;
    return Append(QStringLiteral(">"));
}

int XmlTextWriter::StartElementClosed(QStringView nameFormat, Args args)
{
    int a = StartElement(nameFormat, args);
    if (a < 0)
        return a;
    return a + CloseStartTag();
}

int XmlTextWriter::WriteAttribute(QStringView name, QStringView valueFormat, Args args)
{
    if (stack_.empty() || !stack_.back().startTagOpen || !IsXmlName(name))
        return E_INVALIDARG;
    const QString value =
        table_.Escape(platform::FormatText(valueFormat, std::span<const platform::FormatArg>(args.begin(), args.size())));
    return Append(QChar(' ') + name.toString() + QStringLiteral("=\"") + value + QChar('"'));
}

int XmlTextWriter::WriteElement(bool escape, QStringView name, QStringView valueFormat, Args args)
{
    if (!IsXmlName(name))
        return E_INVALIDARG;
    // Format escapes the text arguments itself, so its result must not go through the table again,
    // or an escaped ampersand would be escaped twice.
    const QString value = escape ? table_.Escape(platform::FormatText(
                                       valueFormat, std::span<const platform::FormatArg>(args.begin(), args.size())))
                                 : Format(valueFormat, args);
    // The name was checked, so the element opens; the name is not a format here.
    int n = StartElementClosed(QStringLiteral("%s"), {name.toString()});
    n += Append(value);
    return n + EndElement();
}

int XmlTextWriter::EndElement()
{
    if (stack_.empty())
        return E_INVALIDARG;
    Open top = stack_.back();
    stack_.pop_back();
    if (top.startTagOpen)
        return Append(QStringLiteral("/>"));
    // The position still holds, since the buffer only grows until GetXml takes it, and GetXml
    // refuses while elements are open.
    const QString name = buffer_.mid(top.namePos, top.nameLen);
    return Append(QStringLiteral("</") + name + QChar('>'));
}

int XmlTextWriter::NewLine() { return Append(QChar('\n') + QString(std::max(indent_, 0), QChar('\t'))); }

int XmlTextWriter::AppendFormat(QStringView format, Args args) { return Append(Format(format, args)); }

HRESULT XmlTextWriter::GetXml(QString* out)
{
    if (!out)
        return E_POINTER;
    // An empty string that is not null is refused too.
    if (!out->isNull() || !stack_.empty())
        return E_INVALIDARG;
    *out = buffer_.isNull() ? QStringLiteral("") : std::move(buffer_);
    buffer_ = QString();
    return S_OK;
}
