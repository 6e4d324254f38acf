#pragma once
// The client's side of the ONVIF discovery library "discovery.dll"
// (libdiscovery.so in the program folder; platform/libraries/discovery.h):
// loading it by absolute path, its seven functions, and the message shown
// when it is missing. A loaded library is shared: a worker thread that is
// still inside a search keeps the library it calls.

#include <QString>
#include <memory>

#include "platform/libraries/discovery.h"

class QWidget;
namespace platform {
class SharedLibrary;
}

class DiscoveryLibrary {
public:
    static constexpr const char* kLibraryName = "discovery.dll";

    // Loads the library from the folder (the program folder when empty) and
    // resolves its seven functions. Nothing, with the system error number in
    // *error, when the file is missing or does not load (ENOENT, ENOEXEC ...)
    // or when a function is missing (ENOSYS).
    static std::shared_ptr<DiscoveryLibrary> Load(int* error, const QString& folder = QString());

    // Searches from the local IPv4 address for at most timeoutMs, calling
    // `found` once per device on the calling thread. Blocks until the search
    // ends: call it on a worker thread.
    int Prove2(const QString& localAddress, int timeoutMs, discovery_found_fn found) const;
    // Makes every running search return; nothing when none runs.
    void Prove2Exit() const;

private:
    DiscoveryLibrary() = default;

    std::shared_ptr<platform::SharedLibrary> library_;
    discovery_init_fn init_ = nullptr;
    discovery_prove_fn prove_ = nullptr;
    discovery_get_count_fn getCount_ = nullptr;
    discovery_get_item_fn getItem_ = nullptr;
    discovery_term_fn term_ = nullptr;
    discovery_prove2_fn prove2_ = nullptr;
    discovery_prove2_exit_fn prove2Exit_ = nullptr;
};

// "Discovery.dll is not found. <error>", captioned "Wardwell. Warning!".
QString DiscoveryMissingText(int error);
void ShowDiscoveryMissing(QWidget* parent, int error);
