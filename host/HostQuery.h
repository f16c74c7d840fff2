#pragma once
// Runs a query through the host data module and loads its packet into a client dataset: the one
// way the plug-in, the demo host and the tests read the reserves database.
#include <cstdint>
#include <string>

#include "host/zelDataMod70.h"
#include "platform/ClientDataSet.h"

// Closes target and loads the packet into it. Returns false, touching nothing, when the host
// gave no answer at all (empty text): the step that asked then ends silently.
bool LoadQuery(Tdm_Data& host, std::int32_t contextNo, const std::string& sql,
               platform::ClientDataSet& target);
