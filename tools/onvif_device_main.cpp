// onvif-device: an ONVIF device responder on 127.0.0.1. See tools/README.md.

#include "tools/OnvifDevice.h"

#include <charconv>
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

std::optional<int> ParseInt(std::string_view s, int min, int max)
{
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    tools::OnvifDeviceOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "onvif-device: %s needs a value\n%s", argv[i], kUsage);
            return 2;
        }
        const std::string_view value = argv[++i];
        bool ok = true;
        if (arg == "--port") {
            const auto n = ParseInt(value, 0, 65535);
            ok = n.has_value();
            options.port = n.value_or(0);
        } else if (arg == "--slow-ms") {
            const auto n = ParseInt(value, 0, 600000);
            ok = n.has_value();
            options.slowMs = n.value_or(0);
        } else if (arg == "--skew-seconds") {
            const auto n = ParseInt(value, -86400 * 365, 86400 * 365);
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
            if (fault)
                options.faults |= *fault;
        } else {
            std::fprintf(stderr, "onvif-device: unknown option %s\n%s", argv[i - 1], kUsage);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "onvif-device: bad value for %s: %s\n", argv[i - 1], argv[i]);
            return 2;
        }
    }

    tools::OnvifDevice device(options);
    std::string error;
    if (!device.Start(&error)) {
        std::fprintf(stderr, "onvif-device: %s\n", error.c_str());
        return 1;
    }
    std::printf("listening 127.0.0.1 %d\n%s\n", device.Port(), device.ServiceAddress().c_str());
    std::fflush(stdout);
    std::string line;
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
