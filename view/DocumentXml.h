#pragma once
// Small helpers the view's document builders share.

#include <QString>
#include <QStringView>

#include "common/XmlHelpers.h"

// Appends <name>text</name> to the element (no text node for an empty text);
// a null node when the element cannot be made.
XmlNode AppendTextElement(XmlNode parent, QStringView name, const QString& text);
