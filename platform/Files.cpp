/*
 * Finds the program's folders and reads and replaces files so that a crash or an odd file at the
 * path does little harm. The folder functions build on one another, from the profile folder down
 * to the backup folder, and pass a missing value on. Writes go to a temporary file beside the
 * target that is renamed over it, and copies left by interrupted writes are recognised by name and
 * removed later. Reads go through RegularFile, which checks the opened descriptor, with a byte
 * limit enforced by ReadRegularFile on top.
 */
#include "platform/Files.h"

#include <algorithm>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Log.h"

namespace platform {

std::optional<QString> AllUsersProfile()
{
    QString v = qEnvironmentVariable("ALLUSERSPROFILE");
    if (!v.isEmpty())
        return QDir::cleanPath(v);
    // A relative XDG_DATA_HOME is passed over in favour of HOME, since it would depend on the
    // current directory. cleanPath drops a trailing slash, so "/data/" gives "/data" and
    // DataFolder makes "/data/Corvane/" of it.
    QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home + QStringLiteral("/.local/share"));
    return std::nullopt;
}

std::optional<QString> ExpandEnvironmentText(const QString& text)
{
    QString out;
    int i = 0;
    while (i < text.size()) {
        int start = text.indexOf(QChar('%'), i);
        if (start < 0) {
            out += text.mid(i);
            break;
        }
        // Percent signs pair up from left to right, whether or not the name between them is known.
        // With no variable b, "a%b%HOME%" pairs as "%b%", which stays, and the "HOME%" left over
        // has no partner, so HOME is not expanded.
        int end = text.indexOf(QChar('%'), start + 1);
        if (end < 0) {
            out += text.mid(i);
            break;
        }
        out += text.mid(i, start - i);
        QString name = text.mid(start + 1, end - start - 1);
        if (name.isEmpty()) {
            out += QStringLiteral("%%");
        } else if (name.compare(QLatin1String("ALLUSERSPROFILE"), Qt::CaseInsensitive) == 0) {
            auto v = AllUsersProfile();
            if (!v)
                return std::nullopt;
            out += *v;
        } else if (qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            out += qEnvironmentVariable(name.toLocal8Bit().constData());
        } else {
            out += text.mid(start, end - start + 1);  // unknown names stay as written
        }
        i = end + 1;
    }
    return out;
}

std::optional<QString> DataFolder()
{
    auto p = AllUsersProfile();
    if (!p)
        return std::nullopt;
    return *p + QStringLiteral("/Corvane/");
}

std::optional<QString> BackupFolder()
{
    auto d = DataFolder();
    if (!d)
        return std::nullopt;
    return *d + QStringLiteral("Backup/");
}

