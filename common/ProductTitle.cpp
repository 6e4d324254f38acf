/*
 * Replaces the product title in language files and web pages and reports the outcome file by file.
 * The operations first check texts, keys and folders and refuse as a whole before a file is
 * touched; then ForEachFile walks one folder, without its subfolders, and passes the regular files
 * to a rewriter. A rewriter reads, decodes and edits in memory, encodes back to the file's own
 * encoding and writes when something changed. A file that fails becomes an entry in the report and
 * does not stop the others.
 */
#include "common/ProductTitle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <functional>
#include <optional>
#include <set>
#include <sys/stat.h>

#include "common/XmlEscape.h"
#include "common/XmlHelpers.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/TextCodec.h"

namespace {

const QString kOldTitle = QStringLiteral("Oriel");
const QString kOldLongTitle = QStringLiteral("Video Management System");
const QString kSplashTitleKey = QStringLiteral("SPLASH/title");
// An XPath union: a root element of either spelling is accepted.
constexpr QStringView kRootPath = u"RESOURCE_LOCALIZATION|resource-localization";

// Report entries are made here, so that each failure is also logged with its path and reason.
RewriteFileReport Entry(const QString& path, RewriteResult result, const QString& detail)
{
    if (result == RewriteResult::Failed)
        qCWarning(lcCommon).noquote() << "Product title not put into" << path << ":" << detail;
    return RewriteFileReport{path, result, detail};
}

RewriteReport Refused(const QString& why)
{
    qCWarning(lcCommon).noquote() << "Product title not rewritten:" << why;
    RewriteReport r;
    r.refused = why;
    return r;
}

// ---- Checks before anything is touched -------------------------------------------

// Why the text cannot stand as a title; empty when it can. A title goes into
// XML and HTML, which hold no control characters.
QString TitleProblem(const QString& title, const char* what)
{
    const QString name = QString::fromLatin1(what);
    if (title.isEmpty())
        return QStringLiteral("the %1 is empty").arg(name);
    // Checked before toUcs4 below, which would turn an unpaired surrogate into a replacement
    // character and hide the problem.
    if (!QStringView(title).isValidUtf16())
        return QStringLiteral("the %1 is not valid text").arg(name);
    // The control category includes tab and line breaks, so a title is a single line. U+FFFE and
    // U+FFFF are not controls but are not allowed in XML either.
    for (char32_t c : QStringView(title).toUcs4())
        if (QChar::category(c) == QChar::Other_Control || c == 0xFFFE || c == 0xFFFF)
            return QStringLiteral("the %1 holds a control character").arg(name);
    return QString();
}

// Tries each key on an empty document, where a well-formed path finds nothing and a malformed one
// fails. RewriteOneLanguageFile passes over a key that gives no node, so without this check a
// mistyped path would look like a key the file lacks.
QString KeysProblem(const QStringList& keys)
{
    const XmlDocument probe = XmlDocument::Create();
    for (const QString& key : keys) {
        XmlNode unused;
        if (key.isEmpty() || FAILED(SelectSingleNode(probe, key, &unused)))
            return QStringLiteral("the key \"%1\" is not an element path").arg(key);
    }
    return QString();
}

QString TextsProblem(const QStringList& keys, const QString& oldText, const QString& newText)
{
    // QString::replace with an empty search text would insert the new text around every character.
    if (oldText.isEmpty())
        return QStringLiteral("no text to replace");
    QString problem = TitleProblem(newText, "new text");
    return problem.isEmpty() ? KeysProblem(keys) : problem;
}

// The absolute path with the symbolic links of its existing part resolved; the
// part that does not exist (yet) is kept as written, cleaned.
QString ResolvedPath(const QString& path)
{
    // Walks up until a part exists, collecting the rest. If /srv/link points to /data and holds no
    // "new", "/srv/link/new/a" leaves "new/a" as the rest and gives "/data/new/a".
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!QFileInfo::exists(existing)) {  // ends at the latest at "/"
        const qsizetype slash = existing.lastIndexOf(QChar('/'));
        if (slash < 0)
            return existing;
        rest = existing.mid(slash + 1) + (rest.isEmpty() ? QString() : QStringLiteral("/") + rest);
        // A slash at position 0 means the parent is the root, which left(0) would turn into an
        // empty path.
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + QChar('/') + rest);
}

