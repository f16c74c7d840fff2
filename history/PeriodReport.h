#pragma once
// The splits and undos of a period, as a reviewer signs a year: each recorded split and undo whose
// time falls in the period, and the splits seen only through BDQ_ID (made before there were
// records, so without a time), summed per oil/gas field. Reading only; history/PeriodReportText.h
// writes it as tables or CSV.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/Lineage.h"
#include "history/Proposals.h"
#include "host/zelDataMod70.h"

namespace history {

// Which records: of one field (YQT_ID) or all, from and to a day (YYYY-MM-DD, both included) or
// open on either side.
struct Period {
    std::string field;
    std::string from;
    std::string to;
};

// Whether text is a day as YYYY-MM-DD that the calendar has.
bool IsDay(const std::string& text);
// The day after a day given as YYYY-MM-DD.
std::string DayAfter(const std::string& day);

// One split or undo of the period.
struct PeriodEntry {
    bool recorded = false;  // false: a split seen only through BDQ_ID
    bool undo = false;
    std::string fieldId;
    std::string undoneRecordId;  // an undo: the split record it undid
    // For a split its whole account (recorded or not); for an undo its head, and in deletedRows
    // the rows it removed.
    LineageSplit split;
    std::vector<ReserveRow> restoredRows;  // an undo: the rows it put back
    std::size_t unitsRemoved = 0;  // units whose reserve rows it deleted (unknown unrecorded: 0)
    std::size_t unitsCreated = 0;  // units whose reserve rows it wrote
};

// Per quantity the sums of a field's entries.
struct FieldSums {
    std::string fieldId;
    std::size_t recordedSplits = 0, unrecordedSplits = 0, undos = 0;
    std::size_t unitsRemoved = 0, unitsCreated = 0;
    QuantityNumbers before{};       // every row the recorded splits deleted
    QuantityNumbers apportioned{};  // the rows apportioned, as stored
    QuantityNumbers baseUsed{};     // the bases the shares were computed from
    QuantityNumbers newUnits{};     // the new units the recorded splits wrote
    QuantityNumbers removedWithoutSuccessor{};
    QuantityNumbers unrecordedNewUnits{};  // the rows of splits seen only through BDQ_ID
    QuantityNumbers undoRestored{};        // what the undos put back
    QuantityNumbers undoRemoved{};         // and what they removed
};

struct PeriodReport {
    Period period;
    bool keepsHistory = false;
    std::vector<PeriodEntry> entries;  // recorded by record number, then the unrecorded
    std::vector<FieldSums> fields;     // by field ID
    // Where the database takes proposals: those made in the period, of the field (the rows a split
    // proposal would delete, or the rows of the split an undo proposal would undo), by number, each
    // with its decision as it stands now. None of them counts in the entries or the sums.
    bool takesProposals = false;
    std::vector<Proposal> proposals;

    std::size_t ProposalsIn(ProposalState state) const;
};

// Reads the period's splits and undos, and its proposals with their decisions, through the
// host's queries in one batch, whatever their number, and sums the splits and undos per field.
// Raises with the database's failure.
PeriodReport ReadPeriodReport(Tdm_Data& host, std::int32_t contextNo, const Period& period);

// Per quantity a less b, where either has a value.
QuantityNumbers Less(const QuantityNumbers& a, const QuantityNumbers& b);

}  // namespace history
