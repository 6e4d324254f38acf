#pragma once
// What the events windows' tests against the recorder simulator share: a
// client network manager's options on a machine without the local recording
// service (nothing to query or stop).

#include "link/NetworkMngr.h"
#include "platform/Service.h"

namespace eventstest {

inline NetworkMngrOptions ClientWithoutLocalService()
{
    NetworkMngrOptions options = NetworkMngrOptions::Client();
    options.serviceControl.query = [](const QString&) { return platform::ServiceState::NotInstalled; };
    options.serviceControl.stop = [](const QString&, std::uint32_t, QString*) { return platform::ServiceStop::Stopped; };
    return options;
}

}  // namespace eventstest