bool EnsureOwnerOnlyFolder(const QString& path)
{
    QDir dir(path);
    if (!dir.exists() && !QDir().mkpath(path))
        return false;
    // Applied to a folder that already existed as well, and needed for a new one because mkpath
    // leaves the mode to the umask. Parents that mkpath created keep their default mode.
    return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

QString ProgramFolder()
{
    // applicationDirPath() needs a QCoreApplication, so before one exists the folder comes from
    // the link to the running executable.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

void SyncFolderOf(const QString& path)
{
    QString folder = QFileInfo(path).absolutePath();
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

namespace {

constexpr QStringView kTemporaryInfix = u".tmp-";
constexpr int kTemporarySuffixLength = 6;  // the X of mkostemp's template

}  // namespace

bool IsTemporaryCopyName(QStringView name)
{
    // Where the infix must start, counted from the end, so that a name which itself contains
    // ".tmp-" is still matched. ".a.tmp-Ab3xY9" has 13 characters: 13 - 6 - 5 = 2, the smallest
    // position accepted. A shorter name fails that test before last() is reached, which needs at
    // least six characters.
    const qsizetype infix = name.size() - kTemporarySuffixLength - kTemporaryInfix.size();
    // "." + at least one character of the name + ".tmp-" + six
    if (infix < 2 || !name.startsWith(u'.') || name.mid(infix, kTemporaryInfix.size()) != kTemporaryInfix)
        return false;
    for (QChar c : name.last(kTemporarySuffixLength)) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return true;
}

int RemoveStaleTemporaryCopies(const QString& folder, std::chrono::system_clock::time_point olderThan)
{
    return RemoveStaleTemporaryCopies(folder, olderThan, IsTemporaryCopyName);
}

int RemoveStaleTemporaryCopies(const QString& folder, std::chrono::system_clock::time_point olderThan,
                               const std::function<bool(QStringView)>& isTemporaryName)
{
    // O_NOFOLLOW refuses a folder that is itself a link. The checks and removals below go through
    // this descriptor, so they stay in the same folder even if its path is renamed meanwhile.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dirFd < 0)
        return 0;
    DIR* dir = ::fdopendir(dirFd);
    // fdopendir takes over the descriptor only on success; on failure it is still ours to close.
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    const auto cutoff = std::chrono::duration_cast<std::chrono::nanoseconds>(olderThan.time_since_epoch()).count();
    const uid_t me = ::geteuid();
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!isTemporaryName(name))
            continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW looks at a link itself, which then fails the regular file test
        // instead of passing for its target.
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != me)
            continue;
        // Nanoseconds since the epoch, the unit of cutoff; a file written exactly at the cutoff is
        // kept.
        const long long written = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        if (written >= cutoff)
            continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0) {
            ++removed;
            qCInfo(lcPlatform).noquote() << "Removed the temporary copy" << name << "that an interrupted save left in"
                                         << folder;
        }
    }
    ::closedir(dir);  // closes dirFd
    // One sync covers all the removals. SyncFolderOf takes the parent of the path it is given, so
    // "x" only stands in for a file name and need not exist.
    if (removed > 0)
        SyncFolderOf(folder + QStringLiteral("/x"));
    return removed;
}

bool WriteFileAtomically(const QString& path, const QByteArray& content, QString* error, FileMode mode)
{
    auto fail = [&](const QString& what) {
        if (error)
            *error = what;
        qCWarning(lcPlatform).noquote() << "Cannot write" << path << ":" << what;
        return false;
    };
    QFileInfo info(path);
    // The temporary file lies beside the target so that the rename stays on one file system.
    QByteArray tmpl = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                        QStringLiteral(".tmp-XXXXXX"));
    // mkostemp writes the name it chose into tmpl in place, so from here on tmpl names the real
    // file for the rename and the unlinks.
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);  // created with mode 0600
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // For failures while fd is still open. The error number comes in by value because close and
    // unlink may change errno before it is turned into text.
    auto discard = [&](int err) {
        ::close(fd);
        ::unlink(tmpl.constData());
        return fail(QString::fromLocal8Bit(std::strerror(err)));
    };
    // The bits are set before the rename, so the file never shows up under its final name with the
    // wrong ones. If there is no regular file at the path, the 0600 from mkostemp stays.
    if (mode == FileMode::KeepExisting) {
        struct stat old {};
        if (::stat(QFile::encodeName(path).constData(), &old) == 0 && S_ISREG(old.st_mode) &&
            ::fchmod(fd, old.st_mode & 0777) != 0)
            return discard(errno);
    }
    const char* p = content.constData();
    qsizetype left = content.size();
    // write may take only part of the data, so the loop goes on from where it stopped. A result of
    // 0 is treated as a full disk, or the loop might never end.
    while (left > 0) {
        ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return discard(errno);
        }
        if (n == 0)
            return discard(ENOSPC);
        p += n;
        left -= n;
    }
    // The content must reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (::fsync(fd) != 0)
        return discard(errno);
    // Not handled by discard, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmpl.constData());
        return fail(QString::fromLocal8Bit(std::strerror(err)));
    }
    if (::rename(tmpl.constData(), QFile::encodeName(path).constData()) != 0) {
        int err = errno;
        ::unlink(tmpl.constData());
        return fail(QString::fromLocal8Bit(std::strerror(err)));
    }
    SyncFolderOf(path);
    return true;
}

