/*
 * Runs the product title rewriters on small folder trees and compares the files byte for byte
 * afterwards. A tree has language files in location and web pages in src; a test writes them,
 * calls a rewriter and then checks the contents, the file status and the RewriteReport. The report
 * has one entry per file handled, or a refusal text and no entries when the whole request is
 * turned down. Each test uses tree names of its own under the shared test root, so none sees
 * another's files.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <iostream>
#include <linux/capability.h>
#include <map>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "common/ProductTitle.h"
#include "common/XmlHelpers.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TestEnv.h"

using platform::EncodeText;
using platform::TextEncoding;

namespace {

// ---- Fixture trees ----------------------------------------------------------------------

QString NewTree(const QString& name)
{
    const QString tree = testsupport::TestRoot() + QStringLiteral("/titles/") + name;
    // EXPECT and not ASSERT, because the fatal macros only work in functions that return void.
    EXPECT_TRUE(QDir().mkpath(tree + QStringLiteral("/location")));
    EXPECT_TRUE(QDir().mkpath(tree + QStringLiteral("/src")));
    return tree;
}

// Replaces a file that is already there. A failed assertion leaves only this function; the calling
// test goes on.
void Put(const QString& path, const QByteArray& bytes, int mode = 0644)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    // Set after writing, so that the mode is exact whatever the umask is, and so that a mode
    // without write permission does not get in the way of filling the file.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);
}

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    // The marker makes a comparison with expected content fail with a readable message when the
    // file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct stat Status(const QString& path)
{
    // Zeroed first, so a path that does not exist gives inode 0 and mode 0. lstat describes a
    // symbolic link itself and not its target.
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// char8_t is a type of its own, so u8 literals need the cast to become bytes. The text ends at its
// first null character.
QByteArray U8(const char8_t* text) { return QByteArray(reinterpret_cast<const char*>(text)); }

const QByteArray kSmallLng = "<RESOURCE_LOCALIZATION><LOGIN_DLG><dlg_caption>Oriel</dlg_caption></LOGIN_DLG>"
                             "</RESOURCE_LOCALIZATION>";
const QByteArray kSmallPage = "<h1>Oriel Web Client</h1>";

// A tree with one language file and one page, each naming the product once.
struct SmallTree {
    explicit SmallTree(const QString& name)
        : tree(NewTree(name)), lng(tree + QStringLiteral("/location/a.lng")), page(tree + QStringLiteral("/src/a.htm"))
    {
        Put(lng, kSmallLng);
        Put(page, kSmallPage);
    }
    // The order matters: members are initialised as declared, and lng and page are built from
    // tree.
    QString tree, lng, page;
};

// Each test leaves its tree's report in the test log.
void Log(const RewriteReport& report) { std::cout << report.Text().toStdString() << std::flush; }

RewriteResult ResultOf(const RewriteReport& report, const QString& path)
{
    // A path without an entry fails the test here. The Failed returned for it only lets the caller
    // go on, and cannot pass unnoticed where Failed is the expected result.
    const RewriteFileReport* entry = report.Find(path);
    EXPECT_NE(entry, nullptr) << "no report for " << path.toStdString();
    return entry ? entry->result : RewriteResult::Failed;
}

// Runs `work` on a thread that cannot write past permission bits, as an
// ordinary user cannot: a root thread gives up its file-permission overrides.
// Credentials belong to each thread, so the rest of the process keeps them.
bool RunWithoutOverrides(const std::function<void()>& work)
{
    // Stays true for a thread that is not root, which has nothing to give up.
    bool dropped = true;
    std::thread t([&] {
        if (::geteuid() == 0) {
            // Process id 0 in the header means the calling thread. Version 3 of this interface
            // spreads the capability bits over several 32-bit words, hence the array.
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
            dropped = ::syscall(SYS_capget, &header, data) == 0;
            // The word is the number divided by 32 and the bit is the remainder: CAP_FOWNER is 3,
            // so bit 3 of word 0. Only the effective set is reduced, as that is the one the kernel
            // consults for permission checks.
            for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
                data[cap / 32].effective &= ~(1u << (cap % 32));
            dropped = dropped && ::syscall(SYS_capset, &header, data) == 0;
        }
        // When the overrides cannot be dropped the work is not run at all, and the caller learns
        // it from the false result.
        if (dropped)
            work();
    });
    // The thread uses this function's locals and the caller's work by reference, so it must end
    // before the return.
    t.join();
    return dropped;
}

// ---- Language files ----------------------------------------------------------------------

const QByteArray kEnglishLng = QByteArray(
    "<?xml version='1.0' encoding='UTF-8'?>\r\n"
    "<!-- Oriel language file -->\r\n"
    "<RESOURCE_LOCALIZATION lang='English'>\r\n"
    "  <LOGIN_DLG>\r\n"
    "    <dlg_caption>Oriel login</dlg_caption>\r\n"
    "    <msg_caption>Oriel &amp; Oriel</msg_caption>\r\n"
    "    <other>Oriel</other>\r\n"
    "  </LOGIN_DLG>\r\n"
    "  <MAIN_WINDOW>\r\n"
    "    <title>Oriel <b  class=\"x\">Oriel</b> client</title>\r\n"
    "    <title-16><![CDATA[Oriel <16>]]></title-16>\r\n"
    "  </MAIN_WINDOW>\r\n"
    "  <OTHER_DLG><caption>Oriel</caption></OTHER_DLG>\r\n"
    "  <SPLASH><title>Video Management System &apos;Oriel&apos;</title></SPLASH>\r\n"
    "  <?render hint?>\r\n"
    "</RESOURCE_LOCALIZATION>\r\n");

// The expected result for the title "Oriel Pro" and the long title "Oriel Pro Suite". Only texts
// under known keys change: the comment, LOGIN_DLG/other and OTHER_DLG keep the old name. Line
// ends, the double space inside the b tag and the CDATA section survive. In the splash title only
// "Video Management System" is replaced, and the &apos; references of that rewritten text come out
// as plain apostrophes.
const QByteArray kEnglishLngRewritten = QByteArray(
    "<?xml version='1.0' encoding='UTF-8'?>\r\n"
    "<!-- Oriel language file -->\r\n"
    "<RESOURCE_LOCALIZATION lang='English'>\r\n"
    "  <LOGIN_DLG>\r\n"
    "    <dlg_caption>Oriel Pro login</dlg_caption>\r\n"
    "    <msg_caption>Oriel Pro &amp; Oriel Pro</msg_caption>\r\n"
    "    <other>Oriel</other>\r\n"
    "  </LOGIN_DLG>\r\n"
    "  <MAIN_WINDOW>\r\n"
    "    <title>Oriel Pro <b  class=\"x\">Oriel Pro</b> client</title>\r\n"
    "    <title-16><![CDATA[Oriel Pro <16>]]></title-16>\r\n"
    "  </MAIN_WINDOW>\r\n"
    "  <OTHER_DLG><caption>Oriel</caption></OTHER_DLG>\r\n"
    "  <SPLASH><title>Oriel Pro Suite 'Oriel'</title></SPLASH>\r\n"
    "  <?render hint?>\r\n"
    "</RESOURCE_LOCALIZATION>\r\n");

// Kept as text, because the test encodes it in both UTF-16 byte orders. The dash and the umlauts
// show whether characters beyond ASCII survive the way through decoding and encoding.
const QString kGermanLng = QString::fromUtf8(
    "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
    "<RESOURCE_LOCALIZATION>\n"
    "  <LOGIN_DLG><dlg_caption>Oriel – Anmeldung für Grüße</dlg_caption></LOGIN_DLG>\n"
    "</RESOURCE_LOCALIZATION>\n");

// Three rewriters run over one folder, each minding its own file extension. The dlg_caption in
// player.rlng keeps its old text although the same key is changed in .lng files, so every kind has
// its own set of keys.
TEST(ProductTitle, LanguageFilesOfEveryKind)
{
    const QString tree = NewTree(QStringLiteral("kinds"));
    const QString loc = tree + QStringLiteral("/location/");
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after;  // empty: byte for byte as before
        RewriteResult result;
    };
    // The copy is needed because replace changes the string it is called on, and kGermanLng is
    // constant.
    const QString germanAfter = QString(kGermanLng).replace(QStringLiteral("Oriel –"), QStringLiteral("Oriel Pro –"));
    // The failures are a document that ends too early, a foreign root element, bytes that are not
    // valid UTF-8, a declared encoding that is not supported even though the content is plain
    // ASCII, and UTF-16 with an odd byte at the end. Both spellings of the root element are
    // accepted, and the extension matches in upper case too. A readable file with no known key, or
    // without the old name under one, counts as Unchanged and not as Failed.
    const Case cases[] = {
        {"english.lng", kEnglishLng, kEnglishLngRewritten, RewriteResult::Rewritten},
        {"german.lng", EncodeText(kGermanLng, TextEncoding::Utf16LE), EncodeText(germanAfter, TextEncoding::Utf16LE),
         RewriteResult::Rewritten},
        {"german-be.lng", EncodeText(kGermanLng, TextEncoding::Utf16BE),
         EncodeText(germanAfter, TextEncoding::Utf16BE), RewriteResult::Rewritten},
        {"UPPER.LNG",
         "\xEF\xBB\xBF<resource-localization><MAIN_WINDOW><wnd_caption>Oriel</wnd_caption></MAIN_WINDOW>"
         "</resource-localization>",
         "\xEF\xBB\xBF<resource-localization><MAIN_WINDOW><wnd_caption>Oriel Pro</wnd_caption></MAIN_WINDOW>"
         "</resource-localization>",
         RewriteResult::Rewritten},
        {"player.rlng",
         "<resource-localization>\n <main-window><caption>Oriel</caption></main-window>\n"
         " <web><caption>Oriel Web</caption></web>\n <LOGIN_DLG><dlg_caption>Oriel</dlg_caption></LOGIN_DLG>\n"
         "</resource-localization>",
         "<resource-localization>\n <main-window><caption>Oriel Pro</caption></main-window>\n"
         " <web><caption>Oriel Pro Web</caption></web>\n <LOGIN_DLG><dlg_caption>Oriel</dlg_caption></LOGIN_DLG>\n"
         "</resource-localization>",
         RewriteResult::Rewritten},
        {"manager.mgrlng",
         "<RESOURCE_LOCALIZATION><app_names><local_client>Oriel Client</local_client>"
         "<matrix>Oriel Matrix</matrix></app_names></RESOURCE_LOCALIZATION>",
         "<RESOURCE_LOCALIZATION><app_names><local_client>Oriel Pro Client</local_client>"
         "<matrix>Oriel Pro Matrix</matrix></app_names></RESOURCE_LOCALIZATION>",
         RewriteResult::Rewritten},
        {"truncated.lng", "<RESOURCE_LOCALIZATION><LOGIN_DLG><dlg_caption>Oriel", "", RewriteResult::Failed},
        {"other-root.lng", "<strings><LOGIN_DLG><dlg_caption>Oriel</dlg_caption></LOGIN_DLG></strings>", "",
         RewriteResult::Failed},
        {"latin1.lng", "<RESOURCE_LOCALIZATION><LOGIN_DLG><dlg_caption>Oriel \xE9t\xE9</dlg_caption></LOGIN_DLG>"
                       "</RESOURCE_LOCALIZATION>",
         "", RewriteResult::Failed},
        {"declared.lng", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><RESOURCE_LOCALIZATION><LOGIN_DLG>"
                         "<dlg_caption>Oriel</dlg_caption></LOGIN_DLG></RESOURCE_LOCALIZATION>",
         "", RewriteResult::Failed},
        {"odd-utf16.lng", EncodeText(kGermanLng, TextEncoding::Utf16LE) + "x", "", RewriteResult::Failed},
        {"no-keys.lng", "<RESOURCE_LOCALIZATION><OTHER>Oriel</OTHER></RESOURCE_LOCALIZATION>", "",
         RewriteResult::Unchanged},
        {"no-title.lng", "<RESOURCE_LOCALIZATION><LOGIN_DLG><dlg_caption>Login</dlg_caption></LOGIN_DLG>"
                         "</RESOURCE_LOCALIZATION>",
         "", RewriteResult::Unchanged},
        // The client's own language files are of another kind and stay as they are.
        {"German.mnlng", "<RESOURCE_LOCALIZATION><LOGIN_DLG><dlg_caption>Oriel</dlg_caption></LOGIN_DLG>"
                         "</RESOURCE_LOCALIZATION>",
         "", RewriteResult::Unchanged},
    };
    // A new file put in place of an old one has another inode, so an equal number afterwards shows
    // that the file was not replaced, even by one with the same bytes.
    std::map<QString, ino_t> inodes;
    for (const Case& c : cases) {
        Put(loc + QLatin1String(c.name), c.before);
        inodes[QLatin1String(c.name)] = Status(loc + QLatin1String(c.name)).st_ino;
    }

    RewriteReport report = RewriteProductTitle(tree, QStringLiteral("Oriel Pro"), QStringLiteral("Oriel Pro Suite"));
    // The results are gathered in one report, so that each file can be looked up below whichever
    // rewriter handled it.
    report.Append(RewriteRlngTitles(tree, QStringLiteral("Oriel Pro")));
    report.Append(RewriteMgrlngTitles(tree, QStringLiteral("Oriel Pro")));
    Log(report);

    EXPECT_TRUE(report.Failed()) << "the malformed files are failures";
    EXPECT_TRUE(report.refused.isEmpty());
    for (const Case& c : cases) {
        const QString path = loc + QLatin1String(c.name);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Bytes(path), c.after.isEmpty() ? c.before : c.after);
        // A file of a foreign kind gets no entry at all, unlike an Unchanged one, which was looked
        // at and is listed.
        if (QLatin1String(c.name).endsWith(QLatin1String(".mnlng"))) {
            EXPECT_EQ(report.Find(path), nullptr);
        } else {
            EXPECT_EQ(ResultOf(report, path), c.result);
        }
        if (c.after.isEmpty()) {
            EXPECT_EQ(Status(path).st_ino, inodes[QLatin1String(c.name)]) << "a file with nothing to change is not written";
        }
    }
    XmlDocument doc;
    // Beyond the matching bytes, the rewritten file must still load as XML.
    EXPECT_EQ(LoadXmlFile(loc + QStringLiteral("english.lng"), &doc), S_OK);
}

// Without a long title the splash text stays as it is, even though it contains "Oriel". With one,
// only the words "Video Management System" give way, so "Oriel" stays in front: "Oriel Harbour
// Video Suite". The main window's title becomes "Harbour" either way.
TEST(ProductTitle, SplashTitleTakesTheLongTitleOnlyWhenGiven)
{
    const QByteArray lng = "<RESOURCE_LOCALIZATION><SPLASH><title>Oriel Video Management System</title></SPLASH>"
                           "<MAIN_WINDOW><title>Oriel</title></MAIN_WINDOW></RESOURCE_LOCALIZATION>";
    struct Case {
        QString longTitle;
        const char* splash;
    };
    const Case cases[] = {
        {QString(), "Oriel Video Management System"},
        {QStringLiteral("Harbour Video Suite"), "Oriel Harbour Video Suite"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The counter gives each case a fresh tree, so the second does not start from files the
        // first has rewritten.
        const QString tree = NewTree(QStringLiteral("splash-%1").arg(n++));
        const QString path = tree + QStringLiteral("/location/en.lng");
        Put(path, lng);
        RewriteReport report = RewriteProductTitle(tree, QStringLiteral("Harbour"), c.longTitle);
        Log(report);
        EXPECT_FALSE(report.Failed());
        XmlDocument doc;
        ASSERT_EQ(LoadXmlFile(path, &doc), S_OK);
        QString splash, title;
        GetNodeTextByXPath(doc, u"//SPLASH/title", &splash);
        GetNodeTextByXPath(doc, u"//MAIN_WINDOW/title", &title);
        EXPECT_EQ(splash, QString::fromUtf8(c.splash));
        EXPECT_EQ(title, QStringLiteral("Harbour"));
    }
}

TEST(ProductTitle, EachTextIsChangedOnceEvenWhenTheTitleHoldsTheOldText)
{
    const QString tree = NewTree(QStringLiteral("once"));
    const QString lng = tree + QStringLiteral("/location/a.lng");
    // The title "B" is below both keys A and A/B: it must still change once.
    Put(lng, "<RESOURCE_LOCALIZATION><A>Oriel <B>Oriel Oriel</B></A></RESOURCE_LOCALIZATION>");
    // The keys are paths below the root element, and A/B lies within A. A second pass over B would
    // find "Oriel" inside the new "Oriel Pro" and make it "Oriel Pro Pro".
    RewriteReport report = RewriteLanguageFile(lng, {QStringLiteral("A"), QStringLiteral("A/B")},
                                               QStringLiteral("Oriel"), QStringLiteral("Oriel Pro"));
    Log(report);
    EXPECT_EQ(ResultOf(report, lng), RewriteResult::Rewritten);
    EXPECT_EQ(Bytes(lng),
              QByteArray("<RESOURCE_LOCALIZATION><A>Oriel Pro <B>Oriel Pro Oriel Pro</B></A></RESOURCE_LOCALIZATION>"));

    // Replacing the texts one after the other would turn the first into
    // "Oriel Web Client" and then replace that again.
    const QString page = tree + QStringLiteral("/src/index.htm");
    Put(page, "<p>Video management system Web Client</p><p>Oriel Web Client</p>");
    report = RewriteWebPages(tree, QStringLiteral("Oriel"));
    Log(report);
    EXPECT_EQ(Bytes(page), QByteArray("<p>Oriel Web Client</p><p>Oriel Web Client</p>"));
}

// ---- Web pages ----------------------------------------------------------------------------

TEST(ProductTitle, PagesKeepTheirEncodingAndGetAnEscapedTitle)
{
    const QString tree = NewTree(QStringLiteral("pages"));
    const QString src = tree + QStringLiteral("/src/");
    // Each character tests another step of the encoding: Ü is in Latin-1, € is in Windows-1252 as
    // byte 80, Ĳ (306) is in neither, the emoji (128512) needs two UTF-16 units, and the quotes
    // must be escaped in HTML.
    const QString title = QString::fromUtf8(u8"Über € Ĳ 😀 \"Pro\"");
    // Holds each phrase that is replaced: the product phrase with plain spaces, the same with
    // &nbsp; between the words, and the name before "Web Client", where only the name changes. The
    // lower-case phrase at the end must stay, since case counts.
    const QString body = QStringLiteral(
        "<title>Video management system</title>\r\n<h1>Oriel Web Client</h1>\r\n"
        "<p>Video&nbsp;management&nbsp;system &amp; video management system</p>\r\n");
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after;  // empty: byte for byte as before
        RewriteResult result;
    };
    const QByteArray utf8Title = U8(u8"Über € Ĳ 😀 &quot;Pro&quot;");
    // Where the page joined the words with &nbsp;, the spaces of the title become &nbsp; as well,
    // so that the text still does not wrap.
    const QByteArray utf8Nbsp = U8(u8"Über&nbsp;€&nbsp;Ĳ&nbsp;😀&nbsp;&quot;Pro&quot;");
    // Builds the expected page from the title as the page's encoding spells it, once with spaces
    // and once with &nbsp;. The extra text at the end is what the case added to tell its encoding.
    auto page = [](const QByteArray& title, const QByteArray& nbsp, const QByteArray& extra) {
        return "<title>" + title + "</title>\r\n<h1>" + title + " Web Client</h1>\r\n<p>" + nbsp +
               " &amp; video management system</p>\r\n" + extra;
    };
    // Decoded back to text, so that the BOM and UTF-16 cases can encode it their own way.
    const QString rewrittenText = QString::fromUtf8(page(utf8Title, utf8Nbsp, ""));
    // The literals "\xDC" "ber" are split because a hexadecimal escape takes in all hex digits
    // that follow, and b and e are such digits. In the 1252 case the euro sign stays the single
    // byte 80, while the characters without a byte turn into decimal references. plain.htm has
    // near matches only, and page.html and notes.txt have extensions that are not handled.
    const Case cases[] = {
        {"utf8.htm", body.toUtf8() + U8(u8"Grüße"), page(utf8Title, utf8Nbsp, U8(u8"Grüße")),
         RewriteResult::Rewritten},
        {"bom.htm", EncodeText(body, TextEncoding::Utf8WithBom), EncodeText(rewrittenText, TextEncoding::Utf8WithBom),
         RewriteResult::Rewritten},
        {"utf16.htm", EncodeText(body, TextEncoding::Utf16LE), EncodeText(rewrittenText, TextEncoding::Utf16LE),
         RewriteResult::Rewritten},
        // Windows-1252: the bytes it has stay; the rest become references.
        {"cp1252.htm", body.toLatin1() + "\xE9t\xE9 \x80",
         page("\xDC" "ber \x80 &#306; &#128512; &quot;Pro&quot;",
              "\xDC" "ber&nbsp;\x80&nbsp;&#306;&nbsp;&#128512;&nbsp;&quot;Pro&quot;", "\xE9t\xE9 \x80"),
         RewriteResult::Rewritten},
        // Nothing in ASCII bytes tells the page's encoding: beyond ASCII only references.
        {"ascii.htm", body.toLatin1(),
         page("&#220;ber &#8364; &#306; &#128512; &quot;Pro&quot;",
              "&#220;ber&nbsp;&#8364;&nbsp;&#306;&nbsp;&#128512;&nbsp;&quot;Pro&quot;", ""),
         RewriteResult::Rewritten},
        {"UPPER.HTM", "<b>Oriel Web Client</b>", "<b>&#220;ber &#8364; &#306; &#128512; &quot;Pro&quot; Web Client</b>",
         RewriteResult::Rewritten},
        {"plain.htm", "<p>Nothing to see: video management, Oriel web client</p>", "", RewriteResult::Unchanged},
        {"page.html", body.toUtf8(), "", RewriteResult::Unchanged},
        {"notes.txt", body.toUtf8(), "", RewriteResult::Unchanged},
    };
    std::map<QString, ino_t> inodes;
    for (const Case& c : cases) {
        Put(src + QLatin1String(c.name), c.before);
        inodes[QLatin1String(c.name)] = Status(src + QLatin1String(c.name)).st_ino;
    }

    RewriteReport report = RewriteWebPages(tree, title);
    Log(report);
    EXPECT_FALSE(report.Failed());
    for (const Case& c : cases) {
        const QString path = src + QLatin1String(c.name);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Bytes(path), c.after.isEmpty() ? c.before : c.after);
        // UPPER.HTM counts as a page, so case is ignored here. "page.html" does not end in ".htm"
        // and must have no entry.
        if (QLatin1String(c.name).endsWith(QLatin1String(".htm"), Qt::CaseInsensitive)) {
            EXPECT_EQ(ResultOf(report, path), c.result);
        } else {
            EXPECT_EQ(report.Find(path), nullptr);
        }
        if (c.after.isEmpty()) {
            EXPECT_EQ(Status(path).st_ino, inodes[QLatin1String(c.name)]);
        }
    }
}

TEST(ProductTitle, MarkupInTheTitleStaysText)
{
    const QString tree = NewTree(QStringLiteral("markup"));
    const QString lng = tree + QStringLiteral("/location/a.lng");
    const QString page = tree + QStringLiteral("/src/a.htm");
    Put(lng, "<RESOURCE_LOCALIZATION><LOGIN_DLG><dlg_caption>Oriel login</dlg_caption></LOGIN_DLG>"
             "</RESOURCE_LOCALIZATION>");
    Put(page, "<h1>Oriel Web Client</h1><p>Video&nbsp;management&nbsp;system</p>");
    // Has a character sequence that would open a tag, a bare ampersand and quotes, so a title
    // inserted without escaping would break both kinds of file.
    const QString title = QStringLiteral("A<B & \"C\"");

    RewriteReport report = RewriteProductTitle(tree, title);
    Log(report);
    EXPECT_FALSE(report.Failed());
    EXPECT_EQ(Bytes(page), QByteArray("<h1>A&lt;B &amp; &quot;C&quot; Web Client</h1>"
                                      "<p>A&lt;B&nbsp;&amp;&nbsp;&quot;C&quot;</p>"));
    XmlDocument doc;
    ASSERT_EQ(LoadXmlFile(lng, &doc), S_OK) << Bytes(lng).toStdString();
    QString caption;
    GetNodeTextByXPath(doc, u"//dlg_caption", &caption);
    // Reading the caption back through the XML parser must give the title exactly as passed in,
    // with no entity left in the text.
    EXPECT_EQ(caption, title + QStringLiteral(" login"));
    // The "<B" in the title must not have become an element of its own beside or below the
    // caption's dialog.
    EXPECT_EQ(doc.DocumentElement().ChildCount(), 1);
}

// ---- Refusals and safety --------------------------------------------------------------------

TEST(ProductTitle, RefusedRequestsTouchNothing)
{
    const SmallTree small(QStringLiteral("refused"));
    const QString& tree = small.tree;
    const QString& lng = small.lng;
    // A valid key, so that the cases using it can only be refused for the one argument that is
    // wrong in them.
    const QStringList keys = {QStringLiteral("LOGIN_DLG/dlg_caption")};
    struct Case {
        const char* what;
        // The call is stored and not made yet, so each request runs within its own trace in the
        // loop below. The lambdas refer to the locals above and must not outlive them.
        std::function<RewriteReport()> run;
    };
    const Case cases[] = {
        {"empty title", [&] { return RewriteProductTitle(tree, QString()); }},
        {"control character", [&] { return RewriteProductTitle(tree, QStringLiteral("a\nb")); }},
        {"bad long title", [&] { return RewriteProductTitle(tree, QStringLiteral("ok"), QStringLiteral("\x01")); }},
        {"empty page title", [&] { return RewriteWebPages(tree, QString()); }},
        {"empty rlng title", [&] { return RewriteRlngTitles(tree, QString()); }},
        {"empty mgrlng title", [&] { return RewriteMgrlngTitles(tree, QString()); }},
        {"no tree", [&] { return RewriteProductTitle(QString(), QStringLiteral("x")); }},
        {"missing tree", [&] { return RewriteProductTitle(tree + QStringLiteral("/none"), QStringLiteral("x")); }},
        {"not an extension",
         [&] { return RewriteLanguageFiles(tree, QStringLiteral("lng"), keys, QStringLiteral("Oriel"), QStringLiteral("x")); }},
        {"bad key",
         [&] { return RewriteLanguageFile(lng, {QStringLiteral("a[")}, QStringLiteral("Oriel"), QStringLiteral("x")); }},
        {"empty old text", [&] { return RewriteLanguageFile(lng, keys, QString(), QStringLiteral("x")); }},
        {"empty new text", [&] { return RewriteLanguageFile(lng, keys, QStringLiteral("Oriel"), QString()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RewriteReport report = c.run();
        Log(report);
        // A refusal concerns the request and not a file: it sets the refusal text, leaves the list
        // of files empty and still counts as a failure.
        EXPECT_FALSE(report.refused.isEmpty());
        EXPECT_TRUE(report.files.empty());
        EXPECT_TRUE(report.Failed());
    }
    // Checked once after all cases, so a change made by any of them shows here.
    EXPECT_EQ(Bytes(small.lng), kSmallLng);
    EXPECT_EQ(Bytes(small.page), kSmallPage);
}

TEST(ProductTitle, TheProgramsOwnFolderIsRefused)
{
    const QString program = platform::ProgramFolder();
    const QString shipped = program + QStringLiteral("/location/German.mnlng");
    // Taken before any request, because this file belongs to the program under test and must come
    // through untouched.
    const QByteArray before = Bytes(shipped);
    const QString link = testsupport::TestRoot() + QStringLiteral("/titles/program-link");
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_TRUE(QFile::link(program, link));

    // The same folder by its own path, through a link, and one level down by both ways. Comparing
    // path texts would miss the linked forms, so the check has to go by where a path really leads.
    const QString trees[] = {program, link, program + QStringLiteral("/location"), link + QStringLiteral("/location")};
    for (const QString& tree : trees) {
        SCOPED_TRACE(tree.toStdString());
        RewriteReport report = RewriteProductTitle(tree, QStringLiteral("Harbour"));
        Log(report);
        EXPECT_FALSE(report.refused.isEmpty());
        EXPECT_TRUE(report.files.empty());
        EXPECT_FALSE(RewriteRlngTitles(tree, QStringLiteral("Harbour")).refused.isEmpty());
    }
    // The call for a single file is held to the same rule as the calls for a whole tree.
    RewriteReport single = RewriteLanguageFile(shipped, {QStringLiteral("LOGIN_DLG/dlg_caption")},
                                               QStringLiteral("Oriel"), QStringLiteral("Harbour"));
    EXPECT_FALSE(single.refused.isEmpty());
    EXPECT_EQ(Bytes(shipped), before);
}

TEST(ProductTitle, SymbolicLinksAreNotFollowed)
{
    const QString tree = NewTree(QStringLiteral("links"));
    const QString outside = testsupport::TestRoot() + QStringLiteral("/titles/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    const QByteArray& lng = kSmallLng;
    const QByteArray& page = kSmallPage;
    Put(outside + QStringLiteral("/target.lng"), lng);
    Put(outside + QStringLiteral("/target.htm"), page);
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/target.lng"), tree + QStringLiteral("/location/link.lng")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/target.htm"), tree + QStringLiteral("/src/link.htm")));
    // The target does not exist; a link can be made all the same. It must be reported as skipped
    // and not as a file that failed to open.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/none.lng"), tree + QStringLiteral("/location/dangling.lng")));
    // A folder whose name looks like a language file.
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/location/folder.lng")));
    Put(tree + QStringLiteral("/location/real.lng"), lng);

    RewriteReport report = RewriteProductTitle(tree, QStringLiteral("Harbour"));
    Log(report);
    // Skipped entries do not count as failures, and the real file beside them is still rewritten.
    EXPECT_FALSE(report.Failed());
    EXPECT_EQ(ResultOf(report, tree + QStringLiteral("/location/link.lng")), RewriteResult::Skipped);
    EXPECT_EQ(ResultOf(report, tree + QStringLiteral("/location/dangling.lng")), RewriteResult::Skipped);
    EXPECT_EQ(ResultOf(report, tree + QStringLiteral("/location/folder.lng")), RewriteResult::Skipped);
    EXPECT_EQ(ResultOf(report, tree + QStringLiteral("/src/link.htm")), RewriteResult::Skipped);
    EXPECT_EQ(ResultOf(report, tree + QStringLiteral("/location/real.lng")), RewriteResult::Rewritten);
    // The targets keep their bytes, so nothing was written through the links; the check further
    // down that link.lng is still a link shows that it was not replaced by a regular file either.
    EXPECT_EQ(Bytes(outside + QStringLiteral("/target.lng")), lng);
    EXPECT_EQ(Bytes(outside + QStringLiteral("/target.htm")), page);
    EXPECT_TRUE(QFileInfo(tree + QStringLiteral("/location/link.lng")).isSymLink());

    // A tree whose folders are links elsewhere: not entered.
    const QString linked = testsupport::TestRoot() + QStringLiteral("/titles/linked");
    ASSERT_TRUE(QDir().mkpath(linked));
    ASSERT_TRUE(QFile::link(outside, linked + QStringLiteral("/location")));
    ASSERT_TRUE(QFile::link(outside, linked + QStringLiteral("/src")));
    report = RewriteProductTitle(linked, QStringLiteral("Harbour"));
    Log(report);
    // The entry is for the folder itself, and no file below it is reached.
    EXPECT_EQ(ResultOf(report, linked + QStringLiteral("/location")), RewriteResult::Skipped);
    EXPECT_EQ(ResultOf(report, linked + QStringLiteral("/src")), RewriteResult::Skipped);
    EXPECT_EQ(Bytes(outside + QStringLiteral("/target.lng")), lng);
    EXPECT_EQ(Bytes(outside + QStringLiteral("/target.htm")), page);
}

TEST(ProductTitle, RewrittenFilesKeepTheirPermissions)
{
    const QString tree = NewTree(QStringLiteral("modes"));
    // 0444 lets nobody write, yet such a file is expected to be rewritten and to come out as 0444
    // again.
    const int modes[] = {0644, 0664, 0600, 0444, 0755};
    for (int mode : modes) {
        SCOPED_TRACE(mode);
        // Base 8 puts the mode into the name as it is written in the list: m644.lng, m444.lng. The
        // loop after the rewrite builds the same names again.
        const QString lng = tree + QStringLiteral("/location/m%1.lng").arg(mode, 0, 8);
        const QString page = tree + QStringLiteral("/src/m%1.htm").arg(mode, 0, 8);
        Put(lng, "<RESOURCE_LOCALIZATION><COMMON><local_oriel>Oriel</local_oriel></COMMON></RESOURCE_LOCALIZATION>",
            mode);
        Put(page, "<h1>Oriel Web Client</h1>", mode);
    }
    RewriteReport report = RewriteProductTitle(tree, QStringLiteral("Harbour"));
    Log(report);
    EXPECT_FALSE(report.Failed());
    for (int mode : modes) {
        SCOPED_TRACE(mode);
        const QString lng = tree + QStringLiteral("/location/m%1.lng").arg(mode, 0, 8);
        const QString page = tree + QStringLiteral("/src/m%1.htm").arg(mode, 0, 8);
        EXPECT_EQ(ResultOf(report, lng), RewriteResult::Rewritten);
        EXPECT_EQ(ResultOf(report, page), RewriteResult::Rewritten);
        // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky
        // bits.
        EXPECT_EQ(Status(lng).st_mode & 07777, static_cast<mode_t>(mode));
        EXPECT_EQ(Status(page).st_mode & 07777, static_cast<mode_t>(mode));
    }
}

TEST(ProductTitle, AWriteCutShortLeavesTheOldFile)
{
    const SmallTree small(QStringLiteral("cut"));
    RewriteReport report;
    {
        // Both files' new contents are longer than 8 bytes, so neither write can finish. The limit
        // ends with this block, which lets the report be logged without it.
        testsupport::ScopedFileSizeLimit full(8);  // writes past 8 bytes fail
        ASSERT_TRUE(full.Active());
        report = RewriteProductTitle(small.tree, QStringLiteral("A much longer product title"));
    }
    Log(report);

    EXPECT_TRUE(report.Failed());
    EXPECT_EQ(ResultOf(report, small.lng), RewriteResult::Failed);
    EXPECT_EQ(ResultOf(report, small.page), RewriteResult::Failed);
    // The old bytes must be complete, so the new content cannot have been written over the file in
    // place.
    EXPECT_EQ(Bytes(small.lng), kSmallLng);
    EXPECT_EQ(Bytes(small.page), kSmallPage);
    // One file in each folder, hidden ones counted, means that no partly written temporary file is
    // left behind.
    EXPECT_EQ(QDir(small.tree + QStringLiteral("/location")).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(QDir(small.tree + QStringLiteral("/src")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(ProductTitle, AFileThatCannotBeWrittenDoesNotStopTheOthers)
{
    const SmallTree small(QStringLiteral("read-only"));
    const QString location = small.tree + QStringLiteral("/location");
    // Without write permission on the folder no file can be created in it or put in another's
    // place, whatever the mode of a.lng is. The src folder stays writable.
    ASSERT_EQ(::chmod(QFile::encodeName(location).constData(), 0555), 0);

    RewriteReport report;
    bool denied = false;
    ASSERT_TRUE(RunWithoutOverrides([&] {
        // Tries on this same thread whether the folder really refuses new files. Some environments
        // let the write through, and then the expectations below would not hold.
        QFile probe(location + QStringLiteral("/probe"));
        denied = !probe.open(QIODevice::WriteOnly);
        if (!denied)
            probe.remove();
        report = RewriteProductTitle(small.tree, QStringLiteral("Harbour"));
    }));
    ::chmod(QFile::encodeName(location).constData(), 0755);
    if (!denied)
        GTEST_SKIP() << "this process can write into a read-only folder";
    Log(report);

    EXPECT_TRUE(report.Failed());
    EXPECT_EQ(ResultOf(report, small.lng), RewriteResult::Failed);
    EXPECT_EQ(Bytes(small.lng), kSmallLng);
    // The failure in location comes first in neither the way nor the result of the page: src is
    // still worked on, and the report holds both outcomes.
    EXPECT_EQ(ResultOf(report, small.page), RewriteResult::Rewritten);
    EXPECT_EQ(Bytes(small.page), QByteArray("<h1>Harbour Web Client</h1>"));
}

TEST(ProductTitle, FilesOverTheSizeCapAreNotRead)
{
    const QString tree = NewTree(QStringLiteral("large"));
    const QString lng = tree + QStringLiteral("/location/huge.lng");
    Put(lng, "<RESOURCE_LOCALIZATION><LOGIN_DLG><dlg_caption>Oriel</dlg_caption></LOGIN_DLG>");
    // One byte past the cap is the smallest size that must be turned down. The added part takes up
    // no disk space.
    ASSERT_TRUE(QFile::resize(lng, kMaxRewrittenFileBytes + 1));  // sparse
    RewriteReport report = RewriteProductTitle(tree, QStringLiteral("Harbour"));
    Log(report);
    // Too large is reported as Failed and not as Skipped, so the caller learns that this file
    // still has the old title.
    EXPECT_EQ(ResultOf(report, lng), RewriteResult::Failed);
    EXPECT_EQ(QFileInfo(lng).size(), kMaxRewrittenFileBytes + 1);
}

}  // namespace
