#pragma once
// The split history in a database file written by the file's own triggers: every row inserted,
// changed or deleted in AJCL41A or AJCL43GA is copied into the record open in the transaction,
// or into a manual-change record of its own (one per row: a file cannot tell one writer's
// transaction from the next), and the history's rows cannot be changed or deleted, nor inserted
// into a record that is not open. A file's writer can still drop the triggers: on a file this is
// a record made by the file for every tool that writes it, the sqlite3 shell included, not a lock.
#include <sqlite3.h>

#include <string>
#include <string_view>

namespace database::sqlite {

// The capture's objects (the open-record table and the triggers), one script; each statement
// creates its object only where it is missing, so an upgrade may run it over a part of them.
const std::string& HistoryCaptureSchema();

// Whether the file's split history is written by its triggers: any of the capture's objects is
// there (true; a record is refused, naming what is missing, until an upgrade puts back the rest),
// or none (false: the client writes the record as before).
bool HasHistoryCapture(sqlite3* db);

// Whether the file's history also takes proposals and their decisions: the table of decisions is
// there (a capture made before has none until upgraded).
bool TakesProposals(sqlite3* db);

// Seals the records written since the newest sealed one (manual changes made with another tool),
// in their order, inside the caller's transaction: before a record is opened, and when an upgrade
// adds the seals to a file whose records were made before.
void SealPendingRecords(sqlite3* db);

// Runs statement when it is a call of one of the history's procedures (database/
// SplitHistoryCapture.h) and returns true; false, doing nothing, for any other statement.
// Raises database::DatabaseError when a procedure refuses.
bool RunHistoryProcedure(sqlite3* db, std::string_view statement);

}  // namespace database::sqlite
