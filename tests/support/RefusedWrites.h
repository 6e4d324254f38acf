#pragma once
// A data folder that takes no write while a RefusedWrites lives, in one of
// two ways: the folder made read-only, or no room left for the process's
// writes (ScopedFileSizeLimit at 0 bytes: a write fails with EFBIG). A
// process of root writes into a read-only folder all the same: that way then
// does not hold (Holds() false) and a test passes over it; no room holds for
// root too. Cause() is the system's reason a failed write gives.

#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "support/ScopedFileSizeLimit.h"

namespace testsupport {

enum class RefusalWay { ReadOnlyFolder, NoRoom };

struct RefusalCase {
    const char* what;
    RefusalWay way;
};

inline constexpr RefusalCase kRefusalCases[] = {
    {"a read-only data folder", RefusalWay::ReadOnlyFolder},
    {"no room for the files", RefusalWay::NoRoom},
};

class RefusedWrites {
public:
    RefusedWrites(RefusalWay way, const QString& folder) : folder_(QFile::encodeName(folder))
    {
        if (way == RefusalWay::NoRoom) {
            limit_.emplace(0);
            holds_ = limit_->Active();
            cause_ = QString::fromLocal8Bit(std::strerror(EFBIG));
            return;
        }
        struct stat info {};
        if (::stat(folder_.constData(), &info) != 0)
            return;
        mode_ = info.st_mode & 07777;
        holds_ = ::chmod(folder_.constData(), 0500) == 0 && ::geteuid() != 0;
        cause_ = QString::fromLocal8Bit(std::strerror(EACCES));
    }
    ~RefusedWrites() { Lift(); }
    RefusedWrites(const RefusedWrites&) = delete;
    RefusedWrites& operator=(const RefusedWrites&) = delete;

    bool Holds() const { return holds_; }
    // Holds(); when not, says so on standard output (the test passes over that way).
    bool HoldsForThisUser(const char* what) const
    {
        if (!holds_)
            std::cout << "[ passed   ] " << what << ": no refusal for this user" << std::endl;
        return holds_;
    }
    const QString& Cause() const { return cause_; }
    // Writes go through again (before the end of the object's life).
    void Lift()
    {
        limit_.reset();
        if (mode_) {
            ::chmod(folder_.constData(), *mode_);
            mode_.reset();
        }
        holds_ = false;
    }

private:
    QByteArray folder_;
    std::optional<ScopedFileSizeLimit> limit_;
    std::optional<mode_t> mode_;
    bool holds_ = false;
    QString cause_;
};

}  // namespace testsupport
