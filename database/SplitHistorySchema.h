#pragma once
// The split history's tables as each engine creates them, made from the one catalogue of their
// columns: the copied rows keep the reserves tables' own types, so a row put back from a record
// is the row that was taken, value for value.
#include <string>
#include <vector>

namespace database {

// The CREATE TABLE and CREATE INDEX statements of the history on SQLite (STRICT tables), one
// script.
std::string SqliteSplitHistorySchema();
// The same on a PostgreSQL server, one statement each, tables in public.
std::vector<std::string> PostgresSplitHistoryStatements();

}  // namespace database
