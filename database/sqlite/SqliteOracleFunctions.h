#pragma once
// The Oracle functions that the plug-in's statements call, registered on an SQLite connection.
struct sqlite3;

// Registers LPAD(expr, n[, pad]) and TO_CHAR(x[, fmt]) with Oracle's rules on db.
// Raises std::runtime_error when SQLite refuses a registration.
void RegisterOracleFunctions(sqlite3* db);
