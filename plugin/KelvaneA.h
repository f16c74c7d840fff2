#pragma once
// The plug-in module KelvaneA: one export, LoadDllPlugIn (see host/PlugInEntry.h for the contract).
#include <cstdint>

#include "host/PlugInEntry.h"

class Tfm_Kelvane;

// The running dialog: set only while LoadDllPlugIn shows it, empty otherwise.
extern Tfm_Kelvane* fm_Kelvane;

extern "C" __attribute__((visibility("default"))) std::int32_t LoadDllPlugIn(
    TApplication* hostApplication, std::int32_t unused1, std::int32_t unused2,
    TStringList* parameters, QObject* hostContext);
