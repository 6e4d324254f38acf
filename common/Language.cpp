/*
 * Looks up display texts by section and key in an XML language document and swaps that document
 * when another language file is selected. Selecting by name rescans the folder, opens the listed
 * files to compare their language_name, then loads the match. The document, folder, file table,
 * index and name share mutex_, which is not recursive, so methods hold it in short scopes and
 * release it before calling one another or reading files. Around this sits one process-wide
 * service in a shared_ptr, which a lookup copies first so that the service outlives the lookup.
 */
#include "common/Language.h"

#include <QDir>
#include <QStringDecoder>
#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <utility>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/TextCodec.h"

namespace {
const QString kOptionsSection = QStringLiteral("//LANG_OPTIONS");
const QString kNameKey = QStringLiteral("language_name");
}  // namespace

CLanguage::CLanguage() { SetLanguageFolder(); }

// The text is parsed into a local document that is swapped in under the lock, so readers see the
// previous document or the finished one. A null view skips the parse; a failed parse is logged but
// still gives true.
bool CLanguage::InitXML(QStringView xmlText)
{
    XmlDocument doc;
    if (FAILED(CreateXmlDocument2(&doc)))
        return false;
    if (!xmlText.isNull() && doc.LoadXml(xmlText) != S_OK)
        qCWarning(lcCommon) << "The language document does not parse; every text stays English";
    std::lock_guard lock(mutex_);
    document_ = doc;
    return true;
}

// Exactly `size` characters still fit, and a negative size counts as 0. With size 255 a text of
// 255 characters is copied and gives 0; one of 256 leaves the buffer alone and gives 256. A
// refused text has at least one character, so its length cannot be mistaken for success.
int CLanguage::CopyIfFits(const QString& text, QString* buffer, int size)
{
    const qsizetype length = text.size();
    if (length > std::max(size, 0))
        return static_cast<int>(std::min<qsizetype>(length, std::numeric_limits<int>::max()));
    *buffer = text;
    return 0;
}

XmlDocument CLanguage::CurrentDocument() const
{
    std::lock_guard lock(mutex_);
    return document_;
}

int CLanguage::GetText(QStringView section, QStringView key, QString* buffer, int size) const
{
    return ReadXmlTag(CurrentDocument(), section, key, buffer, size);
}

int CLanguage::ReadXmlTag(const XmlDocument& document, QStringView section, QStringView key, QString* buffer,
                          int size)
{
    if (!buffer || document.IsEmpty() || section.isEmpty())
        return -1;
    // A section name is searched at any depth: "CAMERA_REGISTRATION/picture_types" becomes
    // "//CAMERA_REGISTRATION/picture_types", while kOptionsSection already has its slashes. An
    // empty section was refused above because a bare "//" is no valid path.
    try {
        // Sections are names and paths of our own code, never outside text.
        const QString xpath =
            section.startsWith(u"//") ? section.toString() : QStringLiteral("//") + section.toString();
        XmlNode found;
        if (SelectSingleNode(document, xpath, &found) != S_OK)
            return -1;
        return FindTag(found, key, buffer, size);
    } catch (const std::exception& e) {
        qCWarning(lcCommon) << "Exception in CLanguage::ReadXmlTag:" << e.what();
        return -1;
    }
}

int CLanguage::FindTag(const XmlNode& element, QStringView key, QString* buffer, int size)
{
    if (!buffer || element.IsNull() || element.Type() == XmlNodeType::Attribute)
        return -1;
    // Depth first, children in document order, not descending into a match:
    // the first element of that name below `element` in document order.
    XmlNode match = element.FirstDescendant(key);
    // A key whose text is empty counts as found: the buffer becomes empty and the result is 0.
    return match ? CopyIfFits(match.Text(), buffer, size) : -1;
}

QString CLanguage::GetLocalizedXML() const
{
    const XmlDocument doc = CurrentDocument();
    return doc ? doc.Xml() : QString();
}

void CLanguage::SetLanguageFolder() { SetFolder(platform::ProgramFolder() + QStringLiteral("/location")); }

