#pragma once
// Local system services (query and stop), over systemd.

#include <QString>
#include <cstdint>

namespace platform {

enum class ServiceState { NotInstalled, Stopped, StartPending, StopPending, Running, Unknown };

// The state of the service "name" (unit "name.service"). A system without
// systemd, or a unit that does not exist, gives NotInstalled.
ServiceState QueryService(const QString& name);

// How a stop ended.
enum class ServiceStop {
    Stopped,       // it was running and is stopped now
    NotInstalled,  // no such service (or no service manager)
    NotRunning,    // it was not running
    AccessDenied,  // this user may not stop it: nothing was stopped
    TimedOut,      // asked to stop, but not stopped within the wait
    Failed,        // the service manager refused for another reason (see detail)
};

// Asks the service to stop (never prompting for a password) and waits up to
// waitMs for it to be stopped. A refusal returns at once, without the wait;
// *detail (when given) gets the service manager's own words for Failed.
ServiceStop StopService(const QString& name, std::uint32_t waitMs = 10000, QString* detail = nullptr);

// Only names made of letters, digits and "-_.@" are passed to the service manager.
bool IsValidServiceName(const QString& name);

}  // namespace platform
