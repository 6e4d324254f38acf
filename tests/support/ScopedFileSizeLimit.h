#pragma once
// A full disk, as far as this process is concerned: while it lives, writes that
// would make a file larger than the limit fail (EFBIG) instead of raising SIGXFSZ.

#include <csignal>
#include <sys/resource.h>

namespace testsupport {

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old_;
        small.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    bool Active() const { return ok_; }

private:
    struct rlimit old_ {};
    void (*oldHandler_)(int) = nullptr;
    bool ok_ = false;
};

}  // namespace testsupport
