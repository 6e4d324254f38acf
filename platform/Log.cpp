/*
 * Defines the Qt logging categories of the subsystems; lcThreads alone has the threshold
 * QtInfoMsg, which keeps its debug lines off by default.
 */
#include "platform/Log.h"

Q_LOGGING_CATEGORY(lcPlatform, "wardwell.platform")
Q_LOGGING_CATEGORY(lcCommon, "wardwell.common")
Q_LOGGING_CATEGORY(lcLink, "wardwell.link")
Q_LOGGING_CATEGORY(lcApp, "wardwell.app")
Q_LOGGING_CATEGORY(lcView, "wardwell.view")
Q_LOGGING_CATEGORY(lcRegistration, "wardwell.registration")
Q_LOGGING_CATEGORY(lcSetup, "wardwell.setup")
Q_LOGGING_CATEGORY(lcEvents, "wardwell.events")
Q_LOGGING_CATEGORY(lcMonitor, "wardwell.monitor")
Q_LOGGING_CATEGORY(lcThreads, "wardwell.platform.threads", QtInfoMsg)
