/*
 * Checks how XML text is built with escapes applied and how misuse of the writer is refused. The
 * writer appends to one text while tracking the open elements, and its appending calls answer with
 * the number of characters added, or with an error code that leaves the text as it was. Attributes
 * are accepted only while a start tag is still open, and GetXml hands the text over only once the
 * open elements have been ended. Awkward values are also sent through the writer and read back
 * with two parsers.
 */
#include <gtest/gtest.h>

#include <QXmlStreamReader>

#include "common/XmlHelpers.h"
#include "common/XmlTextWriter.h"
#include "support/TestEnv.h"

namespace {
// GetXml refuses a target that already holds text, so the string is fresh on each call. EXPECT is
// used because gtest's ASSERT macros cannot stand in a function that returns a value.
QString Take(XmlTextWriter& w)
{
    QString out;
    EXPECT_EQ(w.GetXml(&out), S_OK);
    return out;
}
}  // namespace

TEST(XmlEscapeTable, HoldsExactlyTheFiveEscapes)
{
    XmlEscapeTable table;
    const std::map<QString, QString> expected{
        {"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"\"", "&quot;"}, {"'", "&#39;"}};
    EXPECT_EQ(table.Entries(), expected);
    for (const auto& [c, entity] : expected) {
        QString out;
        EXPECT_EQ(table.Lookup(c, &out), 1);
        EXPECT_EQ(out, entity);
    }
    // A miss returns 0 and must leave the out text alone; the preset value would show an
    // overwrite.
    QString untouched = QStringLiteral("kept");
    EXPECT_EQ(table.Lookup(u"a", &untouched), 0);
    EXPECT_EQ(untouched, QStringLiteral("kept"));

    EXPECT_EQ(table.Escape(u"Kamera 1 (Flur) äöü 😀"), QStringLiteral("Kamera 1 (Flur) äöü 😀"));
    EXPECT_EQ(table.Escape(u"a<b>&\"c\"'"), QStringLiteral("a&lt;b&gt;&amp;&quot;c&quot;&#39;"));
    EXPECT_EQ(table.Escape(QStringView()), QString());
    // XmlEscape goes further than the table: tab, CR and LF become numeric references, while
    // U+0001 and NUL are dropped.
    EXPECT_EQ(XmlEscape(QStringLiteral("a\tb\r\n\x01") + QChar(0) + QStringLiteral("z")),
              QStringLiteral("a&#9;b&#13;&#10;z"));
}

TEST(XmlTextWriter, EmptyElementsAndNesting)
{
    XmlTextWriter w;
    // StartElement leaves the tag open, so "<a" counts 2 and EndElement can finish it with "/>",
    // again 2.
    EXPECT_EQ(w.StartElement(u"a"), 2);
    EXPECT_EQ(w.EndElement(), 2);
    EXPECT_EQ(Take(w), QStringLiteral("<a/>"));

    // With the start tag already closed, an element without content ends as a pair: "<name>" is 6
    // and "</name>" 7. The end tag repeats the formatted name, so "</server3>" gives 10.
    EXPECT_EQ(w.StartElementClosed(u"server%d", {3}), 9);
    EXPECT_EQ(w.StartElementClosed(u"name"), 6);
    EXPECT_EQ(w.EndElement(), 7);
    EXPECT_EQ(w.EndElement(), 10);
    EXPECT_EQ(Take(w), QStringLiteral("<server3><name></name></server3>"));
}

TEST(XmlTextWriter, MisuseIsRefusedAndLeavesTheText)
{
    XmlTextWriter w;
    EXPECT_EQ(w.EndElement(), E_INVALIDARG);
    EXPECT_EQ(w.CloseStartTag(), E_INVALIDARG);
    EXPECT_EQ(w.WriteAttribute(u"a", u"1"), E_INVALIDARG);
    ASSERT_GT(w.StartElement(u"e"), 0);
    ASSERT_GT(w.WriteAttribute(u"id", u"%d", {5}), 0);
    // The count covers the escaped text: 4 for the blank, q, = and opening quote, 17 for
    // a&quot;b&amp;&lt; and 1 for the closing quote make 22.
    EXPECT_EQ(w.WriteAttribute(u"q", u"a\"b&%s", {QStringLiteral("<")}), 22);
    ASSERT_GT(w.CloseStartTag(), 0);
    const QString before = w.Text();
    EXPECT_EQ(w.WriteAttribute(u"late", u"1"), E_INVALIDARG);
    EXPECT_EQ(w.CloseStartTag(), E_INVALIDARG);
    EXPECT_EQ(w.StartElement(u"bad name"), E_INVALIDARG);
    // The name is checked after formatting, so an argument cannot smuggle markup into a tag.
    EXPECT_EQ(w.StartElement(u"%s", {QStringLiteral("x><evil")}), E_INVALIDARG);
    EXPECT_EQ(w.WriteElement(true, u"a/b", u"v"), E_INVALIDARG);
    EXPECT_EQ(w.Text(), before);

    QString out;
    EXPECT_EQ(w.GetXml(&out), E_INVALIDARG) << "elements are still open";
    EXPECT_EQ(w.GetXml(nullptr), E_POINTER);
    ASSERT_GT(w.EndElement(), 0);
    out = QStringLiteral("set");
    EXPECT_EQ(w.GetXml(&out), E_INVALIDARG) << "the out text is already set";
    EXPECT_EQ(Take(w), QStringLiteral("<e id=\"5\" q=\"a&quot;b&amp;&lt;\"></e>"));
    // A successful GetXml empties the writer, so the second call yields a text that is empty but
    // not null.
    QString second;
    EXPECT_EQ(w.GetXml(&second), S_OK);
    EXPECT_TRUE(second.isEmpty());
    EXPECT_FALSE(second.isNull());
}

