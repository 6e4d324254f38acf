/*
 * Finds the client's configuration files and keeps the backup of each in step with it. A status
 * list carries one entry per table position from the start-up check, through the notes of saves
 * and failed reads, to the backup pass, which decides from those entries what to copy. The check
 * compares bytes first and then, for some files, the number of cameras or servers.
 * FollowSaveWithBackup works without the list, right after a save, and leaves its failures in a
 * shared store under a mutex until they are taken. Both ways of backing up end in CopyOverBackup,
 * which does not replace a backup it cannot read.
 */
#include "common/ConfigFiles.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/Language.h"
#include "common/XmlHelpers.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Log.h"

// The order matters: an entry of a ConfigStatusList belongs to the file at the same position here,
// and EntryOf and ForEachConfigFile rely on that. The names are views of string literals, which
// last as long as the program.
const std::array<ConfigFileRecord, kConfigFileCount> ConfigFileTable{{
    {ConfigUsers, u"Users", u"accbook.ssu"},
    {ConfigLocal, u"Local", u"ravelmclient.ncf"},
    {ConfigLocal2, u"Local2", u"ravelmclient2.ncf"},
    {ConfigServer, u"Server", u"ravelmserver.ncf"},
    {ConfigPresets, u"Presets", u"ravelmpreset.ncf"},
    {ConfigRavels, u"RAVELS", u"ravels.ncf"},
    {ConfigLanguage, u"Language", u"language.txt"},
    {ConfigSearch, u"Search", u"ravelmsearch.ncf"},
}};

namespace {

// Null for an unknown key, so the result must be tested before use.
const ConfigFileRecord* Find(int key)
{
    for (const ConfigFileRecord& r : ConfigFileTable)
        if (r.key == key)
            return &r;
    return nullptr;
}

QString DisplayName(int key)
{
    // Stays empty for an unknown key, since the lookup then leaves its output alone.
    QString name;
    GetConfigFileNames(key, &name, nullptr);
    return name;
}

// Loads the file for a count: E_FAIL when it does not load or holds nothing.
HRESULT LoadForCount(const QString& path, int* count, XmlDocument* doc)
{
    // Tested before the file is loaded, so that callers may write through count once S_OK comes
    // back. The count itself is not set here; on success the loaded document is left in *doc for
    // the caller to search.
    if (!count)
        return E_POINTER;
    if (LoadXmlFile(path, doc) != S_OK || doc->IsEmpty())
        return E_FAIL;
    return S_OK;
}

// The file loads as a document that holds something.
bool LoadsBack(const QString& path)
{
    XmlDocument doc;
    // Only there because LoadForCount refuses a null count.
    int unused = 0;
    return LoadForCount(path, &unused, &doc) == S_OK;
}

HRESULT CountElements(const QString& path, int* count, QStringView xpath)
{
    XmlDocument doc;
    HRESULT hr = LoadForCount(path, count, &doc);
    if (hr != S_OK)
        return hr;
    std::vector<XmlNode> nodes;
    // *count is written only after this succeeds, so a failed search leaves the caller's value as
    // it was. A document without matches gives 0.
    hr = SelectNodesToVector(doc, xpath, &nodes);
    if (FAILED(hr))
        return hr;
    *count = static_cast<int>(nodes.size());
    return S_OK;
}

// The list's entry of the file with that key (the entry at its table position).
ConfigFileStatus* EntryOf(ConfigStatusList* list, int key)
{
    if (!list)
        return nullptr;
    // Searches by the table's key and not by the entry's own, which is kNoKey in a new entry and
    // can still be so after the check.
    for (size_t i = 0; i < ConfigFileTable.size(); ++i) {
        if (ConfigFileTable[i].key == key)
            return &(*list)[i];
    }
    return nullptr;
}

// Accepts a null status, so that a caller who wants only the path need not supply one.
void Record(ConfigFileStatus* status, int code, int key, const QString& message)
{
    if (status)
        status->Set(code, key, message);
}

// The failed backups of saves made outside the close's pass.
struct BackupFailures {
    // Held for both adding and taking, since saves and the report may run on different threads.
    std::mutex lock;
    std::vector<ConfigBackupFailure> list;
};
BackupFailures& OutsideFailures()
{
    static BackupFailures failures;
    return failures;
}

// Copies the file at `path` over the backup of `key`: false, with the reason
// in *failure, when the backup folder cannot be made, something that is not
// a file stands at the backup's place, the backup there cannot be read (it
// may be the only copy of what the operator kept: it is not replaced by what
// it cannot be compared with), or the copy fails.
bool CopyOverBackup(int key, const QString& path, QString* failure)
{
    QString backupFolder;
    // The path is filled in before the folders are made, so the message can name the folder that
    // failed.
    if (CreateBackupFolder(&backupFolder) != 0) {
        *failure = platform::FormatText(
            LangText(u"SERVSTATES", u"string-backup-folder-not-made",
                     QStringLiteral("the backup folder %s cannot be made; no backup is written")),
            {QDir::toNativeSeparators(backupFolder)});
        qCWarning(lcCommon).noquote() << "Cannot back up" << path << ":" << *failure;
        return false;
    }
    QString target;
    // The result is not tested: a backup that does not exist yet gives -1, which is normal for a
    // first backup, and the path is set all the same.
    BuildConfigFilePath(&target, key, nullptr, true);
    {
        // The inner block ends this object's life before the copy replaces the file at the target.
        const platform::RegularFile current(target);
        // Opening a folder may be reported as a plain open failure, so isDir is asked as well; the
        // operator then reads that something else stands there, not that a backup is unreadable.
        if (current.State() == platform::UserFileRead::NotRegular ||
            (current.State() == platform::UserFileRead::OpenFailed && current.OpenError() != ENOENT &&
             QFileInfo(target).isDir())) {
            *failure = LangText(u"SERVSTATES", u"string-backup-not-a-file",
                                QStringLiteral("a folder or something else that is not a file stands at the "
                                               "backup's place; no backup is written"));
            qCWarning(lcCommon).noquote() << "Cannot back up" << path << "to" << target << ":" << *failure;
            return false;
        }
        // ENOENT means there is no backup yet and is the one open failure that lets the copy go
        // on.
        if (current.State() == platform::UserFileRead::OpenFailed && current.OpenError() != ENOENT) {
            *failure = platform::FormatText(
                LangText(u"SERVSTATES", u"string-backup-unreadable",
                         QStringLiteral("the backup there cannot be read (%s); it is kept as it is")),
                {QString::fromLocal8Bit(std::strerror(current.OpenError()))});
            qCWarning(lcCommon).noquote() << "The backup" << target << "cannot be read; it is kept as it is";
            return false;
        }
    }
    QString error;
    if (!platform::CopyFileAtomically(path, target, &error)) {
        // In a status entry an empty reason means that the backup was written or not due, so a
        // failure without an error text is given a fixed one.
        qCWarning(lcCommon).noquote() << "Cannot back up" << path << ":" << error;
        *failure = error.isEmpty() ? QStringLiteral("not written") : error;
        return false;
    }
    return true;
}

}  // namespace

