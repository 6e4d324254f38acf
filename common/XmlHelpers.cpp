/*
 * Wraps pugixml trees in document and node handles that share ownership of them, and builds
 * loading, XPath selection, editing and saving on top. Text comes in through Parse, and the
 * finished tree then replaces the one in the shared DocState, while nodes taken earlier stay with
 * the old tree. Selections run through WithQuery, which turns XPath exceptions into failure codes.
 * New texts and attribute values pass NodeValue before they reach the tree. XmlInPlaceEditor uses
 * the same parser but keeps the source bytes beside the tree, so that only edited texts are
 * written anew.
 */
#include "common/XmlHelpers.h"

#include <QByteArray>
#include <QStringDecoder>
#include <algorithm>
#include <exception>
#include <optional>
#include <set>
#include <string_view>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/TextCodec.h"

namespace xmldetail {
// The content a document holds now. Nodes keep the tree they were taken from.
struct DocState {
    // A load puts a new tree here instead of refilling the old one. It starts as an empty tree,
    // not as null, so the methods need to test only the state pointer.
    std::shared_ptr<pugi::xml_document> tree = std::make_shared<pugi::xml_document>();
};
}  // namespace xmldetail

using xmldetail::DocState;

// Lets the free functions build handles and reach the state and tree inside them. A node made from
// another takes over both its state and its tree, so walking on from an old node stays in the old
// tree even after the document was loaded again.
struct XmlNodeAccess {
    static XmlNode Make(const std::shared_ptr<DocState>& state, const std::shared_ptr<pugi::xml_document>& tree,
                        pugi::xml_node node, pugi::xml_attribute attr = {})
    {
        // An empty pugixml result becomes a plain null node, so callers can wrap the outcome of a
        // lookup or an append without testing it first.
        if (!node && !attr)
            return XmlNode();
        return XmlNode(state, tree, node, attr);
    }
    static XmlNode Make(const XmlNode& from, const pugi::xpath_node& xn)
    {
        // For an attribute, node() of an XPath result is empty and parent() is the element that
        // carries it. The handle keeps that element beside the attribute, which is what Parent
        // later returns.
        if (xn.attribute())
            return Make(from.state_, from.tree_, xn.parent(), xn.attribute());
        return Make(from.state_, from.tree_, xn.node());
    }
    static XmlNode Make(const XmlNode& from, pugi::xml_node node) { return Make(from.state_, from.tree_, node); }
    static pugi::xpath_node Context(const XmlNode& n)
    {
        // An attribute is passed on together with its element, so that a path such as ".." can be
        // evaluated from it.
        return n.attr_ ? pugi::xpath_node(n.attr_, n.node_) : pugi::xpath_node(n.node_);
    }
    static const std::shared_ptr<pugi::xml_document>& Tree(const XmlNode& n) { return n.tree_; }
    static const std::shared_ptr<DocState>& State(const XmlDocument& d) { return d.state_; }
    static XmlDocument Doc(std::shared_ptr<DocState> s) { return XmlDocument(std::move(s)); }
};

