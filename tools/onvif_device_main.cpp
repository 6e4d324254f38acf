// onvif-device: an ONVIF device responder on 127.0.0.1. See tools/README.md.

#include "tools/OnvifDevice.h"
#include "tools/ToolOptions.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

const char kUsage[] =
    "usage: onvif-device [--port N] [--user NAME] [--password TEXT] [--fault NAME]...\n"
    "                    [--slow-ms N] [--skew-seconds N] [--log FILE|-]\n"
    "Listens on 127.0.0.1 (port 0: any free port) and prints \"listening 127.0.0.1 <port>\"\n"
    "and the device service address. Faults: wrong-password, only-401, silent, slow,\n"
    "malformed, oversized, no-profiles, clock-skew, foreign-media, digest.\n"
    "Control lines on standard input: fault <name> on|off | fault none | faults | requests | quit.\n"
    "The end of standard input ends the responder.\n";

}  // namespace

// Returns 0 after a quit or the end of the input, 1 when the device cannot start, and otherwise
// the option reader's code.
int main(int argc, char** argv)
{
    // A client that closes its connection early then causes a failed write, not the end of the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    tools::OnvifDeviceOptions options;
    tools::OptionReader args(argc, argv, "onvif-device", kUsage);
    std::string_view arg, value;
    while (args.Next(&arg, &value)) {
        bool ok = true;
        if (arg == "--port") {
            const auto n = tools::ParseIntOption(value, 0, 65535);
            ok = n.has_value();
            // The 0 for a bad value is never used: ok is false then, and main returns before the
            // device is built.
            options.port = n.value_or(0);
        } else if (arg == "--slow-ms") {
            const auto n = tools::ParseIntOption(value, 0, 600000);
            ok = n.has_value();
            options.slowMs = n.value_or(0);
        } else if (arg == "--skew-seconds") {
            // One year of 365 days either way, 31,536,000 seconds, which fits an int.
            const auto n = tools::ParseIntOption(value, -86400 * 365, 86400 * 365);
            ok = n.has_value();
            options.clockSkewSeconds = n.value_or(0);
        } else if (arg == "--user") {
            options.user = std::string(value);
        } else if (arg == "--password") {
            options.password = std::string(value);
        } else if (arg == "--log") {
            options.logPath = std::string(value);
        } else if (arg == "--fault") {
            const auto fault = tools::OnvifFaultByName(value);
            ok = fault.has_value();
            // Faults are combined as bits, so each further --fault adds to the earlier ones.
            if (fault)
                options.faults |= *fault;
        } else {
            return args.Unknown();
        }
        if (!ok)
            return args.BadValue();
    }
    if (args.ExitCode())
        return *args.ExitCode();

    tools::OnvifDevice device(options);
    std::string error;
    if (!device.Start(&error)) {
        std::fprintf(stderr, "onvif-device: %s\n", error.c_str());
        return 1;
    }
    // The port comes from the device, not from the options, where it may be 0.
    std::printf("listening 127.0.0.1 %d\n%s\n", device.Port(), device.ServiceAddress().c_str());
    // Output to a pipe is buffered in full; without the flush, a program waiting for this line
    // would not get it while the responder runs.
    std::fflush(stdout);
    std::string line;
    // The quit test comes first, so that after a quit no further line is waited for.
    while (!device.QuitRequested() && std::getline(std::cin, line)) {
        const std::string answer = device.Execute(line);
        if (!answer.empty()) {
            std::printf("%s\n", answer.c_str());
            std::fflush(stdout);
        }
    }
    device.Stop();
    return 0;
}
