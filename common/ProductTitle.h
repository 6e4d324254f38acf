#pragma once
// Another product title put into the texts that come with the program: chosen
// keys of the language files in a tree's "location" folder and the web pages in
// its "src" folder. The client itself never runs these; they prepare an
// installation tree (a copy of the program's files) under another title.
//
// Safety. A tree whose "location" or "src" folder is, or lies inside, the
// running program's folder is refused with nothing written. Symbolic links are
// never followed. Each file is replaced durably and keeps its permission bits;
// a file that cannot be read, decoded or parsed, or whose write fails, stays
// byte for byte as it was. Only the named texts change: in a language file the
// text nodes below each selected key are edited in place (comments, the
// declaration, whitespace and the encoding stay); in a page only the replaced
// runs change. A file in which nothing changed is not written.
//
// Every occurrence is replaced once, scanning left to right, so a title that
// holds the old text is not replaced again on the same run.

#include <QString>
#include <QStringList>
#include <vector>

enum class RewriteResult { Rewritten, Unchanged, Skipped, Failed };

// What became of one file (or of a folder that was not entered).
struct RewriteFileReport {
    QString path;
    RewriteResult result = RewriteResult::Unchanged;
    QString detail;  // what changed, or why nothing did
};

struct RewriteReport {
    QString refused;  // why nothing at all was done; empty when the work was taken on
    std::vector<RewriteFileReport> files;

    // Refused, or a file failed.
    bool Failed() const;
    const RewriteFileReport* Find(const QString& path) const;
    void Append(const RewriteReport& other);
    // One line per file, for logs.
    QString Text() const;
};

// The largest file these operations read.
inline constexpr qint64 kMaxRewrittenFileBytes = 16 * 1024 * 1024;

// Keys (element paths below the root) whose text "Oriel" names the product,
// per kind of language file.
const QStringList& RlngTitleKeys();
const QStringList& MgrlngTitleKeys();
const QStringList& LngTitleKeys();

// Replaces `oldText` by `newText` in the texts below each key of one language
// file (root RESOURCE_LOCALIZATION or resource-localization). Each key selects
// its first match. Refused for an empty old or new text, a key that is not an
// element path, or a file in the program's folder.
RewriteReport RewriteLanguageFile(const QString& path, const QStringList& keys, const QString& oldText,
                                  const QString& newText);

// RewriteLanguageFile for every file of `tree`/location whose extension is
// `extension` (".lng"; letter case does not matter).
RewriteReport RewriteLanguageFiles(const QString& tree, const QString& extension, const QStringList& keys,
                                   const QString& oldText, const QString& newText);

// The ".rlng" or ".mgrlng" files of the tree with their keys, "Oriel" -> title.
RewriteReport RewriteRlngTitles(const QString& tree, const QString& title);
RewriteReport RewriteMgrlngTitles(const QString& tree, const QString& title);

// Every ".htm" page of `tree`/src: "Video management system" -> title,
// "Oriel Web Client" -> title + " Web Client", "Video&nbsp;management&nbsp;system"
// -> title with each blank as "&nbsp;". The title is HTML-escaped. A page keeps
// its encoding: its byte-order mark's, else UTF-8 when valid, else Windows-1252;
// a title character the page cannot hold becomes a character reference (for a
// page of ASCII bytes alone, every character beyond ASCII).
RewriteReport RewriteWebPages(const QString& tree, const QString& title);

// The pages, then the ".lng" files ("Oriel" -> title), then, when a long title
// is given, the ".lng" key SPLASH/title ("Video Management System" -> long title).
RewriteReport RewriteProductTitle(const QString& tree, const QString& title, const QString& longTitle = QString());