namespace {

std::string Utf8(QStringView text) { return text.toUtf8().toStdString(); }
QString FromUtf8(const char* text) { return QString::fromUtf8(text); }

// A text as a node's value: one with a NUL, which would cut it short, is
// refused; the other characters a document cannot hold are dropped (never
// written as references a strict reader refuses), with a warning.
std::optional<std::string> NodeValue(const QString& text)
{
    if (text.contains(QChar(0))) {
        qCWarning(lcCommon) << "A text with a NUL character is refused for an XML document";
        return std::nullopt;
    }
    int dropped = 0;
    const QString kept = WithoutNonXmlChars(text, &dropped);
    if (dropped > 0)
        qCWarning(lcCommon) << "Dropped" << dropped << "characters that an XML document cannot hold";
    return Utf8(kept);
}

// pugixml hands its output over in pieces, so write appends instead of assigning.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// Raw output adds no indents or line breaks, which would otherwise become part of the content, and
// pugixml puts no declaration of its own in front.
constexpr unsigned kOutputFlags = pugi::format_raw | pugi::format_no_declaration;

QString Serialize(pugi::xml_node node)
{
    StringWriter w;
    node.print(w, "", kOutputFlags, pugi::encoding_utf8);
    return QString::fromStdString(w.out);
}

// Visits the nodes below `top` in document order (without recursion, so deep
// documents cannot exhaust the stack) until `visit` returns true.
template <class Visit>
void ForEachDescendant(pugi::xml_node top, Visit&& visit)
{
    pugi::xml_node cur = top.first_child();
    while (cur) {
        // The walk goes on from cur after the visit, so visit may change the node's value but must
        // not remove the node.
        if (visit(cur))
            return;
        if (cur.first_child()) {
            cur = cur.first_child();
            continue;
        }
        // Without children, climb until a node has a next sibling, but never past top, so nothing
        // beside top is visited. For children b (holding c) and d the order is b, c, then up to b
        // and across to d.
        while (cur && cur != top && !cur.next_sibling())
            cur = cur.parent();
        if (!cur || cur == top)
            return;
        cur = cur.next_sibling();
    }
}

// True when elements below `top` nest more than `limit` deep.
bool NestsDeeperThan(pugi::xml_node top, int limit)
{
    int depth = 1;  // of `cur` below `top`
    pugi::xml_node cur = top.first_child();
    while (cur) {
        // The children of top have depth 1. With a limit of 2, an element at depth 3 is the first
        // one refused, while text at depth 3 is still accepted.
        if (depth > limit && cur.type() == pugi::node_element)
            return true;
        if (cur.first_child()) {
            cur = cur.first_child();
            ++depth;
            continue;
        }
        while (cur != top && !cur.next_sibling()) {
            cur = cur.parent();
            --depth;
        }
        if (cur == top)
            return false;
        cur = cur.next_sibling();
    }
    return false;
}

// True when an element at or below `top` names one attribute twice.
bool HasRepeatedAttribute(pugi::xml_node top)
{
    auto repeated = [](pugi::xml_node n) {
        // The same first and last attribute means none or just one, where nothing can repeat, so
        // the set is built only from two attributes on. Its views point at the names in the tree
        // and need no copies.
        if (n.type() != pugi::node_element || n.first_attribute() == n.last_attribute())
            return false;
        std::set<std::string_view> names;
        for (pugi::xml_attribute a : n.attributes())
            if (!names.insert(a.name()).second)
                return true;
        return false;
    };
    // ForEachDescendant does not visit top itself, so it is tested first. The assignment inside
    // the lambda below both records the result and ends the walk.
    bool found = repeated(top);
    if (!found)
        ForEachDescendant(top, [&](pugi::xml_node n) { return found = repeated(n); });
    return found;
}

// The value without the characters an XML document cannot hold (IsXmlChar),
// worked on UTF-8: the control characters but tab, line feed and carriage
// return, and U+FFFE and U+FFFF. Empty when there is nothing to drop.
std::optional<std::string> WithoutNonXmlBytes(std::string_view value, int* dropped)
{
    auto bad = [&](std::size_t i) -> std::size_t {  // bytes of a character to drop at i, or 0
        const auto b = static_cast<unsigned char>(value[i]);
        if (b < 0x20)
            return b == '\t' || b == '\n' || b == '\r' ? 0 : 1;
        // In UTF-8, U+FFFE is EF BF BE and U+FFFF is EF BF BF. The mask clears the lowest bit, so
        // one comparison catches both; U+FFFD, EF BF BD, gives BC and stays.
        if (b == 0xEF && i + 2 < value.size() && static_cast<unsigned char>(value[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(value[i + 2]) & 0xFE) == 0xBE)
            return 3;
        return 0;
    };
    // The first pass only searches, so a value with nothing to drop is not copied and its caller
    // leaves the node alone. For "ab", character 1, "c" it stops at index 2; the copy starts as
    // "ab", skips one byte and takes the "c".
    std::size_t i = 0;
    while (i < value.size() && bad(i) == 0)
        ++i;
    if (i == value.size())
        return std::nullopt;
    std::string kept(value.substr(0, i));
    while (i < value.size()) {
        if (const std::size_t n = bad(i)) {
            // Added to, not reset, so that one counter can run over all values of a document.
            ++*dropped;
            i += n;
        } else {
            kept += value[i++];
        }
    }
    return kept;
}

// Drops from the texts and attribute values below `top` what a document
// cannot hold, as a later write would: what is read is then what is saved. A
// text left blank goes too, as the reader (which keeps no blank text) drops it
// when the saved document is read again.
int DropNonXmlCharacters(pugi::xml_node top)
{
    int dropped = 0;
    std::vector<pugi::xml_node> blank;
    ForEachDescendant(top, [&](pugi::xml_node n) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            if (auto kept = WithoutNonXmlBytes(n.value(), &dropped)) {
                n.set_value(kept->c_str());
                // Only plain text is collected for removal; a CDATA section keeps its node even
                // when nothing but blanks is left in it.
                if (n.type() == pugi::node_pcdata &&
                    kept->find_first_not_of(" \t\r\n") == std::string::npos)
                    blank.push_back(n);
            }
        }
        for (pugi::xml_attribute a : n.attributes())
            if (auto kept = WithoutNonXmlBytes(a.value(), &dropped))
                a.set_value(kept->c_str());
        return false;
    });
    // Removed only now, because ForEachDescendant still needs a visited node to find the next one.
    for (pugi::xml_node n : blank)
        n.parent().remove_child(n);
    return dropped;
}

// Parses UTF-8 into a new tree. A document must hold exactly one root element
// and nothing but markup around it. The tree is parsed in place: its names and
// texts point into `utf8`, which lives as long as the tree does, so that a long
// text is not copied once more.
std::shared_ptr<pugi::xml_document> Parse(QByteArray utf8, unsigned options, QString* error)
{
    // Buffer and tree live in one object. The tree is declared last and therefore destroyed first,
    // while the text it points into still exists.
    struct Parsed {
        QByteArray text;
        pugi::xml_document tree;
    };
    auto parsed = std::make_shared<Parsed>();
    parsed->text = std::move(utf8);
    // This shared pointer points at the tree but counts as an owner of the whole Parsed object, so
    // the buffer stays until the last node or document lets go of the tree.
    std::shared_ptr<pugi::xml_document> tree(parsed, &parsed->tree);
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        qCDebug(lcCommon).noquote() << "XML does not parse:" << why;
        return std::shared_ptr<pugi::xml_document>();
    };
    // Parsed as a fragment so that text around the root element is seen and refused below.
    const unsigned fragment = options | pugi::parse_fragment;
    QByteArray& text = parsed->text;
    // Parsing in place overwrites the buffer. The non-const data() first detaches a QByteArray
    // that shares its bytes, so the caller's copy is not touched; XmlInPlaceEditor::Load depends
    // on this to keep its source as it was.
    pugi::xml_parse_result r =
        text.isEmpty() ? tree->load_buffer("", 0, fragment, pugi::encoding_utf8)
                       : tree->load_buffer_inplace(text.data(), static_cast<size_t>(text.size()), fragment,
                                                   pugi::encoding_utf8);
    if (!r)
        return fail(QStringLiteral("%1 at offset %2").arg(QString::fromUtf8(r.description())).arg(r.offset));
    int elements = 0;
    for (pugi::xml_node n = tree->first_child(); n; n = n.next_sibling()) {
        switch (n.type()) {
        case pugi::node_element:
            ++elements;
            break;
        // Blank text beside the root element shows up here only when the options keep blank text,
        // as PrettyPrintXml and the in-place editor ask for, and it is accepted. Anything else is
        // refused.
        case pugi::node_pcdata:
        case pugi::node_cdata:
            if (!QString::fromUtf8(n.value()).trimmed().isEmpty())
                return fail(QStringLiteral("text outside the root element"));
            break;
        default:
            break;
        }
    }
    if (elements != 1)
        return fail(elements == 0 ? QStringLiteral("no root element") : QStringLiteral("more than one root element"));
    // pugixml itself accepts deep nesting and repeated attribute names, so both are checked on the
    // finished tree.
    if (NestsDeeperThan(*tree, kMaxXmlElementDepth))
        return fail(QStringLiteral("elements nest deeper than %1 levels").arg(kMaxXmlElementDepth));
    if (HasRepeatedAttribute(tree->document_element()))
        return fail(QStringLiteral("an attribute is repeated"));
    return tree;
}

