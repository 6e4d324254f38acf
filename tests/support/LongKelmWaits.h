#pragma once
// The kelm library's waits made long for a scope, in the whole process (the
// state every copy of the library shares: the program's own and the monitor
// library's): a started connect may take `connect` to complete, and each
// command waits `factor` times as long for its reply as its caller asked.
// For a test whose fault would be to wait one of them out: with the waits
// minutes long, a bound many times what the sound case takes still fails
// that fault by a wide margin. Instances made before the scope keep their
// connect wait.
//
//   testsupport::LongKelmWaits waits(std::chrono::minutes(5), 10);  // requests' 20 s: 200 s

#include <chrono>

#include "link/kelmc.h"

namespace testsupport {

class LongKelmWaits {
public:
    LongKelmWaits(std::chrono::milliseconds connect, int factor)
    {
        kelmc_set_process_connect_wait(static_cast<int>(connect.count()));
        kelmc_set_process_reply_wait_factor(factor);
    }
    ~LongKelmWaits()
    {
        kelmc_set_process_connect_wait(0);
        kelmc_set_process_reply_wait_factor(1);
    }
    LongKelmWaits(const LongKelmWaits&) = delete;
    LongKelmWaits& operator=(const LongKelmWaits&) = delete;
};

}  // namespace testsupport
