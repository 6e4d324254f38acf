#pragma once
// XML documents and nodes over pugixml, and the helpers every subsystem uses to
// create, load, select, read, change and print them.
//
// Lifetime. XmlDocument and XmlNode are holders: each keeps the document it
// belongs to alive, so a node returned by a helper stays valid after every other
// holder of its document is gone (a node of a temporary document included).
// Replacing a document's whole content (LoadXml, Load, PrettyPrintXml) leaves
// nodes taken before pointing into the old content, which stays alive with them
// and no longer belongs to the document. Removing a node (RemoveNode,
// RemoveNodes) or replacing an element's children (SetText) ends the removed
// nodes: holders of nodes inside the removed part must not be used afterwards.
//
// Results follow the system's conventions: S_OK (0) success, S_FALSE (1) where
// nothing was there or nothing had to change, a negative HRESULT on failure.
// S_FALSE is not an error for SUCCEEDED(); test "== S_OK" where a parse or a
// match must have happened.
//
// Reading: text parses as UTF-8. A file is read in the encoding its byte-order
// mark or its declaration names (UTF-8 without either): UTF-8, UTF-16,
// windows-1252, ISO-8859-1 or US-ASCII. A file in another encoding, or whose
// bytes are not valid in its encoding, is refused with a logged reason; no
// character is ever replaced. A document must hold exactly one root element and
// nest elements at most kMaxXmlElementDepth deep; anything else (no root, a
// second root, text after it, broken markup, deeper nesting) is a parse failure.
// Whitespace-only text between elements, comments, processing instructions and
// the XML declaration are not kept. No DTD or external entity is read.
//
// Selection: XPath 1.0. The first match is the first node in document order;
// node sets are handed out in document order. Texts from outside (names,
// addresses, recorder replies, language texts) never go into an XPath: bind
// them as variables ($name) through XPathVariables.
//
// Concurrency: a document may be read from several threads at once; it must
// not be changed while another thread uses it.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Com.h"
#include "platform/Format.h"
#include "platform/Variant.h"
#include "common/XmlEscape.h"

class XmlDocument;

// How deep elements of a document may nest. Documents come from files and
// recorders; real ones stay within a dozen levels, and a limit keeps every
// reader of a hostile one linear.
inline constexpr int kMaxXmlElementDepth = 256;

namespace xmldetail {
struct DocState;
}

enum class XmlNodeType { Null, Document, Element, Attribute, Text, CData, Comment, ProcessingInstruction, Other };

// One node of a document (an element, an attribute, a text ...), or none.
class XmlNode {
public:
    XmlNode() = default;

    bool IsNull() const { return !node_ && !attr_; }
    explicit operator bool() const { return !IsNull(); }
    XmlNodeType Type() const;
    bool IsElement() const { return Type() == XmlNodeType::Element; }

    // Element and attribute names; "#text", "#cdata-section", "#comment" and
    // "#document" for the other kinds; empty for no node.
    QString Name() const;
    // The node's typed value: for an element or a document every text below it
    // in document order, for an attribute its value, for a text its content.
    QString Text() const;
    // Replaces an element's children by one text (none for an empty text), or
    // sets an attribute's value or a text node's content. E_INVALIDARG for no
    // node and for a text holding NUL (it would be cut there); the other
    // characters a document cannot hold (IsXmlChar) are dropped, logged.
    // SetAttribute, AppendText and XmlInPlaceEditor::SetText take texts alike.
    HRESULT SetText(const QString& text);
    // The node as XML text (no declaration, no added line breaks).
    QString Xml() const;

    // Attributes of an element; no value for a missing attribute or a non-element.
    std::optional<QString> Attribute(QStringView name) const;
    // Sets (creating) an attribute. E_INVALIDARG for a non-element or a bad name.
    HRESULT SetAttribute(QStringView name, const QString& value);
    // S_OK removed, S_FALSE there was none, E_INVALIDARG for a non-element.
    HRESULT RemoveAttribute(QStringView name);

