#pragma once
// A name server that reads the queries sent to it and answers them only when
// the test says so, on 127.0.0.1:53 of the network namespace that
// run-with-silent-name-server.sh makes, where the system's resolver asks it
// alone (listed three times), five rounds of 30 s each: a lookup of any name
// not in the hosts file there waits 450 s, far longer than any bound of a test
// that it must not hold. Ready() only there (anywhere else a test that
// uses it skips: nothing is sent).
//
//   testsupport::SilentNameServer dns;
//   if (!dns.Ready()) GTEST_SKIP() << dns.Why();
//   ... look up "recorder-1.silent.test" ... dns.Asked("recorder-1.silent.test") ...
//   dns.AnswerHeld();  // the lookups waiting now end ("no such name"); later ones wait again

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class SilentNameServer {
public:
    SilentNameServer()
    {
        if (!ResolverAsksOnlyTheLoopback()) {
            why_ = "not in the namespace of run-with-silent-name-server.sh: nothing is looked up";
            return;
        }
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(53);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
            why_ = "the name server's port cannot be had";
            return;
        }
        thread_ = std::thread([this] { Serve(); });
    }
    // The lookups still waiting are answered last: none outlasts the test by the resolver's time-out.
    ~SilentNameServer()
    {
        if (thread_.joinable()) {
            const char b = 1;
            (void)!::write(wake_[1], &b, 1);
            thread_.join();
            AnswerHeld();
        }
        for (int fd : {fd_, wake_[0], wake_[1]})
            if (fd >= 0)
                ::close(fd);
    }
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;

    bool Ready() const { return thread_.joinable(); }
    const std::string& Why() const { return why_; }

    // How many queries for the name came (names as sent, in lower case).
    int Queries(const std::string& name)
    {
        std::lock_guard lock(lock_);
        const auto at = names_.find(name);
        return at == names_.end() ? 0 : at->second;
    }
    bool Asked(const std::string& name) { return Queries(name) > 0; }
    // The names asked for so far, for failure messages.
    std::string Names()
    {
        std::lock_guard lock(lock_);
        std::string all;
        for (const auto& [name, count] : names_)
            all += (all.empty() ? "" : " ") + name + " (" + std::to_string(count) + ")";
        return all;
    }

    // Answers "no such name" to every query held now.
    void AnswerHeld()
    {
        std::lock_guard lock(lock_);
        for (const Query& q : held_)
            Reply(q);
        held_.clear();
    }

private:
    struct Query {
        std::vector<unsigned char> bytes;
        sockaddr_in from{};
    };

    static bool ResolverAsksOnlyTheLoopback()
    {
        std::ifstream in("/etc/resolv.conf");
        std::string line;
        int servers = 0;
        bool loopback = true;
        bool longTimeout = false;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string key, value;
            words >> key;
            if (key == "nameserver") {
                words >> value;
                ++servers;
                loopback = loopback && value == "127.0.0.1";
            } else if (key == "options") {
                while (words >> value)
                    longTimeout = longTimeout || value == "timeout:30";
            }
        }
        return servers >= 1 && loopback && longTimeout;
    }

    // The name of a query's first question, or "" when it has none readable.
    static std::string NameOf(const std::vector<unsigned char>& q)
    {
        std::string name;
        std::size_t at = 12;
        while (at < q.size()) {
            const std::size_t len = q[at++];
            if (len == 0)
                return name;
            if (len > 63 || at + len > q.size())
                return {};
            if (!name.empty())
                name += '.';
            for (std::size_t i = 0; i < len; ++i)
                name += static_cast<char>(std::tolower(q[at + i]));
            at += len;
        }
        return {};
    }

    void Reply(const Query& q)
    {
        std::vector<unsigned char> r = q.bytes;
        r[2] = static_cast<unsigned char>(r[2] | 0x80);         // a response
        r[3] = static_cast<unsigned char>((r[3] & 0x70) | 0x83); // recursion available, no such name
        ::sendto(fd_, r.data(), r.size(), 0, reinterpret_cast<const sockaddr*>(&q.from), sizeof q.from);
    }

    void Serve()
    {
        for (;;) {
            pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0 && errno != EINTR)
                return;
            if (p[1].revents)
                return;
            if (!(p[0].revents & POLLIN))
                continue;
            Query q;
            q.bytes.resize(512);
            socklen_t len = sizeof q.from;
            const ssize_t n =
                ::recvfrom(fd_, q.bytes.data(), q.bytes.size(), 0, reinterpret_cast<sockaddr*>(&q.from), &len);
            if (n < 12)
                continue;
            q.bytes.resize(static_cast<std::size_t>(n));
            std::lock_guard lock(lock_);
            ++names_[NameOf(q.bytes)];
            held_.push_back(std::move(q));
        }
    }

    int fd_ = -1;
    int wake_[2] = {-1, -1};
    std::string why_;
    std::mutex lock_;
    std::map<std::string, int> names_;
    std::vector<Query> held_;
    std::thread thread_;
};

}  // namespace testsupport
