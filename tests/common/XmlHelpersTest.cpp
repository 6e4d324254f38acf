/*
 * Exercises the XML helpers from loading and XPath selection to changing nodes, building them from
 * formats and editing texts in place. A typical test parses a short literal, acts on it through a
 * helper or a node method, and compares both the result code and the serialized document. The
 * codes carry meaning: S_OK for work done, S_FALSE for nothing found, nothing changed or content
 * that could not be loaded, and error codes for wrong arguments or expressions. Tests share no
 * documents; those that need files write them to a folder of their own below the test root.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
#include <optional>
#include <sys/stat.h>

#include "common/XmlHelpers.h"
#include "support/LogCapture.h"
#include "platform/Files.h"
#include "support/TestEnv.h"
#include "support/XmlTestSupport.h"

namespace {

using testsupport::ParseXml;

// Creates missing parent folders as well and succeeds when the folder exists already. Files from
// an earlier test stay, so tests use different names to keep apart.
QString Folder(const QString& name)
{
    QString f = testsupport::TestRoot() + QStringLiteral("/xml/") + name;
    QDir().mkpath(f);
    return f;
}

// Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns
// one. After a failed selection the caller still gets the vector and goes on with its own
// comparison.
std::vector<QString> Texts(const XmlNode& node, const QString& xpath)
{
    std::vector<QString> texts;
    EXPECT_EQ(SelectNodeTextsToVector(node, xpath, &texts), S_OK);
    return texts;
}

}  // namespace

TEST(XmlLoad, ParseFailureIsDetectedAndLeavesAnEmptyDocument)
{
    struct Case {
        const char* text;
        HRESULT expected;
    };
    // The text is already decoded when it gets here, so the UTF-16 declaration in the second row
    // has no bytes to describe and must not make the load fail. The rows expecting S_FALSE break
    // the rule of exactly one complete root element, except the last, which repeats an attribute.
    const Case cases[] = {
        {"<a/>", S_OK},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a>x</a>", S_OK},
        {"<!-- note --><a/>", S_OK},
        {"", S_FALSE},
        {"   ", S_FALSE},
        {"just text", S_FALSE},
        {"<a>", S_FALSE},
        {"<a></b>", S_FALSE},
        {"<a/><b/>", S_FALSE},   // two roots
        {"<a/>junk", S_FALSE},   // text after the root
        {"<a x=\"1\" x=\"2\"/>", S_FALSE},
    };
    for (const Case& c : cases) {
        XmlDocument doc;
        EXPECT_EQ(LoadXmlString(QString::fromUtf8(c.text), &doc), c.expected) << c.text;
        // Null and empty are different states: a null holder has no document, an empty one has a
        // document without content. A failed parse must leave the second, so callers can go on
        // using the holder.
        ASSERT_FALSE(doc.IsNull()) << c.text;
        EXPECT_EQ(doc.IsEmpty(), c.expected != S_OK) << c.text;
    }
}

TEST(XmlLoad, FilesInUtf8AndUtf16WithByteOrderMark)
{
    // The emoji lies outside the 16-bit range and takes two QChar units, D83D and DE00. It
    // therefore shows whether surrogate pairs survive in both byte orders.
    const QString text = QStringLiteral("<r><v>Grüße 😀</v></r>");
    const QString folder = Folder(QStringLiteral("load"));
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    // Writes each unit as two bytes, low byte first for one file and high byte first for the
    // other. The unit D83D becomes 3D D8 in the first and D8 3D in the second, matching the marks
    // FF FE and FE FF put in front.
    for (QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    const std::pair<const char*, QByteArray> files[] = {
        {"plain.xml", text.toUtf8()},
        {"bom8.xml", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"le.xml", le},
        {"be.xml", be},
    };
    for (const auto& [name, bytes] : files) {
        const QString path = folder + QChar('/') + QString::fromLatin1(name);
        ASSERT_TRUE(platform::WriteFileAtomically(path, bytes));
        XmlDocument doc;
        ASSERT_EQ(LoadXmlFile(path, &doc), S_OK) << name;
        QString v;
        EXPECT_EQ(GetNodeTextByXPath(doc, u"/r/v", &v), S_OK);
        EXPECT_EQ(v, QStringLiteral("Grüße 😀")) << name;
    }

    XmlDocument doc;
    // A missing file and a damaged one give the same S_FALSE, so a caller cannot tell them apart
    // by the code. Error codes are kept for wrong arguments, such as an empty path or no place for
    // the document.
    EXPECT_EQ(LoadXmlFile(folder + QStringLiteral("/missing.xml"), &doc), S_FALSE);
    EXPECT_TRUE(doc.IsEmpty());
    const QString damaged = folder + QStringLiteral("/damaged.xml");
    ASSERT_TRUE(platform::WriteFileAtomically(damaged, "<r><v>1</v>"));
    EXPECT_EQ(LoadXmlFile(damaged, &doc), S_FALSE);
    EXPECT_EQ(LoadXmlFile(QString(), &doc), E_INVALIDARG);
    EXPECT_EQ(LoadXmlFile(damaged, nullptr), E_INVALIDARG);

    XmlNode node;
    EXPECT_EQ(LoadXmlFileNode(folder + QStringLiteral("/plain.xml"), u"//v", &node), S_OK);
    EXPECT_EQ(node.Name(), QStringLiteral("v"));
    // Unlike LoadXmlFile, the node form reports a damaged file as an error. It also clears the
    // node, which still held v from the call above, so no stale result is left behind.
    EXPECT_EQ(LoadXmlFileNode(damaged, u"//v", &node), E_FAIL);
    EXPECT_TRUE(node.IsNull());
}

// A file is read in the encoding it declares, or refused: never loaded with
// replaced characters that the next save would make permanent.
TEST(XmlLoad, FilesAreReadInTheirDeclaredEncodingOrRefused)
{
    const QString folder = Folder(QStringLiteral("encodings"));
    // The body bytes go in as they are, whatever the declared encoding says, which is what lets a
    // row declare one encoding and contain another.
    auto declared = [](const char* encoding, const QByteArray& body) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n<r><v>" + body + "</v></r>";
    };
    // Without a mark the byte order has to be seen from the content: the text starts with 3C 00 3F
    // 00, the first two characters of the declaration with their low bytes first.
    QByteArray utf16le;
    for (QChar c : QStringLiteral("<?xml version=\"1.0\"?><r><v>Grüße</v></r>"))
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    struct Case {
        const char* what;
        QByteArray bytes;
        std::optional<QString> text;  // nothing: refused
    };
    // Some literals are split before an e because a hex escape takes up each hex digit that
    // follows: written in one piece, DF and e would become one number. Byte 80 in the first row
    // separates two close encodings, as it is the euro sign in windows-1252 but a control
    // character in ISO-8859-1.
    const Case cases[] = {
        {"windows-1252", declared("windows-1252", "Gr\xFC\xDF" "e \x80"), QStringLiteral("Grüße €")},
        {"windows-1252 in capitals", declared("Windows-1252", "\xE4"), QStringLiteral("ä")},
        {"ISO-8859-1", declared("ISO-8859-1", "Gr\xFC\xDF" "e"), QStringLiteral("Grüße")},
        {"in single quotes", QByteArray("<?xml version='1.0' encoding = 'iso-8859-1'?><r><v>\xE9</v></r>"),
         QStringLiteral("é")},
        {"UTF-8 declared", declared("UTF-8", "Gr\xC3\xBC\xC3\x9F" "e"), QStringLiteral("Grüße")},
        {"US-ASCII", declared("US-ASCII", "plain"), QStringLiteral("plain")},
        {"UTF-16 without a mark", utf16le, QStringLiteral("Grüße")},
        {"UTF-8 declared, Latin-1 bytes", declared("UTF-8", "Gr\xFC\xDF" "e"), std::nullopt},
        {"no declaration, Latin-1 bytes", QByteArray("<r><v>Gr\xFC\xDF" "e</v></r>"), std::nullopt},
        {"mark and broken UTF-8", QByteArray("\xEF\xBB\xBF<r><v>\xC3</v></r>"), std::nullopt},
        {"US-ASCII with a high byte", declared("US-ASCII", "\xE4"), std::nullopt},
        {"an encoding not read here", declared("KOI8-R", "\xC1"), std::nullopt},
        {"UTF-16 declared, 8-bit bytes", declared("UTF-16", "x"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder + QStringLiteral("/file.xml");
        ASSERT_TRUE(platform::WriteFileAtomically(path, c.bytes));
        XmlDocument doc;
        QString error;
        // Load is a method of the document and needs one to exist, while LoadXmlFile is handed a
        // null holder in other tests. The direct call is used here because it also gives the error
        // text.
        doc = XmlDocument::Create();
        const HRESULT hr = doc.Load(path, &error);
        if (!c.text) {
            EXPECT_EQ(hr, S_FALSE);
            EXPECT_TRUE(doc.IsEmpty());
            EXPECT_FALSE(error.isEmpty());
            // The helper must refuse the same bytes as the method it stands beside, so neither way
            // in accepts a file the other rejects.
            EXPECT_EQ(LoadXmlFile(path, &doc), S_FALSE);
            continue;
        }
        ASSERT_EQ(hr, S_OK) << error.toStdString();
        QString v;
        EXPECT_EQ(GetNodeTextByXPath(doc, u"/r/v", &v), S_OK);
        EXPECT_EQ(v, *c.text);
        // Saved as UTF-8 and read back unchanged.
        ASSERT_EQ(doc.Save(path), S_OK);
        // The second load reads the file just overwritten by Save. For a windows-1252 row the
        // bytes on disk are different now, and only the text has to be the same.
        XmlDocument again;
        ASSERT_EQ(LoadXmlFile(path, &again), S_OK);
        EXPECT_EQ(GetNodeTextByXPath(again, u"/r/v", &v), S_OK);
        EXPECT_EQ(v, *c.text);
    }
}

// Documents come from files and recorders: nesting beyond the limit is refused
// when parsed, so no reader walks it.
TEST(XmlLoad, ElementsNestAtMostToTheLimit)
{
    // Wraps one text in the given number of elements, the root included, so nested(2) is a root
    // with one child that holds x.
    auto nested = [](int depth) {
        QString text;
        for (int i = 0; i < depth; ++i)
            text += QStringLiteral("<e>");
        text += QStringLiteral("x");
        for (int i = 0; i < depth; ++i)
            text += QStringLiteral("</e>");
        return text;
    };
    // The limit itself is still accepted and one more is refused, which pins the boundary. The
    // depth of 40000 shows that input far beyond it comes back with a result as well, instead of
    // exhausting the stack.
    for (const auto& [depth, expected] : {std::pair{1, S_OK}, std::pair{kMaxXmlElementDepth, S_OK},
                                          std::pair{kMaxXmlElementDepth + 1, S_FALSE}, std::pair{40000, S_FALSE}}) {
        XmlDocument doc;
        QString error;
        doc = XmlDocument::Create();
        EXPECT_EQ(doc.LoadXml(nested(depth), &error), expected) << depth;
        EXPECT_EQ(doc.IsEmpty(), expected != S_OK) << depth;
        if (expected != S_OK) {
            // The message must name the limit. Otherwise some other parse error would satisfy the
            // test.
            EXPECT_TRUE(error.contains(QString::number(kMaxXmlElementDepth))) << error.toStdString();
        }
    }
    // Depth counts elements, not siblings: a wide document is fine.
    QString wide = QStringLiteral("<r>");
    // These 5000 elements sit side by side at depth 2.
    for (int i = 0; i < 5000; ++i)
        wide += QStringLiteral("<e/>");
    wide += QStringLiteral("</r>");
    XmlDocument doc;
    EXPECT_EQ(LoadXmlString(wide, &doc), S_OK);
}

TEST(XmlLoad, SaveWritesUtf8WithoutDeclarationOwnerOnly)
{
    XmlDocument doc = ParseXml(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a x=\"1\">Grüße</a>"));
    const QString path = Folder(QStringLiteral("save")) + QStringLiteral("/a.ncf");
    ASSERT_EQ(doc.Save(path), S_OK);
    // Compares the whole file byte for byte, so an added declaration, a mark at the start or a
    // line break at the end would show up here.
    EXPECT_EQ(*platform::ReadWholeFile(path), QStringLiteral("<a x=\"1\">Grüße</a>").toUtf8());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask removes the file type bits and leaves the permissions: read and write for the
    // owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600);

    // A file that cannot be written leaves the old one.
    EXPECT_EQ(doc.Save(Folder(QStringLiteral("save")) + QStringLiteral("/no/such/folder/a.ncf")), E_FAIL);
}

TEST(XmlLoad, CreateXmlDocument2KeepsAnExistingDocument)
{
    XmlDocument doc;
    EXPECT_EQ(CreateXmlDocument2(nullptr), E_POINTER);
    ASSERT_EQ(CreateXmlDocument2(&doc), S_OK);
    ASSERT_EQ(doc.LoadXml(u"<kept/>"), S_OK);
    // A second holder of the same document, kept to compare with after the refused call.
    XmlDocument same = doc;
    // Fills a null holder only. A holder that already has a document is refused, so its content
    // cannot be lost by creating twice.
    EXPECT_EQ(CreateXmlDocument2(&doc), E_INVALIDARG);
    EXPECT_TRUE(doc == same);
    EXPECT_EQ(doc.DocumentElement().Name(), QStringLiteral("kept"));
    // The counterpart to the call above: it accepts a holder in use and leaves it with an empty
    // document, so the earlier content is no longer reachable through doc.
    EXPECT_EQ(CreateDomDocument(&doc), S_OK);
    EXPECT_TRUE(doc.IsEmpty());
}

TEST(XmlSelect, FirstMatchInDocumentOrderAndSetsInDocumentOrder)
{
    XmlDocument doc = ParseXml(QStringLiteral("<r><x>1</x><y><x>2</x></y><x>3</x></r>"));
    XmlNode first;
    ASSERT_EQ(SelectSingleNode(doc, u"//x", &first), S_OK);
    EXPECT_EQ(first.Text(), QStringLiteral("1"));
    ASSERT_EQ(SelectSingleNode(doc, u"/r/x | /r/y/x", &first), S_OK);
    EXPECT_EQ(first.Text(), QStringLiteral("1"));
    // The union names the inner x first, yet the texts come as 1, 2, 3: matches follow their place
    // in the document and not the order of the expression. Selecting from the document also makes
    // a path without a leading slash start at the root element.
    EXPECT_EQ(Texts(doc, QStringLiteral("r/y/x | r/x")), (std::vector<QString>{"1", "2", "3"}));

    // Relative to a node.
    XmlNode y;
    ASSERT_EQ(SelectSingleNode(doc, u"/r/y", &y), S_OK);
    EXPECT_EQ(Texts(y, QStringLiteral("x")), (std::vector<QString>{"2"}));

    // Starts from a node that is set, so the check shows that a miss clears the output and does
    // not just leave it alone.
    XmlNode none = first;
    EXPECT_EQ(SelectSingleNode(doc, u"//nothing", &none), S_FALSE);
    EXPECT_TRUE(none.IsNull());

    QString text = QStringLiteral("old");
    // A miss is S_OK here, while SelectSingleNode gives S_FALSE. The null text is the sign that
    // nothing was found, and the old value must not survive.
    EXPECT_EQ(GetNodeTextByXPath(doc, u"//nothing", &text), S_OK);
    EXPECT_TRUE(text.isNull());
}

TEST(XmlSelect, ErrorsAreResultsNotCrashes)
{
    XmlDocument doc = ParseXml(QStringLiteral("<r><x>1</x></r>"));
    XmlNode out;
    std::vector<XmlNode> nodes;
    std::map<QString, QString> texts;
    // The code for a null node depends on the function: E_INVALIDARG when selecting a single node,
    // E_POINTER when filling a vector or a map. Callers that compare with one exact code have to
    // respect that.
    EXPECT_EQ(SelectSingleNode(XmlNode(), u"x", &out), E_INVALIDARG);
    EXPECT_EQ(SelectSingleNode(doc, u"x", nullptr), E_INVALIDARG);
    EXPECT_EQ(SelectSingleNode(doc, u"//x[", &out), E_FAIL);
    // The expression is valid but yields a number, and a number is no node to hand out. It fails
    // just like the broken syntax in the line before.
    EXPECT_EQ(SelectSingleNode(doc, u"count(//x)", &out), E_FAIL);
    EXPECT_EQ(SelectNodesToVector(XmlNode(), u"x", &nodes), E_POINTER);
    EXPECT_EQ(SelectNodesToVector(doc, u"x", nullptr), E_POINTER);
    EXPECT_EQ(SelectNodesToVector(doc, u"][", &nodes), E_FAIL);
    EXPECT_EQ(SelectNodeTextsToMap(XmlNode(), u"x", &texts), E_POINTER);
    EXPECT_EQ(SelectNodeTextsToMap(doc, u"$undeclared", &texts), E_FAIL);
    EXPECT_TRUE(nodes.empty());
    EXPECT_TRUE(texts.empty());
}

TEST(XmlSelect, OutsideTextIsBoundNotConcatenated)
{
    // Pasted between quotes, this text would make the condition true for each record, and the
    // first port, 1, would come back. Bound as a variable it is compared as a whole and finds port
    // 2.
    const QString hostile = QStringLiteral("x' or '1'='1");
    // Contains both kinds of quotes. An XPath 1.0 literal has no escape for its own quote, so this
    // text cannot be written as one literal and needs the variable.
    const QString quoted = QStringLiteral("say \"hi\" & 'bye'");
    XmlDocument doc =
        ParseXml(QStringLiteral("<r><s><name>a</name><port>1</port></s>"
                                "<s><name>x' or '1'='1</name><port>2</port></s>"
                                "<s><name>say \"hi\" &amp; 'bye'</name><port>3</port></s></r>"));
    QString port;
    EXPECT_EQ(GetNodeTextByXPath(doc, u"/r/s[name=$n]/port", &port, {{QStringLiteral("n"), hostile}}), S_OK);
    EXPECT_EQ(port, QStringLiteral("2"));
    EXPECT_EQ(GetNodeTextByXPath(doc, u"/r/s[name=$n]/port", &port, {{QStringLiteral("n"), quoted}}), S_OK);
    EXPECT_EQ(port, QStringLiteral("3"));

    std::vector<XmlNode> matched;
    EXPECT_EQ(SelectNodesToVector(doc, u"/r/s[name=$n]", &matched, {{QStringLiteral("n"), QStringLiteral("1")}}), S_OK);
    EXPECT_TRUE(matched.empty()) << "a value is compared, never evaluated";

    XPathVariables vars;
    // A variable may also be a number. XPath then turns the text of port into a number before
    // comparing, so the text 3 equals 3.0.
    vars.Set(QStringLiteral("p"), 3.0);
    EXPECT_EQ(GetNodeTextByXPath(doc, u"/r/s[port=$p]/name", &port, vars), S_OK);
    EXPECT_EQ(port, quoted);
}

TEST(XmlRead, ElementTextIsItsTypedValue)
{
    XmlDocument doc = ParseXml(QStringLiteral("<r a=\"&lt;v&gt;\">one<b>two</b><![CDATA[<3>]]><c/></r>"));
    XmlNode r = doc.DocumentElement();
    // The text of an element joins the texts of its descendants in document order, CDATA included:
    // one, two and the bracketed 3. The empty c adds nothing.
    EXPECT_EQ(r.Text(), QStringLiteral("onetwo<3>"));
    EXPECT_EQ(doc.AsNode().Text(), QStringLiteral("onetwo<3>"));
    XmlNode a;
    ASSERT_EQ(SelectSingleNode(r, u"@a", &a), S_OK);
    EXPECT_EQ(a.Type(), XmlNodeType::Attribute);
    EXPECT_EQ(a.Name(), QStringLiteral("a"));
    EXPECT_EQ(a.Text(), QStringLiteral("<v>"));
    // Parent leads from an attribute back to its element, although the attribute is not among the
    // children.
    EXPECT_EQ(a.Parent(), r);
    EXPECT_EQ(r.FirstChild().Name(), QStringLiteral("#text"));
    EXPECT_EQ(r.LastChild().Name(), QStringLiteral("c"));
    // The children are the text, b, the CDATA section and c. The attribute is not counted.
    EXPECT_EQ(r.ChildCount(), 4);
    EXPECT_EQ(doc.AsNode().Name(), QStringLiteral("#document"));

    platform::Variant v;
    EXPECT_EQ(GetElementAttribute(r, u"a", &v), S_OK);
    EXPECT_EQ(v, platform::Variant(QStringLiteral("<v>")));
    EXPECT_EQ(GetElementAttribute(r, u"missing", &v), S_FALSE);
    // The value read before must be gone: a missing attribute sets the output to null besides
    // returning S_FALSE.
    EXPECT_TRUE(v.IsNull());
    EXPECT_EQ(GetElementAttribute(XmlNode(), u"a", &v), E_INVALIDARG);
}

TEST(XmlRead, ContainersByNameAndByAttribute)
{
    XmlDocument doc =
        ParseXml(QStringLiteral("<r p=\"1\" q=\"2\"><a>first</a><b>bee</b><a>second</a>"
                                "<virtual_event id=\"0\">10</virtual_event>"
                                "<virtual_event id=\"3\">13</virtual_event></r>"));
    XmlNode r = doc.DocumentElement();
    // The entry put in beforehand shows that the function adds to the map and does not clear it
    // first. That is why the test clears the map itself before the next two reads.
    std::map<QString, QString> map{{QStringLiteral("kept"), QStringLiteral("yes")}};
    ASSERT_EQ(SelectNodeTextsToMap(r, u"a|b", &map), S_OK);
    // Two elements are called a, and the later one in the document wins, so the key holds second
    // and not first.
    EXPECT_EQ(map, (std::map<QString, QString>{{"a", "second"}, {"b", "bee"}, {"kept", "yes"}}));

    map.clear();
    // An attribute that does not exist gives no entry, rather than one with an empty text.
    ASSERT_EQ(SelectNodeTextsToMap(r, u"@p|@q|@missing", &map), S_OK);
    EXPECT_EQ(map, (std::map<QString, QString>{{"p", "1"}, {"q", "2"}}));

    map.clear();
    // The second path is read from each match to make the key, the match's own text becomes the
    // value: id 3 leads to 13.
    ASSERT_EQ(ReadAttributeMap(r, u"virtual_event", u"id", &map), S_OK);
    EXPECT_EQ(map, (std::map<QString, QString>{{"0", "10"}, {"3", "13"}}));

    std::map<QString, XmlNode> nodes;
    ASSERT_EQ(LoadNodeMap(r, u"a|b", &nodes), S_OK);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[QStringLiteral("a")].Text(), QStringLiteral("second"));
    EXPECT_EQ(LoadNodeMap(r, u"nothing", &nodes), S_OK);
    // No match is S_OK and leaves the two earlier entries in place, so the size alone does not
    // tell whether this call found something.
    EXPECT_EQ(nodes.size(), 2u);
    EXPECT_EQ(LoadNodeMap(r, u"((", &nodes), E_FAIL);

    std::map<QString, XmlNode> numbered;
    // The argument replaces the placeholder before the expression runs, which makes the condition
    // id equal to 3. The element with id 0 is left out.
    ASSERT_EQ(SelectNodesToNodeMapFormat(r, &numbered, u"virtual_event[@id=%d]", 3), S_OK);
    ASSERT_EQ(numbered.size(), 1u);
    EXPECT_EQ(numbered.begin()->second.Text(), QStringLiteral("13"));
}

namespace {
// True when the call compiles for the given type. The expression is only checked and never run, so
// the null node and the made-up path do no harm.
template <class T>
concept FormatsIntoXPath = requires(T value, std::map<QString, XmlNode>* map) {
    SelectNodesToNodeMapFormat(XmlNode(), map, u"x[%s]", value);
};
}  // namespace
// Numbers cannot carry quotes or operators into an expression, so they may be formatted in. The
// second assertion turns an attempt with a QString into a compile error, which leads callers to
// the variables tested above.
static_assert(FormatsIntoXPath<int> && FormatsIntoXPath<double>);
static_assert(!FormatsIntoXPath<QString>, "texts must be bound as XPath variables");

TEST(XmlChange, NothingToChangeGivesSFalseAndLeavesTheDocument)
{
    XmlDocument doc = ParseXml(QStringLiteral("<r><v>same</v><e a=\"1\">text<k/></e></r>"));
    XmlNode v, e;
    ASSERT_EQ(SelectSingleNode(doc, u"//v", &v), S_OK);
    ASSERT_EQ(SelectSingleNode(doc, u"//e", &e), S_OK);
    const QString before = doc.Xml();

    EXPECT_EQ(SetNodeTextIfChanged(v, QStringLiteral("same")), S_FALSE);
    // The element's text is the same as the new one, although it also has the child k. Writing it
    // anyway would replace the children and lose k.
    EXPECT_EQ(SetNodeTextIfChanged(e, QStringLiteral("text")), S_FALSE) << "children stay when the text is equal";
    EXPECT_EQ(doc.Xml(), before);
    EXPECT_EQ(SetNodeTextIfChanged(XmlNode(), QStringLiteral("x")), E_INVALIDARG);

    struct Case {
        const char16_t* name;
        std::optional<QString> value;
        HRESULT expected;
        std::optional<QString> after;
    };
    // The rows build on each other, as they change one element in turn: a goes from 1 to 2 and is
    // then removed, b appears in the fourth row. Reordering them changes the expected results. A
    // missing value asks for removal, and a missing result means the attribute is absent.
    const Case cases[] = {
        {u"b", std::nullopt, S_FALSE, std::nullopt},          // absent, no value
        {u"a", QStringLiteral("1"), S_FALSE, QStringLiteral("1")},  // equal
        {u"a", QStringLiteral("2"), S_OK, QStringLiteral("2")},     // different
        {u"b", QStringLiteral("<&>"), S_OK, QStringLiteral("<&>")}, // absent with a value
        {u"a", std::nullopt, S_OK, std::nullopt},             // present, no value: removed
        {u"a", std::nullopt, S_FALSE, std::nullopt},          // removing what is absent
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetElementAttribute(e, c.name, c.value), c.expected) << QString::fromUtf16(c.name).toStdString();
        EXPECT_EQ(e.Attribute(c.name), c.after);
    }
    EXPECT_EQ(SetElementAttribute(XmlNode(), u"a", QStringLiteral("1")), E_INVALIDARG);

    // Without a name the node's text is set.
    EXPECT_EQ(SetElementAttribute(v, {}, QStringLiteral("new")), S_OK);
    // The same text set a second time, through the other function: an empty name means the node's
    // own text in both, and an equal text is no change in either.
    EXPECT_EQ(SetNodeValue(v, {}, QStringLiteral("new")), S_FALSE);
    EXPECT_EQ(SetNodeValue(v, u"id", QStringLiteral("7")), S_OK);
    EXPECT_EQ(v.Xml(), QStringLiteral("<v id=\"7\">new</v>"));
    EXPECT_EQ(SetNodeValue(XmlNode(), u"id", QStringLiteral("7")), E_INVALIDARG);

    // Setting an element's text replaces its children.
    ASSERT_EQ(SetNodeTextIfChanged(e, QStringLiteral("plain")), S_OK);
    // Before the call there were two children, the text and k; now the new text is the one that is
    // left.
    EXPECT_EQ(e.ChildCount(), 1);
    EXPECT_EQ(e.Text(), QStringLiteral("plain"));
}

TEST(XmlChange, ElementsGoInBesideASibling)
{
    XmlDocument doc = ParseXml(QStringLiteral("<root><a/><c/></root>"));
    XmlNode a;
    ASSERT_EQ(SelectSingleNode(doc, u"/root/a", &a), S_OK);
    // The insertion point is right behind the node it is called on, not at the end of the parent,
    // so b lands between a and c. A refused insertion shows as a null node, since there is no
    // result code.
    EXPECT_FALSE(a.InsertElementAfter(u"b").IsNull());
    EXPECT_EQ(doc.DocumentElement().Xml(), QStringLiteral("<root><a/><b/><c/></root>"));
    EXPECT_TRUE(a.InsertElementAfter(u"<x>").IsNull()) << "not an element name";
    EXPECT_TRUE(doc.DocumentElement().InsertElementAfter(u"second").IsNull()) << "one root element";
    EXPECT_TRUE(XmlNode().InsertElementAfter(u"x").IsNull());
}

TEST(XmlChange, DomRoundTripOfHostileText)
{
    // Collects what serializing could get wrong: markup characters, both quotes, a finished
    // reference, the ends of a CDATA section and of a comment, white space, a surrogate pair and
    // two control characters.
    const QString hostile = QStringLiteral("<a href=\"x\">&amp; 'q' \x01\x1f\t\n 😀 ]]> --></a>");
    XmlDocument doc;
    ASSERT_EQ(CreateDomDocument(&doc), S_OK);
    XmlNode root = doc.AsNode().AppendElement(u"root");
    XmlNode item = root.AppendElement(u"item");
    ASSERT_EQ(item.SetText(hostile), S_OK);
    ASSERT_EQ(item.SetAttribute(u"name", hostile), S_OK);
    // SetAttribute reports a bad name by its code, while AppendElement has to report it by
    // returning a null node.
    EXPECT_EQ(item.SetAttribute(u"bad name", hostile), E_INVALIDARG);
    EXPECT_TRUE(root.AppendElement(u"<x>").IsNull());
    EXPECT_TRUE(doc.AsNode().AppendElement(u"second").IsNull()) << "one root element";

    XmlDocument back = ParseXml(doc.Xml());
    XmlNode again;
    ASSERT_EQ(SelectSingleNode(back, u"/root/item", &again), S_OK);
    // The two control characters a document cannot hold are dropped.
    const QString kept = WithoutNonXmlChars(hostile);
    EXPECT_EQ(kept.size(), hostile.size() - 2);
    EXPECT_EQ(again.Text(), kept);
    EXPECT_EQ(again.Attribute(u"name"), kept);
    // One child means that the text which looks like an element came back as text and did not turn
    // into markup.
    EXPECT_EQ(back.DocumentElement().ChildCount(), 1);
}

TEST(XmlChange, AppendMovesWithinADocumentAndCopiesFromAnother)
{
    XmlDocument doc = ParseXml(QStringLiteral("<xmldata><a/><b/></xmldata>"));
    XmlNode root = doc.DocumentElement();

    XmlNode general;
    // The node lives in a small document of its own, made from the given text. Appending it
    // elsewhere therefore has to copy.
    ASSERT_EQ(CreateNodeFromXml(u"<general/>\n", u"general", &general), S_OK);
    // A second holder of the source node, needed because AppendChild changes the holder it is
    // given.
    XmlNode original = general;
    ASSERT_EQ(root.AppendChild(general), S_OK);
    EXPECT_EQ(general.OwnerDocument(), doc) << "the holder now refers to the appended copy";
    EXPECT_EQ(general.SetAttribute(u"x", QStringLiteral("1")), S_OK);
    EXPECT_EQ(general.AppendElement(u"time_format").IsNull(), false);
    EXPECT_EQ(root.Xml(), QStringLiteral("<xmldata><a/><b/><general x=\"1\"><time_format/></general></xmldata>"));
    EXPECT_EQ(original.Xml(), QStringLiteral("<general/>")) << "the original stays in its document";

    // This node already belongs to the document, so it is moved: a leaves its first place and
    // appears once, at the end.
    XmlNode a = root.FirstChild();
    ASSERT_EQ(root.AppendChild(a), S_OK);
    EXPECT_EQ(root.Xml(), QStringLiteral("<xmldata><b/><general x=\"1\"><time_format/></general><a/></xmldata>"));

    XmlNode inner = general.FirstChild();
    // A separate holder, so that the refused call cannot affect root, which is used again below.
    XmlNode self = root;
    EXPECT_EQ(inner.AppendChild(self), E_INVALIDARG) << "a node cannot go below itself";
    XmlNode nothing;
    EXPECT_EQ(root.AppendChild(nothing), E_INVALIDARG);

    // A parsed document appended as a whole brings its root element.
    XmlNode fragmentDoc;
    // With an empty path the document node itself is handed out, not its root element.
    ASSERT_EQ(CreateNodeFromXml(u"<tour_list enabled=\"1\"/>", {}, &fragmentDoc), S_OK);
    EXPECT_EQ(fragmentDoc.Type(), XmlNodeType::Document);
    ASSERT_EQ(root.AppendChild(fragmentDoc), S_OK);
    // After the call the holder stands for the appended root element and no longer for the
    // document, so it can be changed in its new place right away.
    EXPECT_EQ(fragmentDoc.Name(), QStringLiteral("tour_list"));
    EXPECT_EQ(root.LastChild(), fragmentDoc);
    XmlNode second = root.FirstChild();
    EXPECT_EQ(doc.AsNode().AppendChild(second), E_INVALIDARG) << "a document holds one root element";
}

TEST(XmlChange, RemoveNodesFromLastToFirst)
{
    XmlDocument doc = ParseXml(QStringLiteral("<r><x id=\"1\"><x id=\"2\"/></x><y/><x id=\"3\"/></r>"));
    std::vector<XmlNode> xs;
    // The matches come in document order, 1, 2, 3, with the parent before the child inside it.
    // Going through the list from its end takes out 3, then 2, then 1, so no node has lost its
    // parent by the time its turn comes.
    ASSERT_EQ(SelectNodesToVector(doc, u"//x", &xs), S_OK);
    ASSERT_EQ(xs.size(), 3u);
    // A parent and its child both in the list: the child goes first.
    ASSERT_EQ(RemoveNodes(xs), S_OK);
    EXPECT_EQ(doc.Xml(), QStringLiteral("<r><y/></r>"));

    XmlNode y = doc.DocumentElement().FirstChild();
    XmlNode removed;
    // The holder passed in is cleared, and the node lives on in the second argument. A caller that
    // still needs it must ask for it there.
    ASSERT_EQ(RemoveNode(y, &removed), S_OK);
    EXPECT_TRUE(y.IsNull());
    EXPECT_EQ(removed.Name(), QStringLiteral("y"));
    EXPECT_EQ(doc.Xml(), QStringLiteral("<r/>"));
    XmlNode docNode = doc.AsNode();
    // The document node has no parent to be removed from. A null entry in a list is refused in the
    // same way.
    EXPECT_EQ(RemoveNode(docNode), E_INVALIDARG);
    std::vector<XmlNode> bad{XmlNode()};
    EXPECT_EQ(RemoveNodes(bad), E_INVALIDARG);
}

TEST(XmlPrettyPrint, LineBreaksBetweenTagsButNotBeforeEndTags)
{
    XmlDocument doc = ParseXml(QStringLiteral("<a><b>1</b><c x=\"&gt;&lt;\"/><d><e/></d></a>"));
    ASSERT_EQ(PrettyPrintXml(doc), S_OK);
    // A break goes in where one tag directly follows another, except before an end tag. The text
    // in b has none next to it, so its value stays 1. The brackets in the attribute are no tag
    // border either, because the opening one is written as a reference.
    EXPECT_EQ(doc.Xml(), QStringLiteral("<a>\n<b>1</b>\n<c x=\">&lt;\"/>\n<d>\n<e/></d></a>"));
    ASSERT_EQ(PrettyPrintXml(doc), S_OK);
    EXPECT_EQ(doc.Xml(), QStringLiteral("<a>\n<b>1</b>\n<c x=\">&lt;\"/>\n<d>\n<e/></d></a>")) << "idempotent";
    QString b;
    EXPECT_EQ(GetNodeTextByXPath(doc, u"/a/b", &b), S_OK);
    EXPECT_EQ(b, QStringLiteral("1"));
    EXPECT_EQ(doc.DocumentElement().FirstChild().Name(), QStringLiteral("#text")) << "line-break text nodes";

    XmlDocument flat = ParseXml(QStringLiteral("<single>text</single>"));
    EXPECT_EQ(PrettyPrintXml(flat), S_OK);
    EXPECT_EQ(flat.Xml(), QStringLiteral("<single>text</single>"));

    XmlDocument empty = XmlDocument::Create();
    // An empty document is no mistake, there is just nothing to print. A null one is refused.
    EXPECT_EQ(PrettyPrintXml(empty), S_FALSE);
    EXPECT_EQ(PrettyPrintXml(XmlDocument()), E_INVALIDARG);
}

TEST(XmlCreate, FormattedTextArgumentsAreEscaped)
{
    // Put in unescaped, this text would close the name element and add an admin element beside it.
    const QString name = QStringLiteral("</name><admin/><name>&\"'");
    XmlNode node;
    // The same argument is used inside an attribute and inside an element, so the escaping has to
    // cover quotes as well as angle brackets.
    ASSERT_EQ(CreateNodeFromFormat(&node, u"<camera id=\"%ld\" name=\"%s\"><name>%s</name></camera>",
                                   {-5, name, name}),
              S_OK);
    EXPECT_EQ(node.Attribute(u"id"), QStringLiteral("-5"));
    EXPECT_EQ(node.Attribute(u"name"), name);
    // One name element with the whole text: had the markup taken effect, the value would be split
    // over two of them.
    EXPECT_EQ(Texts(node, QStringLiteral("name")), std::vector<QString>{name});
    std::vector<XmlNode> admins;
    EXPECT_EQ(SelectNodesToVector(node, u"//admin", &admins), S_OK);
    EXPECT_TRUE(admins.empty());

    EXPECT_EQ(CreateNodeFromFormat(&node, u"<x/>"), E_INVALIDARG) << "the out node is already set";
    EXPECT_EQ(CreateNodeFromFormat(nullptr, u"<x/>"), E_POINTER);
    XmlNode broken;
    EXPECT_EQ(CreateNodeFromFormat(&broken, u"<x>"), E_FAIL);
    EXPECT_TRUE(broken.IsNull());
    // The failed call left the holder null, which is why it can be used again: a holder that is
    // set would be refused. This function hands out the root element without a path.
    EXPECT_EQ(CreateNodeFromXmlText(u"<r><c/></r>", &broken), S_OK);
    EXPECT_EQ(broken.Name(), QStringLiteral("r"));
    XmlNode missing;
    // Text that parses but has no match gives S_FALSE, unlike the E_FAIL for text that does not
    // parse.
    EXPECT_EQ(CreateNodeFromXml(u"<r/>", u"nothing", &missing), S_FALSE);
    EXPECT_TRUE(missing.IsNull());
}

// Nodes handed out keep their document alive; the sanitizer build proves that
// nothing here reads freed memory.
TEST(XmlLifetime, NodesOutliveEveryOtherHolderOfTheirDocument)
{
    XmlNode fromText;
    {
        XmlNode root;
        ASSERT_EQ(CreateNodeFromXmlText(u"<r><b k=\"v\">bee</b></r>", &root), S_OK);
        // From the end of this block the attribute node is the last holder of the document. The
        // checks after it still go up to the parent and out to the whole text.
        ASSERT_EQ(SelectSingleNode(root, u"b/@k", &fromText), S_OK);
    }
    EXPECT_EQ(fromText.Text(), QStringLiteral("v"));
    EXPECT_EQ(fromText.Parent().Text(), QStringLiteral("bee"));
    EXPECT_EQ(fromText.OwnerDocument().Xml(), QStringLiteral("<r><b k=\"v\">bee</b></r>"));

    std::map<QString, XmlNode> map;
    std::vector<XmlNode> vector;
    {
        XmlDocument temporary = ParseXml(QStringLiteral("<r><a>1</a><b>2</b></r>"));
        ASSERT_EQ(LoadNodeMap(temporary, u"/r/*", &map), S_OK);
        ASSERT_EQ(SelectNodesToVector(temporary, u"/r/*", &vector), S_OK);
    }
    EXPECT_EQ(map[QStringLiteral("b")].Text(), QStringLiteral("2"));
    // Reaches a node through its sibling after the document variable is gone, so the whole tree
    // must be alive and not just the selected nodes.
    EXPECT_EQ(vector.front().NextSibling().Name(), QStringLiteral("b"));

    // Replacing a document's content leaves earlier nodes readable (they keep the old content).
    XmlDocument doc = ParseXml(QStringLiteral("<r><old>1</old></r>"));
    XmlNode old = doc.DocumentElement().FirstChild();
    ASSERT_EQ(doc.LoadXml(u"<r><new>2</new></r>"), S_OK);
    EXPECT_EQ(old.Text(), QStringLiteral("1"));
    // Pretty printing gives the document new content. This node keeps the old one, so its first
    // child is still new and not a line-break text.
    XmlNode beforePrint = doc.DocumentElement();
    ASSERT_EQ(PrettyPrintXml(doc), S_OK);
    EXPECT_EQ(beforePrint.FirstChild().Name(), QStringLiteral("new"));
    EXPECT_EQ(doc.DocumentElement().Name(), QStringLiteral("r"));

    XmlNode removedCopy;
    {
        XmlDocument d = ParseXml(QStringLiteral("<r><gone>x</gone></r>"));
        XmlNode gone = d.DocumentElement().FirstChild();
        // The removed node belongs to no tree any more, and its document goes out of scope right
        // after. It must still serialize.
        ASSERT_EQ(RemoveNode(gone, &removedCopy), S_OK);
    }
    EXPECT_EQ(removedCopy.Xml(), QStringLiteral("<gone>x</gone>"));
}

// ---- Changing texts in place ------------------------------------------------------

TEST(XmlInPlaceEditor, OnlyTheChangedTextsChange)
{
    // Full of spellings that parsing and saving would lose: single quotes, a double blank, Windows
    // line ends, a document type, character references. The editor has to give back these very
    // bytes around a changed text.
    const QByteArray source =
        "<?xml version='1.0' encoding='UTF-8'?>\r\n<!DOCTYPE r>\r\n<!-- kept -->\r\n"
        "<r a='1'  b=\"&amp;\">\r\n"
        "  <t>one &#65; &apos;x&apos;</t><u>keep &#65; &gt;</u>\r\n"
        "  <c><![CDATA[cd]]></c><?pi x?><e/>\r\n"
        "</r>\r\n";
    XmlInPlaceEditor editor;
    ASSERT_EQ(editor.Load(source), S_OK);
    EXPECT_EQ(editor.Result(), source) << "nothing changed yet";
    EXPECT_FALSE(editor.Changed());

    XmlNode t, c;
    ASSERT_EQ(SelectSingleNode(editor.Document(), u"/r/t/text()", &t), S_OK);
    ASSERT_EQ(SelectSingleNode(editor.Document(), u"/r/c/text()", &c), S_OK);
    EXPECT_EQ(t.Text(), QStringLiteral("one A 'x'"));
    // The comparison uses the parsed text, so setting the same value is no change, and the
    // references in the source keep their spelling.
    EXPECT_EQ(editor.SetText(t, t.Text()), S_FALSE);
    EXPECT_FALSE(editor.Changed());
    EXPECT_EQ(editor.SetText(t, QStringLiteral("first")), S_OK);
    // The later change replaces the earlier one, and it still goes to the place of the original
    // text, whatever length the first change had.
    EXPECT_EQ(editor.SetText(t, QStringLiteral("a < b & \"c\" > d")), S_OK) << "a second change of one node";
    EXPECT_EQ(editor.SetText(c, QStringLiteral("x ]]> y")), S_OK);
    EXPECT_TRUE(editor.Changed());

    QByteArray expected = source;
    // Inside the changed text everything is escaped anew, and the quotes stay bare as they need no
    // escape there. The neighbour u keeps its references as written.
    expected.replace("<t>one &#65; &apos;x&apos;</t>", "<t>a &lt; b &amp; \"c\" &gt; d</t>");
    // A CDATA section cannot contain its own end mark, so the mark is split: the first section
    // ends after the two brackets and a second one starts with the closing angle bracket. Read
    // together they give the text again.
    expected.replace("<![CDATA[cd]]>", "<![CDATA[x ]]]]><![CDATA[> y]]>");
    EXPECT_EQ(editor.Result(), expected);

    XmlDocument doc;
    ASSERT_EQ(LoadXmlString(QString::fromUtf8(editor.Result()), &doc), S_OK);
    EXPECT_EQ(Texts(doc, QStringLiteral("/r/t")), std::vector<QString>{QStringLiteral("a < b & \"c\" > d")});
    EXPECT_EQ(Texts(doc, QStringLiteral("/r/c")), std::vector<QString>{QStringLiteral("x ]]> y")});
}

TEST(XmlInPlaceEditor, TextsAroundChildElementsAndEmptiedTexts)
{
    XmlInPlaceEditor editor;
    // The four texts are the same letter, so they can be told apart by position alone. The z at
    // the end must stay untouched.
    ASSERT_EQ(editor.Load("<r><k>a<b>a</b>a</k><z>a</z></r>"), S_OK);
    std::vector<XmlNode> texts;
    ASSERT_EQ(SelectNodesToVector(editor.Document(), u"/r/k//text()", &texts), S_OK);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(editor.SetText(texts[0], QStringLiteral("1")), S_OK);
    // Emptying a text removes its bytes and nothing else, so b keeps its start and end tag and is
    // not shortened to an empty-element tag.
    EXPECT_EQ(editor.SetText(texts[1], QString()), S_OK);
    // The new texts have one, zero and three characters in place of one each. Places later in the
    // source must hold although earlier texts grew or shrank.
    EXPECT_EQ(editor.SetText(texts[2], QStringLiteral("333")), S_OK);
    EXPECT_EQ(editor.Result(), QByteArray("<r><k>1<b></b>333</k><z>a</z></r>"));
}

TEST(XmlInPlaceEditor, RefusesOtherNodesAndBrokenText)
{
    XmlInPlaceEditor editor;
    ASSERT_EQ(editor.Load("<r a=\"1\"><!--c--><t>x</t></r>"), S_OK);
    XmlNode element, attribute, comment;
    SelectSingleNode(editor.Document(), u"/r/t", &element);
    SelectSingleNode(editor.Document(), u"/r/@a", &attribute);
    SelectSingleNode(editor.Document(), u"/r/comment()", &comment);
    // A text node with the same path and content as one in the editor, but from another document.
    // It has no place in the editor's source, so looking alike is not enough.
    XmlNode foreign;
    ASSERT_EQ(CreateNodeFromXml(u"<r><t>x</t></r>", u"/r/t/text()", &foreign), S_OK);
    for (const XmlNode& n : {element, attribute, comment, foreign, XmlNode()})
        EXPECT_EQ(editor.SetText(n, QStringLiteral("y")), E_INVALIDARG);
    EXPECT_FALSE(editor.Changed());

    for (const char* broken : {"<r>", "<r/><s/>", "text", "<r><t>x</r>"}) {
        QString error;
        EXPECT_EQ(editor.Load(broken, &error), S_FALSE) << broken;
        EXPECT_FALSE(error.isEmpty());
    }
}

// What is written must read back under a strict XML 1.0 reader: characters a
// document cannot hold are dropped (logged), never written as references; a
// text with NUL, which would be cut there, is refused.
TEST(XmlWrite, TextsHoldOnlyWhatADocumentCanHold)
{
    // Qt's own reader serves as a second opinion, independent of the helpers under test, which
    // accept some characters that XML 1.0 does not allow.
    const auto strictlyParses = [](const QString& xml) {
        QXmlStreamReader reader(xml);
        while (!reader.atEnd())
            reader.readNext();
        return !reader.hasError();
    };
    const struct {
        QString text;
        QString kept;
    } cases[] = {
        {QStringLiteral("a") + QChar(0x01) + QStringLiteral("b"), QStringLiteral("ab")},
        {QStringLiteral("a") + QChar(0x1F) + QChar(0x0B) + QChar(0x0C) + QStringLiteral(" b"), QStringLiteral("a b")},
        {QStringLiteral("t\tl\nr\r"), QStringLiteral("t\tl\nr\r")},
        {QStringLiteral("x") + QChar(0xFFFE) + QChar(0xFFFF) + QStringLiteral("y"), QStringLiteral("xy")},
        {QStringLiteral("K\u00e4mera <1> & \"2\""), QStringLiteral("K\u00e4mera <1> & \"2\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept.toStdString());
        // A new capture for each case, so a message from an earlier one cannot satisfy the check
        // at the end.
        testsupport::LogCapture log;
        // The first way of writing: text escaped by hand into a literal. Tabs and line breaks must
        // come back unchanged, although a reader turns raw ones in an attribute into blanks, and a
        // raw carriage return into a line feed.
        const QString escaped = QStringLiteral("<e a=\"") + XmlEscape(c.text) + QStringLiteral("\">") +
                                XmlEscape(c.text) + QStringLiteral("</e>");
        EXPECT_TRUE(strictlyParses(escaped)) << escaped.toStdString();
        XmlDocument doc;
        ASSERT_EQ(LoadXmlString(escaped, &doc), S_OK);
        EXPECT_EQ(doc.DocumentElement().Text(), c.kept);
        EXPECT_EQ(doc.DocumentElement().Attribute(u"a"), c.kept);

        XmlDocument built;
        // The second way: the node methods get the same text and must drop the same characters as
        // XmlEscape.
        ASSERT_EQ(LoadXmlString(u"<r><e/></r>", &built), S_OK);
        XmlNode e = built.DocumentElement().FirstChild();
        ASSERT_EQ(e.SetText(c.text), S_OK);
        ASSERT_EQ(e.SetAttribute(u"a", c.text), S_OK);
        ASSERT_FALSE(built.DocumentElement().AppendText(c.text).IsNull());
        const QString xml = built.DocumentElement().Xml();
        EXPECT_TRUE(strictlyParses(xml)) << xml.toStdString();
        EXPECT_EQ(e.Text(), c.kept);
        EXPECT_EQ(e.Attribute(u"a"), c.kept);
        // Checks both directions: a message when something was dropped, and silence when the text
        // was kept whole.
        EXPECT_EQ(c.text != c.kept, log.Contains(QStringLiteral("cannot hold")));
    }

    XmlDocument doc;
    ASSERT_EQ(LoadXmlString(u"<r a=\"old\">old</r>", &doc), S_OK);
    XmlNode root = doc.DocumentElement();
    // The NUL sits in the middle, so text behind it would be lost if it were taken as the end.
    const QString withNul = QStringLiteral("abc") + QChar(0) + QStringLiteral("def");
    EXPECT_EQ(root.SetText(withNul), E_INVALIDARG);
    EXPECT_EQ(root.SetAttribute(u"a", withNul), E_INVALIDARG);
    EXPECT_TRUE(root.AppendText(withNul).IsNull());
    // A refusal changes nothing: the old text and the old attribute are both still there.
    EXPECT_EQ(root.Text(), QStringLiteral("old"));
    EXPECT_EQ(root.Attribute(u"a"), QStringLiteral("old"));

    // A document that carries such characters anyway (raw or as references, which
    // a lenient writer may have left) is read without them: what is read is what
    // a later save writes, so a value survives the round trip whole.
    for (const QString& carried :
         {QStringLiteral("<r a=\"x\x08y\">p\x01q<![CDATA[c\x1f" "d]]></r>"),
          QStringLiteral("<r a=\"x&#8;y\">p&#1;q<![CDATA[c\x1f" "d]]></r>"),
          QStringLiteral("<r a=\"x\uFFFEy\">p\uFFFFq<![CDATA[cd]]></r>")}) {
        SCOPED_TRACE(carried.toStdString());
        testsupport::LogCapture log;
        XmlDocument read;
        ASSERT_EQ(LoadXmlString(carried, &read), S_OK);
        EXPECT_EQ(read.DocumentElement().Attribute(u"a"), QStringLiteral("xy"));
        EXPECT_EQ(read.DocumentElement().Text(), QStringLiteral("pqcd"));
        EXPECT_TRUE(log.Contains(QStringLiteral("cannot hold")));
        XmlDocument again;
        ASSERT_EQ(LoadXmlString(read.Xml(), &again), S_OK);
        // After one pass the text is stable: reading and writing it again changes nothing more.
        EXPECT_EQ(again.Xml(), read.Xml());
        EXPECT_TRUE(strictlyParses(read.Xml())) << read.Xml().toStdString();
    }

    // A text that only such a character kept from being blank is blank once it
    // goes, and a blank text is not read: it goes too, or a value read from
    // the file would come back empty after a save (CDATA keeps its blanks).
    {
        // Three cases: n holds only blanks once the control character is gone, c has its blank in
        // a CDATA section, and m has a letter behind the blank, which keeps the blank in front of
        // it.
        XmlDocument read;
        ASSERT_EQ(LoadXmlString(QStringLiteral("<r><n>\t\x13 </n><c><![CDATA[ \x01]]></c><m>\x13 x</m></r>"), &read),
                  S_OK);
        const XmlNode r = read.DocumentElement();
        EXPECT_EQ(r.FirstChild().Text(), QString());
        // The text node itself is gone, not just emptied, so n has no child at all.
        EXPECT_TRUE(r.FirstChild().FirstChild().IsNull());
        EXPECT_EQ(r.FirstChild().NextSibling().Text(), QStringLiteral(" "));
        EXPECT_EQ(r.LastChild().Text(), QStringLiteral(" x"));
        XmlDocument again;
        ASSERT_EQ(LoadXmlString(read.Xml(), &again), S_OK);
        EXPECT_EQ(again.Xml(), read.Xml());
    }

    XmlInPlaceEditor editor;
    ASSERT_EQ(editor.Load("<r><n>old</n></r>"), S_OK);
    // From the root to n and then to its text node, because the editor accepts text nodes and
    // refuses the element.
    XmlNode text = editor.Document().DocumentElement().FirstChild().FirstChild();
    EXPECT_EQ(editor.SetText(text, withNul), E_INVALIDARG);
    // The in-place editor follows the same rules as the node methods: NUL is refused, while
    // another control character is dropped and the rest written, so the bytes say new.
    EXPECT_EQ(editor.SetText(text, QStringLiteral("n") + QChar(0x01) + QStringLiteral("ew")), S_OK);
    EXPECT_EQ(editor.Result(), QByteArray("<r><n>new</n></r>"));
}