// ---- Decoding of files ---------------------------------------------------------------

// The value of the encoding pseudo-attribute of an XML declaration at the start
// of bytes in an ASCII-compatible encoding; empty when there is none.
QByteArray DeclaredEncoding(QByteArrayView bytes)
{
    if (!bytes.startsWith("<?xml"))
        return {};
    // The end of the declaration is looked for in the first 1024 bytes only, so a file that never
    // closes it is not searched to its end. Such a file counts as having no declared encoding.
    const qsizetype end = bytes.first(std::min<qsizetype>(bytes.size(), 1024)).indexOf("?>");
    if (end < 0)
        return {};
    const QByteArrayView declaration = bytes.first(end);
    qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return {};
    // Skips the 8 letters of "encoding". Blanks may stand on both sides of the equals sign, and
    // the value must end with the quote character it began with: encoding = 'latin1' gives latin1.
    at += 8;
    auto skipBlanks = [&] {
        while (at < declaration.size() && (declaration[at] == ' ' || declaration[at] == '\t' ||
                                            declaration[at] == '\r' || declaration[at] == '\n'))
            ++at;
    };
    skipBlanks();
    if (at >= declaration.size() || declaration[at] != '=')
        return {};
    ++at;
    skipBlanks();
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return {};
    const char quote = declaration[at++];
    const qsizetype close = declaration.indexOf(quote, at);
    if (close < 0)
        return {};
    return declaration.sliced(at, close - at).toByteArray();
}

// Decodes bytes with a decoder that reports invalid input instead of replacing it.
std::optional<QString> DecodeStrictly(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    // Stateless makes a character that is cut off at the end of the bytes an error; otherwise the
    // decoder would hold it back and wait for more input.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The text of an XML file's bytes: a byte-order mark decides, else the
// encoding of the declaration, else UTF-8. Nothing (and *why) when the
// encoding is unknown or the bytes are not valid in it.
std::optional<QString> DecodeXmlFile(QByteArrayView bytes, QString* why)
{
    using Enc = QStringConverter::Encoding;
    auto refuse = [&](const QString& reason) -> std::optional<QString> {
        *why = reason;
        return std::nullopt;
    };
    auto strictly = [&](Enc encoding, QByteArrayView body, const char* name) {
        std::optional<QString> text = DecodeStrictly(encoding, body);
        if (!text)
            *why = QStringLiteral("the file holds bytes that are not valid %1").arg(QLatin1String(name));
        return text;
    };
    // The bytes of the mark are cut off before decoding, three for UTF-8 and two for UTF-16, so
    // the mark does not become part of the text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return strictly(Enc::Utf8, bytes.sliced(3), "UTF-8");
    if (bytes.startsWith("\xFF\xFE"))
        return strictly(Enc::Utf16LE, bytes.sliced(2), "UTF-16");
    if (bytes.startsWith("\xFE\xFF"))
        return strictly(Enc::Utf16BE, bytes.sliced(2), "UTF-16");
    // UTF-16 without a mark, recognised by its first characters "<?"
    if (bytes.startsWith(QByteArrayView("<\0?\0", 4)))
        return strictly(Enc::Utf16LE, bytes, "UTF-16");
    // The length is given because a view made from a literal ends at its first NUL. Here that
    // would leave an empty prefix, which every file starts with.
    if (bytes.startsWith(QByteArrayView("\0<\0?", 4)))
        return strictly(Enc::Utf16BE, bytes, "UTF-16");

    // Lower case makes the comparisons below independent of how the name is written. A declaration
    // that is missing or cannot be read gives an empty name and so falls to UTF-8.
    const QByteArray declared = DeclaredEncoding(bytes).toLower();
    if (declared.isEmpty() || declared == "utf-8" || declared == "utf8")
        return strictly(Enc::Utf8, bytes, "UTF-8");
    if (declared == "windows-1252" || declared == "cp1252")
        return platform::FromAnsi(bytes);  // every byte has its character
    if (declared == "iso-8859-1" || declared == "latin1" || declared == "iso_8859-1" || declared == "l1")
        return QString::fromLatin1(bytes);
    if (declared == "us-ascii" || declared == "ascii") {
        for (char c : bytes)
            if (static_cast<unsigned char>(c) >= 0x80)
                return refuse(QStringLiteral("the file holds bytes that are not valid US-ASCII"));
        return QString::fromLatin1(bytes);
    }
    // The declaration could be read byte by byte and the UTF-16 tests above did not match, so the
    // name contradicts the bytes and decoding by it would give nonsense.
    if (declared == "utf-16" || declared == "utf-16le" || declared == "utf-16be")
        return refuse(QStringLiteral("the file declares UTF-16 but is not written in it"));
    // The name comes from the file and can be long, so the message quotes at most 40 characters of
    // it.
    return refuse(QStringLiteral("the declared encoding \"%1\" is not supported")
                      .arg(QString::fromLatin1(declared.left(40))));
}

// Compiles the XPath with its variables and hands the query to `use`.
template <class Use>
HRESULT WithQuery(QStringView xpath, const XPathVariables& vars, Use&& use)
{
    try {
        // The compiled query refers to this set while it is evaluated, so the set is declared
        // first and outlives it.
        pugi::xpath_variable_set set;
        for (const auto& [name, value] : vars.Values()) {
            const std::string n = Utf8(name);
            // pugixml refuses a name that is already in the set with the other type: a text "a"
            // followed by a number "a" ends in E_INVALIDARG. With the same type, the later value
            // replaces the earlier one.
            bool ok = std::holds_alternative<QString>(value)
                          ? set.set(n.c_str(), Utf8(std::get<QString>(value)).c_str())
                          : set.set(n.c_str(), std::get<double>(value));
            if (!ok)
                return E_INVALIDARG;
        }
        pugi::xpath_query q(Utf8(xpath).c_str(), vars.IsEmpty() ? nullptr : &set);
        if (!q)
            return E_FAIL;
        return use(q);
    } catch (const std::exception& e) {
        // Covers compiling and evaluating alike: a syntax error, a variable that was not set, or
        // an expression that yields a number where nodes are asked for.
        qCDebug(lcCommon) << "XPath" << xpath << "fails:" << e.what();
        return E_FAIL;
    }
}

// Runs `each` on every selected node in document order.
template <class Each>
HRESULT ForEachSelected(const XmlNode& node, QStringView xpath, const XPathVariables& vars, Each&& each)
{
    if (node.IsNull())
        return E_POINTER;
    return WithQuery(xpath, vars, [&](const pugi::xpath_query& q) -> HRESULT {
        // The whole selection is gathered before the first call of `each`. pugixml does not
        // promise an order for it, so it is sorted; the map readers below rely on that when two
        // nodes share a key.
        pugi::xpath_node_set set = q.evaluate_node_set(XmlNodeAccess::Context(node));
        set.sort();
        for (const pugi::xpath_node& xn : set)
            each(XmlNodeAccess::Make(node, xn));
        return S_OK;
    });
}

bool CanHoldChildren(const XmlNode& n)
{
    return n.Type() == XmlNodeType::Element || n.Type() == XmlNodeType::Document;
}

bool HasElementChild(pugi::xml_node n)
{
    // Comments and processing instructions do not count, so a document that holds only those can
    // still take its root element.
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return true;
    return false;
}

}  // namespace

