#pragma once
// Folders and durable file writes.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <chrono>
#include <functional>
#include <optional>

namespace platform {

// The value that "%ALLUSERSPROFILE%" expands to: the environment variable when
// set and not empty, else the user's XDG data folder. No value when neither
// can be found.
std::optional<QString> AllUsersProfile();

// Replaces every %NAME% in text with the value of the environment variable NAME
// (ALLUSERSPROFILE as above). Unknown names and unmatched '%' stay as written;
// no value only when ALLUSERSPROFILE is referenced and cannot be found.
std::optional<QString> ExpandEnvironmentText(const QString& text);

// "<AllUsersProfile>/Corvane/" and "<AllUsersProfile>/Corvane/Backup/"; no value
// when the profile folder cannot be found. Both end with a separator.
std::optional<QString> DataFolder();
std::optional<QString> BackupFolder();

// Creates the folder (and missing parents) and restricts it to its owner.
bool EnsureOwnerOnlyFolder(const QString& path);

// The folder of the running program, with no trailing separator.
QString ProgramFolder();

// Permission bits of a file that WriteFileAtomically leaves.
enum class FileMode {
    OwnerOnly,     // readable and writable by its owner only (0600)
    KeepExisting,  // the read, write and execute bits of the file it replaces; owner-only for a new file
};

// Replaces the file's content durably: written to a temporary file in the same
// folder, synced, renamed over the old file, and the folder synced. A failure at
// any step leaves the old file as it was.
bool WriteFileAtomically(const QString& path, const QByteArray& content, QString* error = nullptr,
                         FileMode mode = FileMode::OwnerOnly);

// The name WriteFileAtomically gives its temporary copy of a file:
// ".<name>.tmp-" and six letters or digits.
bool IsTemporaryCopyName(QStringView fileName);

// Removes the temporary copies that a process killed while it wrote a file
// left in the folder (not below it): regular files with such a name, owned by
// this user and last written before `olderThan`. Links and anything else are
// left alone. Returns how many were removed (each is logged by name).
int RemoveStaleTemporaryCopies(const QString& folder, std::chrono::system_clock::time_point olderThan);
// The same for the files whose names `isTemporaryName` accepts.
int RemoveStaleTemporaryCopies(const QString& folder, std::chrono::system_clock::time_point olderThan,
                               const std::function<bool(QStringView)>& isTemporaryName);

// Syncs the folder that holds the path, so that a rename into it is durable.
void SyncFolderOf(const QString& path);

// Copies a file over another one with the same guarantees as WriteFileAtomically.
bool CopyFileAtomically(const QString& from, const QString& to, QString* error = nullptr);

// How a read of a file that must be a regular file went.
enum class UserFileRead { Ok, OpenFailed, NotRegular, TooBig, ReadFailed };

// A file opened for reading the one way the program opens every file it reads,
// its own files and those a user picked: without waiting (a FIFO or a device
// at the path never holds the open, and no terminal becomes the controlling
// one), and taken only when the opened descriptor is a regular file (a link
// is followed to what it names; the kind is checked on what was opened, not
// on the path). Closed when it goes.
class RegularFile {
public:
    explicit RegularFile(const QString& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Ok once open; else OpenFailed (the system's reason in OpenError()) or NotRegular.
    UserFileRead State() const { return state_; }
    bool IsOpen() const { return state_ == UserFileRead::Ok; }
    int OpenError() const { return openError_; }
    // The size the file had when it was opened: only a hint, it may grow.
    qint64 SizeHint() const { return size_; }
    // Appends to *out up to `count` bytes, fewer only where the file ends;
    // false on a read error.
    bool Read(qint64 count, QByteArray* out);

private:
    int fd_ = -1;
    UserFileRead state_ = UserFileRead::OpenFailed;
    int openError_ = 0;
    qint64 size_ = 0;
    qint64 offset_ = 0;  // read so far
};

// Reads a regular file whole (a RegularFile): one that claims more than
// maxBytes is not read, and at most maxBytes + 1 bytes are read whatever size
// it claims (TooBig past maxBytes). *out is empty unless Ok.
UserFileRead ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* out);

// ReadRegularFile for the program's own files, with the reason of a refusal
// logged: no value unless the file was read.
std::optional<QByteArray> ReadWholeFile(const QString& path, qint64 maxBytes = 64 * 1024 * 1024);

}  // namespace platform
