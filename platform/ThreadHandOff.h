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
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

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

// Held while one of our threads is inside Qt's call that puts an event in
// Qt's queue of a thread's events. That queue is Qt's own list, which Qt
// changes from every thread under its futex-based lock (its own posts, the
// receiving thread's delivery), and whose dispatcher it then wakes through
// the event library's descriptor; ThreadSanitizer sees none of Qt's locks,
// only the copies and writes Qt makes through the C library. In the
// sanitizer build what the thread does inside the call is not recorded (the
// locks it takes still are), so only Qt's own code may run there: the event,
// or the call with its captures, is made before the call, which then moves a
// pointer alone (QueuedCall.h). What our code does before and after it, and
// the hand-over of the event or call itself (HandOffRelease, HandedCall), is
// checked as everywhere. Elsewhere it does nothing.
class InsideQtPostQueue {
public:
#ifdef WARDWELL_TSAN_ACTIVE
    InsideQtPostQueue() { __tsan_ignore_thread_begin(); }
    ~InsideQtPostQueue() { __tsan_ignore_thread_end(); }
#else
    InsideQtPostQueue() {}  // user-provided: a held scope is never "unused"
#endif
    InsideQtPostQueue(const InsideQtPostQueue&) = delete;
    InsideQtPostQueue& operator=(const InsideQtPostQueue&) = delete;
};

}  // namespace platform