// ---- XmlNode ------------------------------------------------------------------

XmlNodeType XmlNode::Type() const
{
    // Must be tested before the node: for an attribute, node_ is the element that carries it and
    // would be reported as Element.
    if (attr_)
        return XmlNodeType::Attribute;
    switch (node_.type()) {
    case pugi::node_null:
        return XmlNodeType::Null;
    case pugi::node_document:
        return XmlNodeType::Document;
    case pugi::node_element:
        return XmlNodeType::Element;
    case pugi::node_pcdata:
        return XmlNodeType::Text;
    case pugi::node_cdata:
        return XmlNodeType::CData;
    case pugi::node_comment:
        return XmlNodeType::Comment;
    case pugi::node_pi:
    case pugi::node_declaration:
        return XmlNodeType::ProcessingInstruction;
    default:
        return XmlNodeType::Other;
    }
}

QString XmlNode::Name() const
{
    // Kinds without a name of their own get a fixed one. In the maps keyed by Name, all selected
    // text nodes therefore share the key "#text".
    switch (Type()) {
    case XmlNodeType::Null:
        return QString();
    case XmlNodeType::Attribute:
        return FromUtf8(attr_.name());
    case XmlNodeType::Document:
        return QStringLiteral("#document");
    case XmlNodeType::Text:
        return QStringLiteral("#text");
    case XmlNodeType::CData:
        return QStringLiteral("#cdata-section");
    case XmlNodeType::Comment:
        return QStringLiteral("#comment");
    default:
        return FromUtf8(node_.name());
    }
}

QString XmlNode::Text() const
{
    if (attr_)
        return FromUtf8(attr_.value());
    if (!node_)
        return QString();
    if (node_.type() != pugi::node_element && node_.type() != pugi::node_document)
        return FromUtf8(node_.value());
    std::string out;
    // Joins texts at every depth in document order and leaves out comments: an element with the
    // text "x", a child holding "y" and a CDATA section "z" gives "xyz".
    ForEachDescendant(node_, [&](pugi::xml_node n) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            out += n.value();
        return false;
    });
    return QString::fromStdString(out);
}

HRESULT XmlNode::SetText(const QString& text)
{
    const XmlNodeType type = Type();
    if (type != XmlNodeType::Attribute && type != XmlNodeType::Text && type != XmlNodeType::CData &&
        type != XmlNodeType::Comment && type != XmlNodeType::Element)
        return E_INVALIDARG;
    // Checked before anything changes, so a refused text leaves the old content in place.
    const std::optional<std::string> value = NodeValue(text);
    if (!value)
        return E_INVALIDARG;
    const std::string& v = *value;
    switch (type) {
    case XmlNodeType::Attribute:
        return attr_.set_value(v.c_str()) ? S_OK : E_FAIL;
    case XmlNodeType::Element:
        // Removes all children, elements as well as texts. Handles taken to any of them earlier
        // must not be used afterwards.
        while (pugi::xml_node c = node_.first_child())
            node_.remove_child(c);
        // An empty text leaves the element without children instead of adding an empty text node.
        if (!v.empty() && !node_.append_child(pugi::node_pcdata).set_value(v.c_str()))
            return E_FAIL;
        return S_OK;
    default:  // text, CDATA, comment
        return node_.set_value(v.c_str()) ? S_OK : E_FAIL;
    }
}

QString XmlNode::Xml() const
{
    if (attr_)
        return FromUtf8(attr_.name()) + QStringLiteral("=\"") + XmlEscape(Text()) + QChar('"');
    if (!node_)
        return QString();
    return Serialize(node_);
}

std::optional<QString> XmlNode::Attribute(QStringView name) const
{
    if (Type() != XmlNodeType::Element)
        return std::nullopt;
    pugi::xml_attribute a = node_.attribute(Utf8(name).c_str());
    if (!a)
        return std::nullopt;
    return FromUtf8(a.value());
}

HRESULT XmlNode::SetAttribute(QStringView name, const QString& value)
{
    if (Type() != XmlNodeType::Element || !IsXmlName(name))
        return E_INVALIDARG;
    const std::string n = Utf8(name);
    // Converted before the attribute is looked up or added, so that a refused value does not leave
    // a new, empty attribute behind.
    const std::optional<std::string> v = NodeValue(value);
    if (!v)
        return E_INVALIDARG;
    pugi::xml_attribute a = node_.attribute(n.c_str());
    if (!a)
        a = node_.append_attribute(n.c_str());
    return a && a.set_value(v->c_str()) ? S_OK : E_FAIL;
}

