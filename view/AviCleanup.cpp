/*
 * Deletes AVI files whose names give a time before the oldest recording still on the disks.
 * RunPass gets that time from OldestRecordingTime and hands it to CleanFolder for each folder.
 * CleanFolder picks candidates by name, then checks type, age, identity and locks before it
 * unlinks one. Doubt means no deletion: an unreadable duration, no time at all or a time after now
 * ends the pass, and a file that fails a check stays.
 */
#include "view/AviCleanup.h"

#include <QDate>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/Log.h"

namespace avicleanup {
namespace {

// Reads `width` digits (exactly) at pos; nothing when one is not a digit.
std::optional<int> Digits(QStringView text, qsizetype pos, int width)
{
    if (pos + width > text.size())
        return std::nullopt;
    int value = 0;
    for (int i = 0; i < width; ++i) {
        const QChar c = text[pos + i];
        // Compared with the ASCII digits, because QChar::isDigit also accepts digits of other
        // scripts.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// A run of 1..maxWidth digits; pos moves past it.
std::optional<int> Number(QStringView text, qsizetype& pos, int maxWidth)
{
    qsizetype end = pos;
    // Stops at maxWidth even when more digits follow; the next Expect then fails on them. In
    // "20245/1/1" the year is read as 2024 and the slash is missing.
    while (end < text.size() && end - pos < maxWidth && text[end] >= u'0' && text[end] <= u'9')
        ++end;
    if (end == pos)
        return std::nullopt;
    const auto value = Digits(text, pos, static_cast<int>(end - pos));
    pos = end;
    return value;
}

bool Expect(QStringView text, qsizetype& pos, QChar c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Closes the descriptor on every way out of a scope, including the continue statements in
// CleanFolder, and with it drops the flock taken by LockedElsewhere.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// True when another process holds a lock on the open file (either kind).
bool LockedElsewhere(int fd)
{
    // Asks whether a write lock on the whole file (length 0 reaches to its end) would be refused.
    // F_GETLK overwrites query with the lock in the way, or sets l_type to F_UNLCK when there is
    // none.
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    query.l_start = 0;
    query.l_len = 0;
    if (fcntl(fd, F_GETLK, &query) == 0 && query.l_type != F_UNLCK)
        return true;
    // A failure for any reason counts as locked, so the file is kept.
    return flock(fd, LOCK_EX | LOCK_NB) != 0;  // our own lock goes with the descriptor
}

}  // namespace

// Refuses dates that do not exist, such as 30 February, and a second of 60.
std::optional<LocalTime> LocalTime::Make(int year, int month, int day, int hour, int minute, int second)
{
    if (!QDate::isValid(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59)
        return std::nullopt;
    return LocalTime{year, month, day, hour, minute, second};
}

// Takes fields without leading zeros, as in "2024/3/5 7:08:09". At least one space must separate
// date and time, and whatever follows the seconds is ignored.
std::optional<LocalTime> ParseDurationStart(QStringView text)
{
    qsizetype pos = 0;
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
    const auto year = Number(text, pos, 4);
    if (!year || !Expect(text, pos, u'/'))
        return std::nullopt;
    const auto month = Number(text, pos, 2);
    if (!month || !Expect(text, pos, u'/'))
        return std::nullopt;
    const auto day = Number(text, pos, 2);
    if (!day || pos >= text.size() || !text[pos].isSpace())
        return std::nullopt;
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
    const auto hour = Number(text, pos, 2);
    if (!hour || !Expect(text, pos, u':'))
        return std::nullopt;
    const auto minute = Number(text, pos, 2);
    if (!minute || !Expect(text, pos, u':'))
        return std::nullopt;
    const auto second = Number(text, pos, 2);
    if (!second)
        return std::nullopt;
    return LocalTime::Make(*year, *month, *day, *hour, *minute, *second);
}

std::optional<LocalTime> ParseAviName(QStringView name)
{
    // YYMMDD_hhmmss.avi
    if (name.size() != 17 || name[6] != u'_' || name.mid(13) != u".avi")
        return std::nullopt;
    const auto yy = Digits(name, 0, 2), mo = Digits(name, 2, 2), dd = Digits(name, 4, 2);
    const auto hh = Digits(name, 7, 2), mi = Digits(name, 9, 2), ss = Digits(name, 11, 2);
    if (!yy || !mo || !dd || !hh || !mi || !ss)
        return std::nullopt;
    // The century is fixed: "240305_070809.avi" is 5 March 2024, 07:08:09, and a year of 99 means
    // 2099.
    return LocalTime::Make(2000 + *yy, *mo, *dd, *hh, *mi, *ss);
}

// Disks without data are skipped. One unreadable duration cancels the whole result, because that
// disk might hold the oldest recording. With no disk left to read, time stays empty and cancel
// false.
Oldest OldestRecordingTime(const std::vector<StorageDiskInfo>& disks)
{
    Oldest result;
    for (const StorageDiskInfo& disk : disks) {
        if (disk.noData || disk.duration.compare(u"no data", Qt::CaseInsensitive) == 0)
            continue;
        const auto time = ParseDurationStart(disk.duration);
        if (!time) {
            result.cancel = true;
            result.time.reset();
            return result;
        }
        if (!result.time || *time < *result.time)
            result.time = time;
    }
    return result;
}

// False means that the path is not absolute or the folder could not be opened; files that are
// skipped or cannot be deleted still give true.
bool CleanFolder(const QString& folder, const LocalTime& oldest, std::int64_t nowUtc, QStringList* deleted)
{
    if (!folder.startsWith(u'/'))
        return false;
    const QByteArray path = folder.toLocal8Bit();
    const int dirFd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    // On success the stream owns dirFd and closes it; on failure the descriptor still has to be
    // closed here.
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(dirFd));
    if (!dir) {
        close(dirFd);
        return false;
    }
    // Names are collected first, so that the folder is not changed while readdir walks through it.
    std::vector<QByteArray> candidates;
    while (const dirent* entry = readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        const auto time = ParseAviName(QString::fromLocal8Bit(name));
        if (time && *time < oldest)
            candidates.push_back(name);
    }
    for (const QByteArray& name : candidates) {
        struct stat st {};
        // A symbolic link is examined itself, not its target, and is skipped as not being a
        // regular file.
        if (fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (nowUtc - static_cast<std::int64_t>(st.st_mtime) < kSettleSeconds)
            continue;  // still being written, perhaps
        // The name may have been replaced since the check above: O_NOFOLLOW refuses a link, and
        // O_NONBLOCK keeps the open from hanging on a FIFO.
        Fd file(openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (file.get() < 0)
            continue;
        struct stat opened {};
        if (fstat(file.get(), &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev ||
            !S_ISREG(opened.st_mode))
            continue;  // replaced meanwhile
        if (LockedElsewhere(file.get()))
            continue;
        if (unlinkat(dirFd, name.constData(), 0) == 0) {
            if (deleted)
                deleted->append(QString::fromLocal8Bit(name));
        } else {
            qCDebug(lcView) << "An old AVI file could not be deleted:" << name << strerror(errno);
        }
    }
    return true;
}

int RunPass(const std::vector<StorageDiskInfo>& disks, const QStringList& folders, const LocalTime& now,
            std::int64_t nowUtc, QStringList* deleted)
{
    const Oldest oldest = OldestRecordingTime(disks);
    // An oldest time after now would make even files recorded just now look older than every
    // recording.
    if (oldest.cancel || !oldest.time || *oldest.time > now)
        return 0;
    QStringList names;
    for (const QString& folder : folders) {
        // The result is not used, so a folder that cannot be opened does not keep the others from
        // being cleaned.
        if (!folder.isEmpty())
            CleanFolder(folder, *oldest.time, nowUtc, &names);
    }
    if (deleted)
        deleted->append(names);
    // Counted from the local list, so names already in deleted do not add to the result.
    return static_cast<int>(names.size());
}

}  // namespace avicleanup
