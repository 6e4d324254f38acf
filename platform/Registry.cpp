#include "platform/Registry.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/RegistryIni.h"

// The store is the INI file QSettings keeps for the organisation "Halden"
// (~/.config/Halden/Halden.ini), read and written here without QSettings:
// read only as a regular file and without waiting, replaced as a whole through
// a synced temporary file, and written by one process at a time under an
// flock on its folder, a kernel lock that ends with its holder however the
// holder ends. Only a write waits for that lock, and only for a bounded time:
// the file is only ever replaced by a rename, so a read needs no lock and
// never sees half a write, and a held lock (a writer stopped in its write, a
// frozen network home) never holds a reader. So nothing a killed or stopped
// process leaves (no lock file, no temporary copy, which a later opening
// removes) holds up or breaks a later one.
// A write that changes a value writes the whole file again from its values:
// every value stays, the file's comments and layout do not (RegistryIni.h);
// one that changes nothing leaves the file as it is.
// Values are also looked up, as QSettings looks them up, in the
// organisation's file beside the folder and in the system's configuration
// folders; only the user's own file is ever written.

namespace platform {
namespace {

constexpr qint64 kMaxSettingsFileBytes = 4 * 1024 * 1024;
// Writers hold the store for milliseconds; one that holds it longer (stopped)
// makes a write fail rather than hold the caller.
constexpr auto kStoreLockWait = std::chrono::milliseconds(3000);
// A write is over within milliseconds: where the lock is not enforced, a
// temporary copy of the store this old is a killed writer's.
constexpr auto kLongestWrite = std::chrono::seconds(10);
constexpr int kMaxSetAsideCopies = 1000;

QString SettingsKey(const QString& keyPath, const QString& valueName)
{
    QString key = keyPath;
    key.replace(QChar('\\'), QChar('/'));
    for (const QString& prefix : {QStringLiteral("HKEY_CURRENT_USER/"), QStringLiteral("HKEY_LOCAL_MACHINE/")})
        if (key.startsWith(prefix, Qt::CaseInsensitive))
            key = key.mid(prefix.size());
    const QString root = QStringLiteral("Software/Halden");
    if (key.compare(root, Qt::CaseInsensitive) == 0)
        key.clear();
    else if (key.startsWith(root + QChar('/'), Qt::CaseInsensitive))
        key = key.mid(root.size() + 1);
    return NormalisedSettingsKey(key.isEmpty() ? valueName : key + QChar('/') + valueName);
}

QString UserConfigFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }
QString StoreFolder() { return UserConfigFolder() + QStringLiteral("/Halden"); }
QString StorePath() { return StoreFolder() + QStringLiteral("/Halden.ini"); }

// Where a value is looked for, the first file that has it first: the store,
// the organisation's file, then the same two in each system folder
// ($XDG_CONFIG_DIRS), as QSettings looks.
QStringList SettingsFiles()
{
    const QString user = UserConfigFolder();
    QStringList files{StorePath(), user + QStringLiteral("/Halden.ini")};
    QStringList system = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    system.removeAll(user);
    for (const QString& folder : system)
        files.append(folder + QStringLiteral("/Halden/Halden.ini"));
    for (const QString& folder : system)
        files.append(folder + QStringLiteral("/Halden.ini"));
    return files;
}

// ".Halden.ini.tmp-" and six letters or digits: what WriteFileAtomically
// leaves of a killed write of the store. The only names the store's tidy
// removes: "Halden.ini." and six letters, which QSettings gave its temporary
// copies, is also a name a person gives a copy ("Halden.ini.backup"), and
// such a copy holds what a temporary one holds, so those are left alone.
bool IsStoreTemporaryCopy(QStringView name)
{
    return IsTemporaryCopyName(name) && name.startsWith(u".Halden.ini.tmp-") && name.size() == 22;
}

// A file's identity and state: a store rewritten by anyone is a new file.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0;
    long long changed = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

struct CachedSettingsFile {
    FileStamp stamp;
    IniContent content;
};

struct StoreState {
    std::mutex mutex;  // every use of the store in this process, and what follows
    std::map<QString, CachedSettingsFile> files;
    std::set<QString> tidied;  // store folders whose leftovers this process removed
};

StoreState& State()
{
    static StoreState* state = new StoreState;  // never destroyed: threads may still read at exit
    return *state;
}

// The store's writers take turns through an flock on its folder. Where the
// file system has no such locks (some network ones) the turn is not enforced
// and the writes stay atomic.
class StoreFolderLock {
public:
    // Waits up to `wait` for another process to let go of the lock; zero
    // tries once.
    StoreFolderLock(const QString& folder, std::chrono::milliseconds wait)
    {
        fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = enforced_ = true;
                return;
            }
            const int error = errno;
            if (error == EINTR)
                continue;
            if (error != EWOULDBLOCK) {
                qCWarning(lcPlatform).noquote() << "Cannot lock the settings folder" << folder << ":"
                                                << std::strerror(error) << "; writing without the lock";
                held_ = true;
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                if (wait.count() > 0)
                    qCWarning(lcPlatform).noquote() << "The settings folder" << folder
                                                    << "stayed locked by another process";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~StoreFolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);  // and the lock with it
    }
    StoreFolderLock(const StoreFolderLock&) = delete;
    StoreFolderLock& operator=(const StoreFolderLock&) = delete;