// Expects both paths resolved. The added slash keeps "/opt/app2" from counting as inside
// "/opt/app"; the root is handled apart because it would become "//".
bool Within(const QString& path, const QString& folder)
{
    return path == folder || folder == QStringLiteral("/") || path.startsWith(folder + QChar('/'));
}

// Nothing may be written into the running program's folder.
QString ProgramFolderProblem(const QStringList& folders)
{
    // The program's folder is resolved like the folders it is compared with, so a symbolic link on
    // either side does not hide that they are the same place.
    const QString program = ResolvedPath(platform::ProgramFolder());
    for (const QString& folder : folders)
        if (Within(ResolvedPath(folder), program))
            return QStringLiteral("%1 lies in the program's folder %2").arg(folder, program);
    return QString();
}

QString TreeProblem(const QString& tree)
{
    if (tree.isEmpty())
        return QStringLiteral("no folder given");
    if (!QFileInfo(tree).isDir())
        return QStringLiteral("%1 is not a folder").arg(tree);
    // Checks the two folders that are written to, not the tree itself, so a link named "location"
    // or "src" that leads into the program's folder is caught as well.
    return ProgramFolderProblem({tree + QStringLiteral("/location"), tree + QStringLiteral("/src")});
}

// ---- Walking a folder ---------------------------------------------------------------

std::optional<struct stat> LinkStatus(const QString& path)
{
    // lstat describes a link itself instead of its target, which lets the callers recognise links
    // by S_ISLNK. A failure of any kind gives nothing, not just a missing entry.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

bool HasExtension(const QString& name, const QString& extension)
{
    // Compares everything from the last dot on: ".htm" takes "index.HTM" but not "index.html", and
    // ".lng" does not take "de.rlng".
    const qsizetype dot = name.lastIndexOf(QChar('.'));
    return dot >= 0 && QStringView(name).sliced(dot).compare(extension, Qt::CaseInsensitive) == 0;
}

// Runs `each` on every regular file of the folder with the extension; symbolic
// links and other entries are reported as skipped.
RewriteReport ForEachFile(const QString& folder, const QString& extension,
                          const std::function<RewriteFileReport(const QString&)>& each)
{
    RewriteReport report;
    // A missing or linked folder is reported as skipped, which RewriteReport::Failed does not
    // count. A path that is no folder or cannot be read is a failure.
    auto folderStatus = LinkStatus(folder);
    if (!folderStatus) {
        report.files.push_back(Entry(folder, RewriteResult::Skipped, QStringLiteral("no such folder")));
        return report;
    }
    if (S_ISLNK(folderStatus->st_mode)) {
        report.files.push_back(Entry(folder, RewriteResult::Skipped, QStringLiteral("symbolic link, not followed")));
        return report;
    }
    QDir dir(folder);
    if (!S_ISDIR(folderStatus->st_mode) || !dir.isReadable()) {
        report.files.push_back(Entry(folder, RewriteResult::Failed, QStringLiteral("cannot be listed")));
        return report;
    }
    // Hidden and system entries are asked for so that broken links and special files are reported
    // rather than left out. Sorting by name keeps the report in the same order from run to run.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (!HasExtension(name, extension))
            continue;
        const QString path = folder + QChar('/') + name;
        // The check is repeated per entry: a link could lead to a file outside the tree, and an
        // entry may have vanished since the listing.
        auto status = LinkStatus(path);
        if (status && S_ISLNK(status->st_mode))
            report.files.push_back(Entry(path, RewriteResult::Skipped, QStringLiteral("symbolic link, not followed")));
        else if (!status || !S_ISREG(status->st_mode))
            report.files.push_back(Entry(path, RewriteResult::Skipped, QStringLiteral("not a regular file")));
        else
            report.files.push_back(each(path));
    }
    return report;
}