int GetConfigFileNames(int key, QString* displayName, QString* fileName)
{
    if (const ConfigFileRecord* r = Find(key)) {
        if (displayName)
            *displayName = r->displayName.toString();
        if (fileName)
            *fileName = r->fileName.toString();
    }
    return 0;
}

int BuildConfigFilePath(QString* path, int key, ConfigFileStatus* status, bool backup)
{
    const std::optional<QString> folder = backup ? platform::BackupFolder() : platform::DataFolder();
    if (!folder) {
        Record(status, kConfigMissing, key,
               platform::FormatText(u"ExpandEnvironmentStrings Error(%d)\n", {static_cast<int>(ENOENT)}));
        return -2;
    }
    const ConfigFileRecord* r = Find(key);
    // The folder ends with its separator, so the name is simply appended. An unknown key gives the
    // folder alone, and the test of r below keeps that from being reported as found.
    const QString full = *folder + (r ? r->fileName.toString() : QString());
    if (path)
        *path = full;
    if (r && FileExists(full)) {
        Record(status, kConfigFound, key,
               backup ? QStringLiteral("File found in %ALLUSERSPROFILE%\\Backup\\")
                      : QStringLiteral("File found in %ALLUSERSPROFILE%\\Corvane\\"));
        return 0;
    }
    Record(status, kConfigDiffers, key, QStringLiteral("File not found"));
    return -1;
}

// Opens the file for the test and lets it go again, so the answer describes that moment only.
int FileExists(const QString& path) { return platform::RegularFile(path).IsOpen() ? 1 : 0; }

int CompareFiles(const QString& pathA, const QString& pathB)
{
    platform::RegularFile a(pathA), b(pathB);
    if (!a.IsOpen() || !b.IsOpen())
        return -1;
    // Reads both files in step, so large files are never held whole in memory. With 100000 and
    // 65536 bytes that agree as far as the shorter goes, the first chunks are equal, then 34464
    // bytes meet an empty chunk and the result is 1.
    constexpr qint64 kChunk = 64 * 1024;
    for (;;) {
        QByteArray x, y;
        if (!a.Read(kChunk, &x) || !b.Read(kChunk, &y))
            return -1;
        if (x != y)
            return 1;
        if (x.isEmpty())
            return 0;  // both ended at the same place
    }
}

