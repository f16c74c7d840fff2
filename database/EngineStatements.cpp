// A statement of the plug-in as every engine runs it.
#include "database/EngineStatements.h"

#include "database/OracleDialect.h"
#include "database/OracleExpressions.h"

namespace database {

// Rewrites a statement's text on the client and hands back new text: a query goes through the
// expression rewrite alone, a change has its literals settled first.
std::string OracleQueryForEngine(std::string_view sql) {
    return RewriteOracleExpressions(sql);
}

std::string OracleChangeLiterals(std::string_view sql, char decimalSeparator,
                                 const TableColumnsLookup& columnsOf) {
    // Empty literals go first: x='' is already x=NULL when the number literals are read.
    return ClientNumberLiterals(EmptyLiteralsToNull(sql), decimalSeparator, columnsOf);
}

std::string OracleChangeForEngine(std::string_view sql, char decimalSeparator,
                                  const TableColumnsLookup& columnsOf) {
    return RewriteOracleExpressions(OracleChangeLiterals(sql, decimalSeparator, columnsOf));
}

}  // namespace database
