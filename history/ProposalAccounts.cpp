// The proposals of a unit's lineage read through the host, in the statements' Oracle SQL.
#include "history/ProposalAccounts.h"

#include <map>

#include "database/FailureSentences.h"
#include "database/ReservesDatabase.h"
#include "database/SplitHistoryCatalogue.h"
#include "database/SqlLiteralQuoting.h"
#include "history/QueryRows.h"

namespace history {
namespace {

using database::SqlLiteralQuoting;

std::string Columns(const database::HistoryTable& table, const char* qualifier) {
    std::string list;
    for (const database::HistoryColumn& column : table.columns)
        list += std::string(list.empty() ? "" : ", ") + qualifier + "." + column.name;
    return list;
}

std::string InList(const std::vector<std::string>& values) {
    std::string list;
    for (const std::string& value : values)
        list += (list.empty() ? "" : ",") + SqlLiteralQuoting(value);
    // An empty list is no valid SQL; NULL matches nothing.
    return "(" + (list.empty() ? std::string("NULL") : list) + ")";
}

// The proposals whose source is one of units, and what is read of them, in one batch.
std::vector<std::string> ProposalQueries(const std::vector<std::string>& units) {
    const std::string condition = "a.JLLX in (" + SqlLiteralQuoting(database::kSplitProposal) +
                                  "," + SqlLiteralQuoting(database::kUndoProposal) +
                                  ") and a.JSDY_ID in " + InList(units);
    const std::string chosen = "(select a.CFJL_ID from AJCL49A a where " + condition + ")";
    return {
        "Select " + Columns(database::kRecordTable, "a") + " from AJCL49A a where " + condition +
            " order by a.CFJL_ID",
        "Select " + Columns(database::kNewUnitTable, "b") + " from AJCL49B b where b.CFJL_ID in " +
            chosen + " order by b.CFJL_ID, b.XH",
        "Select " + Columns(database::kTotalsTable, "c") + " from AJCL49C c where c.CFJL_ID in " +
            chosen,
        "Select " + Columns(database::kReserveCopyTable, "g") +
            " from AJCL49GA g where g.CFJL_ID in " + chosen +
            " order by g.CFJL_ID, g.JSDY_ID, g.TJND",
        "Select e.CFJL_ID, e.LY from AJCL49E e where e.CFJL_ID in " + chosen,
        // The decision, with the decider's reason, which is on the decider's record.
        "Select s.SQJL_ID, d.CFJL_ID, d.JLLX, d.CZSJ, d.CZYH, d.HHJS, (select e.LY from AJCL49E e "
        "where e.CFJL_ID=d.CFJL_ID) as LY from AJCL49S s, AJCL49A d where s.SQJL_ID in " +
            chosen + " and d.CFJL_ID=s.CFJL_ID",
    };
}

Decision DecisionOf(const QueryRows& rows, std::size_t i) {
    Decision decision;
    decision.recordId = rows.Text(i, "CFJL_ID");
    decision.state = rows.Text(i, "JLLX") == database::kRejection ? ProposalState::Rejected
                                                                  : ProposalState::Approved;
    decision.when = rows.Text(i, "CZSJ");
    decision.osUser = rows.Text(i, "CZYH");
    decision.sessionRole = rows.Text(i, "HHJS");
    decision.reason = rows.Text(i, "LY");
    return decision;
}

}  // namespace

std::vector<ProposalAccount> ProposalsOfUnits(Tdm_Data& host, std::int32_t contextNo,
                                              const std::vector<std::string>& units) {
    if (!host.Database().TakesProposals() || units.empty()) return {};
    QueryReader reader(
        host, contextNo,
        database::UnansweredQuery("读取拆分申请", database::NoAnswerWords::TryAgain));
    const std::vector<QueryRows> answers = reader.LoadTogether(ProposalQueries(units));
    const QueryRows& heads = answers[0];

    std::vector<ProposalAccount> accounts;
    std::map<std::string, std::size_t> placeOf;
    for (std::size_t i = 0; i < heads.Size(); ++i) {
        ProposalAccount account;
        Proposal& proposal = account.proposal;
        proposal.id = heads.Text(i, "CFJL_ID");
        proposal.kind = heads.Text(i, "JLLX");
        proposal.undoneId = heads.Text(i, "CXJL_ID");
        proposal.when = heads.Text(i, "CZSJ");
        proposal.osUser = heads.Text(i, "CZYH");
        proposal.sessionRole = heads.Text(i, "HHJS");
        proposal.sourceUnitId = heads.Text(i, "JSDY_ID");
        proposal.year = heads.Text(i, "TJND");
        if (!proposal.IsUndo()) account.split = SplitOfHead(heads, i);
        placeOf[proposal.id] = accounts.size();
        accounts.push_back(std::move(account));
    }
    const auto accountOf = [&](const QueryRows& rows, std::size_t i, const char* column) {
        const auto at = placeOf.find(rows.Text(i, column));
        return at == placeOf.end() ? nullptr : &accounts[at->second];
    };
    for (std::size_t i = 0; i < answers[1].Size(); ++i) {
        ProposalAccount* account = accountOf(answers[1], i, "CFJL_ID");
        if (!account) continue;
        account->proposal.newUnits.push_back(answers[1].Text(i, "JSDY_ID"));
        if (!account->split) continue;
        LineageUnit& unit = account->split->newUnits.emplace_back();
        unit.unitId = answers[1].Text(i, "JSDY_ID");
        if (const std::optional<double> percent = answers[1].Number(i, "ZBFL"))
            unit.percent = static_cast<std::int32_t>(*percent);
    }
    for (std::size_t i = 0; i < answers[2].Size(); ++i) {
        ProposalAccount* account = accountOf(answers[2], i, "CFJL_ID");
        if (!account || !account->split) continue;
        LineageSplit& split = *account->split;
        const std::string& kind = answers[2].Text(i, "HJLX");
        if (kind == database::kSourceTotals)
            split.sourceTotals = QuantitiesOf(answers[2], i);
        else if (kind == database::kBaseUsedTotals)
            split.baseUsedTotals = QuantitiesOf(answers[2], i);
        else if (kind == database::kNewUnitTotals)
            split.newTotals = QuantitiesOf(answers[2], i);
    }
    // The rows it would delete (SC) and the row each new unit would get (CR).
    for (std::size_t i = 0; i < answers[3].Size(); ++i) {
        ProposalAccount* account = accountOf(answers[3], i, "CFJL_ID");
        if (!account || !account->split) continue;
        LineageSplit& split = *account->split;
        const std::string& kind = answers[3].Text(i, "HLX");
        if (kind == database::kDeletedRow) {
            split.deletedRows.push_back(ReserveRowOf(answers[3], i));
        } else if (kind == database::kInsertedRow) {
            for (LineageUnit& unit : split.newUnits)
                if (unit.unitId == answers[3].Text(i, "JSDY_ID"))
                    unit.quantities = QuantitiesOf(answers[3], i);
        }
    }
    for (std::size_t i = 0; i < answers[4].Size(); ++i)
        if (ProposalAccount* account = accountOf(answers[4], i, "CFJL_ID")) {
            account->proposal.reason = answers[4].Text(i, "LY");
            if (account->split) account->split->reason = account->proposal.reason;
        }
    for (std::size_t i = 0; i < answers[5].Size(); ++i)
        if (ProposalAccount* account = accountOf(answers[5], i, "SQJL_ID"))
            account->proposal.decision = DecisionOf(answers[5], i);

    for (ProposalAccount& account : accounts)
        if (account.proposal.IsUndo())
            account.split = ReadSplitRecord(host, contextNo, account.proposal.undoneId);
    return accounts;
}

}  // namespace history
