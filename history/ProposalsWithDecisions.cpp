// Proposals and their decisions read in a caller's batch, in the statements' Oracle SQL.
#include "history/ProposalsWithDecisions.h"

#include <algorithm>
#include <map>

#include "database/SplitHistoryCatalogue.h"
#include "database/SqlLiteralQuoting.h"
#include "history/QueryRows.h"

namespace history {
namespace {

using database::SqlLiteralQuoting;

// Takes the columns from the catalogue, so a column added there reaches the select without a
// change here. ProposalsFromAnswers reads cells by name, so the order in the list does not matter
// to it.
std::string Columns(const database::HistoryTable& table, const char* qualifier) {
    std::string list;
    for (const database::HistoryColumn& column : table.columns)
        list += std::string(list.empty() ? "" : ", ") + qualifier + "." + column.name;
    return list;
}

// All three queries filter by this one subquery, so they speak of the same proposals. The
// condition is pasted in as SQL, not quoted as a value. One with a top-level "or" needs its own
// parentheses, because the "and" before it binds tighter.
std::string Chosen(std::string_view condition) {
    return "(select a.CFJL_ID from AJCL49A a where a.JLLX in (" +
           SqlLiteralQuoting(database::kSplitProposal) + "," +
           SqlLiteralQuoting(database::kUndoProposal) + ") and " + std::string(condition) + ")";
}

// The reason kept with record r, or NULL.
std::string ReasonOf(const char* record) {
    // A scalar subquery and not a join: a record without a reason keeps its row and gets NULL as
    // LY.
    return std::string("(select e.LY from ") + database::kReasonTable.name +
           " e where e.CFJL_ID=" + record + ".CFJL_ID) as LY";
}

std::string Who(const std::string& osUser, const std::string& sessionRole) {
    return sessionRole.empty() ? osUser : osUser + "（数据库角色 " + sessionRole + "）";
}

std::string Given(const std::string& reason) {
    return reason.empty() ? std::string("（未填写）") : reason;
}

// Record numbers are counted up: ordered as numbers, not as texts.
bool Before(const std::string& a, const std::string& b) {
    // A shorter number is the smaller one, and numbers of equal length compare digit by digit: "9"
    // goes before "10", which plain text order would reverse. This holds for numbers without
    // leading zeros.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

std::vector<std::string> ProposalsWithDecisionsQueries(std::string_view condition) {
    const std::string chosen = Chosen(condition);
    // In the third query SQJL_ID is the proposal's number and CFJL_ID that of the record that
    // decided it. A proposal with no row in the decision table gives no row there, and so stays
    // waiting when the answers are read.
    return {
        "Select " + Columns(database::kRecordTable, "a") + ", " + ReasonOf("a") +
            " from AJCL49A a where a.CFJL_ID in " + chosen + " order by a.CFJL_ID",
        "Select " + Columns(database::kNewUnitTable, "b") + " from AJCL49B b where b.CFJL_ID in " +
            chosen + " order by b.CFJL_ID, b.XH",
        std::string("Select s.SQJL_ID, d.CFJL_ID, d.JLLX, d.CZSJ, d.CZYH, d.HHJS, ") +
            ReasonOf("d") + " from " + database::kDecisionTable.name +
            " s, AJCL49A d where d.CFJL_ID=s.CFJL_ID and s.SQJL_ID in " + chosen};
}

// Builds the proposals from the heads, then hangs new units and decisions on them by number. The
// three answers must come in the order in which ProposalsWithDecisionsQueries gives its queries.
std::vector<Proposal> ProposalsFromAnswers(const QueryRows& heads, const QueryRows& newUnits,
                                           const QueryRows& decisions) {
    std::vector<Proposal> proposals;
    for (std::size_t i = 0; i < heads.Size(); ++i) {
        Proposal& proposal = proposals.emplace_back();
        proposal.id = heads.Text(i, "CFJL_ID");
        proposal.kind = heads.Text(i, "JLLX");
        proposal.undoneId = heads.Text(i, "CXJL_ID");
        proposal.when = heads.Text(i, "CZSJ");
        proposal.osUser = heads.Text(i, "CZYH");
        proposal.sessionRole = heads.Text(i, "HHJS");
        proposal.sourceUnitId = heads.Text(i, "JSDY_ID");
        proposal.year = heads.Text(i, "TJND");
        proposal.reason = heads.Text(i, "LY");
    }
    // Sorting has to come before byId is filled: it moves the proposals about in the vector, and
    // the pointers taken afterwards stay good only because the vector is not changed again.
    std::sort(proposals.begin(), proposals.end(),
              [](const Proposal& a, const Proposal& b) { return Before(a.id, b.id); });
    std::map<std::string, Proposal*> byId;
    for (Proposal& proposal : proposals) byId[proposal.id] = &proposal;
    // Units are appended as they arrive, so their order is the query's order by XH. A unit whose
    // proposal is not among the heads is passed over.
    for (std::size_t i = 0; i < newUnits.Size(); ++i)
        if (const auto found = byId.find(newUnits.Text(i, "CFJL_ID")); found != byId.end())
            found->second->newUnits.push_back(newUnits.Text(i, "JSDY_ID"));
    for (std::size_t i = 0; i < decisions.Size(); ++i) {
        const auto found = byId.find(decisions.Text(i, "SQJL_ID"));
        if (found == byId.end()) continue;
        // A second decision row for the same proposal would replace the first.
        Decision& decision = found->second->decision.emplace();
        decision.recordId = decisions.Text(i, "CFJL_ID");
        // Only a rejection has a kind of its own here; a deciding record of another kind is the
        // split or undo that carried the proposal out, which means approval.
        decision.state = decisions.Text(i, "JLLX") == database::kRejection
                             ? ProposalState::Rejected
                             : ProposalState::Approved;
        decision.when = decisions.Text(i, "CZSJ");
        decision.osUser = decisions.Text(i, "CZYH");
        decision.sessionRole = decisions.Text(i, "HHJS");
        decision.reason = decisions.Text(i, "LY");
    }
    return proposals;
}

std::string ProposerText(const Proposal& proposal) {
    return Who(proposal.osUser, proposal.sessionRole);
}

std::string DeciderText(const Decision& decision) {
    return Who(decision.osUser, decision.sessionRole);
}

std::string ProposalName(const Proposal& proposal) {
    return (proposal.IsUndo() ? "撤销申请 " : "拆分申请 ") + proposal.id;
}

std::vector<std::string> ProposalSentences(const Proposal& proposal) {
    std::vector<std::string> sentences = {
        ProposalName(proposal) + "（" + StateText(proposal.State()) + "）：申请人 " +
        ProposerText(proposal) + "，" + proposal.when + "，申请理由：" + Given(proposal.reason)};
    // A waiting proposal gets the first sentence alone, whose state text already says that it
    // waits.
    if (const std::optional<Decision>& decision = proposal.decision) {
        const bool approved = decision->state == ProposalState::Approved;
        sentences.push_back(std::string(approved ? "批准：" : "驳回：") + DeciderText(*decision) +
                            "，" + decision->when + (approved ? "，批准理由：" : "，驳回理由：") +
                            Given(decision->reason));
    }
    return sentences;
}

}  // namespace history