// The file's bytes, or the report of why they cannot be had.
std::optional<QByteArray> ReadForRewrite(const QString& path, RewriteFileReport* failure)
{
    // On failure the result is empty and *failure holds the entry to report; on success *failure
    // is left alone.
    QFileInfo info(path);
    if (info.size() > kMaxRewrittenFileBytes) {
        *failure = Entry(path, RewriteResult::Failed,
                         QStringLiteral("larger than %1 bytes").arg(kMaxRewrittenFileBytes));
        return std::nullopt;
    }
    // The limit is passed again because the file may have grown since its size was read.
    auto bytes = platform::ReadWholeFile(path, kMaxRewrittenFileBytes);
    if (!bytes)
        *failure = Entry(path, RewriteResult::Failed, QStringLiteral("cannot be read"));
    return bytes;
}

RewriteFileReport WriteRewritten(const QString& path, const QByteArray& bytes, const QString& what)
{
    QString error;
    if (!platform::WriteFileAtomically(path, bytes, &error, platform::FileMode::KeepExisting))
        return Entry(path, RewriteResult::Failed, QStringLiteral("cannot be written: %1").arg(error));
    qCInfo(lcCommon).noquote() << "Rewrote" << path << "(" << what << ")";
    return Entry(path, RewriteResult::Rewritten, what);
}

QString Count(int n, const char* one)
{
    // Gives "1 text" but "2 texts".
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(one), QLatin1String(n == 1 ? "" : "s"));
}

// ---- Language files -------------------------------------------------------------------

// A declared encoding must agree with the bytes: a text put into a file that
// says it is in another encoding would read wrongly.
bool DeclarationAgrees(const XmlDocument& doc, platform::TextEncoding encoding)
{
    // Looks for the XML declaration among the top-level nodes; a file without one, or with one
    // that names no encoding, agrees with its bytes.
    for (pugi::xml_node n = doc.AsNode().Raw().first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_declaration)
            continue;
        const QString declared = QString::fromUtf8(n.attribute("encoding").value()).toLower();
        if (declared.isEmpty())
            return true;
        const bool utf16 =
            encoding == platform::TextEncoding::Utf16LE || encoding == platform::TextEncoding::Utf16BE;
        // The byte order is not compared: UTF-16LE bytes may declare "utf-16be". UTF-8 bytes that
        // declare "windows-1252" are refused below.
        if (utf16)
            return declared == u"utf-16" || declared == u"utf-16le" || declared == u"utf-16be";
        return declared == u"utf-8" || declared == u"utf8";
    }
    return true;
}

RewriteFileReport RewriteOneLanguageFile(const QString& path, const QStringList& keys, const QString& oldText,
                                         const QString& newText)
{
    RewriteFileReport failure;
    auto bytes = ReadForRewrite(path, &failure);
    if (!bytes)
        return failure;
    auto decoded = platform::DecodeTextExactly(*bytes, false);
    if (!decoded)
        return Entry(path, RewriteResult::Failed, QStringLiteral("not UTF-8 or UTF-16 text"));
    XmlInPlaceEditor editor;
    QString error;
    // The editor works on UTF-8 whatever the file's encoding is, so the declaration is compared
    // with the encoding found in the original bytes.
    if (editor.Load(decoded->text.toUtf8(), &error) != S_OK)
        return Entry(path, RewriteResult::Failed, QStringLiteral("does not parse: %1").arg(error));
    const XmlDocument doc = editor.Document();
    if (!DeclarationAgrees(doc, decoded->encoding))
        return Entry(path, RewriteResult::Failed, QStringLiteral("declares another encoding than its bytes"));
    XmlNode root;
    if (SelectSingleNode(doc, kRootPath, &root) != S_OK)
        return Entry(path, RewriteResult::Failed, QStringLiteral("no RESOURCE_LOCALIZATION root"));

    int keysFound = 0;
    int textsChanged = 0;
    std::set<pugi::xml_node> seen;  // a text below two listed keys is changed once
    for (const QString& key : keys) {
        XmlNode selected;
        // Keys are paths below the root, and a file need not hold all of them.
        if (SelectSingleNode(root, key, &selected) != S_OK)
            continue;
        ++keysFound;
        std::vector<XmlNode> texts;
        // Takes the text nodes at any depth, so a key that names a group of elements covers the
        // texts of the whole group.
        SelectNodesToVector(selected, u"descendant-or-self::text()", &texts);
        for (const XmlNode& text : texts) {
            if (!seen.insert(text.Raw()).second)
                continue;
            const QString before = text.Text();
            // Replaces every occurrence, case-sensitively, on a copy, because replace changes the
            // string it is called on. Equal results are not counted, so a new text equal to the
            // old one leaves the file unchanged.
            const QString after = QString(before).replace(oldText, newText);
            if (after == before)
                continue;
            // Returning here leaves the file on disk as it was, since the earlier changes exist
            // only in the editor.
            if (FAILED(editor.SetText(text, after)))
                return Entry(path, RewriteResult::Failed, QStringLiteral("a text of \"%1\" cannot be changed").arg(key));
            ++textsChanged;
        }
    }
    if (keysFound == 0)
        return Entry(path, RewriteResult::Unchanged, QStringLiteral("none of the keys is present"));
    if (textsChanged == 0)
        return Entry(path, RewriteResult::Unchanged, QStringLiteral("no \"%1\" below the keys").arg(oldText));
    // The file goes back into the encoding it was read in, which keeps its declaration true.
    const QByteArray out = platform::EncodeText(QString::fromUtf8(editor.Result()), decoded->encoding);
    return WriteRewritten(path, out, Count(textsChanged, "text") + QStringLiteral(" changed"));
}

