#pragma once
// Inside the commit's transaction, after its statements and before COMMIT: what later reads will
// find, through the statements and indexes they use, must be what the commit wrote. A damaged
// table or index page (a row found under another unit, a row an index misses) or a concurrent
// writer that slipped in shows here, and the commit is rolled back instead of stored.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommitReview.h"
#include "Statements.h"
#include "WorkingSet.h"
#include "host/zelDataMod70.h"

namespace split {

class ReadBackMismatch : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The new units by the AJCL41A primary key and the count of their reserve rows by the AJCL43GA
// JSDY_ID index, a few statements of many IDs each (each unit exactly one row, which the database
// finds to hold the written master values, no other unit's row; as many reserve rows as units,
// each with the source in BDQ_ID), and the quantities of the source's lineage by BDQ_ID, through
// the join of the source rows query: the source's rows as loaded, less the picked unit's, plus
// the written row of each new unit. The new units' IDs are distinct, as the commit refuses a list
// with a repeat.
//
// The queries, asked in one batch after the commit's statements, in the order CheckReadBack takes
// their answers.
std::vector<std::string> ReadBackQueries(const SourceSnapshot& snapshot, const MasterValues& master,
                                         const std::vector<NewUnitRow>& newUnits);
// answers: the packets of ReadBackQueries, in its order. Raises ReadBackMismatch naming what
// differs. host is asked once more only where a count of reserve rows differs, for the rows that
// name the unit.
void CheckReadBack(Tdm_Data& host, std::int32_t contextNo, std::span<const std::string> answers,
                   const SourceSnapshot& snapshot, const MasterValues& master,
                   const std::vector<NewUnitRow>& newUnits, const std::string& pickedUnitId);

}  // namespace split
