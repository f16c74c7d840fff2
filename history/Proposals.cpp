// The proposals read through the host, in the statements' Oracle SQL.
#include "history/Proposals.h"

#include "database/FailureSentences.h"
#include "database/ReservesDatabase.h"
#include "database/SplitHistoryCapture.h"
#include "database/SplitHistoryCatalogue.h"
#include "database/SqlLiteralQuoting.h"
#include "history/ProposalsWithDecisions.h"
#include "history/QueryRows.h"

namespace history {
namespace {

using database::SqlLiteralQuoting;

// Built once and shared by both readers below, so a failed read of one proposal or of the waiting
// list is reported in the same words.
const std::string kNoAnswer =
    database::UnansweredQuery("读取拆分申请", database::NoAnswerWords::TryAgain);

}  // namespace

// Any other kind counts as a split, so code that branches on this treats an unknown kind as a
// split proposal.
bool Proposal::IsUndo() const {
    return kind == database::kUndoProposal;
}

// The query for waiting proposals serves only to choose the numbers. Heads, new units and
// decisions are then read as for a single proposal, so both ways give equally complete proposals.
std::vector<Proposal> WaitingProposals(Tdm_Data& host, std::int32_t contextNo) {
    if (!host.Database().TakesProposals()) return {};
    QueryReader reader(host, contextNo, kNoAnswer);
    const std::vector<QueryRows> answers = reader.LoadTogether(ProposalsWithDecisionsQueries(
        "a.CFJL_ID in (select w.CFJL_ID from (" +
        database::RecordCheckQuery(database::WaitingProposalsQuery(), "", "") + ") w)"));
    return ProposalsFromAnswers(answers[0], answers[1], answers[2]);
}

// No value means either that the database takes no proposals or that none has this number; a query
// without an answer is a failure and does not end up here.
std::optional<Proposal> ProposalNumbered(Tdm_Data& host, std::int32_t contextNo,
                                         const std::string& id) {
    if (!host.Database().TakesProposals()) return std::nullopt;
    QueryReader reader(host, contextNo, kNoAnswer);
    const std::vector<QueryRows> answers =
        reader.LoadTogether(ProposalsWithDecisionsQueries("a.CFJL_ID=" + SqlLiteralQuoting(id)));
    std::vector<Proposal> found = ProposalsFromAnswers(answers[0], answers[1], answers[2]);
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

// The session role decides whenever the operator has one, and the system user only when there is
// none. An operator with role R1 does not own a proposal stored under R2, even if both have the
// same system user.
bool IsOwnProposal(const Proposal& proposal, const Operator& me) {
    return me.sessionRole.empty() ? proposal.osUser == me.osUser
                                  : proposal.sessionRole == me.sessionRole;
}

// Waiting shares the last return, so a value outside the enumeration reads as waiting too.
std::string StateText(ProposalState state) {
    switch (state) {
        case ProposalState::Approved:
            return "已批准";
        case ProposalState::Rejected:
            return "已驳回";
        case ProposalState::Waiting:
            break;
    }
    return "待审核";
}

// Puts the proposal on one line: number, state, proposer, time, what it would do and the reason.
// The new units are listed only for a split; an undo names the record it would undo.
std::string ProposalLine(const Proposal& proposal) {
    const std::string who = ProposerText(proposal);
    std::string what;
    if (proposal.IsUndo()) {
        what = "撤销计算单元“" + proposal.sourceUnitId + "”的拆分（拆分记录 " + proposal.undoneId + "）";
    } else {
        what = "拆分计算单元“" + proposal.sourceUnitId + "”（统计年度 " + proposal.year + "）为 " +
               std::to_string(proposal.newUnits.size()) + " 个新单元";
        // A long list shows its ends.
        constexpr std::size_t kShown = 6;
        // Up to six units are all shown. With eight, the first five are written, then at index 5
        // "、…、" and the eighth, and the loop ends; the full count stands before the list, so the
        // reader can tell that some are left out.
        std::string units;
        for (std::size_t i = 0; i < proposal.newUnits.size(); ++i) {
            if (proposal.newUnits.size() > kShown && i == kShown - 1) {
                units += "、…、" + proposal.newUnits.back();
                break;
            }
            units += (i == 0 ? "" : "、") + proposal.newUnits[i];
        }
        if (!units.empty()) what += "：" + units;
    }
    std::string line = "申请 " + proposal.id + "  " + StateText(proposal.State()) + "  " + who +
                       "  " + proposal.when + "  " + what;
    // A missing reason is spelled out, so that it cannot be mistaken for a line cut short.
    line += "  理由：" + (proposal.reason.empty() ? std::string("（未填写）") : proposal.reason);
    return line;
}

}  // namespace history
