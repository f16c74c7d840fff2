#pragma once
// The record a commit writes of its split, in the commit's own transaction: who and when, the
// source and year, each new unit with its percentage, the two totals, and every reserve row the
// split deletes or inserts, copied whole. Read back before COMMIT like the split's own rows.
#include <optional>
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
    // The old values the shares were computed from, as the dialog's edits held them; empty when
    // no share was computed.
    std::optional<history::QuantityTexts> baseUsed;
    std::string reason;  // as the maker gave it; empty when none was asked or given
    std::vector<std::string> percents;  // per new unit, in list order; empty when none typed
};

// The head of the split's record (kind database::kSplitRecord) from its content.
history::RecordHead SplitRecordHead(const SplitRecordContent& content);

// Where the database writes its history itself (ReservesDatabase::WritesSplitHistoryItself), the
// record is opened before the split's first row is written, so that the database files every row
// the transaction changes under it; elsewhere nothing is sent.
void OpenSplitRecord(Tdm_Data& host, const SplitRecordContent& content, bool writtenByDatabase);

// The query whose answer numbers the record, asked in the transaction before anything is written
// (no other writer can number one meanwhile): the open record's number, or the last one so far.
std::string SplitRecordNumberQuery(bool writtenByDatabase);

// Writes the record after the new units' rows and before the delete of the picked unit's rows,
// numbered by numberPacket, the answer to SplitRecordNumberQuery, and returns its number. A
// database that writes its history itself has copied the rows already and takes the new units
// and totals through its procedures; elsewhere the client writes every row of the record.
std::string WriteSplitRecord(Tdm_Data& host, const std::string& numberPacket,
                             const SplitRecordContent& content,
                             const std::vector<NewUnitRow>& newUnits, bool writtenByDatabase);

// After the delete, where the database writes its history itself: it checks the record against
// the transaction's changes and closes it (refusing, and so failing the commit, on any fault).
void CloseSplitRecord(Tdm_Data& host, bool writtenByDatabase);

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
