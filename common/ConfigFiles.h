#pragma once
// The eight configuration files of the client in the data folder
// ("$ALLUSERSPROFILE/Corvane/"), each with a copy in its "Backup/" folder:
// path building, the comparison with the backup at start-up and the backup at
// exit. The contents of the files belong to their owners.
//
// At start-up the central view makes a ConfigStatusList, runs
// ForEachConfigFile(ConfigCheck), shows the messages of the entries whose code
// is not 0, notes every save of its files in the list (NoteConfigFileSaved)
// and, when the client ends, runs ForEachConfigFile(ConfigBackup): a file this
// run saved (its last save succeeded) and that loads back is copied over its
// backup, whatever the start-up check said, so that the backup follows what
// was saved. A file this run did not save is copied when its check left code 0
// together with its key; files that differed from their backups (a damaged
// file included), were missing, or were byte-identical at start-up are not.
// A file this run could not read (NoteConfigFileUnread) is never copied.
// A backup that was due and could not be written (the backup folder cannot be
// made, something that is not a file stands at the backup's place, the copy
// failed) is noted with its reason in the file's entry (backupFailure), so
// that the close tells the operator.

#include <QString>
#include <QStringView>
#include <array>
#include <functional>
#include <vector>

#include "common/XmlHelpers.h"
#include "platform/Com.h"

enum ConfigFileKey : int {
    ConfigUsers = 0,     // accbook.ssu
    ConfigLocal = 1,     // ravelmclient.ncf, client settings of monitor 0
    ConfigLocal2 = 2,    // ravelmclient2.ncf, client settings of monitor 2
    ConfigServer = 3,    // ravelmserver.ncf
    ConfigPresets = 4,   // ravelmpreset.ncf
    ConfigRavels = 5,    // ravels.ncf
    ConfigLanguage = 6,  // language.txt
    ConfigSearch = 7,    // ravelmsearch.ncf
};
inline constexpr int kConfigFileCount = 8;

struct ConfigFileRecord {
    int key;
    QStringView displayName;
    QStringView fileName;
};
extern const std::array<ConfigFileRecord, kConfigFileCount> ConfigFileTable;

// Status codes.
inline constexpr int kConfigFound = 0;      // found, or in order
inline constexpr int kConfigDiffers = 1;    // not found, or differing from the backup
inline constexpr int kConfigMissing = 100;  // error, or missing in the data folder

// What this run wrote to a file: nothing, or the outcome of its last save.
enum class ConfigSave { NotSaved, Saved, Failed };

struct ConfigFileStatus {
    static constexpr int kMaxMessage = 255;  // characters kept of a message
    static constexpr int kNoKey = -1;        // no file recorded: nothing is backed up

    int code = 0;
    QString message;
    int key = kNoKey;  // not 0, which is the account file's own key
    ConfigSave save = ConfigSave::NotSaved;
    // This run could not read the file: whatever it holds, it is not copied
    // over its backup.
    bool unread = false;
    // The backup at exit was due and could not be written: why (empty when
    // it was written or not due).
    QString backupFailure;

    void Set(int newCode, int newKey, const QString& newMessage)
    {
        code = newCode;
        key = newKey;
        SetMessage(newMessage);
    }
    void SetMessage(const QString& text) { message = text.left(kMaxMessage); }
};

// One entry per table position, each with code 0 and no key when made.
using ConfigStatusList = std::array<ConfigFileStatus, kConfigFileCount>;

// Copies the names of the record with that key; an unknown key leaves the
// outputs untouched. Returns 0.
int GetConfigFileNames(int key, QString* displayName, QString* fileName);

// Sets *path to the file's path in the data folder, or in its backup folder:
//  0  the file is there: status {0, key, "File found in %ALLUSERSPROFILE%\Corvane\"}
//     (backup: "File found in %ALLUSERSPROFILE%\Backup\");
// -1  not there (also for an unknown key): status {1, key, "File not found"};
// -2  the data folder cannot be found: status {100, key, "ExpandEnvironmentStrings Error(%d)\n"}.
// *path is set whenever the folder is known, so that a missing file can be created.
int BuildConfigFilePath(QString* path, int key, ConfigFileStatus* status = nullptr, bool backup = false);

