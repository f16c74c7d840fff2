#pragma once
// Oracle's expressions that engines evaluate by other rules, rewritten into calls that every
// engine provides with Oracle's rules (the calls are listed in database/OracleDialect.h), or on a
// PostgreSQL server into its own functions where the arguments allow: the one place where a call
// becomes what each engine runs.
#include <string>
#include <string_view>

#include "database/postgres/PostgresBuiltinForms.h"
#include "database/postgres/PostgresStatementNames.h"

namespace database {

// The statement with
//  - every operand of +, -, *, / that is not already a number turned into ORA_TO_NUMBER(operand):
//    Oracle converts text to a number for arithmetic and fails on text that is not one. When the
//    operand reads exactly one column, that column is passed as the origin for the message:
//    SUBSTR(TRIM(t.ID),12,3)+'1' → ORA_TO_NUMBER(ORA_SUBSTR(ORA_TRIM(t.ID),12,3), t.ID)
//    +ORA_TO_NUMBER('1'). Number literals stay as they are, except around /, whose operands are
//    always converted so that 7/2 is 3.5 on every engine;
//  - every chain a || b || c turned into ORA_CONCAT(a, b, c), with Oracle's precedence: || binds
//    as + and - do, left to right, below * and / (1+2||'x' is '3x');
//  - the calls SUBSTR(…) and TRIM(…) renamed ORA_SUBSTR and ORA_TRIM.
// Everything else, literals, names, comments and blanks included, is copied as it stands; a
// statement without these operators and calls comes back unchanged, and a second pass changes
// nothing. An expression nested deeper, or of more operators in a row, than any statement of ours
// (200 brackets or signs, 1000 operators) is copied as it stands too. Date arithmetic (sysdate - 1) is not Oracle's here: sysdate is a text.
std::string RewriteOracleExpressions(std::string_view sql);

// The same statement as a PostgreSQL server gets it, read and written once: each call the
// rewrite above writes (and each ORA_SUBSTR, ORA_TRIM, ORA_CONCAT and LPAD already written) in
// the server's own form where its arguments allow (database/postgres/PostgresBuiltinForms.h) and
// forms is BuiltIn, the compatibility call otherwise; each name the reserves reach qualified as
// postgres::SchemaBefore says. A text that is no number fails exactly as with the compatibility
// calls alone.
std::string OracleStatementForServer(std::string_view sql,
                                     const postgres::PublicRelations& relations,
                                     postgres::ServerForms forms = postgres::ServerForms::BuiltIn);

}  // namespace database