HRESULT XmlNode::RemoveAttribute(QStringView name)
{
    if (Type() != XmlNodeType::Element)
        return E_INVALIDARG;
    return node_.remove_attribute(Utf8(name).c_str()) ? S_OK : S_FALSE;
}

XmlNode XmlNode::Parent() const
{
    if (attr_)
        return XmlNodeAccess::Make(*this, node_);
    return node_ ? XmlNodeAccess::Make(*this, node_.parent()) : XmlNode();
}

// Without the attr_ test, this and the next methods would walk from the element that carries the
// attribute, since node_ holds that element.
XmlNode XmlNode::FirstChild() const { return attr_ ? XmlNode() : XmlNodeAccess::Make(*this, node_.first_child()); }
XmlNode XmlNode::LastChild() const { return attr_ ? XmlNode() : XmlNodeAccess::Make(*this, node_.last_child()); }
XmlNode XmlNode::NextSibling() const { return attr_ ? XmlNode() : XmlNodeAccess::Make(*this, node_.next_sibling()); }
XmlNode XmlNode::PreviousSibling() const
{
    return attr_ ? XmlNode() : XmlNodeAccess::Make(*this, node_.previous_sibling());
}

XmlNode XmlNode::FirstDescendant(QStringView name) const
{
    if (attr_ || !node_)
        return XmlNode();
    const QByteArray wanted = name.toUtf8();
    pugi::xml_node found;
    ForEachDescendant(node_, [&](pugi::xml_node n) {
        // Only nodes below this one are compared, not the node itself. The returned flag ends the
        // walk at the first match in document order.
        if (n.type() == pugi::node_element && wanted == n.name())
            found = n;
        return bool(found);
    });
    return XmlNodeAccess::Make(*this, found);
}

std::vector<XmlNode> XmlNode::ChildNodes() const
{
    std::vector<XmlNode> out;
    if (attr_)
        return out;
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling())
        out.push_back(XmlNodeAccess::Make(*this, c));
    return out;
}

int XmlNode::ChildCount() const
{
    int n = 0;
    if (!attr_)
        for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling())
            ++n;
    return n;
}

XmlNode XmlNode::AppendElement(QStringView name)
{
    if (!CanHoldChildren(*this) || !IsXmlName(name))
        return XmlNode();
    // A document has a single root element, so a second one is refused with a null node.
    if (Type() == XmlNodeType::Document && HasElementChild(node_))
        return XmlNode();
    return XmlNodeAccess::Make(*this, node_.append_child(Utf8(name).c_str()));
}

XmlNode XmlNode::InsertElementAfter(QStringView name)
{
    // The parent must be an element; otherwise a sibling of the root would become a second root.
    if (Type() != XmlNodeType::Element || !IsXmlName(name) || node_.parent().type() != pugi::node_element)
        return XmlNode();
    return XmlNodeAccess::Make(*this, node_.parent().insert_child_after(Utf8(name).c_str(), node_));
}

XmlNode XmlNode::AppendText(const QString& text)
{
    if (Type() != XmlNodeType::Element)
        return XmlNode();
    const std::optional<std::string> v = NodeValue(text);
    if (!v)
        return XmlNode();
    // Always a node of its own, even when the last child is a text already. After saving and
    // loading, neighbouring texts come back as one.
    pugi::xml_node t = node_.append_child(pugi::node_pcdata);
    if (!t.set_value(v->c_str()))
        return XmlNode();
    return XmlNodeAccess::Make(*this, t);
}

HRESULT XmlNode::AppendChild(XmlNode& child)
{
    if (!CanHoldChildren(*this) || child.IsNull() || child.attr_)
        return E_INVALIDARG;
    XmlNode source = child.Type() == XmlNodeType::Document ? child.OwnerDocument().DocumentElement() : child;
    if (source.IsNull())
        return E_INVALIDARG;
    if (Type() == XmlNodeType::Document) {
        // Directly under a document only a first root element, comments and processing
        // instructions may stand; text there would make the saved document unreadable for Parse.
        const bool isElement = source.Type() == XmlNodeType::Element;
        if ((isElement && HasElementChild(node_)) ||
            (!isElement && source.Type() != XmlNodeType::Comment && source.Type() != XmlNodeType::ProcessingInstruction))
            return E_INVALIDARG;
    }
    pugi::xml_node appended;
    // Within one tree the node is moved and leaves its old place. pugixml cannot move nodes
    // between trees, so from another tree it is copied and the source stays where it was.
    if (source.tree_ == tree_) {
        for (pugi::xml_node up = node_; up; up = up.parent())
            if (up == source.node_)
                return E_INVALIDARG;  // would become its own descendant
        appended = node_.append_move(source.node_);
    } else {
        appended = node_.append_copy(source.node_);
    }
    if (!appended)
        return E_FAIL;
    // The caller's handle now refers to the node in its new place, so later changes through it
    // reach this document and not the source of a copy.
    child = XmlNodeAccess::Make(*this, appended);
    return S_OK;
}

// The document shares the state, not this node's tree. After a new load it shows the new content,
// while this node still belongs to the old one.
XmlDocument XmlNode::OwnerDocument() const { return state_ ? XmlNodeAccess::Doc(state_) : XmlDocument(); }

// ---- XmlDocument ----------------------------------------------------------------

XmlDocument XmlDocument::Create() { return XmlDocument(std::make_shared<DocState>()); }

XmlNode XmlDocument::AsNode() const
{
    if (!state_)
        return XmlNode();
    return XmlNodeAccess::Make(state_, state_->tree, static_cast<pugi::xml_node>(*state_->tree));
}

XmlNode XmlDocument::DocumentElement() const
{
    if (!state_)
        return XmlNode();
    return XmlNodeAccess::Make(state_, state_->tree, state_->tree->document_element());
}

bool XmlDocument::IsEmpty() const { return !state_ || !state_->tree->first_child(); }

