#pragma once
// New-unit numbering: each new unit gets the greatest taken sequence of the source unit's field
// and the statistics year plus its position in the split, or its position alone when no taken ID
// qualifies. Taken are the stored units' IDs and, where the database takes proposals, the new
// units of the split proposals that wait. Reads only; nothing is reserved until the commit.
#include <cstdint>
#include <functional>
#include <string>

#include "host/zelDataMod70.h"
#include "platform/ClientDataSet.h"

namespace split {

// Numbers splitCount new units, handing each ID to addToList in counter order. year gives the
// statistics year text each time a statement needs it. Returns false when a query gave no answer:
// the IDs handed over so far stay and nothing more happens. Raises Refusal, before any ID is
// handed over, when the three-digit sequence has no room for splitCount more units, and before a
// second copy of an ID would be handed over. A database failure comes worded for the numbering
// (FailureWording.h); one of a stored ID whose sequence is no number names that ID, and one of a
// waiting proposal's ID is a Refusal naming the ID and the proposal.
bool NumberNewUnits(Tdm_Data& host, std::int32_t contextNo, platform::ClientDataSet& cdsnew,
                    const std::string& sourceUnitId, const std::function<std::string()>& year,
                    std::int32_t splitCount,
                    const std::function<void(const std::string&)>& addToList);

}  // namespace split
