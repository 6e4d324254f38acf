#pragma once
// Marks a hand-over between threads that a library orders with its own locks
// or atomics, where ThreadSanitizer cannot see them (the system's Qt is not
// built for it): the thread that gives an object calls HandOffRelease(object)
// after the last write, the thread that takes it calls HandOffAcquire(object)
// before the first read. Only the sanitizer build does anything.

#if defined(__SANITIZE_THREAD__)
#define WARDWELL_TSAN_ACTIVE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define WARDWELL_TSAN_ACTIVE 1
#endif
#endif

#ifdef WARDWELL_TSAN_ACTIVE
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

#include <mutex>
#include <type_traits>
#include <utility>

namespace platform {

inline void HandOffRelease([[maybe_unused]] const void* object)
{
#ifdef WARDWELL_TSAN_ACTIVE
    __tsan_release(const_cast<void*>(object));
#endif
}

inline void HandOffAcquire([[maybe_unused]] const void* object)
{
#ifdef WARDWELL_TSAN_ACTIVE
    __tsan_acquire(const_cast<void*>(object));
#endif
}

// The key of every HandedCall: one per process, like the queue it models.
inline const char kHandedCallKey = 0;

// A function object handed to another thread through a queue of a library's
// (Qt's queued calls): made or copied in the giving thread, run and destroyed
// in the taking one. Each copy marks the hand-over once it is written, and the
// taking side takes it before it reads the call (also when the call is dropped
// unrun and only destroyed), and hands back what the call did to the thread
// that destroys it last.
template <typename F>
class HandedCall {
public:
    explicit HandedCall(F call) : call_(std::move(call)) { HandOffRelease(&kHandedCallKey); }
    HandedCall(const HandedCall& other) : call_(other.call_) { HandOffRelease(&kHandedCallKey); }
    HandedCall(HandedCall&& other) noexcept(std::is_nothrow_move_constructible_v<F>) : call_(std::move(other.call_))
    {
        HandOffRelease(&kHandedCallKey);
    }
    HandedCall& operator=(const HandedCall&) = delete;
    HandedCall& operator=(HandedCall&&) = delete;
    ~HandedCall() { HandOffAcquire(&kHandedCallKey); }

    void operator()()
    {
        HandOffAcquire(&kHandedCallKey);
        call_();
        HandOffRelease(&kHandedCallKey);
    }

private:
    F call_;
};

// Held while one of our threads puts something in Qt's queue of another
// thread's events. Qt guards that queue with its own lock, which the
// sanitizer does not see; in the sanitizer build this lock makes the order of
// the posting threads visible. Elsewhere it does nothing.
class PostingLock {
public:
#ifdef WARDWELL_TSAN_ACTIVE
    PostingLock() : lock_(Mutex()) {}

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    std::lock_guard<std::mutex> lock_;
#else
    PostingLock() {}  // user-provided: a held lock is never "unused"
#endif
};

}  // namespace platform
