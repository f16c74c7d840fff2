#pragma once
// The Oracle functions that the plug-in's statements call, registered on an SQLite connection,
// and the statement texts as this engine runs them.
#include <string>

#include "database/ClientNumberLiterals.h"

struct sqlite3;

// Registers LPAD(expr, n[, pad]) and TO_CHAR(x[, fmt]) with Oracle's rules on db, and the calls
// the dialect's rewrite writes: ORA_TO_NUMBER, ORA_CONCAT, ORA_SUBSTR, ORA_TRIM (see
// database/OracleDialect.h). Raises std::runtime_error when SQLite refuses a registration.
// ORA_TO_NUMBER fails on text that is no number with SQLITE_CONSTRAINT_DATATYPE, the code of a
// text refused by a number column, so the database error's kind is NotNumber either way.
void RegisterOracleFunctions(sqlite3* db);

// A query as SQLite runs it: Oracle's arithmetic, ||, SUBSTR and TRIM rewritten.
std::string OracleQueryForSqlite(const std::string& sql);
// A data-changing statement as SQLite runs it: empty literals as NULL, number literals read with
// the client's decimal separator (the columns' types from the connection's schema), then the
// same rewrite as a query.
std::string OracleChangeForSqlite(sqlite3* db, const std::string& sql);
// The columns of a table of db, and whether each takes numbers, by SQLite's affinity rules.
database::TableColumnsLookup SqliteTableColumnsOf(sqlite3* db);