QString CLanguage::GetFolder() const
{
    std::lock_guard lock(mutex_);
    return folder_;
}

void CLanguage::SetFolder(const QString& folder)
{
    std::lock_guard lock(mutex_);
    folder_ = folder;
}

void CLanguage::EnumerateLanguageFiles()
{
    // The folder is read and listed before the lock is taken, because GetFolder locks the same
    // mutex.
    const QString folder = GetFolder();
    QStringList names = QDir(folder).entryList({kFileMask}, QDir::Files);
    // A stable order whatever the file system returns.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        // Names that differ only in case, such as "A.mnlng" and "a.mnlng", are ordered by exact
        // comparison. std::sort may swap equal elements, and a file's position here is its
        // language index.
        int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    std::lock_guard lock(mutex_);
    for (const QString& n : names) {
        // The limit counts entries already present, so calling this twice without
        // RescanLanguageFiles lists the names twice, up to 256.
        if (static_cast<int>(files_.size()) >= kMaxFiles)
            break;
        files_.push_back(n);
    }
}

void CLanguage::RescanLanguageFiles()
{
    {
        std::lock_guard lock(mutex_);
        files_.clear();
    }
    EnumerateLanguageFiles();
}

int CLanguage::GetLanguageCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(files_.size());
}

std::vector<QString> CLanguage::FileTable() const
{
    std::lock_guard lock(mutex_);
    return files_;
}

int CLanguage::GetLanguageName(int index, QString* buffer, int size) const
{
    if (!buffer)
        return -1;
    const std::vector<QString> files = FileTable();
    if (index < 0 || index >= static_cast<int>(files.size()))
        return CopyIfFits(kEnglish, buffer, size);
    XmlDocument doc;
    if (LoadXmlFile(GetFolder() + QChar('/') + files[static_cast<size_t>(index)], &doc) != S_OK)
        return -1;
    return ReadXmlTag(doc, kOptionsSection, kNameKey, buffer, size);
}

int CLanguage::FindLanguage(const QString& name) const
{
    const int count = GetLanguageCount();
    for (int i = 0; i < count; ++i) {
        QString listed;
        // A file that does not load, has no name or has one longer than 255 characters gives a
        // nonzero result and is passed over.
        if (GetLanguageName(i, &listed, 255) == 0 && listed == name)
            return i;
    }
    return -1;
}

bool CLanguage::SetCurLanguage(int index)
{
    QString path;
    {
        std::lock_guard lock(mutex_);
        // The index is stored before the range check, so an index outside the list becomes the
        // current one while document and name stay.
        currentIndex_ = index;
        if (!document_)
            document_ = XmlDocument::Create();
        if (index < 0 || index >= static_cast<int>(files_.size()))
            return true;
        path = folder_ + QChar('/') + files_[static_cast<size_t>(index)];
    }
    // Loading happens without the lock; lookups meanwhile go on with the old document.
    XmlDocument doc = XmlDocument::Create();
    QString error;
    const bool loaded = doc.Load(path, &error) == S_OK;
    if (!loaded)
        qCWarning(lcCommon).noquote() << "Language file" << path << "does not load:" << error;
    QString name;
    const bool named = ReadXmlTag(doc, kOptionsSection, kNameKey, &name, kMaxNameLength) == 0;
    std::lock_guard lock(mutex_);
    // The new document is installed even after a failed load, so lookups then fail and callers
    // keep their English texts. A missing or overlong name leaves currentName_ as it was.
    document_ = doc;
    if (named)
        currentName_ = name;
    return loaded;
}

bool CLanguage::SelectLanguage(const QString& name)
{
    RescanLanguageFiles();
    const int index = FindLanguage(name);
    {
        // The requested name is stored before SetCurLanguage runs, which replaces it with the name
        // read from the file.
        std::lock_guard lock(mutex_);
        currentName_ = name.left(kMaxNameLength);
    }
    if (index < 0)
        return false;
    SetCurLanguage(index);
    return true;
}