    // The store is this process's to change (or cannot be locked here at all).
    bool Held() const { return held_; }
    // No other process of ours is changing the store now.
    bool Enforced() const { return enforced_; }

private:
    int fd_ = -1;
    bool held_ = false;
    bool enforced_ = false;
};

// Removes the temporary copies killed writes left beside the store, once per
// process, under the lock: a writer of ours holds the lock as long as its copy
// exists, so every one there is a dead writer's. Without the lock (another
// process holds it) it is tried again at the next opening.
void TidyStoreFolder(StoreState& state, const QString& folder, const StoreFolderLock& lock)
{
    if (!lock.Held() || state.tidied.count(folder))
        return;
    state.tidied.insert(folder);
    const auto now = std::chrono::system_clock::now();
    RemoveStaleTemporaryCopies(folder, lock.Enforced() ? now + std::chrono::minutes(1) : now - kLongestWrite,
                               IsStoreTemporaryCopy);
}

// Puts the file (or whatever stands there) under the first free name of
// "<path>.bad", "<path>.bad2", ...: renamed (move) or given a second name
// (link), never over an existing name. Empty when it could not be.
QString KeepAside(const QString& path, bool move)
{
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1; n <= kMaxSetAsideCopies; ++n) {
        const QString name = n == 1 ? path + QStringLiteral(".bad") : path + QStringLiteral(".bad%1").arg(n);
        const QByteArray to = QFile::encodeName(name);
        int result = move ? ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE)
                          : ::link(from.constData(), to.constData());
        if (result != 0 && move && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace rename: looked at first.
            struct stat st {};
            if (::lstat(to.constData(), &st) == 0)
                continue;
            result = ::rename(from.constData(), to.constData());
        }
        if (result == 0) {
            SyncFolderOf(path);
            return name;
        }
        const int error = errno;
        if (error != EEXIST) {
            qCWarning(lcPlatform).noquote() << "Cannot keep" << path << "aside as" << name << ":"
                                            << std::strerror(error);
            return {};
        }
    }
    return {};
}

enum class SettingsFileRead { Ok, Missing, NotRegular, Failed };

