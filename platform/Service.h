#pragma once
// Local system services (query and stop), over systemd.

#include <QString>
#include <cstdint>

namespace platform {

enum class ServiceState { NotInstalled, Stopped, StartPending, StopPending, Running, Unknown };

// The state of the service "name" (unit "name.service"). A system without
// systemd, or a unit that does not exist, gives NotInstalled.
ServiceState QueryService(const QString& name);

// Asks the service to stop and waits up to waitMs for it to be stopped.
// True when it is stopped (or not installed) at the end.
bool StopService(const QString& name, std::uint32_t waitMs = 10000);

// Only names made of letters, digits and "-_.@" are passed to the service manager.
bool IsValidServiceName(const QString& name);

}  // namespace platform
