#pragma once
// The commit of a prepared split: one unit insert per new unit, one reserves insert per new unit,
// the delete of the picked unit's reserve rows, all in one transaction of the host data module,
// checked before it is sent and read back before it is committed.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "WorkingSet.h"
#include "database/ReservesCatalogue.h"
#include "host/zelDataMod70.h"
#include "platform/ClientDataSet.h"

namespace split {

enum class CommitOutcome {
    Written,   // every statement went through and the transaction is committed
    NoAnswer,  // a query before the writes gave no answer; nothing was sent
    Declined,  // the user answered no to the question about the reserves; nothing was sent
    StoredWithoutAnswer,  // committed: the answer to COMMIT was lost, the server said so after
    Proposed,  // the database's policy asks for approval: stored as a proposal, no reserves row
               // changed (CommitRequest::proposalId says which)
};

// What the dialog holds at the press of "入库".
struct CommitRequest {
    std::string sourceUnitId;
    std::vector<std::string> newUnitIds;  // the new-unit list, in order
    std::string year;                     // the statistics year shown now
    std::string pickedUnitId;             // the unit picked in the tree; empty when none
    // The percentage each share was computed with, by the 1-based place of its working-set row,
    // for the split's record; a row without one has no share of a percentage of its own.
    std::map<int, std::int32_t> percentByRow = {};
    // The old values each share was computed from, as the dialog's edits held them then, by the
    // same places.
    std::map<int, std::array<std::string, database::kQuantityCount>> baseByRow = {};
    // Asked for the split's reason where the database's policy wants one (required: it must be
    // given); nullopt when the user declined. None set: no reason, and a required one refuses.
    std::function<std::optional<std::string>(bool required)> askReason = {};
    // The waiting proposal this commit applies, as another engineer approves it (split/
    // Decisions.h); empty for a split of the user's own. Its reason is the approver's, never
    // required.
    std::string decidesProposal = {};
    // Where the commit stored a proposal, its number is put here.
    std::string* proposalId = nullptr;
};

// Refuses (split::Refusal), before anything is written, a commit the session may not make (rights
// its role lacks, a read-only server: host.CheckWriteAccess), and one that would remove reserves
// and write none or write them under the wrong unit: an empty list, an empty ID, one that breaks
// the unit-ID rule (RenameCheck.h), one repeated (also in another letter case), an item
// without a working-set row, a source unit without its AJCL41A row, no computed share, a working
// set prepared for another year or unit, a picked unit other than the source. A commit that would
// lose, double or invent reserves is put to confirm first (default no). Inside the transaction,
// the source's rows are checked to be unchanged since loading (Refusal otherwise) and what was
// written is read back. Any failure while writing rolls the whole commit back and raises
// "入库失败，本次拆分没有写入任何数据：" + the cause in the user's words. A database that keeps the split
// history gets the split's record in the same transaction (split/SplitRecord.h).
CommitOutcome CommitSplit(Tdm_Data& host, std::int32_t contextNo,
                          platform::ClientDataSet& cdsmaindata, platform::ClientDataSet& workingSet,
                          const SourceSnapshot& snapshot, const CommitRequest& request,
                          const std::function<bool(const std::string& question)>& confirm);

}  // namespace split
