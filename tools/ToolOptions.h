#pragma once
// Command-line options of the tools: "--name value" pairs, switches without a
// value, "--help".

#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace tools {

// A whole decimal number within [min, max]; nothing otherwise.
inline std::optional<int> ParseIntOption(std::string_view s, int min, int max)
{
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

// Walks the options. Next gives one pair after the other (a switch, one of
// `switches`, with an empty value); it stops at the end, after "--help" (usage
// printed, exit code 0) or at an option without its value (message, exit code
// 2). Unknown and BadValue print why the current pair is refused and give the
// exit code 2.
class OptionReader {
public:
    OptionReader(int argc, char** argv, const char* program, const char* usage,
                 std::initializer_list<std::string_view> switches = {})
        : argc_(argc), argv_(argv), program_(program), usage_(usage), switches_(switches)
    {
    }

    bool Next(std::string_view* name, std::string_view* value)
    {
        if (i_ + 1 >= argc_)
            return false;
        const std::string_view arg = argv_[++i_];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage_, stdout);
            exit_ = 0;
            return false;
        }
        for (std::string_view known : switches_) {
            if (arg == known) {
                *name = arg;
                *value = {};
                return true;
            }
        }
        if (i_ + 1 >= argc_) {
            std::fprintf(stderr, "%s: %s needs a value\n%s", program_, argv_[i_], usage_);
            exit_ = 2;
            return false;
        }
        *name = arg;
        *value = argv_[++i_];
        return true;
    }
    int Unknown() const
    {
        std::fprintf(stderr, "%s: unknown option %s\n%s", program_, argv_[i_ - 1], usage_);
        return 2;
    }
    int BadValue() const
    {
        std::fprintf(stderr, "%s: bad value for %s: %s\n", program_, argv_[i_ - 1], argv_[i_]);
        return 2;
    }
    // Set when Next stopped before the end.
    std::optional<int> ExitCode() const { return exit_; }

private:
    int argc_;
    char** argv_;
    const char* program_;
    const char* usage_;
    std::vector<std::string_view> switches_;
    int i_ = 0;
    std::optional<int> exit_;
};

}  // namespace tools
