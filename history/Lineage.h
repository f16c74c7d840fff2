#pragma once
// How a calculation unit came to be and what was made of it: the splits it came from and the
// splits made of it, read from the split history's records, and for splits made before there were
// records from the reserve rows' BDQ_ID. Reading only; history/LineageText.h writes it as a table
// or CSV, a window shows it as it likes.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/ReservesCatalogue.h"
#include "history/Proposals.h"
#include "host/zelDataMod70.h"

namespace history {

using QuantityNumbers = std::array<std::optional<double>, database::kQuantityCount>;

// A reserve row of AJCL43GA as a record copied it, or as it stands.
struct ReserveRow {
    std::string unitId;
    std::string year;
    std::string sourceUnitId;  // BDQ_ID
    QuantityNumbers quantities;
};

// Per quantity the sum of rows; none where no row has a value.
QuantityNumbers SumOf(const std::vector<ReserveRow>& rows);

class QueryRows;
// Row i of an answer that gives AJCL43GA's columns by name (JSDY_ID, TJND, BDQ_ID, the nine
// quantities), and the nine quantities alone of one that gives them.
ReserveRow ReserveRowOf(const QueryRows& rows, std::size_t i);
struct LineageSplit;
// A recorded split as row i of an answer that gives a record's head by name (AJCL49A's columns).
LineageSplit SplitOfHead(const QueryRows& heads, std::size_t i);
QuantityNumbers QuantitiesOf(const QueryRows& rows, std::size_t i);
struct LineageUnit;
// Row i of an answer that gives AJCL49B's columns by name: a new unit with its percentage.
LineageUnit NewUnitOf(const QueryRows& units, std::size_t i);
// Row i of an answer that gives AJCL49C's columns by name, put in split as the totals of its kind.
void AddTotalsTo(LineageSplit& split, const QueryRows& totals, std::size_t i);

struct LineageUnit {
    std::string unitId;
    std::optional<std::int32_t> percent;  // the percentage typed; none when not recorded
    QuantityNumbers quantities;           // the unit's reserve row as the split wrote it
};

// One split of a source unit.
struct LineageSplit {
    bool recorded = false;      // false: seen only through BDQ_ID, made before there were records
    std::string recordId;       // recorded splits only
    std::string when;           // the database's time of the split
    std::string osUser, hostName, sessionRole, currentRole;
    std::string sourceUnitId;
    std::string year;
    std::string apportionedUnitId;  // whose row was apportioned
    std::vector<LineageUnit> newUnits;
    // The row apportioned (not known for an unrecorded split) and the new units together.
    std::optional<QuantityNumbers> sourceTotals;
    QuantityNumbers newTotals;
    // The base the shares were computed from, as the dialog's old-value edits held it; none in a
    // record written before it was kept.
    std::optional<QuantityNumbers> baseUsedTotals;
    // Every reserve row the split deleted (recorded splits only), by unit and year: the row
    // apportioned and the rows of the other years.
    std::vector<ReserveRow> deletedRows;
    std::string undoRecordId;  // the undo that undid it; empty while it stands
    std::string undoneWhen;
    // Why the split, and its undo, were made, where a reason was given (database/
    // SplitHistoryCatalogue.h kReasonTable).
    std::string reason;
    std::string undoReason;
    // Where the database takes proposals: the proposal this split applied when another engineer
    // approved it (its decision is this record, so reason above is the approver's), and every
    // proposal to undo it, oldest first, waiting, approved (undoReason the approver's) or rejected.
    std::optional<Proposal> proposal;
    std::vector<Proposal> undoProposals;

    bool Undone() const { return !undoRecordId.empty(); }
    // The base the shares were computed from: the base kept, else the row apportioned.
    const std::optional<QuantityNumbers>& BaseUsed() const;
    // The deleted row the shares were computed from, as the split chose it; nullptr when the
    // record copied none.
    const ReserveRow* ApportionedRow() const;
    // The deleted rows that no new unit carries on: all but the row apportioned.
    std::vector<ReserveRow> RemovedWithoutSuccessor() const;
    // Whether any of the nine totals of the new units differs from the base used (to 15
    // significant digits); false when the base is not known.
    bool TotalsDiffer() const;
    // Whether the base used differs from the row apportioned as stored (old values typed over).
    bool BaseDiffersFromStored() const;
};

// A change of the unit's rows made outside the plug-in, as the database's triggers recorded it.
struct ManualChange {
    std::string recordId;
    std::string when;
    std::string osUser, hostName, sessionRole, currentRole;
    std::vector<ReserveRow> before;  // the unit's rows the change deleted or overwrote
    std::vector<ReserveRow> after;   // the unit's rows it wrote
};

struct Lineage {
    std::string unitId;
    bool unitExists = false;    // the unit has an AJCL41A row now
    bool keepsHistory = false;  // false: a database made before the history; all is unrecorded
    // The splits the unit came from, nearest first: the split that made it, the split that made
    // its source, and so on.
    std::vector<LineageSplit> cameFrom;
    // The splits made of it and of the units split from it, oldest source first.
    std::vector<LineageSplit> madeOf;
    // The unit's manual changes, oldest first.
    std::vector<ManualChange> manualChanges;
    // Where the database takes proposals: the split proposals of the lineage's units that none of
    // its splits applied (waiting or rejected), oldest first.
    bool takesProposals = false;
    std::vector<Proposal> proposals;

    // Nothing is known of the unit: no AJCL41A row and no split or change that names it.
    bool Unknown() const {
        return !unitExists && cameFrom.empty() && madeOf.empty() && manualChanges.empty();
    }
};

// Reads the lineage of unitId through the host's queries, in two round trips whatever its size:
// the units linked to it, then everything about them, proposals and decisions included, in one
// batch. Raises with the database's
// failure.
Lineage ReadLineage(Tdm_Data& host, std::int32_t contextNo, const std::string& unitId);

// One recorded split, whole, for a window that shows (or prints) a single record: nullopt when
// there is no split record of that number.
std::optional<LineageSplit> ReadSplitRecord(Tdm_Data& host, std::int32_t contextNo,
                                            const std::string& recordId);

// The rows a record copied, for a window that prints a record whole: each table's column names
// (the reserves table's own) and its rows as the field texts of a client dataset (NULL as empty
// text), ordered by unit and year.
struct CopiedRows {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};
struct RecordRows {
    CopiedRows deletedReserveRows;   // AJCL43GA rows the split or undo deleted
    CopiedRows insertedReserveRows;  // AJCL43GA rows it inserted (put back, for an undo)
    CopiedRows deletedUnitRows;      // AJCL41A rows it deleted (an undo's new units)
    CopiedRows insertedUnitRows;     // AJCL41A rows it inserted (a split's new units)
};
RecordRows ReadRecordRows(Tdm_Data& host, std::int32_t contextNo, const std::string& recordId);

// Two totals the same to the 15 significant digits the reserves are shown with.
bool SameTotal(const std::optional<double>& a, const std::optional<double>& b);

}  // namespace history
