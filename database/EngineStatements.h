#pragma once
// A statement of the plug-in as every engine runs it: Oracle's rules supplied by rewriting the
// text on the client, the same for each engine.
#include <string>
#include <string_view>

#include "database/ClientNumberLiterals.h"

namespace database {

// A query: Oracle's arithmetic, ||, SUBSTR and TRIM as calls with Oracle's rules.
std::string OracleQueryForEngine(std::string_view sql);

// A data-changing statement's literals as every engine stores them: empty literals as NULL,
// number literals read with the client's decimal separator.
std::string OracleChangeLiterals(std::string_view sql, char decimalSeparator,
                                 const TableColumnsLookup& columnsOf);

// A data-changing statement: its literals as above, then the same rewrite as a query.
std::string OracleChangeForEngine(std::string_view sql, char decimalSeparator,
                                  const TableColumnsLookup& columnsOf);

}  // namespace database
