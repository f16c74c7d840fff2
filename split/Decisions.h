#pragma once
// A waiting proposal decided by another engineer. Approval applies it through the same path as a
// split or undo of one's own (every check made again, against the database as it is now), its
// record pointing at the proposal; rejection writes a record of its own and no reserves row.
// Whoever made the proposal may decide neither: the database refuses it by the session's role on
// a server and by the operating-system user on a file, and so does the client, to say so first.
#include <cstdint>
#include <functional>
#include <string>

#include "Commit.h"
#include "host/zelDataMod70.h"

namespace split {

struct Approval {
    bool undo = false;             // an undo proposal was approved
    CommitOutcome outcome = CommitOutcome::Written;  // a split's
    std::string sourceUnitId;
    std::size_t newUnits = 0;      // a split's new units, or the units an undo removed
};

// Applies waiting proposal id. reason: the approver's, optional. confirm is put the commit's
// questions (reserves lost, doubled, shares outside 0–100 %), as the proposer was. Raises Refusal
// naming why nothing was written: no such proposal, decided already, one's own, the source's rows
// changed since it was made, a new ID no longer free, an undo's own refusals.
Approval ApproveProposal(Tdm_Data& host, std::int32_t contextNo, const std::string& id,
                         const std::string& reason,
                         const std::function<bool(const std::string& question)>& confirm);

// What a user is told of a decision: the approval of proposal id, done; the query it found
// unanswered; the rejection of id by record.
std::string ApprovalDone(const std::string& id, const Approval& approval);
std::string ApprovalUnanswered();
std::string RejectionDone(const std::string& id, const std::string& record);

// Rejects waiting proposal id for reason (required) and returns the rejection's record number.
std::string RejectProposal(Tdm_Data& host, std::int32_t contextNo, const std::string& id,
                           const std::string& reason);

}  // namespace split
