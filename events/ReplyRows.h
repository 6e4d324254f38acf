#pragma once
// What the information windows' row builders share: a recorder reply's
// document, and a child's text cut to the width of its field.

#include <QString>
#include <QStringView>
#include <optional>

#include "common/FixedText.h"
#include "common/XmlHelpers.h"

namespace replyrows {

// The document of a reply: none when it does not parse or has no root.
inline std::optional<XmlDocument> LoadReply(QStringView reply)
{
    XmlDocument document;
    if (LoadXmlString(reply, &document) != S_OK || !document.FirstChild())
        return std::nullopt;
    return document;
}

// The text at xpath below node, cut to a field of room characters.
inline QString ChildText(const XmlNode& node, QStringView xpath, int room)
{
    QString text;
    GetNodeTextByXPath(node, xpath, &text);
    return CutToWidth(text, room);
}

}  // namespace replyrows