HRESULT XmlDocument::LoadXml(QStringView text, QString* error)
{
    if (!state_)
        return E_INVALIDARG;
    auto tree = Parse(text.toUtf8(), pugi::parse_default, error);
    if (tree) {
        // Done on the parsed tree and not on the text, because a reference such as "&#1;" turns
        // into the character itself only during parsing.
        if (const int dropped = DropNonXmlCharacters(*tree))
            qCWarning(lcCommon) << "Dropped" << dropped << "characters that an XML document cannot hold";
    }
    // Failed parsing empties the document instead of leaving its former content. The result is
    // then S_FALSE, which FAILED() does not catch, so callers must compare with S_OK.
    state_->tree = tree ? tree : std::make_shared<pugi::xml_document>();
    return tree ? S_OK : S_FALSE;
}

HRESULT XmlDocument::Load(const QString& path, QString* error)
{
    if (!state_)
        return E_INVALIDARG;
    auto bytes = platform::ReadWholeFile(path);
    if (!bytes) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        // As after failed parsing, the document ends up empty, so older content is not mistaken
        // for that of this file.
        state_->tree = std::make_shared<pugi::xml_document>();
        return S_FALSE;
    }
    QString why;
    const std::optional<QString> text = DecodeXmlFile(*bytes, &why);
    if (!text) {
        // never loaded with replaced characters: a later save would make the loss permanent
        qCWarning(lcCommon).noquote() << "The file" << path << "is not read:" << why;
        if (error)
            *error = why;
        state_->tree = std::make_shared<pugi::xml_document>();
        return S_FALSE;
    }
    // LoadXml encodes the text as UTF-8 again and tells the parser so; the encoding named in the
    // declaration has no further effect.
    return LoadXml(*text, error);
}

HRESULT XmlDocument::Save(const QString& path, QString* error) const
{
    if (!state_)
        return E_INVALIDARG;
    // The output is UTF-8, and LoadXml keeps no declaration node that could still name another
    // encoding. A file read as windows-1252 is thus saved as UTF-8 and read as such next time.
    return platform::WriteFileAtomically(path, Xml().toUtf8(), error) ? S_OK : E_FAIL;
}

QString XmlDocument::Xml() const { return state_ ? Serialize(*state_->tree) : QString(); }

// ---- XPathVariables ---------------------------------------------------------------

XPathVariables& XPathVariables::Set(const QString& name, const QString& text)
{
    values_.emplace_back(name, text);
    return *this;
}

XPathVariables& XPathVariables::Set(const QString& name, double number)
{
    values_.emplace_back(name, number);
    return *this;
}

// ---- Creation and loading -----------------------------------------------------------

HRESULT CreateDomDocument(XmlDocument* out)
{
    if (!out)
        return E_POINTER;
    *out = XmlDocument::Create();
    return S_OK;
}

HRESULT CreateXmlDocument2(XmlDocument* out)
{
    if (!out)
        return E_POINTER;
    // Only a null handle is filled. CreateDomDocument, in contrast, replaces whatever *out refers
    // to.
    if (!out->IsNull())
        return E_INVALIDARG;
    return CreateDomDocument(out);
}

HRESULT LoadXmlString(QStringView text, XmlDocument* out)
{
    if (!out)
        return E_POINTER;
    *out = XmlDocument::Create();
    // Loading into a new document leaves others that shared the former one unchanged. When parsing
    // fails, *out is an empty document, not a null one.
    return out->LoadXml(text);
}

HRESULT LoadXmlFile(const QString& path, XmlDocument* out)
{
    if (!out || path.isEmpty())
        return E_INVALIDARG;
    *out = XmlDocument::Create();
    return out->Load(path);
}

namespace {
HRESULT NodeOfDocument(HRESULT loaded, const XmlDocument& doc, QStringView xpath, XmlNode* out)
{
    // Loading reports bad content as S_FALSE. Here that becomes E_FAIL, so that S_FALSE keeps one
    // meaning for the caller: the XPath selected nothing. An empty XPath stands for the document
    // node.
    if (loaded != S_OK)
        return E_FAIL;
    if (xpath.isEmpty()) {
        *out = doc.AsNode();
        return S_OK;
    }
    return SelectSingleNode(doc, xpath, out);
}
}  // namespace

HRESULT CreateNodeFromXml(QStringView text, QStringView xpath, XmlNode* out)
{
    if (!out)
        return E_POINTER;
    *out = XmlNode();
    // The document handle ends with this function, but the returned node owns a share of the state
    // and the tree and stays usable.
    XmlDocument doc;
    return NodeOfDocument(LoadXmlString(text, &doc), doc, xpath, out);
}

// From the document node, "*" selects its only element child, the root.
HRESULT CreateNodeFromXmlText(QStringView text, XmlNode* out) { return CreateNodeFromXml(text, u"*", out); }

HRESULT CreateNodeFromFormatV(XmlNode* out, QStringView format, std::span<const platform::FormatArg> args)
{
    if (!out)
        return E_POINTER;
    if (!out->IsNull())
        return E_INVALIDARG;
    // String arguments are escaped before parsing, so a value like "a<b" arrives as text and
    // cannot add elements.
    return CreateNodeFromXmlText(FormatXmlText(format, args), out);
}

HRESULT LoadXmlFileNode(const QString& path, QStringView xpath, XmlNode* out)
{
    if (!out || path.isEmpty())
        return E_INVALIDARG;
    *out = XmlNode();
    XmlDocument doc;
    return NodeOfDocument(LoadXmlFile(path, &doc), doc, xpath, out);
}

// ---- Selection and reading --------------------------------------------------------------

HRESULT SelectSingleNode(const XmlNode& node, QStringView xpath, XmlNode* out, const XPathVariables& vars)
{
    if (node.IsNull() || !out)
        return E_INVALIDARG;
    *out = XmlNode();
    return WithQuery(xpath, vars, [&](const pugi::xpath_query& q) -> HRESULT {
        // Gives the first match in document order. *out was cleared before the query, so after
        // S_FALSE or a failed query it holds no older node.
        pugi::xpath_node first = q.evaluate_node(XmlNodeAccess::Context(node));
        if (!first)
            return S_FALSE;
        *out = XmlNodeAccess::Make(node, first);
        return S_OK;
    });
}

