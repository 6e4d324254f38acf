#pragma once
// Reading documents in the view's tests by XPath.

#include <QString>
#include <QStringList>
#include <vector>

#include "common/XmlHelpers.h"

namespace viewtest {

// The text of the first match (a null text for none).
inline QString Text(const XmlNode& node, const QString& xpath)
{
    QString out;
    GetNodeTextByXPath(node, xpath, &out);
    return out;
}

// The number of matches.
inline int Count(const XmlNode& node, const QString& xpath)
{
    std::vector<XmlNode> nodes;
    SelectNodesToVector(node, xpath, &nodes);
    return static_cast<int>(nodes.size());
}

// The texts of every match, in document order.
inline QStringList Texts(const XmlNode& node, const QString& xpath)
{
    std::vector<XmlNode> nodes;
    SelectNodesToVector(node, xpath, &nodes);
    QStringList texts;
    for (const XmlNode& match : nodes)
        texts << match.Text();
    return texts;
}

}  // namespace viewtest
