#pragma once
// The contract between the host and a plug-in module: one exported function, looked up by name.
//   LoadDllPlugIn(host application, unused, unused, start-up parameters, host context) -> 1
// The host context publishes the object property dm_Data and holds the host record set.
#include <cstdint>

#include "host/zelPublic70.h"

class QObject;

inline constexpr const char* kPlugInEntryName = "LoadDllPlugIn";

using TLoadDllPlugIn = std::int32_t (*)(TApplication* hostApplication, std::int32_t unused1,
                                        std::int32_t unused2, TStringList* parameters,
                                        QObject* hostContext);