// ---- Web pages ------------------------------------------------------------------------

// The title as page text: HTML-escaped, and every character the page's
// encoding cannot hold as a character reference.
QString PageText(const QString& title, const std::function<bool(char32_t)>& holds)
{
    QString out;
    // Escaping comes first; done afterwards it would also escape the ampersand of the references
    // added here. In a page of plain ASCII bytes a euro sign becomes "&#8364;". Going by code
    // points gives a character outside the basic plane one reference instead of two halves.
    for (char32_t c : QStringView(XmlEscape(title)).toUcs4()) {
        if (holds(c))
            out += QString::fromUcs4(&c, 1);
        else
            out += QStringLiteral("&#%1;").arg(static_cast<quint32>(c));
    }
    return out;
}

// A text to look for, its replacement and the remembered place of its next occurrence; -1 means
// there is none further on.
struct PageRun {
    QString from;
    QString to;
    qsizetype next = -1;  // where `from` is next found
};

// Replaces every run, scanning left to right; what was put in is not scanned again.
QString ReplaceRuns(const QString& text, std::array<PageRun, 3>& runs, int* count)
{
    QString out;
    qsizetype at = 0;
    for (PageRun& run : runs)
        run.next = text.indexOf(run.from, 0);
    // In "x Oriel Web Client y" the match starts at 2: "x " is copied, the replacement added, and
    // `at` moves to 2 + 16 = 18, leaving " y" for the tail.
    for (;;) {
        PageRun* first = nullptr;
        for (PageRun& run : runs) {
            // Searches again only when the remembered place lies behind `at`, as after an
            // overlapping match. A run that has reached -1 is not searched again.
            if (run.next >= 0 && run.next < at)
                run.next = text.indexOf(run.from, at);
            if (run.next >= 0 && (!first || run.next < first->next))
                first = &run;
        }
        if (!first)
            break;
        out += QStringView(text).sliced(at, first->next - at);
        out += first->to;
        at = first->next + first->from.size();
        ++*count;
    }
    out += QStringView(text).sliced(at);
    return out;
}

bool IsAscii(const QByteArray& bytes)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // as ASCII.
    return std::all_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; });
}

RewriteFileReport RewriteOnePage(const QString& path, const QString& title)
{
    RewriteFileReport failure;
    auto bytes = ReadForRewrite(path, &failure);
    if (!bytes)
        return failure;
    auto decoded = platform::DecodeTextExactly(*bytes, true);
    if (!decoded)
        return Entry(path, RewriteResult::Failed, QStringLiteral("broken UTF-16 text"));
    // Decides which characters go into the page as they are: all for UTF-16 and for UTF-8 with
    // non-ASCII bytes, those of the code page for Ansi, and ASCII for pages of ASCII bytes.
    std::function<bool(char32_t)> holds = [](char32_t) { return true; };
    if (decoded->encoding == platform::TextEncoding::Ansi)
        holds = platform::AnsiHolds;
    else if (decoded->encoding == platform::TextEncoding::Utf8 && IsAscii(*bytes))
        holds = [](char32_t c) { return c < 0x80; };  // nothing in the bytes tells UTF-8 from a code page
    const QString text = PageText(title, holds);
    // The third search text has "&nbsp;" for its blanks, so the title's blanks are replaced
    // likewise: "My Title" goes in as "My&nbsp;Title". The title is already escaped at this point
    // and must not be escaped again.
    std::array<PageRun, 3> runs = {{
        {QStringLiteral("Video management system"), text},
        {QStringLiteral("Oriel Web Client"), text + QStringLiteral(" Web Client")},
        {QStringLiteral("Video&nbsp;management&nbsp;system"), QString(text).replace(QChar(' '), QStringLiteral("&nbsp;"))},
    }};
    int count = 0;
    const QString rewritten = ReplaceRuns(decoded->text, runs, &count);
    if (count == 0)
        return Entry(path, RewriteResult::Unchanged, QStringLiteral("no product title in the page"));
    return WriteRewritten(path, platform::EncodeText(rewritten, decoded->encoding),
                          Count(count, "title") + QStringLiteral(" replaced"));
}

}  // namespace

