#pragma once
// What the write documents share: the refusal's text, and reading a
// document's root and children. Widget-free.

#include <QString>
#include <QStringView>
#include <optional>

#include "common/EditMerge.h"
#include "common/XmlHelpers.h"

namespace writedocs {

// What a refusal told while the window that applied is still open advises
// ("Close this window and open it again ..."): the last paragraph of every
// refusal's text, so that one told after the window closed can say instead
// where the settings are edited (unsent::RefusedText).
QString ReopenAdvice();

// The refusal's text of a document ("These <what> changed on the NVR while
// this window was open ..."), with %s for the entries, ending with
// ReopenAdvice; `key` its language key (the text before the advice).
QString ChangedText(const char16_t* key, const QString& what);

// The document of a text whose root element is named `root`; nothing otherwise.
std::optional<XmlDocument> DocumentOf(const QString& text, QStringView root);

// The first child element of that name, made when the parent has none and
// `make` is set (else a null node).
XmlNode ChildElement(XmlNode parent, QStringView name, bool make);

// The value of a field, when the fields hold it.
std::optional<QString> FieldValue(const editmerge::Fields& fields, const QString& key);

}  // namespace writedocs
