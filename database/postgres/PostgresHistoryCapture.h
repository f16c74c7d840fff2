#pragma once
// The split history on a PostgreSQL server written by the server itself: triggers running as the
// schema's owner copy every row a transaction inserts, changes or deletes in AJCL41A and AJCL43GA
// into the record open in that transaction (or into a manual-change record of the transaction's
// own), and the history's procedures, also the owner's, number and open a record with the
// session's own role, take its new units and totals, and check it against the transaction's
// changes before closing it. Working roles may read the history and call the procedures; none
// may write a history row itself, and only the owner may change or delete one.
#include <string>
#include <vector>

namespace database::postgres {

// The schema of the history's own objects: its procedures, its open records, its numbering.
inline constexpr const char* kHistorySchema = "kelvane_history";

// The statements that create the capture in a database whose history tables exist, one
// statement each; the numbering continues after the greatest record number below
// kRecordNumberBound. They also take every right to write the history tables from every role
// but the owner.
std::vector<std::string> HistoryCaptureStatements();

// The statements that bring a capture made before proposals up to this version: the table of
// decisions (kDecisionTable) and every procedure as this version writes it.
std::vector<std::string> DecisionUpgradeStatements();

// The relation whose presence says that the server writes the history: public.ajcl49k.
inline constexpr const char* kHistoryCaptureRelation = "public.ajcl49k";
// The relation whose presence says that the server takes and decides proposals: public.ajcl49s.
inline constexpr const char* kDecisionRelation = "public.ajcl49s";

}  // namespace database::postgres