// ---- Report -------------------------------------------------------------------------------

bool RewriteReport::Failed() const
{
    // Skipped and unchanged files do not count as failures; a refusal does, although it has no
    // file entries.
    return !refused.isEmpty() || std::any_of(files.begin(), files.end(), [](const RewriteFileReport& f) {
               return f.result == RewriteResult::Failed;
           });
}

// Gives the first entry of that path; a language file that went through two passes has two. The
// pointer leads into `files` and is invalid once entries are added.
const RewriteFileReport* RewriteReport::Find(const QString& path) const
{
    for (const RewriteFileReport& f : files)
        if (f.path == path)
            return &f;
    return nullptr;
}

void RewriteReport::Append(const RewriteReport& other)
{
    // The first refusal is kept and a later one dropped, while file entries are collected from
    // both reports.
    if (refused.isEmpty())
        refused = other.refused;
    files.insert(files.end(), other.files.begin(), other.files.end());
}

QString RewriteReport::Text() const
{
    // Indexed by the numeric value of RewriteResult, so the order must follow that enumeration,
    // and a new value needs a name here.
    static const std::array<const char*, 4> kNames = {"rewritten", "unchanged", "skipped", "failed"};
    QString out;
    if (!refused.isEmpty())
        out += QStringLiteral("refused: %1\n").arg(refused);
    // The three values go into one arg call, so a "%1" inside a path or detail stays as it is
    // instead of being filled in.
    for (const RewriteFileReport& f : files)
        out += QStringLiteral("%1 %2: %3\n")
                   .arg(QString::fromLatin1(kNames[static_cast<std::size_t>(f.result)]), f.path, f.detail);
    return out;
}

// ---- Key lists --------------------------------------------------------------------------------

const QStringList& RlngTitleKeys()
{
    // Paths below the root element. XPath compares names exactly, so the differing case of
    // "live/COMMON" and "search/common" has to be kept.
    static const QStringList keys = {
        QStringLiteral("common/eventtypes/oriel_event"),
        QStringLiteral("main-window/caption"),
        QStringLiteral("dialog-about/text"),
        QStringLiteral("dialog-setup/ppg-general/live-avi-backup/caption-error"),
        QStringLiteral("dialog-setup/ppg-general/string-s-languagechanged"),
        QStringLiteral("dialog-setup/ppg-general/string-caption-nvrclient"),
        QStringLiteral("dialog-loginlogin/caption"),
        QStringLiteral("dialog-loginlogin/string-e-caption"),
        QStringLiteral("dialog-loginpassword/string-e-caption"),
        QStringLiteral("splash/splash-startup"),
        QStringLiteral("splash/splash-terminate"),
        QStringLiteral("live/COMMON/msg_error_caption"),
        QStringLiteral("live/COMMON/msg_fail_display"),
        QStringLiteral("search/common/msg_error_caption"),
        QStringLiteral("search/dialog-leftpanel/string-caption-nvrclient"),
        QStringLiteral("application/string-e-already"),
        QStringLiteral("application/string-caption"),
        QStringLiteral("dialog-criticalevent/caption"),
        QStringLiteral("web/caption"),
        QStringLiteral("web/dialog-setup/ppg-general/string-s-languagechanged"),
        QStringLiteral("search/main-window/string-caption-search"),
    };
    return keys;
}