bool CLanguage::SetLanguageByFileName(const QString& fileName)
{
    const std::vector<QString> files = FileTable();
    // Slots behind the listed files compare as empty names. With 3 files an empty fileName matches
    // slot 3, and SetCurLanguage(3) stores that index and returns true without loading; with all
    // 256 slots taken it matches none.
    for (int slot = 0; slot < kMaxFiles; ++slot) {
        const QString listed = slot < static_cast<int>(files.size()) ? files[static_cast<size_t>(slot)] : QString();
        if (listed == fileName)
            return SetCurLanguage(slot);
    }
    return false;
}

bool CLanguage::SetLanguageByXMLConfig(const QString& path)
{
    XmlDocument doc;
    if (LoadXmlFile(path, &doc) != S_OK)
        return false;
    QString name;
    if (GetNodeTextByXPath(doc, u"//language", &name) != S_OK || name.isNull())
        return false;
    return SelectLanguage(name);
}

void CLanguage::GetCurLanguage(QString* name, int* index) const
{
    std::lock_guard lock(mutex_);
    if (name)
        *name = currentName_;
    if (index)
        *index = currentIndex_;
}

// ---- The process's service -------------------------------------------------------

namespace {
std::mutex g_languageMutex;
// Shared with every GetLangText in progress, so that replacing or destroying the
// service never frees it under a reader on another thread.
std::shared_ptr<CLanguage> g_language;
// Lets GetLanguage read the pointer without the mutex. It does not keep the service alive; the
// shared_ptr does.
std::atomic<CLanguage*> g_current{nullptr};

std::shared_ptr<CLanguage> CurrentLanguage()
{
    std::lock_guard lock(g_languageMutex);
    return g_language;
}
}  // namespace

CLanguage* CreateLanguage()
{
    auto language = std::make_shared<CLanguage>();
    language->InitXML();
    language->SelectLanguage(CLanguage::kEnglish);
    // Declared outside the locked block so that the old service, if this was its last owner, is
    // destroyed after the mutex is released.
    std::shared_ptr<CLanguage> previous;
    {
        std::lock_guard lock(g_languageMutex);
        previous = std::exchange(g_language, language);
        g_current.store(language.get());
    }
    return language.get();  // `previous` goes when its last reader has finished
}

CLanguage* GetLanguage() { return g_current.load(); }

void DestroyLanguage()
{
    std::shared_ptr<CLanguage> previous;
    {
        std::lock_guard lock(g_languageMutex);
        g_current.store(nullptr);
        previous = std::move(g_language);
    }
}

int GetLangText(QStringView section, QStringView key, QString* buffer, int size)
{
    const std::shared_ptr<CLanguage> language = CurrentLanguage();
    return language ? language->GetText(section, key, buffer, size) : -1;
}

int ReadLanguageFileName(QString* out, const QString& path)
{
    platform::RegularFile file(path);
    if (!out || !file.IsOpen())
        return 0;
    constexpr qsizetype kMaxWord = 999;
    constexpr qsizetype kMaxScan = 1 << 20;  // characters looked at, the blanks before the word included
    const QByteArray kSignature("\xEF\xBB\xBF", 3);  // a UTF-8 signature is not part of the word
    QByteArray head;
    file.Read(kSignature.size() + kMaxScan, &head);  // a read error leaves what was read
    qsizetype i = head.startsWith(kSignature) ? kSignature.size() : 0;
    const qsizetype end = std::min(head.size(), i + kMaxScan);
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (i < end && isBlank(head[i]))
        ++i;
    qsizetype stop = i;
    while (stop < end && stop - i < kMaxWord && !isBlank(head[stop]))
        ++stop;
    const QByteArray word = head.mid(i, stop - i);
    // Stateless makes an incomplete sequence at the end an error, so a word cut at 999 bytes in
    // the middle of a character is read in the code page.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Storing the result as a QString runs the decoder now; hasError on the next line depends on
    // that.
    QString text = utf8.decode(word);
    *out = utf8.hasError() ? platform::FromAnsi(word) : text;
    return 1;
}

QString LangText(QStringView section, QStringView key, const QString& english, int size)
{
    // The result can be ignored: any value but 0 leaves the English text in place.
    QString text = english;
    GetLangText(section, key, &text, size);
    return text;
}
