// A library the flows preload into the built program so that every command
// of its kelm library waits long for its reply, as testsupport::LongKelmWaits
// makes them wait in a test's own process: FLOWS_KELM_REPLY_WAIT_FACTOR times
// as long as its caller asked. This copy of the library takes the program's
// process-wide state, as the monitor library's copy does, and exports
// nothing of its own (long_kelm_waits.map).

#include <stdlib.h>

#include <cstdlib>

#include "link/kelmc.h"

namespace {

__attribute__((constructor)) void MakeTheProgramsKelmWaitsLong()
{
    const char* factor = std::getenv("FLOWS_KELM_REPLY_WAIT_FACTOR");
    if (factor && *factor)
        kelmc_set_process_reply_wait_factor(std::atoi(factor));
    // The programs it starts (the service query) are not given this library.
    unsetenv("LD_PRELOAD");
}

}  // namespace
