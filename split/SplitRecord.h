#pragma once
// The record a commit writes of its split, in the commit's own transaction: who and when, the
// source and year, each new unit with its percentage, the two totals, and every reserve row the
// split deletes or inserts, copied whole. Read back before COMMIT like the split's own rows.
#include <cstdint>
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

// Writes the record after the new units' rows and before the delete of the picked unit's rows
// (whose copies it takes), and returns its number.
std::string WriteSplitRecord(Tdm_Data& host, std::int32_t contextNo,
                             const SplitRecordContent& content,
                             const std::vector<NewUnitRow>& newUnits);

// After the delete: the record holds what was written, the copies of the inserted rows are the
// new units' rows as written, the copies of the deleted rows are the picked unit's rows as the
// working set loaded them. Raises ReadBackMismatch naming what differs.
void ReadBackSplitRecord(Tdm_Data& host, std::int32_t contextNo, const std::string& recordId,
                         const SplitRecordContent& content, const SourceSnapshot& snapshot,
                         const std::vector<NewUnitRow>& newUnits);

}  // namespace split