const QStringList& MgrlngTitleKeys()
{
    static const QStringList keys = {
        QStringLiteral("service_names/ravels"),
        QStringLiteral("service_names/kelso"),
        QStringLiteral("service_names/varnsey"),
        QStringLiteral("dialog-connect/caption"),
        QStringLiteral("dialog-main/caption"),
        QStringLiteral("dialog-main/menu_tray/item_open_ui"),
        QStringLiteral("app_names/local_client"),
        QStringLiteral("app_names/remote_client"),
        QStringLiteral("app_names/matrix"),
    };
    return keys;
}

const QStringList& LngTitleKeys()
{
    // SPLASH/title is not listed here because it holds the long title; RewriteProductTitle
    // replaces it in a pass of its own.
    static const QStringList keys = {
        QStringLiteral("LOGIN_DLG/dlg_caption"),
        QStringLiteral("LOGIN_DLG/msg_caption"),
        QStringLiteral("LOGIN_DLG/msg_service_not_started"),
        QStringLiteral("LOGOUT_DLG/dlg_caption"),
        QStringLiteral("GENERAL_SETTINGS/msg_caption_lang_changed"),
        QStringLiteral("CHNG_PASS_DLG/msg_desynch"),
        QStringLiteral("FUNCTIONAL_SETUP_DLG/msg_caption"),
        QStringLiteral("CAMERA_REGISTRATION/msg_cap"),
        QStringLiteral("EXTERNAL_PROGRAM/msg_error_cap"),
        QStringLiteral("DISCOVERY_DLG/msg_cap"),
        QStringLiteral("ONVIF_DISCOVERY_DLG/msg_cap"),
        QStringLiteral("PROFILE_DLG/msg_cap"),
        QStringLiteral("IP_CHANGE_DLG/msg_cap"),
        QStringLiteral("AUTOMATIC_CONTROL_NOTEBOOK/notice"),
        QStringLiteral("MAIN_WINDOW/wnd_caption"),
        QStringLiteral("MAIN_WINDOW/title"),
        QStringLiteral("MAIN_WINDOW/title-16"),
        QStringLiteral("MAIN_WINDOW/title-36"),
        QStringLiteral("MAIN_WINDOW/title-64"),
        QStringLiteral("MAIN_WINDOW/title-128"),
        QStringLiteral("NETWORK_MNGR/msg_error_caption"),
        QStringLiteral("NETWORK_MNGR/msg_nvrs_failed_start"),
        QStringLiteral("NETWORK_MNGR/msg_nvrs_service_not_installed"),
        QStringLiteral("NETWORK_MNGR/msg_kelso_error_caption"),
        QStringLiteral("NETWORK_MNGR/msg_kelso_failed_start"),
        QStringLiteral("NETWORK_MNGR/msg_kelso_not_installed"),
        QStringLiteral("NETWORK_MNGR/msg_nvrs_failed_connect"),
        QStringLiteral("MAIN_MENU/menu_nvr"),
        QStringLiteral("MAIN_MENU/menu_tools_service_manager"),
        QStringLiteral("SERVSTATES/caption-e-critical"),
        QStringLiteral("SERVSTATES/string-e-system-caption"),
        QStringLiteral("SERVSTATES/string-e-system-proc-memory"),
        QStringLiteral("SERVSTATES/string-e-discarded-frame-caption"),
        QStringLiteral("COMMON/msg_error_caption"),
        QStringLiteral("COMMON/oriel_event"),
        QStringLiteral("COMMON/local_oriel"),
        QStringLiteral("COMMON/msg_fail_display"),
        QStringLiteral("EVENT_HANDLER_DIALOG/system_event18"),
        QStringLiteral("EVENT_SEARCH_DIALOG/msg_caption"),
        QStringLiteral("EVENT_SEARCH_DIALOG/memory_excess"),
        QStringLiteral("VIRTUAL_EVENT_SCHEDULE/notice"),
        QStringLiteral("search/common/msg_error_caption"),
        QStringLiteral("search/dialog-leftpanel/string-caption-nvrclient"),
        QStringLiteral("MAIN_WINDOW/about_caption"),
        QStringLiteral("MAIN_MENU/menu_help_about"),
        QStringLiteral("COMMON/msg_app_already_running"),
    };
    return keys;
}

