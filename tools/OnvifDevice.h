#pragma once
// An ONVIF device responder on 127.0.0.1, for tests and for trying the
// client's ONVIF dialogs without a camera. It speaks SOAP 1.2 over HTTP/1.1
// (one request per connection) and answers GetSystemDateAndTime,
// GetDeviceInformation, GetCapabilities (device service
// "/onvif/device_service"), GetProfiles and GetStreamUri (media service
// "/onvif/media_service") over a small profile fixture. Operations other than
// the clock and the capabilities need a WS-Security UsernameToken with
// PasswordDigest (or, in the Digest mode, HTTP Digest) for the configured
// user. Faults can be switched on and off while it runs. Every request is
// kept, whole, for the tests to inspect. See tools/README.md.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tools {

struct OnvifProfileFixture {
    std::string token;
    std::string name;
    std::string videoEncoding;  // "H264", "JPEG" ...
    int width = 0;
    int height = 0;
    std::string audioEncoding;  // empty: no audio encoder
    int sampleRate = 0;
};

// Three profiles: "main" 1920 x 1080 H264 with G711 at 8 kHz, "sub" 640 x 360
// H264 without audio, and one whose token needs escaping ("tok<&\"3",
// 352 x 288 JPEG with AAC at 16 kHz).
std::vector<OnvifProfileFixture> DefaultOnvifProfiles();

enum OnvifFault : unsigned {
    kFaultWrongPassword = 1u << 0,  // every login is refused (SOAP fault NotAuthorized)
    kFaultOnly401 = 1u << 1,        // every request gets HTTP 401 with a Digest challenge
    kFaultSilent = 1u << 2,         // requests are read and never answered
    kFaultSlow = 1u << 3,           // every answer waits slowMs first
    kFaultMalformed = 1u << 4,      // answers are cut-off XML
    kFaultOversized = 1u << 5,      // answers are 2 MiB, chunked
    kFaultNoProfiles = 1u << 6,     // GetProfiles lists none
    kFaultClockSkew = 1u << 7,      // the device's clock is clockSkewSeconds ahead
    kFaultForeignMedia = 1u << 8,   // the media service address names another host
    kFaultDigest = 1u << 9,         // HTTP Digest instead of WS-Security
};

// The fault of a name ("wrong-password", "only-401", "silent", "slow",
// "malformed", "oversized", "no-profiles", "clock-skew", "foreign-media",
// "digest"); nothing for another name.
std::optional<OnvifFault> OnvifFaultByName(std::string_view name);
std::vector<std::string> OnvifFaultNames();

struct OnvifDeviceOptions {
    int port = 0;                  // 0: any free port (see Port())
    std::string user = "admin";    // empty: no login needed
    std::string password = "6083";
    std::string manufacturer = "Halden Optics";
    std::string model = "ND-2040";
    std::string firmware = "2.4.1";
    std::vector<OnvifProfileFixture> profiles = DefaultOnvifProfiles();
    unsigned faults = 0;
    int slowMs = 7000;
    int clockSkewSeconds = 7200;
    std::string logPath;           // empty: no log; "-": standard output
};

// One request as it arrived, with what the responder read from it.
struct OnvifRequest {
    std::string path;
    std::string operation;       // local name of the element inside the body
    std::string raw;             // request line, headers and body
    bool authorized = false;     // its login was accepted
    bool refused = false;        // it was answered with a refused login (fault or 401)
    std::string passwordType;    // the UsernameToken's Password/@Type
    int nonceBytes = 0;          // decoded length of the UsernameToken's nonce
    std::string stream;          // GetStreamUri: StreamSetup/Stream
    std::string protocol;        // GetStreamUri: StreamSetup/Transport/Protocol
    std::string token;           // GetStreamUri: ProfileToken
};

class OnvifDevice {
public:
    static constexpr const char* kDevicePath = "/onvif/device_service";
    static constexpr const char* kMediaPath = "/onvif/media_service";
    static constexpr std::size_t kMaxConnections = 32;

    explicit OnvifDevice(OnvifDeviceOptions options);
    ~OnvifDevice();
    OnvifDevice(const OnvifDevice&) = delete;
    OnvifDevice& operator=(const OnvifDevice&) = delete;

    // Listens on 127.0.0.1; false with a message when it cannot.
    bool Start(std::string* error);
    // Ends every connection (also silent and slow ones) and stops listening.
    void Stop();
    int Port() const { return port_; }
    // "http://127.0.0.1:<port>/onvif/device_service"
    std::string ServiceAddress() const;

    void SetFault(OnvifFault fault, bool on);
    void SetFaults(unsigned faults) { faults_.store(faults); }
    unsigned Faults() const { return faults_.load(); }

    std::vector<OnvifRequest> Requests() const;
    void ClearRequests();
    // Connections accepted so far.
    int Connections() const { return connections_.load(); }

    // Runs one control line ("fault <name> on|off", "fault none", "faults",
    // "requests", "quit") and returns its answer, "ok ..." or "error ...".
    std::string Execute(std::string_view line);
    bool QuitRequested() const { return quit_.load(); }

private:
    struct Connection;
    void AcceptLoop();
    void Serve(Connection* connection);
    std::string Answer(const std::string& request, OnvifRequest& record);
    bool WaitForStop(int ms) const;
    void Log(const std::string& line);

    OnvifDeviceOptions options_;
    std::atomic<unsigned> faults_;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> quit_{false};
    std::atomic<int> connections_{0};
    std::thread acceptThread_;
    mutable std::mutex lock_;  // connections, requests, nonces
    std::vector<std::unique_ptr<Connection>> open_;
    std::vector<OnvifRequest> requests_;
    std::set<std::string> nonces_;
    std::string digestNonce_;
    std::mutex logLock_;
    std::FILE* log_ = nullptr;
    bool ownLog_ = false;
};

}  // namespace tools
