#pragma once
// The proposals a condition picks, each with its new units, its reason and its decision, asked as
// three queries that go in a caller's batch (no round trip of their own) and read from their
// answers. Only for a database that takes proposals: the queries name AJCL49S.
#include <string>
#include <string_view>
#include <vector>

#include "history/Proposals.h"

namespace history {

class QueryRows;

// The queries for the proposals that condition on their record a (AJCL49A) picks, where a is a
// proposal (kSplitProposal or kUndoProposal) already; in this order, for ProposalsFromAnswers:
// their heads (every column of the record, and its reason LY), their new units (every column),
// their decisions.
std::vector<std::string> ProposalsWithDecisionsQueries(std::string_view condition);
inline constexpr std::size_t kProposalsWithDecisionsQueries = 3;

// The proposals from the answers of those queries, by number (as numbers, not texts).
std::vector<Proposal> ProposalsFromAnswers(const QueryRows& heads, const QueryRows& newUnits,
                                           const QueryRows& decisions);

// "kelvane（数据库角色 kelvane_engineer）" or the OS user alone on a file.
std::string ProposerText(const Proposal& proposal);
std::string DeciderText(const Decision& decision);
// "拆分申请 3" or "撤销申请 5".
std::string ProposalName(const Proposal& proposal);
// A proposal and its decision in two sentences: who proposed it, when and why; then who approved
// or rejected it, when and why, or that it waits.
std::vector<std::string> ProposalSentences(const Proposal& proposal);

}  // namespace history
