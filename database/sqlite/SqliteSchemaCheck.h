#pragma once
// Whether a reserves file holds the schema the split's statements were written for: every table
// and view they use with its columns by name and in order, the declared types, the primary keys,
// and an index for every lookup they make. A unit insert gives its values by position, so two
// swapped columns would store the source's values in each other's place; a table without its
// primary key would let two splits store one unit ID twice.
#include <string>

struct sqlite3;

namespace database::sqlite {

// Compares the schema of db with the one referenceSchema (the DDL of a new reserves file) makes,
// and raises database::DatabaseError (ErrorKind::Schema) naming the first difference and the file
// at location. CHECK constraints and NOT NULL are left out of the comparison, so that files made
// before a constraint was added keep opening.
void CheckReservesSchema(sqlite3* db, const std::string& location, const char* referenceSchema);

// The split history's tables (historySchema: their DDL) when the file has any of them: false when
// it has none (a file made before them), true when it has all of them as historySchema makes
// them; raises as CheckReservesSchema for a part of them or one that differs.
bool CheckSplitHistorySchema(sqlite3* db, const std::string& location,
                             const std::string& historySchema);

}  // namespace database::sqlite
