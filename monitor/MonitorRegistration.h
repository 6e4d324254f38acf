#pragma once
// The monitor library's entries in the class store: its application, its
// control class with program ids, and its type library with the interfaces.
// Used by the library's registration exports.

#include <QString>

#include "platform/ClassStore.h"
#include "platform/Com.h"

inline constexpr long kMonitorMiscStatus = 131473;  // recompose on resize, inside-out, activate when visible ...

// Writes every entry (application, class, type library) into the store of
// the scope: S_OK, or the failure of the store.
HRESULT RegisterMonitorLibrary(platform::RegistrationScope scope, const QString& modulePath);
// Removes the class and type library entries, then the application's.
HRESULT UnregisterMonitorLibrary(platform::RegistrationScope scope);

// DllInstall: "user" (whole text, any case) registers for the current user,
// anything else for the system. Installing registers and, when that fails,
// removes what may have been written.
HRESULT InstallMonitorLibrary(bool install, const char16_t* commandLine, const QString& modulePath);
