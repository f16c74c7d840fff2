#pragma once
// The proposals that concern some units, whatever their state, each with what a reviewer reads
// before deciding it: a split proposal's whole account in the form of a split record (its new
// units with their percentages and the reserve rows they would get, the rows it would delete as
// they stood, the totals, the reason), an undo proposal's the split it would undo. For a window
// that lists them beside a unit's lineage.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/Lineage.h"
#include "history/Operator.h"
#include "history/Proposals.h"
#include "host/zelDataMod70.h"

namespace history {

struct ProposalAccount {
    Proposal proposal;  // its head, new units, reason and decision
    // A split proposal: the split as it would be written, its record number the proposal's. An
    // undo proposal: the split record it would undo; none when that record is not there.
    std::optional<LineageSplit> split;
};

// The proposals whose source is one of units, oldest first; none where the database takes no
// proposals. One round trip for the split proposals, and one for each undo proposal's split.
std::vector<ProposalAccount> ProposalsOfUnits(Tdm_Data& host, std::int32_t contextNo,
                                              const std::vector<std::string>& units);

}  // namespace history