// One settings file's content, read only while it is a regular file and
// cached for as long as the file stays the same. Null unless Ok.
const IniContent* ReadSettingsFile(StoreState& state, const QString& path, SettingsFileRead* how)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        const int error = errno;
        state.files.erase(path);
        *how = error == ENOENT || error == ENOTDIR ? SettingsFileRead::Missing : SettingsFileRead::Failed;
        if (*how == SettingsFileRead::Failed)
            qCWarning(lcPlatform).noquote() << "Cannot read the settings file" << path << ":" << std::strerror(error);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        state.files.erase(path);
        *how = SettingsFileRead::NotRegular;
        return nullptr;
    }
    const FileStamp stamp = StampOf(st);
    const auto cached = state.files.find(path);
    if (cached != state.files.end() && cached->second.stamp == stamp) {
        *how = SettingsFileRead::Ok;
        return &cached->second.content;
    }
    state.files.erase(path);
    QByteArray data;
    switch (ReadRegularFile(path, kMaxSettingsFileBytes, &data)) {
    case UserFileRead::Ok: break;
    case UserFileRead::NotRegular: *how = SettingsFileRead::NotRegular; return nullptr;
    case UserFileRead::OpenFailed:
        // Gone since the look (replaced by a write, set aside): as if never there.
        if (!QFileInfo::exists(path)) {
            *how = SettingsFileRead::Missing;
            return nullptr;
        }
        [[fallthrough]];
    case UserFileRead::TooBig:
    case UserFileRead::ReadFailed:
        qCWarning(lcPlatform).noquote() << "Cannot read the settings file" << path;
        *how = SettingsFileRead::Failed;
        return nullptr;
    }
    IniContent content = IniContent::Parse(data);
    if (!content.IsClean())
        qCWarning(lcPlatform).noquote() << "The settings file" << path << "has lines that cannot be read";
    // Kept under the stamp seen before the read: a file replaced meanwhile is
    // read again at the next look.
    *how = SettingsFileRead::Ok;
    return &state.files.insert_or_assign(path, CachedSettingsFile{stamp, std::move(content)}).first->second.content;
}

// The store's own file. What stands at its path and is not a regular file
// (a FIFO, a folder, a device) holds no settings: the defaults are used, and
// it is set aside under the lock; a read that finds the lock held elsewhere
// does not wait for it but leaves that to a later look.
const IniContent* ReadStore(StoreState& state, const StoreFolderLock* held, SettingsFileRead* how)
{
    const QString path = StorePath();
    const IniContent* content = ReadSettingsFile(state, path, how);
    if (*how != SettingsFileRead::NotRegular)
        return content;
    std::optional<StoreFolderLock> own;
    if (!held)
        held = &own.emplace(StoreFolder(), std::chrono::milliseconds(0));
    if (!held->Held())
        return nullptr;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return ReadSettingsFile(state, path, how);  // set right meanwhile
    const QString aside = KeepAside(path, true);
    if (aside.isEmpty())
        return nullptr;  // NotRegular: nothing is written over it
    qCWarning(lcPlatform).noquote() << "The settings file" << path << "is not a regular file; it was kept as" << aside
                                    << "and the defaults are used";
    *how = SettingsFileRead::Missing;
    return nullptr;
}

// What a write of the store replaces: the file a link at its path leads to,
// as QSettings wrote through such links.
QString StoreWriteTarget(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 32 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.absoluteFilePath();
}

// The file as it stands, read without the lock, already holds what the
// change makes (the clean-exit mark at each close, a choice set again) and is
// its owner's alone: nothing is written, so nothing waits for the lock. A
// writer holding the lock meanwhile read the same file, so it keeps the value.
bool AlreadyStored(StoreState& state, const QString& key, const std::optional<QVariant>& value)
{
    SettingsFileRead how = SettingsFileRead::Failed;
    const IniContent* current = ReadStore(state, nullptr, &how);
    if (!current)
        return false;
    IniContent content = *current;
    if (value)
        content.Set(key, *value);
    else
        content.Remove(key);
    struct stat st {};
    if (content.Serialise() != current->Serialise() ||
        ::stat(QFile::encodeName(StoreWriteTarget(StorePath())).constData(), &st) != 0 ||
        (st.st_mode & 07777) != 0600)
        return false;
    state.files[StorePath()].content = std::move(content);  // with the value as set, like a write
    return true;
}

