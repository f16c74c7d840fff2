#pragma once
// The proposals of a database whose policy asks for approval (database/SplitHistoryCatalogue.h):
// a split or an undo stored with everything it would write, waiting until another engineer
// approves it (the split or undo that applies it) or rejects it. A proposal's state is what its
// decision says.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/Operator.h"
#include "host/zelDataMod70.h"

namespace history {

enum class ProposalState { Waiting, Approved, Rejected };

struct Decision {
    std::string recordId;  // the split, undo or rejection that decided it
    ProposalState state = ProposalState::Waiting;
    std::string when;
    std::string osUser;
    std::string sessionRole;  // empty on a file
    std::string reason;
};

struct Proposal {
    std::string id;
    std::string kind;      // database::kSplitProposal or kUndoProposal
    std::string undoneId;  // an undo proposal: the split it would undo
    std::string when;
    std::string osUser;
    std::string sessionRole;  // empty on a file
    std::string sourceUnitId;
    std::string year;
    std::vector<std::string> newUnits;  // a split proposal's, in the list's order
    std::string reason;
    std::optional<Decision> decision;  // none while it waits

    bool IsUndo() const;
    ProposalState State() const { return decision ? decision->state : ProposalState::Waiting; }
};

// The proposals that wait, oldest first; none where the database takes no proposals. One round
// trip on a server.
std::vector<Proposal> WaitingProposals(Tdm_Data& host, std::int32_t contextNo);
// The proposal numbered id with its decision, if any; nullopt when there is no such proposal.
std::optional<Proposal> ProposalNumbered(Tdm_Data& host, std::int32_t contextNo,
                                         const std::string& id);

// Whether me made the proposal, as the database tells engineers apart: by the session's role on a
// server, by the operating-system user on a file. Such a proposal must be decided by another.
bool IsOwnProposal(const Proposal& proposal, const Operator& me);

// How the state reads to a user: 待审核, 已批准, 已驳回.
std::string StateText(ProposalState state);
// One line for a list of proposals: number, who, when, what, new units, reason.
std::string ProposalLine(const Proposal& proposal);

}  // namespace history
