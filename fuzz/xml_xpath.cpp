// The XML helpers: a document from text, node lookups with XPath variables
// (the first part of the input is the document, the second a variable's
// value), node maps and texts, and writing the document back.

#include "common/XmlHelpers.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    QByteArray xml, value;
    fuzz::Split(data, size, &xml, &value);
    XmlDocument doc;
    if (LoadXmlString(QString::fromUtf8(xml), &doc) != S_OK)
        return 0;
    const QString name = QString::fromUtf8(value);
    const XPathVariables vars{{QStringLiteral("name"), name}, {QStringLiteral("ip"), name}};
    XmlNode node;
    SelectSingleNode(doc, u"//server[name=$name or ip=$ip]", &node, vars);
    QString text;
    GetNodeTextByXPath(doc, u"//*[@id=$name]", &text, vars);
    std::vector<XmlNode> nodes;
    SelectNodesToVector(doc, u"//*", &nodes);
    std::map<QString, QString> texts;
    SelectNodeTextsToMap(doc, u"*/*", &texts);
    std::map<QString, XmlNode> byName;
    LoadNodeMap(doc, u"//server", &byName);
    for (std::size_t i = 0; i < nodes.size() && i < 64; ++i) {
        platform::Variant attribute;
        GetElementAttribute(nodes[i], u"name", &attribute);
        nodes[i].Name();
    }
    XmlNode fromText;
    CreateNodeFromXml(QString::fromUtf8(xml), u"//server", &fromText);
    PrettyPrintXml(doc);
    return 0;
}
