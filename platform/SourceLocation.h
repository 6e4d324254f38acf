#pragma once
// Where a call was made (file and line), for log lines: std::source_location
// where the standard library offers it, else a stand-in with the same members
// filled by the compiler's builtins (clang before 15 with libstdc++).

#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
namespace platform {
using SourceLocation = std::source_location;
}  // namespace platform
#else
namespace platform {
class SourceLocation {
public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            unsigned line = __builtin_LINE()) noexcept
    {
        SourceLocation where;
        where.file_ = file;
        where.line_ = line;
        return where;
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }

private:
    const char* file_ = "";
    unsigned line_ = 0;
};
}  // namespace platform
#endif