int CreateBackupFolder(QString* path)
{
    const std::optional<QString> data = platform::DataFolder();
    const std::optional<QString> backup = platform::BackupFolder();
    if (!data || !backup)
        return -1;
    QString folder = *backup;
    folder.chop(1);  // without the trailing separator
    if (path)
        *path = folder;
    // The data folder comes first; when it cannot be made, the backup folder is not tried.
    if (!platform::EnsureOwnerOnlyFolder(*data) || !platform::EnsureOwnerOnlyFolder(folder)) {
        qCWarning(lcCommon).noquote() << "Cannot create the backup folder" << folder;
        return -1;
    }
    return 0;
}

int BackupConfigFile(int key, ConfigFileStatus* status)
{
    if (!status)
        return -1;
    // Cleared before any early return, so a reason left by an earlier call cannot pass for the
    // outcome of this one.
    status->backupFailure.clear();
    // What this run could not read may hold anything: the backup is the
    // copy that is known to be the operator's.
    if (status->unread) {
        qCInfo(lcCommon).noquote() << "The backup of configuration file" << key << "is kept: the file was not read";
        return -1;
    }
    // A file this run saved is this run's: its backup follows it whatever the
    // start-up check found. Any other file keeps the check's verdict.
    const bool savedThisRun = status->save == ConfigSave::Saved;
    // Code and key are both needed: an entry never checked, or one whose files were
    // byte-identical, has code 0 but no key. A last save that failed counts as not saved and falls
    // under this test.
    if (!savedThisRun && (status->key != key || status->code != kConfigFound))
        return -1;
    QString path;
    // Called without the status, so the check's code, key and message stay in the entry.
    if (BuildConfigFilePath(&path, key) != 0)
        return -1;
    // Asked only of files this run wrote, so that a save which left an unreadable document does
    // not replace a good backup.
    if (savedThisRun && !LoadsBack(path)) {
        qCWarning(lcCommon).noquote() << path << "does not load back; its backup is kept";
        return -1;
    }
    return CopyOverBackup(key, path, &status->backupFailure) ? 0 : -1;
}

int FollowSaveWithBackup(int key, const QString& path, const ConfigDocumentUse& usable, QString* failure)
{
    QString own;
    // Comparing as QFileInfo matches two spellings of the same file, which a comparison of the
    // texts would miss. A file saved elsewhere leaves here with 0, because no backup is due.
    if (path.isEmpty() || BuildConfigFilePath(&own, key) != 0 || QFileInfo(own) != QFileInfo(path))
        return 0;
    XmlDocument document;
    // The function is tested before the call, since calling an empty std::function throws. A
    // refusal here keeps the old backup and returns 0; it is logged but not noted as a failed
    // backup.
    if (LoadXmlFile(path, &document) != S_OK || document.IsEmpty() || (usable && !usable(document))) {
        qCWarning(lcCommon).noquote() << path << "does not load back as a file its owner can use; its backup is kept";
        return 0;
    }
    QString cause;
    if (CopyOverBackup(key, path, &cause))
        return 0;
    QString backup;
    // Asked again only for the path to show in the report; whether the backup exists does not
    // matter here.
    BuildConfigFilePath(&backup, key, nullptr, true);
    {
        std::lock_guard lock(OutsideFailures().lock);
        OutsideFailures().list.push_back({backup, cause});
    }
    if (failure)
        *failure = cause;
    return -1;
}

std::vector<ConfigBackupFailure> TakeConfigBackupFailures()
{
    std::lock_guard lock(OutsideFailures().lock);
    std::vector<ConfigBackupFailure> taken;
    // The swap empties the store while the lock is held, so a failure added by another thread
    // falls either in this batch or in the next, and in no case in both.
    taken.swap(OutsideFailures().list);
    return taken;
}

qint64 ConfigFileByteLimit(int key)
{
    return key == ConfigLocal || key == ConfigLocal2 ? kMaxClientSettingsBytes : 0;
}

void NoteConfigFileSaved(ConfigStatusList* list, int key, bool saved)
{
    // Each outcome replaces the one before. A failed save after a good one therefore puts the file
    // back under the start-up check's verdict.
    if (ConfigFileStatus* entry = EntryOf(list, key))
        entry->save = saved ? ConfigSave::Saved : ConfigSave::Failed;
}

void NoteConfigFileUnread(ConfigStatusList* list, int key)
{
    // BackupConfigFile looks at this mark before the save outcome, so it keeps the backup even
    // when the file was saved later in the run.
    if (ConfigFileStatus* entry = EntryOf(list, key))
        entry->unread = true;
}

