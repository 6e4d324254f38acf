#pragma once
// A name lookup that does not answer until the test lets it (or a bound
// passes): what a name server that never replies does to the system's
// resolver. Give the mail sender Resolver(held) as its lookup; the lookup's
// thread keeps the object alive, so a weak pointer to it expires once that
// thread has let go of everything it held.

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace testsupport {

class HeldNameLookup {
public:
    // The answer once released: 127.0.0.1.
    bool Resolve(const std::string& host, std::uint32_t* address)
    {
        {
            std::lock_guard lock(lock_);
            host_ = host;
        }
        started_ = true;
        std::unique_lock lock(lock_);
        released_.wait_for(lock, std::chrono::seconds(5), [this] { return release_; });
        *address = htonl(INADDR_LOOPBACK);
        ended_ = true;
        return true;
    }
    void Release()
    {
        {
            std::lock_guard lock(lock_);
            release_ = true;
        }
        released_.notify_all();
    }
    bool Started() const { return started_; }
    bool Ended() const { return ended_; }
    std::string Host()
    {
        std::lock_guard lock(lock_);
        return host_;
    }

    static std::function<bool(const std::string&, std::uint32_t*)> Resolver(std::shared_ptr<HeldNameLookup> held)
    {
        return [held](const std::string& host, std::uint32_t* address) { return held->Resolve(host, address); };
    }

private:
    std::mutex lock_;
    std::condition_variable released_;
    bool release_ = false;
    std::string host_;
    std::atomic<bool> started_{false};
    std::atomic<bool> ended_{false};
};

}  // namespace testsupport
