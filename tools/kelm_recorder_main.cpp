// kelm-recorder: a recorder simulator on 127.0.0.1. See tools/README.md.

#include "tools/DiscoveryResponder.h"
#include "tools/RecorderSim.h"
#include "tools/ToolOptions.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

const char kUsage[] =
    "usage: kelm-recorder [--port N] [--count N] [--replies DIR] [--log FILE|-] [--login-status N]\n"
    "                     [--keepalive SECONDS] [--timeout SECONDS] [--discovery-port N]\n"
    "                     [--firmware-restart SECONDS] [--no-cfg-notify]\n"
    "Listens on 127.0.0.1 (port 0: any free port) and prints \"listening 127.0.0.1 <port>\";\n"
    "with --count N, N recorders on consecutive ports, one such line each.\n"
    "With --discovery-port it also answers UDP discovery requests on that port (all\n"
    "addresses), one reply per recorder, and prints the set-IP requests it receives.\n"
    "A write a recorder takes is what the matching read answers from then on; the\n"
    "other clients are told cfg_modify (not with --no-cfg-notify).\n"
    "Control lines on standard input: notify <code> [text] | notify-file <code> <path> |\n"
    "login <status> | status <code> <status> | answer on|off | drop [peer] | away <seconds> |\n"
    "firmware-restart <seconds> | cfg-notify on|off | forget | peers | quit;\n"
    "\"at K <line>\" runs a line on the K-th recorder only.\n"
    "The end of standard input ends the simulator.\n";

}  // namespace

// Returns 0 after an orderly end, 1 when the recorders or the discovery cannot start, and 2 when
// the ports do not fit; option errors return what the option reader gives.
int main(int argc, char** argv)
{
    // Writing to a connection the peer has closed would otherwise end the process; with the signal
    // ignored, the write fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    tools::RecorderOptions options;
    int count = 1;
    // -1 leaves discovery off. 0 cannot serve for that, as it is a valid value: any free port.
    int discoveryPort = -1;
    tools::OptionReader args(argc, argv, "kelm-recorder", kUsage, {"--no-cfg-notify"});
    std::string_view arg, value;
    while (args.Next(&arg, &value)) {
        // Empty after a numeric option that does not parse or is out of range, which leads to
        // BadValue below. Options without a number set it to 0 just to pass that check.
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
        } else if (arg == "--firmware-restart") {
            number = tools::ParseIntOption(value, 0, 86400);
            // The largest value, 86400 seconds, becomes 86,400,000 milliseconds, which still fits
            // an int.
            if (number)
                options.firmwareRestartMs = *number * 1000;
        } else if (arg == "--discovery-port") {
            number = tools::ParseIntOption(value, 0, 65535);
            if (number)
                discoveryPort = *number;
        } else if (arg == "--no-cfg-notify") {
            options.cfgNotify = false;
            number = 0;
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
    // The reader may have ended the loop with an exit code set; then nothing is started.
    if (args.ExitCode())
        return *args.ExitCode();

    // The last port is port + count - 1: from 65530, 6 recorders end at 65535 and pass, while 10
    // would need 65539 and are refused. Port 0 is exempt because the numbers are not known yet.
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

    // Declared after group and so destroyed before it: the set-IP handler below keeps a reference
    // to group.
    tools::DiscoveryResponder discovery;
    if (discoveryPort >= 0) {
        std::vector<std::vector<std::uint8_t>> replies;
        for (int i = 0; i < group.Count(); ++i) {
            const int port = group.At(i).Port();
            tools::DiscoveryDevice device;
            // The last two bytes are the port, high byte first, so that recorders on different
            // ports get different addresses: port 8000 (0x1F40) gives 0x1F, 0x40. The leading 0x02
            // marks a locally administered address.
            device.mac = {0x02, 0x00, 0x4B, 0x45, std::uint8_t(port >> 8), std::uint8_t(port)};
            device.basePort = port;
            device.model = tools::kSimulatorModel;
            device.version = tools::kSimulatorVersion;
            replies.push_back(tools::DiscoveryResponder::ReplyFor(device));
        }
        // Replies and handler are in place before Start, so that the first request already finds
        // them.
        discovery.SetReplies(std::move(replies));
        discovery.OnSetIp([&group](const tools::DiscoveryRecordBytes& record) {
            group.Say("setip " + tools::DescribeDiscoveryRecord(record));
        });
        if (!discovery.Start("0.0.0.0", discoveryPort, &error)) {
            std::fprintf(stderr, "kelm-recorder: %s\n", error.c_str());
            // The recorders are already running at this point and have to be stopped before the
            // early return.
            group.Stop();
            return 1;
        }
        group.Say("discovery 0.0.0.0 " + std::to_string(discovery.Port()));
    }

    // Control lines run in order on a worker, so that this thread keeps reading:
    // "quit" (or the end of the input) is seen even while a notification
    // waits on a peer that does not read.
    std::mutex lock;
    // Serves both directions: the worker waits on it for a line or the end of the input, and the
    // main thread waits on it for workerDone. lock guards the queue and both flags.
    std::condition_variable changed;
    std::deque<std::string> lines;
    bool inputEnded = false;
    bool workerDone = false;
    std::thread worker([&] {
        for (;;) {
            std::string next;
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return !lines.empty() || inputEnded; });
                // The wait ends with an empty queue only once the input has ended, so lines queued
                // before the end are still run.
                if (lines.empty())
                    break;
                next = std::move(lines.front());
                lines.pop_front();
            }
            // Runs without the lock; otherwise a command that blocks would also keep the main
            // thread from queueing lines and from seeing a quit.
            const std::string answer = group.Execute(next);
            if (!answer.empty())
                group.Say(answer);
            // Lines still in the queue after a quit are dropped.
            if (group.QuitRequested())
                break;
        }
        std::lock_guard<std::mutex> guard(lock);
        // Set under the lock, so that the main thread cannot miss the change between testing the
        // flag and going to sleep.
        workerDone = true;
        changed.notify_all();
    });


    std::string line;
    while (std::getline(std::cin, line)) {
        // Tested before the line is moved into the queue, after which its content is unspecified.
        const bool quit = tools::RecorderSim::IsQuitLine(line);
        {
            std::lock_guard<std::mutex> guard(lock);
            lines.push_back(std::move(line));
        }
        changed.notify_all();
        if (quit)
            break;  // nothing after it is read
    }
    {
        std::unique_lock<std::mutex> guard(lock);
        inputEnded = true;
        changed.notify_all();
        // The lines before the end still run in order; a send that keeps them
        // waiting (a peer that does not read) is cut short, so that the
        // simulator ends at once.
        while (!changed.wait_for(guard, std::chrono::milliseconds(250), [&] { return workerDone; })) {
            // The worker needs the lock to take its next line and to set workerDone, so it is
            // released during the call. The abort is repeated every 250 ms because a later queued
            // line may block in its turn.
            guard.unlock();
            group.AbortSends();
            guard.lock();
        }
    }
    worker.join();
    // Discovery stops before the group, since its handler calls group.Say.
    discovery.Stop();
    group.Stop();
    return 0;
}
