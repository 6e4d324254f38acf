/*
 * Shared helpers for building and checking recorder documents: the refusal texts, a parse that
 * checks the root, child lookup, and field lookup that reports absence.
 */
#include "view/writes/DocumentParts.h"

#include "common/Language.h"

namespace writedocs {

namespace {

constexpr int kDocumentTextSize = 1024;

}  // namespace

QString ReopenAdvice()
{
    return LangText(u"COMMON", u"reopen_to_edit",
                    QStringLiteral("Close this window and open it again to edit them as they are now."),
                    kDocumentTextSize);
}

QString ChangedText(const char16_t* key, const QString& what)
{
    // `what` fills only the %1 of the text given here, not what is stored under `key`; %s stays
    // for the entries.
    return LangText(u"COMMON", key,
                    QStringLiteral("These %1 changed on the NVR while this window was open, so your changes were "
                                   "not applied:\n\n%s")
                        .arg(what),
                    kDocumentTextSize) +
           QStringLiteral("\n\n") + ReopenAdvice();
}

std::optional<XmlDocument> DocumentOf(const QString& text, QStringView root)
{
    XmlDocument document;
    if (LoadXmlString(text, &document) != S_OK)
        return std::nullopt;
    const XmlNode element = document.DocumentElement();
    // Text that parses but has another root counts as no document, just like text that fails to
    // load.
    if (!element || element.Name() != root)
        return std::nullopt;
    return document;
}

XmlNode ChildElement(XmlNode parent, QStringView name, bool make)
{
    // Looks at direct children only; of duplicates, the first wins.
    for (const XmlNode& child : parent.ChildNodes())
        if (child.IsElement() && child.Name() == name)
            return child;
    return make ? parent.AppendElement(name) : XmlNode();
}

std::optional<QString> FieldValue(const editmerge::Fields& fields, const QString& key)
{
    const auto it = fields.find(key);
    // A key held with an empty value still returns a value, so absent and empty stay distinct.
    return it == fields.end() ? std::nullopt : std::optional<QString>(it->second);
}

}  // namespace writedocs
