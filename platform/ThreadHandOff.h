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

}  // namespace platform