bool CopyFileAtomically(const QString& from, const QString& to, QString* error)
{
    auto data = ReadWholeFile(from);
    if (!data) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(from);
        return false;
    }
    // The default mode applies: the copy is owner-only whatever bits the source has. The source is
    // held in memory whole, so ReadWholeFile's default limit of 64 MiB bounds what can be copied.
    return WriteFileAtomically(to, *data, error);
}

RegularFile::RegularFile(const QString& path)
{
    if (path.isEmpty()) {
        openError_ = ENOENT;
        return;
    }
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
        openError_ = errno;
        return;
    }
    // The early returns below leave fd_ open for the destructor to close, while state_ keeps Read
    // from using it.
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        openError_ = errno;
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        state_ = UserFileRead::NotRegular;
        return;
    }
    size_ = std::max<qint64>(status.st_size, 0);
    state_ = UserFileRead::Ok;
}

RegularFile::~RegularFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool RegularFile::Read(qint64 count, QByteArray* out)
{
    if (!IsOpen() || !out || count < 0)
        return false;
    // What the file said it held when it was opened is asked at once, with one
    // byte more to see a file that grew; past that, and for a file whose size
    // is not known in advance (those of /proc), the reads go in pieces.
    constexpr qint64 kReadPiece = 64 * 1024;
    qint64 left = count;
    while (left > 0) {
        // For a file of 100 bytes and a count of 1001, ask is 101; getting 100 proves the end
        // without another read. Getting 101 means it grew: said becomes -1 and the rest comes in
        // 64 KiB pieces until a read gives 0. After a short read of 40, said is 60 and the loop
        // goes on.
        const qint64 said = size_ - offset_;
        const qint64 ask = std::min(left, said > 0 ? said + 1 : kReadPiece);
        const qsizetype at = out->size();
        out->resize(at + static_cast<qsizetype>(ask));
        const ssize_t got = ::read(fd_, out->data() + at, static_cast<size_t>(ask));
        if (got < 0) {
            // Drops the room made for this piece, so that *out holds only bytes really read, both
            // for the retry after a signal and on failure.
            out->resize(at);
            if (errno == EINTR)
                continue;
            return false;
        }
        out->resize(at + got);
        offset_ += got;
        left -= got;
        if (got == 0 || (said > 0 && got == said && got < ask))
            break;  // the end, or a file of known size ended where it said
    }
    return true;
}

UserFileRead ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* out)
{
    if (!out)
        return UserFileRead::ReadFailed;
    out->clear();
    if (maxBytes < 0)
        return UserFileRead::OpenFailed;
    RegularFile file(path);
    if (!file.IsOpen())
        return file.State();
    if (file.SizeHint() > maxBytes)
        return UserFileRead::TooBig;
    // Read into a local first, so that a failed or oversized read leaves *out empty.
    QByteArray data;
    // With a maxBytes of 10 up to 11 bytes are asked for: 10 are accepted, 11 give TooBig. This
    // also bounds files whose reported size is 0.
    if (!file.Read(maxBytes + 1, &data))  // one byte past the bound tells a file that grew too big
        return UserFileRead::ReadFailed;
    if (data.size() > maxBytes)
        return UserFileRead::TooBig;
    *out = std::move(data);
    return UserFileRead::Ok;
}

std::optional<QByteArray> ReadWholeFile(const QString& path, qint64 maxBytes)
{
    QByteArray data;
    switch (ReadRegularFile(path, maxBytes, &data)) {
    case UserFileRead::Ok: return data;
    case UserFileRead::OpenFailed: break;  // a missing file is common: the callers tell
    case UserFileRead::NotRegular: qCWarning(lcPlatform) << "Not reading" << path << ": not a regular file"; break;
    case UserFileRead::TooBig:
        qCWarning(lcPlatform) << "Refusing to read" << path << "of more than" << maxBytes << "bytes";
        break;
    case UserFileRead::ReadFailed: qCWarning(lcPlatform) << "Cannot read" << path; break;
    }
    return std::nullopt;
}

}  // namespace platform
