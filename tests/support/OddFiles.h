#pragma once
// What may stand where the client expects one of its files (a FIFO, a folder,
// a link to a device or to a FIFO), and a bound for a call that a FIFO could
// hold: once the time has passed, the watchdog opens each of the given FIFOs
// for writing and closes it again, over and over until the call returns, which
// lets a reader stuck in opening or reading one go (it sees an empty file). A
// reader that waits on a FIFO then fails its test instead of hanging it.

#include <QFile>
#include <QDir>
#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

enum class OddKind { Fifo, Folder, LinkToDevice, LinkToFifo };

struct OddCase {
    const char* what;
    OddKind kind;
};

inline constexpr OddCase kOddCases[] = {
    {"a FIFO", OddKind::Fifo},
    {"a folder", OddKind::Folder},
    {"a link to /dev/zero", OddKind::LinkToDevice},
    {"a link to a FIFO", OddKind::LinkToFifo},
};

// Makes the odd entry at path (the FIFO a link names lies beside it, as
// "<path>.fifo"); false when it could not be made. *fifos gets the FIFO a
// reader could wait on.
inline bool MakeOddEntry(const QString& path, OddKind kind, QStringList* fifos = nullptr)
{
    const QByteArray native = QFile::encodeName(path);
    const QString fifo = kind == OddKind::LinkToFifo ? path + QStringLiteral(".fifo") : path;
    if (kind == OddKind::Fifo || kind == OddKind::LinkToFifo) {
        if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
            return false;
        if (fifos)
            fifos->append(fifo);
    }
    switch (kind) {
    case OddKind::Fifo: return true;
    case OddKind::Folder: return QDir().mkdir(path);
    case OddKind::LinkToDevice: return ::symlink("/dev/zero", native.constData()) == 0;
    case OddKind::LinkToFifo: return ::symlink(QFile::encodeName(fifo).constData(), native.constData()) == 0;
    }
    return false;
}

// True when what stands at path (not followed) is of the kind MakeOddEntry makes.
inline bool IsOddEntry(const QString& path, OddKind kind)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    switch (kind) {
    case OddKind::Fifo: return S_ISFIFO(st.st_mode);
    case OddKind::Folder: return S_ISDIR(st.st_mode);
    case OddKind::LinkToDevice:
    case OddKind::LinkToFifo: return S_ISLNK(st.st_mode);
    }
    return false;
}

// True when a regular file (not a link) stands at path.
inline bool IsPlainFile(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Runs `call` on this thread; true when it returned within `bound`.
inline bool ReturnsWithin(std::chrono::milliseconds bound, const QStringList& fifos, const std::function<void()>& call)
{
    std::mutex mutex;
    std::condition_variable done;
    bool returned = false;
    bool fired = false;
    std::vector<QByteArray> paths;
    for (const QString& fifo : fifos)
        paths.push_back(QFile::encodeName(fifo));
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (done.wait_for(lock, bound, [&] { return returned; }))
            return;
        fired = true;
        while (!done.wait_for(lock, std::chrono::milliseconds(20), [&] { return returned; })) {
            for (const QByteArray& path : paths) {
                // Opens only where a reader is: a FIFO nobody reads is left as it is.
                const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
        }
    });
    call();
    {
        std::lock_guard lock(mutex);
        returned = true;
    }
    done.notify_all();
    watchdog.join();
    return !fired;
}

}  // namespace testsupport
