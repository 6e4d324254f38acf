#pragma once
// Diagnostic categories, one per subsystem. Enable with QT_LOGGING_RULES, e.g. "wardwell.link.debug=true".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcCommon)
Q_DECLARE_LOGGING_CATEGORY(lcLink)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcView)
Q_DECLARE_LOGGING_CATEGORY(lcRegistration)
Q_DECLARE_LOGGING_CATEGORY(lcSetup)
Q_DECLARE_LOGGING_CATEGORY(lcEvents)
Q_DECLARE_LOGGING_CATEGORY(lcMonitor)
// Thread start lines; silent unless enabled ("wardwell.platform.threads.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcThreads)
