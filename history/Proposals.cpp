// The proposals read through the host, in the statements' Oracle SQL.
#include "history/Proposals.h"

#include <map>

#include "database/ReservesDatabase.h"
#include "database/SplitHistoryCatalogue.h"
#include "database/SqlLiteralQuoting.h"
#include "history/QueryRows.h"

namespace history {
namespace {

using database::SqlLiteralQuoting;

const char* const kNoAnswer = "数据库没有回答拆分申请的查询，未做任何改动。请稍后再试。";

std::string Kinds() {
    return SqlLiteralQuoting(database::kSplitProposal) + "," +
           SqlLiteralQuoting(database::kUndoProposal);
}

// The proposals a condition on AJCL49A a selects: their heads, new units and reasons.
std::vector<std::string> ProposalQueries(const std::string& condition) {
    const std::string chosen = "(select a.CFJL_ID from AJCL49A a where a.JLLX in (" + Kinds() +
                               ") and " + condition + ")";
    return {"Select a.CFJL_ID, a.JLLX, a.CXJL_ID, a.CZSJ, a.CZYH, a.HHJS, a.JSDY_ID, a.TJND from "
            "AJCL49A a where a.JLLX in (" + Kinds() + ") and " + condition + " order by a.CFJL_ID",
            "Select CFJL_ID, JSDY_ID from AJCL49B where CFJL_ID in " + chosen +
                " order by CFJL_ID, XH",
            "Select CFJL_ID, LY from AJCL49E where CFJL_ID in " + chosen};
}

std::vector<Proposal> ProposalsOf(const std::vector<QueryRows>& answers) {
    std::vector<Proposal> proposals;
    std::map<std::string, std::size_t> placeOf;
    const QueryRows& heads = answers[0];
    for (std::size_t i = 0; i < heads.Size(); ++i) {
        Proposal proposal;
        proposal.id = heads.Text(i, "CFJL_ID");
        proposal.kind = heads.Text(i, "JLLX");
        proposal.undoneId = heads.Text(i, "CXJL_ID");
        proposal.when = heads.Text(i, "CZSJ");
        proposal.osUser = heads.Text(i, "CZYH");
        proposal.sessionRole = heads.Text(i, "HHJS");
        proposal.sourceUnitId = heads.Text(i, "JSDY_ID");
        proposal.year = heads.Text(i, "TJND");
        placeOf[proposal.id] = proposals.size();
        proposals.push_back(std::move(proposal));
    }
    for (std::size_t i = 0; i < answers[1].Size(); ++i)
        if (const auto at = placeOf.find(answers[1].Text(i, "CFJL_ID")); at != placeOf.end())
            proposals[at->second].newUnits.push_back(answers[1].Text(i, "JSDY_ID"));
    for (std::size_t i = 0; i < answers[2].Size(); ++i)
        if (const auto at = placeOf.find(answers[2].Text(i, "CFJL_ID")); at != placeOf.end())
            proposals[at->second].reason = answers[2].Text(i, "LY");
    return proposals;
}

}  // namespace

bool Proposal::IsUndo() const {
    return kind == database::kUndoProposal;
}

std::vector<Proposal> WaitingProposals(Tdm_Data& host, std::int32_t contextNo) {
    if (!host.Database().TakesProposals()) return {};
    QueryReader reader(host, contextNo, kNoAnswer);
    return ProposalsOf(reader.LoadTogether(ProposalQueries(
        "not exists (select 1 from AJCL49S s where s.SQJL_ID=a.CFJL_ID)")));
}

std::optional<Proposal> ProposalNumbered(Tdm_Data& host, std::int32_t contextNo,
                                         const std::string& id) {
    if (!host.Database().TakesProposals()) return std::nullopt;
    QueryReader reader(host, contextNo, kNoAnswer);
    std::vector<std::string> queries = ProposalQueries("a.CFJL_ID=" + SqlLiteralQuoting(id));
    queries.push_back(
        "Select d.CFJL_ID, d.JLLX, d.CZSJ, d.CZYH, d.HHJS, (select e.LY from AJCL49E e where "
        "e.CFJL_ID=d.CFJL_ID) as LY from AJCL49S s, AJCL49A d where s.SQJL_ID=" +
        SqlLiteralQuoting(id) + " and d.CFJL_ID=s.CFJL_ID");
    const std::vector<QueryRows> answers = reader.LoadTogether(queries);
    std::vector<Proposal> found = ProposalsOf(answers);
    if (found.empty()) return std::nullopt;
    Proposal proposal = std::move(found.front());
    if (const QueryRows& decided = answers[3]; !decided.Empty()) {
        Decision decision;
        decision.recordId = decided.Text(0, "CFJL_ID");
        decision.state = decided.Text(0, "JLLX") == database::kRejection ? ProposalState::Rejected
                                                                          : ProposalState::Approved;
        decision.when = decided.Text(0, "CZSJ");
        decision.osUser = decided.Text(0, "CZYH");
        decision.sessionRole = decided.Text(0, "HHJS");
        decision.reason = decided.Text(0, "LY");
        proposal.decision = std::move(decision);
    }
    return proposal;
}

bool IsOwnProposal(const Proposal& proposal, const Operator& me) {
    return me.sessionRole.empty() ? proposal.osUser == me.osUser
                                  : proposal.sessionRole == me.sessionRole;
}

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

std::string ProposalLine(const Proposal& proposal) {
    std::string who = proposal.osUser;
    if (!proposal.sessionRole.empty()) who += "（数据库角色 " + proposal.sessionRole + "）";
    std::string what;
    if (proposal.IsUndo()) {
        what = "撤销计算单元“" + proposal.sourceUnitId + "”的拆分（拆分记录 " + proposal.undoneId + "）";
    } else {
        what = "拆分计算单元“" + proposal.sourceUnitId + "”（统计年度 " + proposal.year + "）为 " +
               std::to_string(proposal.newUnits.size()) + " 个新单元";
        // A long list shows its ends.
        constexpr std::size_t kShown = 6;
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
    line += "  理由：" + (proposal.reason.empty() ? std::string("（未填写）") : proposal.reason);
    return line;
}

}  // namespace history
