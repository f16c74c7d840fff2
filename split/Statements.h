#pragma once
// The statements of a split, in Oracle SQL. Every value stands in them as a quoted literal.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "database/ReservesCatalogue.h"

namespace split {

// The values of a unit's row in catalogue order: the master row's columns 2 to 10, and the
// nine reserve quantities.
using MasterValues = std::array<std::string, database::kMasterCount>;
using QuantityValues = std::array<std::string, database::kQuantityCount>;

// The split proposals that wait still (database::WaitingProposalsQuery): CFJL_ID and JSDY_ID (the
// source) among the columns.
std::string WaitingSplitProposalsQuery();

// Source selection.
std::string PreviousYearQuery();
std::string YearsQuery(std::string_view sourceUnitId);
std::string FieldNodeQuery(std::string_view sourceUnitId);
std::string UnitNodeQuery(std::string_view sourceUnitId);

// Which unit IDs are taken for numbering and renaming: the stored units alone, or also the new
// units of the split proposals that wait (a database that takes proposals; elsewhere no query
// may name the table of decisions).
enum class TakenIds { Stored, StoredAndWaiting };

// Numbering: the greatest taken sequence of the field and year plus the counter, and the
// fallback when no taken ID qualifies. A waiting proposal's new unit counts for the field of its
// source unit, by the same reading of its ID as a stored unit's.
std::string NumberingQuery(std::string_view sourceUnitId, std::string_view year,
                           std::string_view counter, TakenIds taken = TakenIds::Stored);
std::string FallbackQuery(std::string_view sourceUnitId, std::string_view year,
                          std::string_view counter);
// The taken unit IDs of the field and year the numbering query reads (JSDY_ID), each with the
// waiting proposal that lists it (SQJL_ID; NULL for a stored unit), through the YQT_ID index:
// asked after the numbering failed, to name the ID whose sequence is no number.
std::string NumberedUnitsQuery(std::string_view sourceUnitId, std::string_view year,
                               TakenIds taken = TakenIds::Stored);
// The given IDs where they are taken: JSDY_ID, and SQJL_ID, NULL for a stored unit (found by
// AJCL41A's primary key), the proposal for a waiting proposal's new unit (found through the AJCL49B
// JSDY_ID index). One statement for both, asked where the database takes proposals.
std::string TakenUnitIdsQuery(std::span<const std::string> unitIds);

// Working set: the source unit's reserve rows and those of units split from it earlier, its own
// row of the statistics year first.
std::string SourceRowsQuery(std::string_view sourceUnitId, std::string_view year);

// Commit.
std::string MasterRowQuery(std::string_view sourceUnitId);
std::string UnitInsert(std::string_view newUnitId, const MasterValues& masterValues);
std::string ReservesInsert(std::string_view unitId, std::string_view fieldId, std::string_view year,
                           const QuantityValues& quantities, std::string_view sourceUnitId);
std::string ReservesDelete(std::string_view pickedUnitId);

// Read-back of a commit, many units per statement; the caller gives each statement at most this
// many IDs (Oracle takes at most 1,000 expressions in a list). An engine prepares each shape once
// per connection at a cost that grows with its list: a commit of 999 units costs least with lists
// of about this length, a few more statements against shorter shapes.
inline constexpr std::size_t kUnitIdsPerStatement = 128;
// The units' AJCL41A rows, found by the primary key, in the columns of MasterRowQuery.
std::string UnitRowsQuery(std::span<const std::string> unitIds);
// The units' AJCL41A rows by the primary key, each as its ID and SAME: 1 when every other column
// holds the value of masterValues (an empty value is the NULL a commit stores for it), else 0.
// The database compares, and the answer is two values a unit.
std::string UnitRowsCheckQuery(std::span<const std::string> unitIds,
                               const MasterValues& masterValues);
// The reserve rows of the source unit and of the units split from it (BDQ_ID), in no set order:
// the unit ID and the nine quantities, through the same join and indexes as SourceRowsQuery.
std::string LineageQuantitiesQuery(std::string_view sourceUnitId);
// The units' own reserve rows, found through the AJCL43GA JSDY_ID index, in the columns of
// SourceRowsQuery.
std::string UnitsReserveRowsQuery(std::span<const std::string> unitIds);
// How many AJCL43GA rows the units have (N), and how many of them are of year and carry
// sourceUnitId in BDQ_ID (M), found through the JSDY_ID index without the master rows. An empty
// year is the NULL a commit stores for it.
std::string UnitsReserveRowCountQuery(std::span<const std::string> unitIds, std::string_view year,
                                      std::string_view sourceUnitId);

}  // namespace split
