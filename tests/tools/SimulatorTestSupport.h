#pragma once
// Helpers of the simulator's tests: whole files (reply files written whole,
// the command log read whole) and the command-line tool as a child process.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace simtest {

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// kelm-recorder started with the given options.
class RecorderChild : public testsupport::ChildProcess {
public:
    bool Start(const std::vector<std::string>& args) { return ChildProcess::Start(KELM_RECORDER_PATH, args); }
};

}  // namespace simtest