// 1 when the path names a file that opens for reading, else 0.
int FileExists(const QString& path);

// 0 same length and bytes, 1 different, -1 a file cannot be opened or read.
int CompareFiles(const QString& pathA, const QString& pathB);

// Creates the backup folder (and the data folder) owner-only and gives its path
// without a trailing separator. -1 when the data folder cannot be found or made.
int CreateBackupFolder(QString* path);

// Copies the file over its backup durably (through a temporary file, then a
// rename), when the file is in the data folder, this run did not fail to read
// it (the status is not marked unread), and either this run saved it (the
// status's last save succeeded) and it loads back as a document, or this run
// did not (or its last save failed) and the status has code 0 and this key.
// A backup that is there but cannot be read is never replaced. A copy that
// was due and could not be made leaves its reason in status->backupFailure.
// 0 copied, -1 otherwise.
int BackupConfigFile(int key, ConfigFileStatus* status);

// A document the file's owner can use (none given: every one that loads).
using ConfigDocumentUse = std::function<bool(const XmlDocument&)>;

// The backup of a file the program has just saved at `path` (the file of
// that key in the data folder) follows it at once, when the file loads back
// and its owner can use it; a backup that is there but cannot be read is
// never replaced. A file saved elsewhere than its place in the data folder
// has no backup here. 0 copied or nothing to copy; -1 when the copy was due
// and could not be made: the reason in *failure, and noted for the close's
// report (TakeConfigBackupFailures).
int FollowSaveWithBackup(int key, const QString& path, const ConfigDocumentUse& usable = {},
                         QString* failure = nullptr);

// Backups that were due outside the close's backup pass and could not be
// written (FollowSaveWithBackup), each with its backup's path and the
// reason; taken once (any thread).
struct ConfigBackupFailure {
    QString backupPath;
    QString cause;
};
std::vector<ConfigBackupFailure> TakeConfigBackupFailures();

// The largest file the program reads as a client settings file (keys 1 and
// 2, and the files of monitors 1 and 3): real ones hold a few hundred
// kilobytes; a file past this is not one the program can use, and reading it
// again at every step of the start would hold the start (and a termination)
// for many seconds.
inline constexpr qint64 kMaxClientSettingsBytes = 8 * 1024 * 1024;
// The largest file the program reads for that key (0: no limit of its own).
qint64 ConfigFileByteLimit(int key);

// Notes the outcome of a save of the file with that key in its entry of the
// list; an unknown key or no list does nothing.
void NoteConfigFileSaved(ConfigStatusList* list, int key, bool saved);

// Notes in the file's entry that this run could not read it: its backup is
// then kept as it is at exit. An unknown key or no list does nothing.
void NoteConfigFileUnread(ConfigStatusList* list, int key);

// The start-up comparison of the file with its backup (byte comparison, then a
// count of cameras or servers for the files that hold them). Its messages are
// also logged as warnings. 0 in order, -1 missing or differing.
int CheckConfigAgainstBackup(int key, ConfigFileStatus* status);

// The count comparison for keys 1 and 2 (layout cameras), 3 and 5 (servers);
// other keys return 0 at once and leave *message and *equal. -1 with the
// message "configuration file (%s) is damaged\n" or "configuration backup file
// (%s) is damaged\n" when a file does not load; otherwise 0, *equal tells whether
// the counts agree and *message gives both counts.
int CompareConfigWithBackup(int key, const QString& path, const QString& backupPath, QString* message,
                            bool* equal = nullptr);

// Counts of a file. E_POINTER for no out count, E_FAIL when the file does not
// load or holds nothing, else S_OK.
// The first layout element whose mode attribute is present and empty: its
// number of child nodes less one; 0 when there is none.
HRESULT CameraCountOfLayout(const QString& path, int* count);
// The number of server elements.
HRESULT CountServerElements(const QString& path, int* count);
HRESULT CountServerElementsAlt(const QString& path, int* count);

enum ConfigFileOperation : int { ConfigBackup = 0, ConfigCheck = 2 };
// Runs BackupConfigFile (ConfigBackup) or CheckConfigAgainstBackup (ConfigCheck)
// for the eight records in table order with the list entry at the same position;
// other operations do nothing. 0, or -1 for no list.
int ForEachConfigFile(int operation, ConfigStatusList* list);
