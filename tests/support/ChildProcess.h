#pragma once
// A command-line tool as a child process with pipes for its standard input
// and output (plain fork and exec, which the thread sanitizer follows). Its
// start, and its end once waited for, are noted for the sanitizer stage
// (testsupport::NoteProcessStarted).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEnv.h"

namespace testsupport {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const std::string& program, const std::vector<std::string>& args)
    {
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int toChild[2];
        int fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
        NoteProcessStarted(pid_);
        return pid_ > 0;
    }
    bool Write(const std::string& text) { return ::write(in_, text.data(), text.size()) == (ssize_t)text.size(); }
    void CloseInput()
    {
        close(in_);
        in_ = -1;
    }
    // Reads standard output until the child closes it (it ended) or the time
    // passes; true at its end.
    bool ReadToEnd(std::chrono::milliseconds timeout)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (out_ >= 0 && std::chrono::steady_clock::now() < until) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 50) == 1) {
                char buf[512];
                const ssize_t n = read(out_, buf, sizeof buf);
                if (n <= 0)
                    return true;
                output.append(buf, static_cast<std::size_t>(n));
            }
        }
        return false;
    }
    // Reads standard output until it holds `what`.
    bool ReadUntil(const std::string& what, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (output.find(what) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 50) == 1) {
                char buf[512];
                ssize_t n = read(out_, buf, sizeof buf);
                if (n <= 0)
                    return false;
                output.append(buf, static_cast<std::size_t>(n));
            }
        }
        return true;
    }
    // The exit code, or -1 when it does not end within the time.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                if (WIFEXITED(status))
                    NoteProcessEnded(pid_, WEXITSTATUS(status));
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    // Ends it with SIGKILL and waits for it; false when it had ended.
    bool Kill()
    {
        if (pid_ <= 0)
            return false;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return true;
    }
    ~ChildProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (in_ >= 0)
            close(in_);
        if (out_ >= 0)
            close(out_);
    }
    std::string output;

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};

}  // namespace testsupport
