#pragma once
// The application routine: language, single instance, login, main window,
// message loop.

#include <QString>
#include <QStringList>

// The cross-process object that lets one copy of the client run.
inline const QString kSingleInstanceName = QStringLiteral("RAVELMANAGER20100720");

// Runs the client and gives the process exit code: 1 after the main window
// was closed, 0 when another copy runs, when the login is refused or when
// the main window could not be created. The arguments have no effect;
// showCmd is the show command used unless the settings file saved one.
// Needs the application object; runs its event loop.
int Run(const QStringList& arguments, int showCmd);

// Selects the language at start-up: the language file named by the first
// word of language.txt when that file exists, else the language named by the
// client settings file's "language" element, else English.
void SelectStartupLanguage();