// Sets (or with no value removes) one value: the store is read and written
// again under the lock, so that writers of other values in other processes
// lose nothing. The values may hold secrets (the default administrator's
// password): the folder is the owner's alone and the file readable by its
// owner only. A crash leaves the old or the new file.
bool ChangeStore(const QString& key, const std::optional<QVariant>& value, std::chrono::milliseconds lockWait)
{
    if (key.isEmpty())
        return false;
    StoreState& state = State();
    const QString folder = StoreFolder();
    const QString path = StorePath();
    if (!EnsureOwnerOnlyFolder(folder)) {
        qCWarning(lcPlatform).noquote() << "Cannot make the settings folder" << folder;
        return false;
    }
    {
        std::lock_guard guard(state.mutex);
        if (AlreadyStored(state, key, value))
            return true;
    }
    // The lock is waited for before this process's own is taken, so that a
    // read on another thread never waits behind a write that waits.
    StoreFolderLock lock(folder, lockWait);
    if (!lock.Held())
        return false;
    std::lock_guard guard(state.mutex);
    TidyStoreFolder(state, folder, lock);
    SettingsFileRead how = SettingsFileRead::Failed;
    const IniContent* current = ReadStore(state, &lock, &how);
    if (how != SettingsFileRead::Ok && how != SettingsFileRead::Missing)
        return false;  // what could not be read is not written over
    IniContent content = current ? *current : IniContent();
    const QByteArray before = current ? current->Serialise() : QByteArray();
    if (value)
        content.Set(key, *value);
    else
        content.Remove(key);
    const QByteArray after = content.Serialise();
    const QString target = StoreWriteTarget(path);
    if (current && after == before) {
        // Nothing to write; the file is made the owner's alone all the same.
        struct stat st {};
        const QByteArray native = QFile::encodeName(target);
        if (::stat(native.constData(), &st) == 0 && (st.st_mode & 07777) != 0600 &&
            ::chmod(native.constData(), 0600) == 0 && ::stat(QFile::encodeName(path).constData(), &st) == 0)
            state.files[path].stamp = StampOf(st);  // a chmod changes the file's stamp, not its values
        state.files[path].content = std::move(content);  // with the value as set, like a write
        return true;
    }
    if (!current && !value)
        return true;  // nothing to remove
    if (current && !current->IsClean()) {
        // The lines that could not be read go with the rewrite: the file as it
        // was stays beside it.
        const QString copy = KeepAside(target, false);
        if (copy.isEmpty())
            return false;
        qCWarning(lcPlatform).noquote() << "The settings file" << target << "as it was is kept as" << copy;
    }
    if (!WriteFileAtomically(target, after, nullptr, FileMode::OwnerOnly))
        return false;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
        state.files.insert_or_assign(path, CachedSettingsFile{StampOf(st), std::move(content)});
    else
        state.files.erase(path);
    return true;
}

}  // namespace

QVariant ReadRegistryValue(const QString& keyPath, const QString& valueName)
{
    const QString key = SettingsKey(keyPath, valueName);
    if (key.isEmpty())
        return {};
    StoreState& state = State();
    std::lock_guard guard(state.mutex);
    const QString folder = StoreFolder();
    if (!state.tidied.count(folder) && QFileInfo(folder).isDir()) {
        // Tried without waiting: a read never waits for the lock.
        const StoreFolderLock lock(folder, std::chrono::milliseconds(0));
        TidyStoreFolder(state, folder, lock);
    }
    const QString store = StorePath();
    for (const QString& file : SettingsFiles()) {
        SettingsFileRead how = SettingsFileRead::Failed;
        const IniContent* content =
            file == store ? ReadStore(state, nullptr, &how) : ReadSettingsFile(state, file, &how);
        if (content && content->Contains(key))
            return content->Value(key);
    }
    return {};
}

QString ReadRegistryText(const QString& keyPath, const QString& valueName, const QString& fallback, int maxLength)
{
    const QVariant v = ReadRegistryValue(keyPath, valueName);
    if (v.isValid() && v.canConvert<QString>()) {
        const QString text = v.toString();
        if (!text.isEmpty() && text.size() <= maxLength)
            return text;
    }
    return fallback;
}

bool WriteRegistryValue(const QString& keyPath, const QString& valueName, const QVariant& value)
{
    return ChangeStore(SettingsKey(keyPath, valueName), value, kStoreLockWait);
}

bool WriteRegistryValueNow(const QString& keyPath, const QString& valueName, const QVariant& value)
{
    return ChangeStore(SettingsKey(keyPath, valueName), value, std::chrono::milliseconds(0));
}

bool DeleteRegistryValue(const QString& keyPath, const QString& valueName)
{
    return ChangeStore(SettingsKey(keyPath, valueName), std::nullopt, kStoreLockWait);
}

}  // namespace platform
