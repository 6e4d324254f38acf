#pragma once
// Files this process cannot read, as a file an administrator restored as root
// with mode 0600 is to the program run by a user. A file is given to another
// owner with mode 0600 (a user's process, which cannot give a file away, takes
// its own read permission away instead). A process of root reads every file
// all the same: while an UnreadableFiles lives, this thread, and the threads
// it starts meanwhile, lay down the power to read past the permission bits
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH; capabilities belong to a thread),
// and take it up again at its end. The program reads and writes its files on
// the thread that runs it, the test's.

#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

class UnreadableFiles {
public:
    UnreadableFiles()
    {
        if (::geteuid() == 0)
            powerLaidDown_ = SetReadPower(false);
    }
    ~UnreadableFiles() { Lift(); }
    UnreadableFiles(const UnreadableFiles&) = delete;
    UnreadableFiles& operator=(const UnreadableFiles&) = delete;

    // Makes the file at path unreadable; true when it cannot be opened for
    // reading now.
    bool Make(const QString& path)
    {
        const QByteArray native = QFile::encodeName(path);
        struct stat info {};
        if (::stat(native.constData(), &info) != 0)
            return false;
        files_.push_back({native, info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777)});
        const bool madeSo = ::geteuid() == 0 ? ::chown(native.constData(), kOtherOwner, kOtherOwner) == 0 &&
                                                   ::chmod(native.constData(), 0600) == 0
                                             : ::chmod(native.constData(), 0) == 0;
        if (!madeSo)
            return false;
        const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return false;
        }
        return errno == EACCES;
    }

    // The system's reason a read of such a file fails with.
    static QString Cause() { return QString::fromLocal8Bit(std::strerror(EACCES)); }

    // The files readable again as they were, and the power taken up again.
    void Lift()
    {
        if (powerLaidDown_)
            SetReadPower(true);
        powerLaidDown_ = false;
        for (const Kept& file : files_) {
            if (::chown(file.path.constData(), file.owner, file.group) != 0 ||
                ::chmod(file.path.constData(), file.mode) != 0)
                ::chmod(file.path.constData(), 0600);  // a user's own file: readable to it again
        }
        files_.clear();
    }

private:
    static constexpr uid_t kOtherOwner = 65534;  // nobody

    // The effective set of this thread with or without the two powers.
    static bool SetReadPower(bool on)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0)
            return false;
        constexpr __u32 kBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        data[0].effective = on ? (data[0].effective | (data[0].permitted & kBits)) : (data[0].effective & ~kBits);
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    struct Kept {
        QByteArray path;
        uid_t owner;
        gid_t group;
        mode_t mode;
    };
    std::vector<Kept> files_;
    bool powerLaidDown_ = false;
};

}  // namespace testsupport
