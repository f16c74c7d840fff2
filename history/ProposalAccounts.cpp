// The proposals of a unit's lineage read through the host, in the statements' Oracle SQL.
#include "history/ProposalAccounts.h"

#include <map>

#include "database/FailureSentences.h"
#include "database/ReservesDatabase.h"
#include "database/SplitHistoryCatalogue.h"
#include "database/SqlLiteralQuoting.h"
#include "history/ProposalsWithDecisions.h"
#include "history/QueryRows.h"

namespace history {
namespace {

using database::SqlLiteralQuoting;

// Each value is quoted on its own before joining, so the commas between them are the only
// separators in the list.
std::string InList(const std::vector<std::string>& values) {
    std::string list;
    for (const std::string& value : values)
        list += (list.empty() ? "" : ",") + SqlLiteralQuoting(value);
    // An empty list is no valid SQL; NULL matches nothing.
    return "(" + (list.empty() ? std::string("NULL") : list) + ")";
}

}  // namespace

// Fetches everything about the split proposals in one batch, then shares the rows out to their
// accounts by CFJL_ID. The steps build on each other: heads create the splits, new units are added
// to them, and only then can quantities be assigned.
std::vector<ProposalAccount> ProposalsOfUnits(Tdm_Data& host, std::int32_t contextNo,
                                              const std::vector<std::string>& units) {
    if (!host.Database().TakesProposals() || units.empty()) return {};
    QueryReader reader(
        host, contextNo,
        database::UnansweredQuery("读取拆分申请", database::NoAnswerWords::TryAgain));
    // The proposals, their new units and decisions, then what a split proposal would write.
    const std::string condition = "a.JSDY_ID in " + InList(units);
    // Limits the totals and reserve rows to split proposals. An undo proposal takes its account
    // from the split record it names, read at the end.
    const std::string chosen = "(select a.CFJL_ID from AJCL49A a where a.JLLX=" +
                               SqlLiteralQuoting(database::kSplitProposal) + " and " + condition +
                               ")";
    // The first three answers are the heads, new units and decisions; the two queries added here
    // become answers 3 and 4. The indexes below rely on this order.
    std::vector<std::string> queries = ProposalsWithDecisionsQueries(condition);
    queries.push_back("Select * from AJCL49C where CFJL_ID in " + chosen);
    queries.push_back("Select * from AJCL49GA where CFJL_ID in " + chosen +
                      " order by CFJL_ID, JSDY_ID, TJND");
    const std::vector<QueryRows> answers = reader.LoadTogether(queries);
    const QueryRows& heads = answers[0];
    const QueryRows& newUnits = answers[1];

    std::vector<ProposalAccount> accounts;
    // Keeps positions instead of pointers, because the vector may move its elements while it
    // grows.
    std::map<std::string, std::size_t> placeOf;
    for (Proposal& proposal : ProposalsFromAnswers(heads, newUnits, answers[2])) {
        placeOf[proposal.id] = accounts.size();
        accounts.push_back({std::move(proposal), std::nullopt});
    }
    // Gives null for a row whose proposal is not in the list, so the loops skip it. The pointers
    // hold because no account is added from here on.
    const auto accountOf = [&](const QueryRows& rows, std::size_t i) {
        const auto at = placeOf.find(rows.Text(i, "CFJL_ID"));
        return at == placeOf.end() ? nullptr : &accounts[at->second];
    };
    // Only split proposals get a split here. The later loops test for it, so rows that belong to
    // an undo proposal are passed over.
    for (std::size_t i = 0; i < heads.Size(); ++i)
        if (ProposalAccount* account = accountOf(heads, i); account && !account->proposal.IsUndo()) {
            account->split = SplitOfHead(heads, i);
            account->split->reason = account->proposal.reason;
        }
    // The units must be in place before the reserve rows are read, since an inserted row looks for
    // its unit among them.
    for (std::size_t i = 0; i < newUnits.Size(); ++i) {
        ProposalAccount* account = accountOf(newUnits, i);
        if (account && account->split) account->split->newUnits.push_back(NewUnitOf(newUnits, i));
    }
    for (std::size_t i = 0; i < answers[3].Size(); ++i)
        if (ProposalAccount* account = accountOf(answers[3], i); account && account->split)
            AddTotalsTo(*account->split, answers[3], i);
    // The rows it would delete (SC) and the row each new unit would get (CR).
    for (std::size_t i = 0; i < answers[4].Size(); ++i) {
        // A deleted row is kept whole, while an inserted row only gives its quantities to the new
        // unit with the same JSDY_ID. If no unit matches, the row changes nothing.
        ProposalAccount* account = accountOf(answers[4], i);
        if (!account || !account->split) continue;
        LineageSplit& split = *account->split;
        const std::string& kind = answers[4].Text(i, "HLX");
        if (kind == database::kDeletedRow) {
            split.deletedRows.push_back(ReserveRowOf(answers[4], i));
        } else if (kind == database::kInsertedRow) {
            for (LineageUnit& unit : split.newUnits)
                if (unit.unitId == answers[4].Text(i, "JSDY_ID"))
                    unit.quantities = QuantitiesOf(answers[4], i);
        }
    }

    // Each undo proposal needs a read of its own, by the number of the record it would undo.
    for (ProposalAccount& account : accounts)
        if (account.proposal.IsUndo())
            account.split = ReadSplitRecord(host, contextNo, account.proposal.undoneId);
    return accounts;
}

}  // namespace history
