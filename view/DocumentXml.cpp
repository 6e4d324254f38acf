#include "view/DocumentXml.h"

XmlNode AppendTextElement(XmlNode parent, QStringView name, const QString& text)
{
    XmlNode element = parent.AppendElement(name);
    if (element && !text.isEmpty())
        element.SetText(text);
    return element;
}
