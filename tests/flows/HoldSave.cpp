// A library the flows preload into the built program to kill it in the middle
// of a save: while FLOWS_HOLD_SAVE names a file (its name without a folder),
// the rename that would put a new copy of that file in place never returns.
// The program says so on standard error ("holding the save of <name>") and
// waits there until it is killed. Every other rename goes through.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to)
{
    using Rename = int (*)(const char*, const char*);
    static const Rename next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    const char* held = std::getenv("FLOWS_HOLD_SAVE");
    if (held && *held && from && to) {
        const char* name = std::strrchr(to, '/');
        name = name ? name + 1 : to;
        if (std::strcmp(name, held) == 0) {
            dprintf(STDERR_FILENO, "\nholding the save of %s\n", held);
            for (;;)
                pause();
        }
    }
    return next ? next(from, to) : -1;
}