// ---- Operations ---------------------------------------------------------------------------------

RewriteReport RewriteLanguageFile(const QString& path, const QStringList& keys, const QString& oldText,
                                  const QString& newText)
{
    QString problem = TextsProblem(keys, oldText, newText);
    // Each check runs when those before it found nothing, so the report names the first problem.
    // For a single file, its parent folder is what must lie outside the program's folder.
    if (problem.isEmpty())
        problem = ProgramFolderProblem({QFileInfo(path).absolutePath()});
    if (!problem.isEmpty())
        return Refused(problem);
    RewriteReport report;
    auto status = LinkStatus(path);
    // A missing file is a failure here because the caller named it; in a folder walk an entry that
    // has vanished is just skipped.
    if (!status)
        report.files.push_back(Entry(path, RewriteResult::Failed, QStringLiteral("no such file")));
    else if (S_ISLNK(status->st_mode))
        report.files.push_back(Entry(path, RewriteResult::Skipped, QStringLiteral("symbolic link, not followed")));
    else if (!S_ISREG(status->st_mode))
        report.files.push_back(Entry(path, RewriteResult::Skipped, QStringLiteral("not a regular file")));
    else
        report.files.push_back(RewriteOneLanguageFile(path, keys, oldText, newText));
    return report;
}

RewriteReport RewriteLanguageFiles(const QString& tree, const QString& extension, const QStringList& keys,
                                   const QString& oldText, const QString& newText)
{
    QString problem = TextsProblem(keys, oldText, newText);
    // HasExtension compares from the dot on, so "lng" without its dot could not match a file, and
    // a lone "." would match names that end in a dot.
    if (problem.isEmpty() && (extension.size() < 2 || !extension.startsWith(QChar('.'))))
        problem = QStringLiteral("\"%1\" is not an extension").arg(extension);
    if (problem.isEmpty())
        problem = TreeProblem(tree);
    if (!problem.isEmpty())
        return Refused(problem);
    return ForEachFile(tree + QStringLiteral("/location"), extension, [&](const QString& path) {
        return RewriteOneLanguageFile(path, keys, oldText, newText);
    });
}

RewriteReport RewriteRlngTitles(const QString& tree, const QString& title)
{
    return RewriteLanguageFiles(tree, QStringLiteral(".rlng"), RlngTitleKeys(), kOldTitle, title);
}

RewriteReport RewriteMgrlngTitles(const QString& tree, const QString& title)
{
    return RewriteLanguageFiles(tree, QStringLiteral(".mgrlng"), MgrlngTitleKeys(), kOldTitle, title);
}

RewriteReport RewriteWebPages(const QString& tree, const QString& title)
{
    QString problem = TitleProblem(title, "title");
    if (problem.isEmpty())
        problem = TreeProblem(tree);
    if (!problem.isEmpty())
        return Refused(problem);
    return ForEachFile(tree + QStringLiteral("/src"), QStringLiteral(".htm"),
                       [&](const QString& path) { return RewriteOnePage(path, title); });
}

RewriteReport RewriteProductTitle(const QString& tree, const QString& title, const QString& longTitle)
{
    // The long title is checked before the first page is written, so a bad one refuses the whole
    // operation instead of stopping it halfway. An empty long title is accepted and means that
    // text is left alone.
    QString problem = TitleProblem(title, "title");
    if (problem.isEmpty() && !longTitle.isEmpty())
        problem = TitleProblem(longTitle, "long title");
    if (problem.isEmpty())
        problem = TreeProblem(tree);
    if (!problem.isEmpty())
        return Refused(problem);
    // Covers the web pages and the .lng files; .rlng and .mgrlng files have their own operations.
    RewriteReport report = RewriteWebPages(tree, title);
    report.Append(RewriteLanguageFiles(tree, QStringLiteral(".lng"), LngTitleKeys(), kOldTitle, title));
    // This second pass over the .lng files reads what the first one wrote, and adds a second entry
    // for each file to the report.
    if (!longTitle.isEmpty())
        report.Append(RewriteLanguageFiles(tree, QStringLiteral(".lng"), {kSplashTitleKey}, kOldLongTitle, longTitle));
    return report;
}