int CheckConfigAgainstBackup(int key, ConfigFileStatus* status)
{
    ConfigFileStatus scratch;
    // Stands in for a missing status, so the code below can write its findings without testing for
    // null each time.
    ConfigFileStatus& s = status ? *status : scratch;
    const QString name = DisplayName(key);
    auto warn = [&] { qCWarning(lcCommon).noquote() << s.message.trimmed(); };

    QString path;
    if (BuildConfigFilePath(&path, key) != 0) {
        // Returns before the entry is touched, so a new entry keeps code 0 and no key: no message
        // is shown, and nothing is copied at exit unless this run saves the file.
        if (key == ConfigLocal2)
            return -1;  // the second monitor's file is often absent: nothing to report
        s.Set(kConfigMissing, key, platform::FormatText(u"%s original file not found!", {name}));
        warn();
        return -1;
    }
    QString backup;
    // A missing backup counts as in order. Code 0 together with the key makes the exit pass copy
    // the file and so create the backup.
    if (BuildConfigFilePath(&backup, key, nullptr, true) != 0) {
        s.Set(kConfigFound, key, platform::FormatText(u"%s backup file not found!", {name}));
        warn();
        return 0;
    }
    // Only 0 ends the check here; a file that could not be read through gives -1 and goes on to
    // the counts like one that differs.
    if (CompareFiles(path, backup) == 0) {
        s.code = kConfigFound;  // the key is not recorded: nothing to back up at exit
        s.SetMessage(QStringLiteral("Files are the same"));
        return 0;
    }
    // The verdict is set before counting, so it stands for kinds of file that have no count and
    // for files that do not load.
    s.code = kConfigDiffers;
    s.key = key;
    QString message;
    bool equal = false;
    CompareConfigWithBackup(key, path, backup, &message, &equal);
    // Equal counts overrule the differing bytes, and the key recorded above lets the exit pass
    // copy the file. With 16 cameras on both sides the backup is replaced at exit; with 16 against
    // 12 it is kept, unless this run saves the file.
    if (equal) {
        s.code = kConfigFound;
        s.SetMessage(message);
        return 0;
    }
    // The message is empty for kinds of file that are not counted, so a general wording takes its
    // place.
    s.SetMessage(name + QChar(' ') + (message.isEmpty() ? QStringLiteral("and backup version differ") : message) +
                 QChar('\n'));
    warn();
    return -1;
}

int CompareConfigWithBackup(int key, const QString& path, const QString& backupPath, QString* message, bool* equal)
{
    // Chosen by key, so that the file and its backup are counted by the same rule.
    HRESULT (*count)(const QString&, int*) = nullptr;
    switch (key) {
    case ConfigLocal:
    case ConfigLocal2:
        count = CameraCountOfLayout;
        break;
    case ConfigServer:
        count = CountServerElements;
        break;
    case ConfigRavels:
        count = CountServerElementsAlt;
        break;
    default:
        return 0;
    }
    auto say = [&](const QString& text) {
        if (message)
            *message = text;
    };
    int inFile = 0, inBackup = 0;
    // On damage *equal is left alone, so a caller must set it to false beforehand, as
    // CheckConfigAgainstBackup does.
    if (count(path, &inFile) != S_OK) {
        say(platform::FormatText(u"configuration file (%s) is damaged\n", {path}));
        return -1;
    }
    if (count(backupPath, &inBackup) != S_OK) {
        say(platform::FormatText(u"configuration backup file (%s) is damaged\n", {backupPath}));
        return -1;
    }
    if (equal)
        *equal = inFile == inBackup;
    say(platform::FormatText(
        u"configuration and backup file differ:\n - Configuration file: %d cameras\n - Backup file: %d cameras",
        {inFile, inBackup}));
    return 0;
}

HRESULT CameraCountOfLayout(const QString& path, int* count)
{
    XmlDocument doc;
    HRESULT hr = LoadForCount(path, count, &doc);
    if (hr != S_OK)
        return hr;
    XmlNode layout;
    // The path does not match a layout without a mode attribute. Finding none is no failure:
    // layout stays null and the count is 0. A layout with 17 child nodes counts as 16.
    hr = SelectSingleNode(doc, u"//layout[@mode='']", &layout);
    if (FAILED(hr))
        return hr;
    *count = layout ? layout.ChildCount() - 1 : 0;
    return S_OK;
}

HRESULT CountServerElements(const QString& path, int* count) { return CountElements(path, count, u"//server"); }

HRESULT CountServerElementsAlt(const QString& path, int* count) { return CountElements(path, count, u"//server"); }

int ForEachConfigFile(int operation, ConfigStatusList* list)
{
    if (!list)
        return -1;
    if (operation != ConfigBackup && operation != ConfigCheck)
        return 0;
    // The result of each call is ignored, so one file's failure does not keep the rest from their
    // turn; what happened is read from the entries afterwards.
    for (size_t i = 0; i < ConfigFileTable.size(); ++i) {
        const int key = ConfigFileTable[i].key;
        if (operation == ConfigBackup)
            BackupConfigFile(key, &(*list)[i]);
        else
            CheckConfigAgainstBackup(key, &(*list)[i]);
    }
    return 0;
}
