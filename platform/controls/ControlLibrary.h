#pragma once
// Creating a hosted control from its library without any registration.

#include <QString>

#include "platform/Com.h"

// Creates an instance of clsid from the control library dllName ("Name.dll",
// the file libName.so here) in moduleFolder: the folder of the module that
// asks, normally the program's own folder (platform::ProgramFolder()). The
// library is always taken by its absolute path in that folder, never from the
// working directory or the loader's search path.
//   out null or dllName empty -> E_POINTER; *out already set -> E_INVALIDARG;
//   moduleFolder not absolute, or dllName not a plain file name -> E_INVALIDARG;
//   the library does not load -> CO_E_DLLNOTFOUND;
//   no DllGetClassObject, no factory or no instance -> CO_E_ERRORINDLL.
// On success *out holds the instance (IUnknown, one reference for the
// caller). The library stays loaded until the process ends.
HRESULT CreateObjectFromDll(const CLSID& clsid, const QString& dllName, const QString& moduleFolder, IUnknown** out);

// The same from the program's own folder.
HRESULT CreateObjectFromDll(const CLSID& clsid, const QString& dllName, IUnknown** out);
