#pragma once
// The slot of an interface operation: its place in the interface's table of
// functions (0-2 IUnknown, 3-6 IDispatch, 7 the first own operation), read
// from a pointer to the member function as the compiler's ABI lays it out.
// Used in diagnostics and to check that every operation sits at its slot.

#include <cstddef>
#include <cstring>

namespace platform {

// The slot of a virtual operation; -1 for a function that is not virtual.
template <class I, class F>
int VirtualSlotOf(F I::*op)
{
#if defined(__GXX_ABI_VERSION)
    // Itanium C++ ABI: a pointer to a virtual member function holds the byte
    // offset of its entry in the table of functions plus one, or (ARM) the
    // offset itself with the virtual flag in the adjustment's low bit.
    struct Raw {
        std::ptrdiff_t ptr;
        std::ptrdiff_t adj;
    };
    static_assert(sizeof(op) == sizeof(Raw), "pointer to member function of an unexpected size");
    Raw raw;
    std::memcpy(&raw, &op, sizeof raw);
#if defined(__arm__) || defined(__aarch64__)
    if ((raw.adj & 1) == 0)
        return -1;
    return static_cast<int>(raw.ptr / static_cast<std::ptrdiff_t>(sizeof(void*)));
#else
    if ((raw.ptr & 1) == 0)
        return -1;
    return static_cast<int>((raw.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)));
#endif
#else
#error "VirtualSlotOf needs the Itanium C++ ABI"
#endif
}

}  // namespace platform