    // Navigation; a null node where there is none. The parent of an attribute
    // is its element.
    XmlNode Parent() const;
    XmlNode FirstChild() const;
    XmlNode LastChild() const;
    XmlNode NextSibling() const;
    XmlNode PreviousSibling() const;
    std::vector<XmlNode> ChildNodes() const;
    // The first element of that name (exact, case-sensitive) below this node in
    // document order, at any depth.
    XmlNode FirstDescendant(QStringView name) const;
    int ChildCount() const;

    // Appends a new element or text as the last child of this element or
    // document; a null node when this node cannot hold children or the name is
    // not an element name.
    XmlNode AppendElement(QStringView name);
    XmlNode AppendText(const QString& text);
    // A new element as the next sibling of this element; a null node for a
    // node that is not an element below an element, or a name that is not an
    // element name.
    XmlNode InsertElementAfter(QStringView name);
    // Appends a node as the last child. A node of the same document moves; a
    // node of another document is copied (deeply) and its original stays where
    // it was. Either way `child` then refers to the appended node. A document
    // node is taken as its root element. E_INVALIDARG for a null node, an
    // attribute, or a node that would become its own descendant.
    HRESULT AppendChild(XmlNode& child);
    HRESULT AppendChild(XmlNode&& child)
    {
        XmlNode c = std::move(child);
        return AppendChild(c);
    }

    // The document this node belongs to (a null document for no node).
    XmlDocument OwnerDocument() const;

    // Same node of the same document.
    friend bool operator==(const XmlNode& a, const XmlNode& b)
    {
        return a.tree_ == b.tree_ && a.node_ == b.node_ && a.attr_ == b.attr_;
    }

    // The underlying pugixml handles, for operations the helpers do not cover.
    // They are valid only while a holder of the document exists.
    pugi::xml_node Raw() const { return node_; }
    pugi::xml_attribute RawAttribute() const { return attr_; }

private:
    friend class XmlDocument;
    friend struct XmlNodeAccess;
    XmlNode(std::shared_ptr<xmldetail::DocState> state, std::shared_ptr<pugi::xml_document> tree, pugi::xml_node node,
            pugi::xml_attribute attr = {})
        : state_(std::move(state)), tree_(std::move(tree)), node_(node), attr_(attr)
    {
    }

    std::shared_ptr<xmldetail::DocState> state_;
    std::shared_ptr<pugi::xml_document> tree_;
    pugi::xml_node node_;        // the node, or the element of an attribute
    pugi::xml_attribute attr_;   // set for an attribute
};

// A document. Copies share the same document (as references do).
class XmlDocument {
public:
    XmlDocument() = default;  // no document
    static XmlDocument Create();

    bool IsNull() const { return !state_; }
    explicit operator bool() const { return state_ != nullptr; }

    // The document as a node, for the selection helpers.
    XmlNode AsNode() const;
    operator XmlNode() const { return AsNode(); }

    XmlNode DocumentElement() const;
    XmlNode FirstChild() const { return AsNode().FirstChild(); }
    bool IsEmpty() const;  // no child at all

    // Replaces the content by the parsed text: S_OK, or S_FALSE for a text that
    // does not parse (the document is then empty). `error` gets the reason.
    // Characters a document cannot hold (IsXmlChar) that a lenient writer left
    // in texts or attribute values are dropped, logged, as a save would.
    HRESULT LoadXml(QStringView text, QString* error = nullptr);
    // The same from a file; S_FALSE also when the file cannot be read or its
    // bytes cannot be decoded (see Reading above).
    HRESULT Load(const QString& path, QString* error = nullptr);
    // Writes the document as UTF-8 without a declaration, durably (temporary
    // file, sync, rename). E_FAIL when it cannot be written; the old file stays.
    HRESULT Save(const QString& path, QString* error = nullptr) const;
    QString Xml() const;

    friend bool operator==(const XmlDocument& a, const XmlDocument& b) { return a.state_ == b.state_; }

private:
    friend class XmlNode;
    friend struct XmlNodeAccess;
    explicit XmlDocument(std::shared_ptr<xmldetail::DocState> s) : state_(std::move(s)) {}
    std::shared_ptr<xmldetail::DocState> state_;
};

