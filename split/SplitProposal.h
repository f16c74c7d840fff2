#pragma once
// A split stored as a proposal, where the database's policy asks for a second engineer's
// approval: the record of kind 拆分申请 with each new unit, the reserve row the database makes for
// it, copies of the picked unit's rows as they stand, the totals and the reason — and no reserves
// row changed. The split is written when another engineer approves it (split/Decisions.h).
#include <cstdint>
#include <string>
#include <vector>

#include "SplitRecord.h"
#include "Statements.h"
#include "WorkingSet.h"
#include "host/zelDataMod70.h"

namespace split {

// Stores the proposal in one transaction, after checking that the source's rows are still those
// of snapshot (Refusal otherwise), and returns its number. The database refuses, and nothing is
// stored, where its checks find a fault (a new unit ID taken, the source in another waiting
// proposal). A failure raises as the commit's do.
std::string StoreSplitProposal(Tdm_Data& host, std::int32_t contextNo,
                               const SourceSnapshot& snapshot, const SplitRecordContent& content,
                               const std::vector<NewUnitRow>& newUnits);

// The query whose rows are the sources (LX 'Y') and new unit IDs (LX 'X') of the waiting split
// proposals, with each proposal's number (CFJL_ID); for a database that takes proposals.
std::string TakenByWaitingProposalsQuery();

// Raises Refusal, naming the proposal, when the source or a new unit ID is taken by a waiting
// proposal other than decided (the one an approval applies; empty for none). packet: the answer to
// TakenByWaitingProposalsQuery.
void RefuseWhatWaitingProposalsTake(const std::string& packet, const std::string& sourceUnitId,
                                    const std::vector<std::string>& newUnitIds,
                                    const std::string& decided);

}  // namespace split
