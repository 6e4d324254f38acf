#pragma once
// The language-text service. Every visible text has a built-in English default;
// a language file (*.mnlng in the "location" folder beside the program) may
// replace it by section and key. Callers put their English text into the
// buffer first and ask the service, which replaces it only when it has a text
// that fits (result 0): a missing file, section or key keeps the English text.
//
// A language file is an XML document holding, anywhere, LANG_OPTIONS with
// language_name (e.g. "Deutsch (German)") and language_code_page ("1252"), and
// one element per section whose children (keys) hold the texts; a section may
// nest keys in elements of its own, and a section may be given as a path such
// as "CAMERA_REGISTRATION/picture_types".
//
// Language texts are data: never use one as a format string; fill their
// placeholders with platform::FormatText.
//
// Thread safety: texts may be read from any thread, also while the GUI thread
// selects another language (a reader then sees the old or the new language).

#include <QString>
#include <QStringView>
#include <mutex>
#include <vector>

#include "common/XmlHelpers.h"

class CLanguage {
public:
    static constexpr int kMaxFiles = 256;     // entries of the file table
    static constexpr int kMaxNameLength = 127; // characters of the current name
    static inline const QString kEnglish = QStringLiteral("English (English)");
    static inline const QString kFileMask = QStringLiteral("*.mnlng");

    // No document, no files, current index -1, folder: program folder + "/location".
    CLanguage();

    // Creates the current document; with a text, loads it (a text that does not
    // parse leaves an empty document, in which every lookup fails). True when
    // the document exists.
    bool InitXML(QStringView xmlText = {});

    // Looks the key up in the section of the current document:
    //  0   the text fits into `size` characters and was copied into *buffer;
    //  n   the text's length n (> size): *buffer is left as it was;
    //  -1  no document, an empty one, no such section or key: *buffer is left.
    int GetText(QStringView section, QStringView key, QString* buffer, int size) const;
    // GetText on any document (a null document gives -1).
    static int ReadXmlTag(const XmlDocument& document, QStringView section, QStringView key, QString* buffer,
                          int size);
    // The key search inside one element: the first child named exactly `key`
    // (case-sensitive) in document order, looking depth first into children
    // with other names.
    static int FindTag(const XmlNode& element, QStringView key, QString* buffer, int size);

    // The whole current document as XML text; empty without a document.
    QString GetLocalizedXML() const;

    // The folder of the language files.
    void SetLanguageFolder();  // program folder + "/location"
    QString GetFolder() const;
    void SetFolder(const QString& folder);

    // Appends the names of the matching files to the file table (up to 256),
    // sorted by name without regard to case.
    void EnumerateLanguageFiles();
    // Empties the file table and enumerates again.
    void RescanLanguageFiles();
    int GetLanguageCount() const;
    // The file's LANG_OPTIONS/language_name; "English (English)" for an index
    // outside the list; *buffer is left as it was when the file does not load.
    // The result is that of ReadXmlTag (0 when a name was copied).
    int GetLanguageName(int index, QString* buffer, int size) const;
    // The index of the first listed file whose language_name equals name
    // exactly (case-sensitive); -1 when none. Loads every listed file.
    int FindLanguage(const QString& name) const;

    // Selects the listed file at index: stores the index; an index outside the
    // list returns true and leaves the texts; otherwise loads the file (a file
    // that does not load empties the document and gives false) and takes the
    // current name from it.
    bool SetCurLanguage(int index);
    // Rescans, then selects the language of that name. The name becomes the
    // current name (at most 127 characters) also when it is not found; then
    // the texts stay as they were and the result is false.
    bool SelectLanguage(const QString& name);
    // Selects the listed file of exactly that file name (an empty name selects
    // the first free slot of the table, outside the list: nothing is loaded).
    // False and nothing changed when no slot matches.
    bool SetLanguageByFileName(const QString& fileName);
    // Loads the client settings file and selects the language named by the text
    // of its first "language" element. False when the file does not load, has
    // no such element, or the language is not found.
    bool SetLanguageByXMLConfig(const QString& path);

    // The current name and, when asked, the current index.
    void GetCurLanguage(QString* name, int* index = nullptr) const;

private:
    std::vector<QString> FileTable() const;
    XmlDocument CurrentDocument() const;
    static int CopyIfFits(const QString& text, QString* buffer, int size);

    mutable std::mutex mutex_;
    XmlDocument document_;           // replaced as a whole when a language is selected
    QString folder_;
    std::vector<QString> files_;     // file names without folder
    int currentIndex_ = -1;
    QString currentName_;
};

// The one service of the process. CreateLanguage and DestroyLanguage belong to
// the GUI thread, as does the pointer GetLanguage gives.
CLanguage* CreateLanguage();  // replaces a previous one; English selected
CLanguage* GetLanguage();     // null before CreateLanguage and after DestroyLanguage
void DestroyLanguage();

// GetText on the process's service; -1 when there is none. Safe on any thread
// at any time: a service replaced or destroyed meanwhile lives until the
// lookups that use it have finished.
int GetLangText(QStringView section, QStringView key, QString* buffer, int size);

// The text of section/key when the language file has one that fits into
// `size` characters, else the English default.
QString LangText(QStringView section, QStringView key, const QString& english, int size = 255);

// Reads the first blank-delimited word (at most 999 bytes) of the file, e.g.
// language.txt. 1 when the file could be opened (the word may be empty), else 0
// with *out left as it was. A word that is valid UTF-8 is read as UTF-8,
// otherwise in the legacy 8-bit code page.
int ReadLanguageFileName(QString* out, const QString& path);