// Values bound to XPath variables: "server[name=$name]" with {{"name", text}}.
class XPathVariables {
public:
    XPathVariables() = default;
    XPathVariables(std::initializer_list<std::pair<QString, QString>> texts)
    {
        for (const auto& [name, text] : texts)
            Set(name, text);
    }
    XPathVariables& Set(const QString& name, const QString& text);
    XPathVariables& Set(const QString& name, double number);

    bool IsEmpty() const { return values_.empty(); }
    const std::vector<std::pair<QString, std::variant<QString, double>>>& Values() const { return values_; }

private:
    std::vector<std::pair<QString, std::variant<QString, double>>> values_;
};

// ---- Creation and loading ---------------------------------------------------

// A new empty document. E_POINTER for no out pointer.
HRESULT CreateDomDocument(XmlDocument* out);
// The same, but E_INVALIDARG (and *out left alone) when *out already holds a document.
HRESULT CreateXmlDocument2(XmlDocument* out);
// A new document from the text: S_OK, or S_FALSE with an empty document when the
// text does not parse.
HRESULT LoadXmlString(QStringView text, XmlDocument* out);
// A new document from a file: E_INVALIDARG for an empty path or no out pointer;
// S_FALSE with an empty document when the file cannot be read or does not parse.
HRESULT LoadXmlFile(const QString& path, XmlDocument* out);
// Parses the text into a new document and gives the first node the XPath selects,
// or the document itself when xpath is empty. E_POINTER for no out pointer,
// S_FALSE (no node) when the text does not parse or nothing matches.
HRESULT CreateNodeFromXml(QStringView text, QStringView xpath, XmlNode* out);
// The root element of the parsed text.
HRESULT CreateNodeFromXmlText(QStringView text, XmlNode* out);
// Formats the text printf-style (platform::FormatText) and gives its root element.
// Every text argument is XML-escaped on the way in (XmlEscape), so pass texts as
// they are; numbers are inserted as they are. E_POINTER for no out pointer,
// E_INVALIDARG when *out already holds a node.
HRESULT CreateNodeFromFormatV(XmlNode* out, QStringView format, std::span<const platform::FormatArg> args);
inline HRESULT CreateNodeFromFormat(XmlNode* out, QStringView format,
                                    std::initializer_list<platform::FormatArg> args = {})
{
    return CreateNodeFromFormatV(out, format, std::span<const platform::FormatArg>(args.begin(), args.size()));
}
// LoadXmlFile, then the first node the XPath selects, or the document.
HRESULT LoadXmlFileNode(const QString& path, QStringView xpath, XmlNode* out);

// ---- Selection and reading --------------------------------------------------

// The first match in document order: S_OK, S_FALSE (and a null node) for no
// match, E_INVALIDARG for no node or no out pointer, E_FAIL for a bad XPath.
HRESULT SelectSingleNode(const XmlNode& node, QStringView xpath, XmlNode* out, const XPathVariables& vars = {});
// The text of the first match; no match gives S_OK and a null text.
HRESULT GetNodeTextByXPath(const XmlNode& node, QStringView xpath, QString* out, const XPathVariables& vars = {});
// An element's attribute as a text variant: S_OK; S_FALSE and a null variant
// when the attribute is missing; E_INVALIDARG for no node or no name.
HRESULT GetElementAttribute(const XmlNode& node, QStringView name, platform::Variant* out);

// The helpers that fill containers append (or insert) and keep what was there;
// E_POINTER for no node or no container, E_FAIL for a bad XPath.
HRESULT SelectNodesToVector(const XmlNode& node, QStringView xpath, std::vector<XmlNode>* out,
                            const XPathVariables& vars = {});
HRESULT SelectNodeTextsToVector(const XmlNode& node, QStringView xpath, std::vector<QString>* out,
                                const XPathVariables& vars = {});
