/*
 * Checks the lookup of translated texts, from one document up to the service shared by the
 * process. A CLanguage lists the language files of a folder in a table, loads one of them by
 * index, name, file name or settings file, and answers lookups by section and key. A lookup that
 * fails leaves the caller's buffer alone, so callers put the English text there first, and many
 * checks rely on that. Other tests switch or destroy the language while threads read, compare the
 * shipped files, and read the small file that names the chosen language.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "common/Language.h"
#include "common/XmlHelpers.h"
#include "platform/Files.h"
#include "support/OddFiles.h"
#include "support/TestEnv.h"

namespace {

// Builds a language file with a display name and extra sections. The two-argument arg call fills
// both places in one pass, so a percent sign in the name is not taken for a placeholder. The body
// is inserted unescaped and has to be well-formed itself.
QString LanguageFile(const QString& name, const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><lang><LANG_OPTIONS><language_name>%1"
                          "</language_name><language_code_page>1252</language_code_page></LANG_OPTIONS>%2</lang>")
        .arg(name, body);
}

// A private folder of language files for one test.
class LanguageFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter is shared by all tests of the fixture, so each one in this process gets a
        // folder number of its own.
        static int n = 0;
        folder_ = testsupport::TestRoot() + QStringLiteral("/location%1").arg(++n);
        QDir().mkpath(folder_);
        language_.SetFolder(folder_);
        // Starts with an empty document: until a test loads a language, every lookup keeps its
        // English text.
        ASSERT_TRUE(language_.InitXML());
    }
    void Write(const QString& fileName, const QString& content)
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on after recording
        // the failure.
        ASSERT_TRUE(platform::WriteFileAtomically(folder_ + QChar('/') + fileName, content.toUtf8()));
    }
    // Looks a text up the way callers do: the English text goes in first and comes back unchanged
    // if nothing is found. The result code is dropped, so a test that needs it calls GetText
    // directly.
    QString Text(const char16_t* section, const char16_t* key, const QString& english = QStringLiteral("English"))
    {
        QString buffer = english;
        language_.GetText(section, key, &buffer, 255);
        return buffer;
    }

    QString folder_;
    CLanguage language_;
};

}  // namespace

TEST(LanguageLookup, SectionAndKeyRules)
{
    CLanguage language;
    QString buffer = QStringLiteral("English");
    // Having no document and having an empty one give the same -1, so callers need not tell them
    // apart.
    EXPECT_EQ(language.GetText(u"COMMON", u"ok", &buffer, 255), -1) << "no document";
    ASSERT_TRUE(language.InitXML());
    EXPECT_EQ(language.GetText(u"COMMON", u"ok", &buffer, 255), -1) << "empty document";
    EXPECT_EQ(language.GetLocalizedXML(), QString());

    ASSERT_TRUE(language.InitXML(QStringLiteral(
        "<lang><COMMON><ok>Gut</ok><Cancel>Nein</Cancel><group><deep>Tief</deep><k>nested first</k></group>"
        "<k>direct later</k></COMMON><COMMON><ok>second section</ok><only_here>x</only_here></COMMON>"
        "<CAMERA_REGISTRATION><picture_types><jpeg>JPEG-Bild</jpeg></picture_types></CAMERA_REGISTRATION>"
        "<search><common><find>Suchen</find></common></search></lang>")));
    // The section is a path below any element, so it may hold slashes. The key is searched at
    // every depth inside the first section that matches. A malformed path counts as not found.
    struct Case {
        const char16_t* section;
        const char16_t* key;
        int result;
        const char* text;
    };
    const Case cases[] = {
        {u"COMMON", u"ok", 0, "Gut"},
        {u"//COMMON", u"ok", 0, "Gut"},                       // "//" is not added twice
        {u"COMMON", u"deep", 0, "Tief"},                      // nested key
        {u"COMMON", u"k", 0, "nested first"},                 // first match in document order
        {u"COMMON", u"cancel", -1, "English"},                // letter case matters
        {u"COMMON", u"only_here", -1, "English"},             // only the first section counts
        {u"NO_SECTION", u"ok", -1, "English"},
        {u"CAMERA_REGISTRATION/picture_types", u"jpeg", 0, "JPEG-Bild"},
        {u"search/common", u"find", 0, "Suchen"},
        {u"bad section[", u"ok", -1, "English"},
    };
    for (const Case& c : cases) {
        // Set anew for each case. Otherwise a text found earlier would hide that a failed lookup
        // leaves the buffer untouched.
        QString text = QStringLiteral("English");
        EXPECT_EQ(language.GetText(c.section, c.key, &text, 255), c.result) << QString::fromUtf16(c.key).toStdString();
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << QString::fromUtf16(c.key).toStdString();
    }
    // The key exists, so the -1 comes from the null buffer alone.
    EXPECT_EQ(language.GetText(u"COMMON", u"ok", nullptr, 255), -1);
}

TEST(LanguageLookup, TextsThatDoNotFitAreNotCopied)
{
    CLanguage language;
    // The lengths lie on both sides of the two limits used below, 254 and 255. The last argument
    // of GetText is the greatest number of characters it may copy. It returns 0 after copying, -1
    // when nothing is found, and the full length when the text is too long.
    const QString t254(254, QChar('a')), t255(255, QChar('b')), t256(256, QChar('c')), t300(300, QChar('d'));
    ASSERT_TRUE(language.InitXML(QStringLiteral("<l><S><k254>%1</k254><k255>%2</k255><k256>%3</k256><k300>%4</k300>"
                                                "</S></l>")
                                     .arg(t254, t255, t256, t300)));
    QString buffer = QStringLiteral("English");
    EXPECT_EQ(language.GetText(u"S", u"k255", &buffer, 255), 0);
    EXPECT_EQ(buffer, t255);
    buffer = QStringLiteral("English");
    // One character over the limit: the result is the length 256 and nothing is copied, not even a
    // shortened text.
    EXPECT_EQ(language.GetText(u"S", u"k256", &buffer, 255), 256);
    EXPECT_EQ(buffer, QStringLiteral("English"));
    // A buffer of 255 characters holds 254 and its terminator.
    EXPECT_EQ(language.GetText(u"S", u"k254", &buffer, 254), 0);
    EXPECT_EQ(buffer, t254);
    buffer = QStringLiteral("English");
    EXPECT_EQ(language.GetText(u"S", u"k255", &buffer, 254), 255);
    EXPECT_EQ(language.GetText(u"S", u"k300", &buffer, 254), 300);
    EXPECT_EQ(buffer, QStringLiteral("English"));
}

TEST(LanguageLookup, ADocumentThatDoesNotParseKeepsEveryTextEnglish)
{
    CLanguage language;
    // The closing lang tag is missing, yet the result is true. A true result therefore does not
    // mean that the text was parsed, and the lookup below finds nothing.
    EXPECT_TRUE(language.InitXML(u"<lang><COMMON><ok>Gut</ok></COMMON>"));
    QString buffer = QStringLiteral("OK");
    EXPECT_EQ(language.GetText(u"COMMON", u"ok", &buffer, 255), -1);
    EXPECT_EQ(buffer, QStringLiteral("OK"));
}

TEST_F(LanguageFolder, EnumerationListsLanguageFilesOnlySortedByName)
{
    // Written in the order b, A, c, so the sorted result cannot simply be the order of creation.
    // The upper-case ending of the third file counts as well.
    Write(QStringLiteral("b.mnlng"), LanguageFile(QStringLiteral("B"), {}));
    Write(QStringLiteral("A.mnlng"), LanguageFile(QStringLiteral("A"), {}));
    Write(QStringLiteral("c.MNLNG"), LanguageFile(QStringLiteral("C"), {}));
    Write(QStringLiteral("notes.txt"), QStringLiteral("x"));
    Write(QStringLiteral("x.mnlng.bak"), QStringLiteral("x"));
    // A folder with a matching name must not be listed, since there is no file in it to load.
    QDir().mkpath(folder_ + QStringLiteral("/folder.mnlng"));
    language_.RescanLanguageFiles();
    ASSERT_EQ(language_.GetLanguageCount(), 3);
    QString names;
    for (int i = 0; i < 3; ++i) {
        QString name;
        // The name comes from language_name inside the file, not from the file name.
        EXPECT_EQ(language_.GetLanguageName(i, &name, 255), 0);
        names += name;
    }
    EXPECT_EQ(names, QStringLiteral("ABC"));
    // Enumerating does not clear the table, so the three files are listed twice. Rescanning
    // empties the table first.
    language_.EnumerateLanguageFiles();
    EXPECT_EQ(language_.GetLanguageCount(), 6) << "enumerating again appends";
    language_.RescanLanguageFiles();
    EXPECT_EQ(language_.GetLanguageCount(), 3);

    // One step below and one step above the valid indexes 0 to 2. Both succeed and name English,
    // so a bad index never leaves the name empty.
    for (int outside : {-1, 3}) {
        QString name;
        EXPECT_EQ(language_.GetLanguageName(outside, &name, 255), 0);
        EXPECT_EQ(name, QStringLiteral("English (English)"));
    }
}

TEST_F(LanguageFolder, TheFileTableHoldsAtMost256)
{
    // The numbers are padded to three digits, so sorting by name is also sorting by number. The
    // table then holds lang000 to lang255, and index 255 is lang255.
    for (int i = 0; i < 300; ++i)
        Write(QStringLiteral("lang%1.mnlng").arg(i, 3, 10, QChar('0')), QStringLiteral("<x/>"));
    language_.RescanLanguageFiles();
    EXPECT_EQ(language_.GetLanguageCount(), 256);
    EXPECT_TRUE(language_.SetLanguageByFileName(QStringLiteral("lang255.mnlng")));
    int index = 0;
    language_.GetCurLanguage(nullptr, &index);
    EXPECT_EQ(index, 255);
    // The file exists in the folder but did not get a place in the table, so it cannot be
    // selected.
    EXPECT_FALSE(language_.SetLanguageByFileName(QStringLiteral("lang256.mnlng")));
    EXPECT_FALSE(language_.SetLanguageByFileName(QString())) << "no free slot is left";
}

TEST_F(LanguageFolder, SelectionByNameFileNameAndSettingsFile)
{
    Write(QStringLiteral("German.mnlng"),
          LanguageFile(QStringLiteral("Deutsch (Test)"), QStringLiteral("<COMMON><cancel>Abbrechen</cancel></COMMON>")));
    Write(QStringLiteral("French.mnlng"),
          LanguageFile(QStringLiteral("Français (Test)"), QStringLiteral("<COMMON><cancel>Annuler</cancel></COMMON>")));
    Write(QStringLiteral("Broken.mnlng"), QStringLiteral("<lang><COMMON>"));

    // The files were written after SetUp and nothing here rescans the folder, so the selection has
    // to list them itself.
    ASSERT_TRUE(language_.SelectLanguage(QStringLiteral("Deutsch (Test)")));
    EXPECT_EQ(Text(u"COMMON", u"cancel"), QStringLiteral("Abbrechen"));
    EXPECT_EQ(Text(u"COMMON", u"missing_key", QStringLiteral("Built-in")), QStringLiteral("Built-in"));
    QString name;
    // A start value that is no index, so a call that leaves it alone would be noticed.
    int index = -5;
    language_.GetCurLanguage(&name, &index);
    EXPECT_EQ(name, QStringLiteral("Deutsch (Test)"));
    EXPECT_EQ(index, language_.FindLanguage(QStringLiteral("Deutsch (Test)")));
    EXPECT_EQ(language_.FindLanguage(QStringLiteral("deutsch (test)")), -1) << "names compare exactly";

    // An unknown name is remembered, the texts stay those loaded before.
    EXPECT_FALSE(language_.SelectLanguage(QStringLiteral("Klingon")));
    language_.GetCurLanguage(&name);
    EXPECT_EQ(name, QStringLiteral("Klingon"));
    EXPECT_EQ(Text(u"COMMON", u"cancel"), QStringLiteral("Abbrechen"));
    // An overlong name is remembered as well, cut to kMaxNameLength.
    EXPECT_FALSE(language_.SelectLanguage(QString(300, QChar('n'))));
    language_.GetCurLanguage(&name);
    EXPECT_EQ(name.size(), CLanguage::kMaxNameLength);

    EXPECT_FALSE(language_.SetLanguageByFileName(QStringLiteral("french.mnlng"))) << "file names compare exactly";
    EXPECT_EQ(Text(u"COMMON", u"cancel"), QStringLiteral("Abbrechen"));
    EXPECT_TRUE(language_.SetLanguageByFileName(QStringLiteral("French.mnlng")));
    EXPECT_EQ(Text(u"COMMON", u"cancel"), QStringLiteral("Annuler"));
    language_.GetCurLanguage(&name);
    // Selecting by file name also updates the current name, with the display name read from the
    // file.
    EXPECT_EQ(name, QStringLiteral("Français (Test)"));

    // An empty name selects the first free slot: nothing is loaded.
    EXPECT_TRUE(language_.SetLanguageByFileName(QString()));
    language_.GetCurLanguage(nullptr, &index);
    EXPECT_EQ(index, language_.GetLanguageCount());
    EXPECT_EQ(Text(u"COMMON", u"cancel"), QStringLiteral("Annuler"));

    // A file that does not parse leaves every text English.
    EXPECT_FALSE(language_.SetLanguageByFileName(QStringLiteral("Broken.mnlng")));
    EXPECT_EQ(Text(u"COMMON", u"cancel"), QStringLiteral("English"));
    QString kept = QStringLiteral("kept");
    // Broken sorts before French and German, so it is the third entry from the end, whether the
    // folder was listed once or more often. Its name cannot be read, which gives -1 and leaves the
    // buffer as it was.
    EXPECT_EQ(language_.GetLanguageName(language_.GetLanguageCount() - 3, &kept, 255), -1);
    EXPECT_EQ(kept, QStringLiteral("kept"));

    // The client settings file names the language.
    const QString settings = folder_ + QStringLiteral("/settings.ncf");
    ASSERT_TRUE(platform::WriteFileAtomically(
        settings, "<xmldata><settings><language>Deutsch (Test)</language></settings></xmldata>"));
    // The settings give the display name, not the file name. Loading it also brings texts back
    // after the broken file.
    EXPECT_TRUE(language_.SetLanguageByXMLConfig(settings));
    EXPECT_EQ(Text(u"COMMON", u"cancel"), QStringLiteral("Abbrechen"));
    EXPECT_FALSE(language_.SetLanguageByXMLConfig(folder_ + QStringLiteral("/missing.ncf")));
}

TEST_F(LanguageFolder, SettingsNamingALanguageThatIsNotInstalledKeepEnglish)
{
    Write(QStringLiteral("German.mnlng"),
          LanguageFile(QStringLiteral("Deutsch (Test)"), QStringLiteral("<COMMON><ok>Gut</ok></COMMON>")));
    EXPECT_FALSE(language_.SelectLanguage(CLanguage::kEnglish)) << "English needs no file";
    const QString settings = folder_ + QStringLiteral("/settings.ncf");
    ASSERT_TRUE(platform::WriteFileAtomically(
        settings, "<xmldata><settings><language>Italiano (Italian)</language></settings></xmldata>"));
    // No language was loaded before, so the texts are still English. After a successful selection,
    // an unknown name would have kept that language's texts.
    EXPECT_FALSE(language_.SetLanguageByXMLConfig(settings));
    EXPECT_EQ(Text(u"COMMON", u"ok", QStringLiteral("OK")), QStringLiteral("OK"));

    // A settings file without a language element selects nothing, just like one naming an unknown
    // language.
    ASSERT_TRUE(platform::WriteFileAtomically(settings, "<xmldata><settings/></xmldata>"));
    EXPECT_FALSE(language_.SetLanguageByXMLConfig(settings));
    EXPECT_EQ(Text(u"COMMON", u"ok", QStringLiteral("OK")), QStringLiteral("OK"));
}

TEST_F(LanguageFolder, TheWholeDocumentGoesToTheControls)
{
    Write(QStringLiteral("German.mnlng"),
          LanguageFile(QStringLiteral("Deutsch (Test)"),
                       QStringLiteral("<MON_GRID><log_name>Ereignis &amp; Meldung</log_name></MON_GRID>")));
    ASSERT_TRUE(language_.SelectLanguage(QStringLiteral("Deutsch (Test)")));
    CLanguage control;  // a library's own service, filled from the client's document
    // The ampersand has to be escaped again when the document is given out. A bare one would not
    // parse here, and the second service would find no text.
    ASSERT_TRUE(control.InitXML(language_.GetLocalizedXML()));
    QString text;
    EXPECT_EQ(control.GetText(u"MON_GRID", u"log_name", &text, 255), 0);
    EXPECT_EQ(text, QStringLiteral("Ereignis & Meldung"));
}

TEST_F(LanguageFolder, ReadersRunWhileTheLanguageChanges)
{
    Write(QStringLiteral("a.mnlng"), LanguageFile(QStringLiteral("A"), QStringLiteral("<S><k>a</k></S>")));
    Write(QStringLiteral("b.mnlng"), LanguageFile(QStringLiteral("B"), QStringLiteral("<S><k>b</k></S>")));
    // SetCurLanguage takes an index into the table, so the files must be listed first. Sorting
    // puts a at 0 and b at 1.
    language_.RescanLanguageFiles();
    ASSERT_TRUE(language_.SetCurLanguage(0));
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0};
    // The reader counts wrong texts instead of checking each one, and the test checks the counter
    // after the join. English is accepted for a lookup that finds no text during a switch, while
    // any other value would be a mixed or damaged one.
    std::thread reader([&] {
        while (!stop) {
            QString t = QStringLiteral("English");
            language_.GetText(u"S", u"k", &t, 255);
            if (t != QStringLiteral("a") && t != QStringLiteral("b") && t != QStringLiteral("English"))
                ++odd;
        }
    });
    for (int i = 0; i < 50; ++i)
        language_.SetCurLanguage(i % 2);
    // Must come before the join, which would otherwise wait forever for the reader's loop.
    stop = true;
    reader.join();
    EXPECT_EQ(odd, 0);
}

TEST(LanguageService, ProcessWideServiceAndTheShippedLanguageFiles)
{
    // An earlier test may have left a service behind, and the first checks need there to be none.
    DestroyLanguage();
    EXPECT_EQ(GetLanguage(), nullptr);
    QString text = QStringLiteral("Cancel");
    // Without a service the free function fails like a lookup that finds nothing, so callers need
    // no check for null.
    EXPECT_EQ(GetLangText(u"COMMON", u"cancel", &text, 255), -1);

    CLanguage* language = CreateLanguage();
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(GetLanguage(), language);
    EXPECT_EQ(language->GetFolder(), platform::ProgramFolder() + QStringLiteral("/location"));
    // English is selected: the English file that comes with the program, so
    // that the operator can choose it again after another language.
    QString name;
    int index = -1;
    language->GetCurLanguage(&name, &index);
    EXPECT_EQ(name, QStringLiteral("English (English)"));
    EXPECT_EQ(index, language->FindLanguage(QStringLiteral("English (English)")));
    EXPECT_GE(index, 0);
    // Differs from the expected text, so "Cancel" can only come from the file and not from the
    // buffer.
    text = QStringLiteral("?");
    EXPECT_EQ(GetLangText(u"COMMON", u"cancel", &text, 255), 0);
    EXPECT_EQ(text, QStringLiteral("Cancel"));

    // The German file that comes with the program lies beside the executables.
    ASSERT_TRUE(language->SetLanguageByFileName(QStringLiteral("German.mnlng")));
    EXPECT_EQ(GetLangText(u"COMMON", u"cancel", &text, 255), 0);
    EXPECT_EQ(text, QStringLiteral("Abbrechen"));
    language->GetCurLanguage(&name);
    EXPECT_EQ(name, QStringLiteral("Deutsch (German)"));

    // The pointer held in language is not to be used after this call.
    DestroyLanguage();
    EXPECT_EQ(GetLanguage(), nullptr);
}

// The section and key paths of a language file, with their texts.
std::map<QString, QString> TextsOf(const QString& path)
{
    // Each element without child elements gives one entry. Its key is the path below the root,
    // such as /LANG_OPTIONS/language_name, without the name of the root itself. If a path occurs
    // twice, the later text wins.
    std::map<QString, QString> texts;
    XmlDocument document;
    // An unreadable file gives an empty map, which the caller has to tell apart from a file
    // without texts.
    if (LoadXmlFile(path, &document) != S_OK)
        return texts;
    // A std::function, because the lambda calls itself through the captured variable.
    std::function<void(const XmlNode&, const QString&)> walk = [&](const XmlNode& node, const QString& at) {
        bool leaf = true;
        for (const XmlNode& child : node.ChildNodes()) {
            // Text and comment nodes do not count as children, so an element that holds nothing
            // but text remains a leaf.
            if (!child.IsElement())
                continue;
            leaf = false;
            walk(child, at + QChar('/') + child.Name());
        }
        if (leaf)
            texts[at] = node.Text();
    };
    walk(document.DocumentElement(), QString());
    return texts;
}

// The languages that come with the program: the German file and an English
// one with the same sections and keys, so that the General page lists two
// languages to choose from; the English texts are the program's own.
TEST(LanguageService, TheShippedEnglishFileHoldsTheGermanFilesKeys)
{
    const QString folder = platform::ProgramFolder() + QStringLiteral("/location/");
    const std::map<QString, QString> german = TextsOf(folder + QStringLiteral("German.mnlng"));
    const std::map<QString, QString> english = TextsOf(folder + QStringLiteral("English.mnlng"));
    // Without this check, two unreadable files would compare as equal.
    ASSERT_FALSE(german.empty());
    QStringList germanKeys;
    QStringList englishKeys;
    // A map is walked in key order, so the two lists match even if the files arrange their
    // sections differently. They are compared as lists so that a failure shows the keys.
    for (const auto& [key, text] : german)
        germanKeys << key;
    for (const auto& [key, text] : english)
        englishKeys << key;
    EXPECT_EQ(englishKeys, germanKeys);
    // at throws if the key is absent, which ends the test as a failure.
    EXPECT_EQ(english.at(QStringLiteral("/LANG_OPTIONS/language_name")), CLanguage::kEnglish);
    EXPECT_EQ(english.at(QStringLiteral("/LANG_OPTIONS/language_code_page")),
              german.at(QStringLiteral("/LANG_OPTIONS/language_code_page")));

    // Each English text is the program's default where the lookup keeps it.
    CLanguage* language = CreateLanguage();
    ASSERT_TRUE(language->SelectLanguage(CLanguage::kEnglish));
    struct Own {
        const char16_t* section;
        const char16_t* key;
        const char* english;
    };
    // A sample of keys from several sections, each with the default text the program uses for it.
    const Own own[] = {
        {u"COMMON", u"ok", "OK"},
        {u"COMMON", u"cancel", "Cancel"},
        {u"COMMON", u"no_data", "No data"},
        {u"COMMON", u"msg_app_already_running", "Application is already running"},
        {u"LOGIN_DLG", u"dlg_caption", "Login Wardwell"},
        {u"SETUP_DIALOG", u"setup_nvr_mng_caption", "NVR remote setup"},
        {u"SETUP_DIALOG", u"setup_mng_mng_caption", "Manager setup"},
        {u"MON_GRID", u"log_name", "Event"},
    };
    // A key missing from the file would give the question mark, which matches none of the texts,
    // so a default cannot pass for a text of the file.
    for (const Own& o : own)
        EXPECT_EQ(LangText(o.section, o.key, QStringLiteral("?")), QString::fromUtf8(o.english)) << o.english;
    DestroyLanguage();
}

// Texts are looked up on worker threads while the GUI thread replaces or
// destroys the service: a lookup never uses a service that is gone.
TEST(LanguageService, LookupsRunWhileTheServiceIsReplacedOrDestroyed)
{
    // Remembers whether a service existed, since this test ends with none. Only its existence is
    // restored at the end, not the language that was selected.
    const bool hadService = GetLanguage() != nullptr;
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            while (!stop) {
                const QString t = LangText(u"COMMON", u"cancel", QStringLiteral("Cancel"));
                // "Cancel" is both the default and the text of the English file, so a lookup
                // passes whether it meets no service or an English one. Only a text from neither
                // language counts as odd.
                if (t != QStringLiteral("Cancel") && t != QStringLiteral("Abbrechen"))
                    ++odd;
                // Gives the other threads a chance to run between two lookups.
                std::this_thread::yield();
            }
        });
    }
    // The two conditions mix the cases. Round 0 creates and destroys, round 1 creates from nothing
    // and loads German, round 2 replaces a living service, and round 3 loads German and then
    // destroys it.
    for (int i = 0; i < 40; ++i) {
        // Fetched anew in each round, because replacing or destroying the service ends the life of
        // the earlier object.
        CLanguage* language = CreateLanguage();
        if (i % 2)
            language->SetLanguageByFileName(QStringLiteral("German.mnlng"));
        if (i % 3 == 0)
            DestroyLanguage();
    }
    // The readers run until this is set, so it has to come before the joins.
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(odd, 0);
    DestroyLanguage();
    if (hadService)
        CreateLanguage();
}

TEST(LanguageChoiceFile, FirstWordOfTheFile)
{
    const QString folder = testsupport::TestRoot() + QStringLiteral("/choice");
    QDir().mkpath(folder);
    struct Case {
        const char* name;
        QByteArray bytes;
        QString word;
    };
    // Reading skips leading blanks and stops at the next one. The byte 0xE7 is read as ç when no
    // byte order mark is there, and with the mark the file is read as UTF-8. The literals are
    // split after the escapes because a following a or F is a hex digit and would become part of
    // them. A long word is cut to 999 characters.
    const Case cases[] = {
        {"plain", "German.mnlng\r\n", QStringLiteral("German.mnlng")},
        {"blanks", " \t\n French.mnlng other words", QStringLiteral("French.mnlng")},
        {"empty", "", QString()},
        {"ansi", "Fran\xe7" "ais.mnlng", QStringLiteral("Français.mnlng")},
        {"utf8", "\xEF\xBB\xBF" "Fran\xc3\xa7" "ais.mnlng", QStringLiteral("Français.mnlng")},
        {"long", QByteArray(1500, 'x'), QString(999, QChar('x'))},
    };
    for (const Case& c : cases) {
        const QString path = folder + QChar('/') + QString::fromLatin1(c.name);
        ASSERT_TRUE(platform::WriteFileAtomically(path, c.bytes));
        // An empty file still counts as read and must replace this text with an empty word.
        QString word = QStringLiteral("previous");
        EXPECT_EQ(ReadLanguageFileName(&word, path), 1) << c.name;
        EXPECT_EQ(word, c.word) << c.name;
    }
    QString untouched = QStringLiteral("untouched");
    // A missing file gives 0 and leaves the word alone, which sets it apart from an empty file.
    EXPECT_EQ(ReadLanguageFileName(&untouched, folder + QStringLiteral("/missing")), 0);
    EXPECT_EQ(untouched, QStringLiteral("untouched"));
}

// Only a regular file is read; whatever else stands there is not a choice and
// never holds the start (a FIFO used to hold it in the open).
TEST(LanguageChoiceFile, WhatIsNotARegularFileIsNotRead)
{
    const QString folder = testsupport::TestRoot() + QStringLiteral("/odd-choice");
    // Clears what an earlier run may have left, so that the entries can be created again under the
    // same names.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const testsupport::OddCase& c : testsupport::kOddCases) {
        SCOPED_TRACE(c.what);
        // The kind is part of the name, so every entry gets a path of its own in the shared
        // folder.
        const QString path = folder + QStringLiteral("/language%1.txt").arg(static_cast<int>(c.kind));
        QStringList fifos;
        ASSERT_TRUE(testsupport::MakeOddEntry(path, c.kind, &fifos));
        QString word = QStringLiteral("untouched");
        // Neither result of the function, so the check for 0 also fails if the call never
        // returned.
        int read = -1;
        // The call runs under a limit of five seconds, so a read that blocks on a FIFO is reported
        // as a failure instead of stopping the whole test run.
        EXPECT_TRUE(testsupport::ReturnsWithin(std::chrono::seconds(5), fifos,
                                               [&] { read = ReadLanguageFileName(&word, path); }));
        EXPECT_EQ(read, 0);
        EXPECT_EQ(word, QStringLiteral("untouched"));
    }
}
