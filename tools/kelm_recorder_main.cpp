// kelm-recorder: a recorder simulator on 127.0.0.1. See tools/README.md.

#include "tools/DiscoveryResponder.h"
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
    "usage: kelm-recorder [--port N] [--replies DIR] [--log FILE|-] [--login-status N]\n"
    "                     [--keepalive SECONDS] [--timeout SECONDS] [--discovery-port N]\n"
    "Listens on 127.0.0.1 (port 0: any free port) and prints \"listening 127.0.0.1 <port>\".\n"
    "With --discovery-port it also answers UDP discovery requests on that port (all\n"
    "addresses) as a Corvane recorder and prints the set-IP requests it receives.\n"
    "Control lines on standard input: notify <code> [text] | notify-file <code> <path> |\n"
    "login <status> | status <code> <status> | answer on|off | drop [peer] | peers | quit.\n"
    "The end of standard input ends the simulator.\n";

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    tools::RecorderOptions options;
    int discoveryPort = -1;
    tools::OptionReader args(argc, argv, "kelm-recorder", kUsage);
    std::string_view arg, value;
    while (args.Next(&arg, &value)) {
        std::optional<int> number;
        if (arg == "--port") {
            number = tools::ParseIntOption(value, 0, 65535);
            if (number)
                options.port = *number;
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
        } else if (arg == "--discovery-port") {
            number = tools::ParseIntOption(value, 0, 65535);
            if (number)
                discoveryPort = *number;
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

    tools::RecorderSim sim(options);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "kelm-recorder: %s\n", error.c_str());
        return 1;
    }
    sim.Say("listening 127.0.0.1 " + std::to_string(sim.Port()));

    tools::DiscoveryResponder discovery;
    if (discoveryPort >= 0) {
        const int port = sim.Port();
        tools::DiscoveryDevice device;
        device.mac = {0x02, 0x00, 0x4B, 0x45, std::uint8_t(port >> 8), std::uint8_t(port)};
        device.basePort = port;
        device.model = tools::kSimulatorModel;
        device.version = tools::kSimulatorVersion;
        discovery.SetReplies({tools::DiscoveryResponder::ReplyFor(device)});
        discovery.OnSetIp([&sim](const tools::DiscoveryRecordBytes& record) {
            sim.Say("setip " + tools::DescribeDiscoveryRecord(record));
        });
        if (!discovery.Start("0.0.0.0", discoveryPort, &error)) {
            std::fprintf(stderr, "kelm-recorder: %s\n", error.c_str());
            sim.Stop();
            return 1;
        }
        sim.Say("discovery 0.0.0.0 " + std::to_string(discovery.Port()));
    }

    std::string line;
    while (!sim.QuitRequested() && std::getline(std::cin, line)) {
        const std::string answer = sim.Execute(line);
        if (!answer.empty())
            sim.Say(answer);
    }
    discovery.Stop();
    sim.Stop();
    return 0;
}