// map[node name] = node text; an attribute is stored under its name (no "@");
// a later node of the same name replaces the earlier text.
HRESULT SelectNodeTextsToMap(const XmlNode& node, QStringView xpath, std::map<QString, QString>* out,
                             const XPathVariables& vars = {});
// map[value of the attribute] = node text (a node without the attribute under "").
HRESULT ReadAttributeMap(const XmlNode& node, QStringView xpath, QStringView attribute,
                         std::map<QString, QString>* out, const XPathVariables& vars = {});
// map[node name] = node, a later node of the same name replacing the earlier;
// 0 also when nothing matched.
HRESULT LoadNodeMap(const XmlNode& node, QStringView xpath, std::map<QString, XmlNode>* out,
                    const XPathVariables& vars = {});
// LoadNodeMap with an XPath formatted printf-style. Only numbers may be
// formatted into an XPath; bind texts with LoadNodeMap and XPathVariables.
template <class... Numbers>
    requires(std::is_arithmetic_v<Numbers> && ...)
HRESULT SelectNodesToNodeMapFormat(const XmlNode& node, std::map<QString, XmlNode>* out, QStringView xpathFormat,
                                   Numbers... numbers)
{
    return LoadNodeMap(node, platform::FormatText(xpathFormat, {platform::FormatArg(numbers)...}), out);
}

// ---- Changing ---------------------------------------------------------------

// Writes the text only when it differs from the node's text: S_OK written,
// S_FALSE equal (the document is not touched), E_INVALIDARG for no node.
HRESULT SetNodeTextIfChanged(const XmlNode& node, const QString& text);
// Without a name: SetNodeTextIfChanged. With a name: absent and no value S_FALSE;
// absent with a value: set, S_OK; present and equal: S_FALSE; present and
// different: set, S_OK; present and no value: removed, S_OK.
// E_INVALIDARG for no element.
HRESULT SetElementAttribute(const XmlNode& element, QStringView name, const std::optional<QString>& value);
// Without a name the node's text, else the element's attribute, as above.
HRESULT SetNodeValue(const XmlNode& node, QStringView name, const QString& value);
// Removes the node from its parent; `node` becomes null. `removed`, when given,
// gets a copy of the removed node in a document of its own.
// E_INVALIDARG for no node or a node without parent.
HRESULT RemoveNode(XmlNode& node, XmlNode* removed = nullptr);
// Removes each node, from the last to the first; stops at and returns the first error.
HRESULT RemoveNodes(std::vector<XmlNode>& nodes);
// Puts a line break between adjacent tags (every "><" becomes ">\n<", except
// before an end tag) and reparses the text into the same document: S_OK, or
// S_FALSE when the new text does not parse (the document then stays as it was).
// E_INVALIDARG for no document.
HRESULT PrettyPrintXml(const XmlDocument& doc);

// ---- Changing texts in place ------------------------------------------------

// Changes texts of an XML file's content without printing the document anew:
// every byte outside the changed text and CDATA nodes stays as written (the
// declaration, doctype, comments, processing instructions, whitespace, line
// ends, quoting and entity references). New contents are escaped by the
// document's printer, so any text may go in.
//
// Load the content, select nodes in Document() with the helpers above, change
// texts only through SetText (never through the document), then take Result().
class XmlInPlaceEditor {
public:
    // Parses UTF-8 without a byte-order mark, with the rules of LoadXml but
    // keeping every node: S_OK, or S_FALSE (`error` says why) when it does not
    // parse. Edits made before are dropped.
    HRESULT Load(QByteArray utf8, QString* error = nullptr);

    XmlDocument Document() const { return doc_; }

    // Sets the content of a text or CDATA node of Document(): S_OK changed,
    // S_FALSE already equal, E_INVALIDARG for any other node.
    HRESULT SetText(const XmlNode& node, const QString& text);

    bool Changed() const { return !edits_.empty(); }
    // The loaded content with the markup of each changed node replaced.
    QByteArray Result() const;

private:
    struct Edit {
        qsizetype begin;
        qsizetype end;
        pugi::xml_node node;
    };
    XmlDocument doc_;
    QByteArray source_;
    std::vector<Edit> edits_;
};