HRESULT GetNodeTextByXPath(const XmlNode& node, QStringView xpath, QString* out, const XPathVariables& vars)
{
    if (!out)
        return E_INVALIDARG;
    XmlNode found;
    HRESULT hr = SelectSingleNode(node, xpath, &found, vars);
    // On failure *out keeps its value. A path that selects nothing is no failure here: the result
    // is S_OK with an empty text, so use SelectSingleNode where missing and empty must be told
    // apart.
    if (FAILED(hr))
        return hr;
    *out = found ? found.Text() : QString();
    return S_OK;
}

HRESULT GetElementAttribute(const XmlNode& node, QStringView name, platform::Variant* out)
{
    if (!node.IsElement() || name.isEmpty() || !out)
        return E_INVALIDARG;
    std::optional<QString> v = node.Attribute(name);
    // A missing attribute is a null value with S_FALSE; one that is there but empty gives an empty
    // text with S_OK.
    if (!v) {
        *out = platform::Variant::Null();
        return S_FALSE;
    }
    *out = platform::Variant(*v);
    return S_OK;
}

HRESULT SelectNodesToVector(const XmlNode& node, QStringView xpath, std::vector<XmlNode>* out,
                            const XPathVariables& vars)
{
    if (!out)
        return E_POINTER;
    // Results are added behind what the vector holds already; it is not cleared.
    // SelectNodeTextsToVector does the same.
    return ForEachSelected(node, xpath, vars, [&](XmlNode n) { out->push_back(std::move(n)); });
}

HRESULT SelectNodeTextsToVector(const XmlNode& node, QStringView xpath, std::vector<QString>* out,
                                const XPathVariables& vars)
{
    if (!out)
        return E_POINTER;
    return ForEachSelected(node, xpath, vars, [&](const XmlNode& n) { out->push_back(n.Text()); });
}

HRESULT SelectNodeTextsToMap(const XmlNode& node, QStringView xpath, std::map<QString, QString>* out,
                             const XPathVariables& vars)
{
    if (!out)
        return E_POINTER;
    // Entries already in the map stay unless a selected node has the same name. Of two selected
    // nodes called a with the texts 1 and 2, the later one in the document wins, so a maps to 2.
    return ForEachSelected(node, xpath, vars, [&](const XmlNode& n) { (*out)[n.Name()] = n.Text(); });
}

HRESULT ReadAttributeMap(const XmlNode& node, QStringView xpath, QStringView attribute,
                         std::map<QString, QString>* out, const XPathVariables& vars)
{
    if (!out)
        return E_POINTER;
    // The key is the attribute's value and the entry the node's text. Nodes without the attribute
    // share the empty key, where the last one stays.
    return ForEachSelected(node, xpath, vars,
                           [&](const XmlNode& n) { (*out)[n.Attribute(attribute).value_or(QString())] = n.Text(); });
}

HRESULT LoadNodeMap(const XmlNode& node, QStringView xpath, std::map<QString, XmlNode>* out,
                    const XPathVariables& vars)
{
    if (!out)
        return E_POINTER;
    return ForEachSelected(node, xpath, vars, [&](XmlNode n) { (*out)[n.Name()] = std::move(n); });
}

// ---- Changing ---------------------------------------------------------------------

HRESULT SetNodeTextIfChanged(const XmlNode& node, const QString& text)
{
    if (node.IsNull())
        return E_INVALIDARG;
    // For an element this compares the joined text of everything below it. An element whose only
    // child b holds "x" is therefore left as it is, b included, when "x" is to be set.
    if (node.Text() == text)
        return S_FALSE;
    // The copy is needed because SetText is not const; it refers to the same node, so the change
    // reaches the document.
    XmlNode n = node;
    return n.SetText(text);
}

HRESULT SetElementAttribute(const XmlNode& element, QStringView name, const std::optional<QString>& value)
{
    if (element.IsNull())
        return E_INVALIDARG;
    // An empty name stands for the node's own text, which can be set but not removed, so a missing
    // value is an error here. With a name, a missing value removes the attribute.
    if (name.isEmpty())
        return value ? SetNodeTextIfChanged(element, *value) : E_INVALIDARG;
    if (!element.IsElement())
        return E_INVALIDARG;
    XmlNode e = element;
    std::optional<QString> current = e.Attribute(name);
    if (!current)
        return value ? e.SetAttribute(name, *value) : S_FALSE;
    if (!value)
        return e.RemoveAttribute(name);
    if (*current == *value)
        return S_FALSE;
    return e.SetAttribute(name, *value);
}

HRESULT SetNodeValue(const XmlNode& node, QStringView name, const QString& value)
{
    if (node.IsNull())
        return E_INVALIDARG;
    // With an empty name, attribute and text nodes can be changed too; with a name, the node must
    // be an element.
    return name.isEmpty() ? SetNodeTextIfChanged(node, value) : SetElementAttribute(node, name, value);
}

HRESULT RemoveNode(XmlNode& node, XmlNode* removed)
{
    if (node.IsNull() || node.Type() == XmlNodeType::Attribute)
        return E_INVALIDARG;
    pugi::xml_node n = node.Raw();
    // The document node has no parent and so cannot be removed.
    pugi::xml_node parent = n.parent();
    if (!parent)
        return E_INVALIDARG;
    // The copy has to be made first, as remove_child destroys the node. It goes into a document of
    // its own, which the returned handle keeps alive.
    if (removed) {
        XmlDocument copy = XmlDocument::Create();
        XmlNode holder = copy.AsNode();
        // Appended to the tree directly, because AppendChild refuses a text node at the top of a
        // document and any kind of node can be removed here.
        pugi::xml_node c = XmlNodeAccess::Tree(holder)->append_copy(n);
        *removed = c ? XmlNodeAccess::Make(XmlNodeAccess::State(copy), XmlNodeAccess::Tree(holder), c) : XmlNode();
    }
    if (!parent.remove_child(n))
        return E_FAIL;
    // The handle is cleared because its node is gone. Other handles to the node or to anything
    // below it must not be used any more.
    node = XmlNode();
    return S_OK;
}