TEST(XmlTextWriter, EscapedAndPlainValues)
{
    XmlTextWriter w;
    w.StartElementClosed(u"r");
    EXPECT_EQ(w.WriteElement(true, u"v", u"%s", {QStringLiteral("<&\"\"")}), 28);
    // The flag decides only about the literal format text: false keeps "<b/>" as markup, true
    // escapes "a<b". Arguments are escaped either way, as the port value shows.
    w.WriteElement(false, u"raw", u"<b/>");
    w.WriteElement(false, u"port", u"%s", {QStringLiteral("80</port><evil/>")});
    w.WriteElement(true, u"lit", u"a<b");
    w.EndElement();
    EXPECT_EQ(Take(w), QStringLiteral("<r><v>&lt;&amp;&quot;&quot;</v><raw><b/></raw>"
                                      "<port>80&lt;/port&gt;&lt;evil/&gt;</port><lit>a&lt;b</lit></r>"));
}

TEST(XmlTextWriter, NewLineIndentsByLevel)
{
    XmlTextWriter w(2);
    EXPECT_EQ(w.NewLine(), 3);
    EXPECT_EQ(w.Text(), QStringLiteral("\n\t\t"));
    w.SetIndentLevel(w.IndentLevel() - 2);
    EXPECT_EQ(w.NewLine(), 1);
    // A negative level indents like level 0, giving the line feed alone.
    w.SetIndentLevel(-1);
    EXPECT_EQ(w.NewLine(), 1);
    EXPECT_EQ(w.AppendFormat(u"<!-- %s -->", {QStringLiteral("a<b")}), 15);
    EXPECT_EQ(w.Text(), QStringLiteral("\n\t\t\n\n<!-- a&lt;b -->"));
}

TEST(XmlTextWriter, HostileTextsReadBackUnchanged)
{
    const QString texts[] = {
        QStringLiteral("</name><admin>1</admin><name>"),
        QStringLiteral("a & b; c &amp; d"),
        QStringLiteral("\"double\" and 'single'"),
        QStringLiteral("tab\tline\ncr\rbell\x07\x1f"),
        QStringLiteral("non-BMP 😀𝄞 and äöü"),
        QStringLiteral("]]> --> <?pi?> <!DOCTYPE x>"),
        QStringLiteral("%s %d %n %%"),
    };
    XmlTextWriter w(1);
    w.StartElementClosed(u"xmldata");
    for (const QString& t : texts) {
        w.NewLine();
        w.StartElement(u"nvr");
        // XML parsers turn a raw tab or line feed in an attribute into a blank, so these survive
        // the round trip only as numeric references.
        w.WriteAttribute(u"name", u"%s", {t});
        w.CloseStartTag();
        w.WriteElement(true, u"escaped", u"%s", {t});
        w.WriteElement(false, u"plain", u"%s", {t});
        w.EndElement();
    }
    w.EndElement();
    const QString xml = Take(w);

    XmlDocument doc;
    ASSERT_EQ(LoadXmlString(xml, &doc), S_OK) << xml.toStdString();
    std::vector<XmlNode> nvrs;
    ASSERT_EQ(SelectNodesToVector(doc, u"/xmldata/nvr", &nvrs), S_OK);
    ASSERT_EQ(nvrs.size(), std::size(texts));
    for (size_t i = 0; i < nvrs.size(); ++i) {
        // Control characters a document cannot hold are dropped on the way out.
        const QString kept = WithoutNonXmlChars(texts[i]);
        EXPECT_EQ(nvrs[i].Attribute(u"name"), kept) << i;
        std::map<QString, QString> values;
        ASSERT_EQ(SelectNodeTextsToMap(nvrs[i], u"*", &values), S_OK);
        EXPECT_EQ(values, (std::map<QString, QString>{{"escaped", kept}, {"plain", kept}})) << i;
    }
    // A second, independent parser has to accept the whole text too, in case the loader above is
    // lenient.
    QXmlStreamReader strict(xml);
    while (!strict.atEnd())
        strict.readNext();
    EXPECT_FALSE(strict.hasError()) << strict.errorString().toStdString();
    std::vector<XmlNode> admins;
    EXPECT_EQ(SelectNodesToVector(doc, u"//admin", &admins), S_OK);
    EXPECT_TRUE(admins.empty());
}

TEST(XmlTextWriter, NumbersDoNotFollowTheLocale)
{
    testsupport::ScopedLocale comma("de_DE.UTF-8");
    XmlTextWriter w;
    // 29.97 rounds to 30.0 with one decimal, and the German locale would print a comma there. The
    // mask needs more than 32 bits, so a truncated argument would show.
    w.WriteElement(false, u"framerate", u"%2.1f", {29.97});
    w.WriteElement(false, u"mask", u"0x%I64x", {0x1234567890ULL});
    EXPECT_EQ(Take(w), QStringLiteral("<framerate>30.0</framerate><mask>0x1234567890</mask>"));
}
