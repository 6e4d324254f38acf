// kelm-recorder: a recorder simulator on 127.0.0.1. See tools/README.md.

#include "tools/RecorderSim.h"
#include "tools/ToolOptions.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

const char kUsage[] =
    "usage: kelm-recorder [--port N] [--count N] [--replies DIR] [--log FILE|-] [--login-status N]\n"
    "                     [--keepalive SECONDS] [--timeout SECONDS]\n"
    "Listens on 127.0.0.1 (port 0: any free port) and prints \"listening 127.0.0.1 <port>\";\n"
    "with --count N, N recorders on consecutive ports, one such line each.\n"
    "Control lines on standard input: notify <code> [text] | notify-file <code> <path> |\n"
    "login <status> | status <code> <status> | answer on|off | drop [peer] | peers | quit;\n"
    "\"at K <line>\" runs a line on the K-th recorder only.\n"
    "The end of standard input ends the simulator.\n";

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    tools::RecorderOptions options;
    int count = 1;
    tools::OptionReader args(argc, argv, "kelm-recorder", kUsage);
    std::string_view arg, value;
    while (args.Next(&arg, &value)) {
        std::optional<int> number;
        if (arg == "--port") {
            number = tools::ParseIntOption(value, 0, 65535);
            if (number)
                options.port = *number;
        } else if (arg == "--count") {
            number = tools::ParseIntOption(value, 1, tools::RecorderGroup::kMaxCount);
            if (number)
                count = *number;
        } else if (arg == "--login-status") {
            number = tools::ParseIntOption(value, INT32_MIN, INT32_MAX);
            if (number)
                options.loginStatus = *number;
        } else if (arg == "--keepalive") {
            number = tools::ParseIntOption(value, 0, 86400);
            if (number)
                options.keepalive = *number;
        } else if (arg == "--timeout") {
            number = tools::ParseIntOption(value, 1, 86400);
            if (number)
                options.timeout = *number;
        } else if (arg == "--replies") {
            options.replyDir = std::string(value);
            number = 0;
        } else if (arg == "--log") {
            options.logPath = std::string(value);
            number = 0;
        } else {
            return args.Unknown();
        }
        if (!number)
            return args.BadValue();
    }
    if (args.ExitCode())
        return *args.ExitCode();

    if (options.port != 0 && options.port + count - 1 > 65535) {
        std::fprintf(stderr, "kelm-recorder: %d recorders do not fit from port %d\n", count, options.port);
        return 2;
    }
    tools::RecorderGroup group(options, count);
    std::string error;
    if (!group.Start(&error)) {
        std::fprintf(stderr, "kelm-recorder: %s\n", error.c_str());
        return 1;
    }
    for (int i = 0; i < group.Count(); ++i)
        group.Say("listening 127.0.0.1 " + std::to_string(group.At(i).Port()));

    std::string line;
    while (!group.QuitRequested() && std::getline(std::cin, line)) {
        const std::string answer = group.Execute(line);
        if (!answer.empty())
            group.Say(answer);
    }
    group.Stop();
    return 0;
}