HRESULT RemoveNodes(std::vector<XmlNode>& nodes)
{
    // Backwards, because selections come in document order with parents before their descendants.
    // For a and its child b, b goes first; the other way round, b would be destroyed along with a
    // while its handle still waits in the vector. After a failure the nodes already removed stay
    // removed.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        HRESULT hr = RemoveNode(*it);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT PrettyPrintXml(const XmlDocument& doc)
{
    const auto& state = XmlNodeAccess::State(doc);
    if (!state)
        return E_INVALIDARG;
    QString text = doc.Xml();
    // First a line break goes between every two adjoining tags, then the one before an end tag is
    // taken back. With a holding b (text "1") and an empty c, b and c start new lines, while the
    // end tag of a stays on the line of c.
    text.replace(QStringLiteral("><"), QStringLiteral(">\n<"));
    text.replace(QStringLiteral(">\n</"), QStringLiteral("></"));
    // Blank text must be kept here, or the parser would drop the line breaks just added.
    auto tree = Parse(text.toUtf8(), pugi::parse_default | pugi::parse_ws_pcdata, nullptr);
    if (!tree)
        return S_FALSE;
    // Nodes taken before this call stay in the old tree, so changes made through them no longer
    // show in the document; select them again. When parsing fails, the document is left as it was.
    state->tree = tree;
    return S_OK;
}

// ---- XmlInPlaceEditor -----------------------------------------------------------------

namespace {
// Line ends stay as written; everything else as LoadXml reads it, plus the
// nodes it drops.
constexpr unsigned kVerbatimOptions = (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_declaration |
                                      pugi::parse_doctype | pugi::parse_comments | pugi::parse_pi |
                                      pugi::parse_ws_pcdata;
constexpr QByteArrayView kCDataOpen = "<![CDATA[";
constexpr QByteArrayView kCDataClose = "]]>";
}  // namespace

HRESULT XmlInPlaceEditor::Load(QByteArray utf8, QString* error)
{
    // The recorded edits refer to nodes and positions of the former content and would be
    // meaningless for the new one.
    edits_.clear();
    source_ = std::move(utf8);
    doc_ = XmlDocument::Create();
    auto tree = Parse(source_, kVerbatimOptions, error);
    // After a failure the document and the source are both empty, and Result gives no bytes.
    if (!tree) {
        source_.clear();
        return S_FALSE;
    }
    XmlNodeAccess::State(doc_)->tree = tree;
    return S_OK;
}

HRESULT XmlInPlaceEditor::SetText(const XmlNode& node, const QString& text)
{
    // Only text and CDATA nodes of the tree loaded last are accepted. A node from before another
    // Load has a different tree, and its position would not fit the present source.
    const XmlNodeType type = node.Type();
    if ((type != XmlNodeType::Text && type != XmlNodeType::CData) || doc_.IsNull() ||
        XmlNodeAccess::Tree(node) != XmlNodeAccess::State(doc_)->tree)
        return E_INVALIDARG;
    pugi::xml_node raw = node.Raw();
    const std::optional<std::string> value = NodeValue(text);
    if (!value)
        return E_INVALIDARG;
    if (node.Text() == text)
        return S_FALSE;
    // One node gets one edit, however often its text changes: later calls only alter the value,
    // which Result reads at the end.
    if (std::none_of(edits_.begin(), edits_.end(), [&](const Edit& e) { return e.node == raw; })) {
        // Where the node's markup lies in the content: only known while the
        // node's value still points into the parsed buffer, so before the first change.
        const ptrdiff_t at = raw.offset_debug();
        if (at < 0 || at > source_.size())
            return E_FAIL;
        Edit edit{at, -1, raw};
        if (type == XmlNodeType::Text) {
            // A literal '<' cannot occur in plain text, so the next one ends it. When the element
            // a holds just "old", its start tag takes bytes 0 to 2, the text starts at 3 and the
            // next '<' is at 6, giving the range 3 up to 6.
            const qsizetype next = source_.indexOf('<', at);
            edit.end = next < 0 ? source_.size() : next;
        } else {
            // The offset is that of the content, so the range is widened to the section's markup,
            // which Result prints again. In an element a with the CDATA content "x", the content
            // is at 12 and the section begins at 12 - 9 = 3; its close is at 13, so the range ends
            // at 16.
            edit.begin = at - kCDataOpen.size();
            const qsizetype close = source_.indexOf(kCDataClose, at);
            if (edit.begin < 0 || QByteArrayView(source_).sliced(edit.begin, kCDataOpen.size()) != kCDataOpen ||
                close < 0)
                return E_FAIL;
            edit.end = close + kCDataClose.size();
        }
        edits_.push_back(edit);
    }
    // Comes after the range was recorded, because from here on the value may lie outside the
    // parsed buffer.
    return raw.set_value(value->c_str()) ? S_OK : E_FAIL;
}

QByteArray XmlInPlaceEditor::Result() const
{
    // Edits are stored in the order of the calls, but the source is copied from front to back, so
    // a sorted copy is used and the editor itself stays unchanged.
    std::vector<Edit> edits = edits_;
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    QByteArray out;
    out.reserve(source_.size() + 64);
    qsizetype at = 0;
    for (const Edit& e : edits) {
        // Copies the untouched bytes up to the edit, prints the node with its text escaped anew,
        // and goes on behind the old range. With the range 3 up to 6 and the new text "x<y", bytes
        // 0 to 2 are followed by "x&lt;y" and then by the source from byte 6. Without edits the
        // result equals the source byte for byte.
        out.append(QByteArrayView(source_).sliced(at, e.begin - at));
        StringWriter w;
        e.node.print(w, "", kOutputFlags, pugi::encoding_utf8);
        out.append(w.out.data(), static_cast<qsizetype>(w.out.size()));
        at = e.end;
    }
    out.append(QByteArrayView(source_).sliced(at));
    return out;
}
