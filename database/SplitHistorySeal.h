#pragma once
// The seal of a split record, and the chain the seals make: each record's seal is the SHA-256 of
// the seal before it and of a canonical text of the record's whole content (its head, new units,
// totals and every copied row), so that a record changed after it was sealed no longer matches,
// nor does any seal after it. A report that prints the newest seal (the chain's head) lets a later
// rewrite, even by the database's owner or a file's writer, be found.
#include <string>
#include <string_view>
#include <vector>

namespace database {

// The seals (AJCL49H): one row per sealed record, its number and its seal.
inline constexpr const char* kSealTable = "AJCL49H";

// How an engine writes a value of the canonical text: NULL as N, a text as a quoted literal with
// its apostrophes doubled, a whole number in decimal digits, a reserve quantity exactly (on a file
// as 17 significant digits, on a server as the bits of its double in hexadecimal).
enum class SealDialect { Sqlite, Postgres };

// A query that yields, for the records recordCondition selects (a condition on a column CFJL_ID,
// such as "CFJL_ID = 7" or "1 = 1"), one row per row of the record's tables: CFJL_ID, the table's
// name (BM) and the row's canonical text (HWB). Table names in tablePrefix's schema. A database
// made before proposals has no table of decisions (kDecisionTable): withDecisions false leaves it
// out, which changes no canonical text, since no record there decides anything.
std::string RecordRowTextsQuery(SealDialect dialect, std::string_view tablePrefix,
                                std::string_view recordCondition, bool withDecisions);

// One table's row of the canonical text, as the query gives it.
struct RecordRowText {
    std::string table;
    std::string text;
};

// The canonical text of one record from its rows, in any order: each table in the catalogue's
// order, its name and a line break, then its rows' texts in byte order, each ended by a line
// break; a table sealed only with rows (HistoryTable::sealedOnlyWithRows) not at all where the
// record has none in it.
std::string CanonicalRecordText(std::vector<RecordRowText> rows);

// The seal of a record whose canonical text is canonical, after the seal before it (empty for the
// first record of the chain).
std::string RecordSeal(std::string_view previousSeal, std::string_view canonical);

}  // namespace database
