#pragma once
// What the write documents share: the refusal's text, and reading a
// document's root and children. Widget-free.

#include <QString>
#include <QStringView>
#include <optional>

#include "common/EditMerge.h"
#include "common/XmlHelpers.h"

namespace writedocs {

// The refusal's text of a document ("These <what> changed on the NVR while
// this window was open ..."), with %s for the entries; `key` its language key.
QString ChangedText(const char16_t* key, const QString& what);

// The document of a text whose root element is named `root`; nothing otherwise.
std::optional<XmlDocument> DocumentOf(const QString& text, QStringView root);

// The first child element of that name, made when the parent has none and
// `make` is set (else a null node).
XmlNode ChildElement(XmlNode parent, QStringView name, bool make);

// The value of a field, when the fields hold it.
std::optional<QString> FieldValue(const editmerge::Fields& fields, const QString& key);

}  // namespace writedocs
