#pragma once
// The record a commit writes of its split, in the commit's own transaction: who and when, the
// source and year, each new unit with its percentage, the two totals, and every reserve row the
// split deletes or inserts, copied whole. Read back before COMMIT like the split's own rows.
#include <span>
#include <string>
#include <vector>

#include "CommitReview.h"
#include "Statements.h"
#include "WorkingSet.h"
#include "history/Operator.h"
#include "history/RecordStatements.h"
#include "host/zelDataMod70.h"

namespace split {

struct SplitRecordContent {
    history::Operator who;
    std::string sourceUnitId;
    std::string year;
    std::string pickedUnitId;       // whose rows the split deletes; empty when none
    std::string apportionedUnitId;  // whose row the shares were computed from
    history::QuantityTexts sourceValues;
    history::QuantityTexts newTotals;
    std::vector<std::string> percents;  // per new unit, in list order; empty when none typed
};

// The query whose answer numbers the record, asked in the transaction before anything is written
// (no other writer can number one meanwhile).
std::string SplitRecordNumberQuery();

// Writes the record after the new units' rows and before the delete of the picked unit's rows
// (whose copies it takes), numbered after lastNumberPacket, the answer to SplitRecordNumberQuery,
// and returns its number.
std::string WriteSplitRecord(Tdm_Data& host, const std::string& lastNumberPacket,
                             const SplitRecordContent& content,
                             const std::vector<NewUnitRow>& newUnits);

// After the delete: the record holds what was written, the copies of the inserted rows are the
// new units' rows as written, the copies of the deleted rows are the picked unit's rows as the
// working set loaded them. The queries, asked in one batch with the commit's read-back, in the
// order CheckSplitRecordReadBack takes their answers; it raises ReadBackMismatch naming what
// differs.
std::vector<std::string> SplitRecordReadBackQueries(const std::string& recordId);
void CheckSplitRecordReadBack(std::span<const std::string> answers, const std::string& recordId,
                              const SplitRecordContent& content, const SourceSnapshot& snapshot,
                              const std::vector<NewUnitRow>& newUnits);

}  // namespace split
