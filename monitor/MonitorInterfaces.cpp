/*
 * Gives the identifiers of the control's class, interfaces, type library and application their
 * single definition, each parsed from its registry-style text.
 */
#include "monitor/MonitorInterfaces.h"

// The header's extern declarations must stay included: without them these namespace-scope
// constants would have internal linkage and other files could not link to them.
const CLSID CLSID_CRavelMonitorControl = GUID::Parse("{ACE236DA-EA8E-41A2-B634-AD37A76CC20B}");
const IID IID_ICRavelMonitorControl = GUID::Parse("{B1B44AF6-1D6C-4658-BD3B-28847170CED0}");
const IID DIID__ICRavelMonitorControlEvents = GUID::Parse("{DDD907FE-46FA-4F2C-9328-DCF7F357F222}");
const GUID LIBID_RavelMonitorLib = GUID::Parse("{F4FFC2A3-4A9A-4F9C-859D-8A3C3690415F}");
const GUID APPID_RavelMonitor = GUID::Parse("{D7ACD02F-DEFF-4669-A12F-6F634FF30A9C}");
