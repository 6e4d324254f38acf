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
    return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

QString ProgramFolder()
{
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
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dirFd < 0)
        return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    const auto cutoff = std::chrono::duration_cast<std::chrono::nanoseconds>(olderThan.time_since_epoch()).count();
    const uid_t me = ::geteuid();
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!IsTemporaryCopyName(name))
            continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != me)
            continue;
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
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);  // created with mode 0600
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    auto discard = [&](int err) {
        ::close(fd);
        ::unlink(tmpl.constData());
        return fail(QString::fromLocal8Bit(std::strerror(err)));
    };
    if (mode == FileMode::KeepExisting) {
        struct stat old {};
        if (::stat(QFile::encodeName(path).constData(), &old) == 0 && S_ISREG(old.st_mode) &&
            ::fchmod(fd, old.st_mode & 0777) != 0)
            return discard(errno);
    }
    const char* p = content.constData();
    qsizetype left = content.size();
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
    if (::fsync(fd) != 0)
        return discard(errno);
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
    return WriteFileAtomically(to, *data, error);
}

std::optional<QByteArray> ReadWholeFile(const QString& path, qint64 maxBytes)
{
    constexpr qint64 kReadPiece = 64 * 1024;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (f.size() > maxBytes) {
        qCWarning(lcPlatform) << "Refusing to read" << path << "of" << f.size() << "bytes";
        return std::nullopt;
    }
    // Read what the file says it holds (and one byte more, to see a file that
    // grew); asking for maxBytes at once would allocate that much for every
    // small file. A file whose size is not known in advance is read in pieces.
    QByteArray data;
    data.reserve(static_cast<qsizetype>(std::min(f.size(), maxBytes)));
    for (;;) {
        const qint64 room = maxBytes + 1 - data.size();
        const qint64 left = f.size() - data.size();
        const qint64 ask = std::min<qint64>(room, left > 0 ? left + 1 : kReadPiece);
        const QByteArray piece = f.read(ask);
        if (piece.isEmpty())
            break;
        data += piece;
        if (data.size() > maxBytes)
            return std::nullopt;
        if (left > 0 && piece.size() < ask)
            break;  // a file of known size ended where it said
    }
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

UserFileRead ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* out)
{
    if (!out)
        return UserFileRead::ReadFailed;
    out->clear();
    if (path.isEmpty() || maxBytes < 0)
        return UserFileRead::OpenFailed;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return UserFileRead::OpenFailed;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return UserFileRead::OpenFailed;
    if (!S_ISREG(status.st_mode))
        return UserFileRead::NotRegular;
    // The size is only a hint for the first allocation: the file may grow
    // while it is read, so the reads stop one byte past the bound.
    constexpr qint64 kReadPiece = 64 * 1024;
    QByteArray data;
    data.reserve(static_cast<qsizetype>(std::clamp<qint64>(status.st_size, 0, maxBytes) + 1));
    for (;;) {
        const qint64 ask = std::min<qint64>(maxBytes + 1 - data.size(), kReadPiece);
        if (ask <= 0)
            break;
        const qsizetype at = data.size();
        data.resize(at + static_cast<qsizetype>(ask));
        const ssize_t got = ::read(fd, data.data() + at, static_cast<size_t>(ask));
        if (got < 0 && errno == EINTR) {
            data.resize(at);
            continue;
        }
        if (got < 0)
            return UserFileRead::ReadFailed;
        data.resize(at + got);
        if (got == 0)
            break;
    }
    if (data.size() > maxBytes)
        return UserFileRead::TooBig;
    *out = std::move(data);
    return UserFileRead::Ok;
}

}  // namespace platform
