#pragma once
// The client's Oracle calls in a reserves statement written, where their arguments allow, as the
// server's own built-in functions, with the same answers: numbering reads every unit ID of a
// field, and a compatibility function left in a row's expression is an SQL function that the
// planner has to inline anew for each statement, or that runs once per row when it cannot.
#include <string>
#include <string_view>

#include "database/postgres/PostgresStatementNames.h"

namespace database::postgres {

// Which forms the calls take: the server's own where the arguments allow, or every call the
// compatibility schema's (a benchmark's comparison).
enum class ServerForms { BuiltIn, Compatibility };

// The statement (already rewritten for every engine, database/OracleExpressions.h) as it goes to
// the server, read once and written once, with
//  - ORA_TRIM(a) written NULLIF(pg_catalog.btrim(a, ' '), '');
//  - ORA_SUBSTR(a, p[, n]) with p and n whole-number literals from 1 to 2147483647 written
//    NULLIF(pg_catalog.substr(a, p[, n]), ''); other positions and lengths keep the call;
//  - ORA_CONCAT(a, b, ...) whose operands are all texts the client knows as texts (literals, NULL
//    and the calls above) written NULLIF(COALESCE(a, '') || COALESCE(b, '') ..., '');
//  - LPAD(arithmetic, n[, pad]) with n a whole-number literal of at least 1 and pad a non-empty
//    text literal written pg_catalog.lpad(text, n[, pad]), text being the number's Oracle text as
//    kelvane_oracle.to_char writes it. Where the arithmetic is +, - and * over whole-number
//    literals and ORA_TO_NUMBER of texts, a text made of digits alone (at most 126 of them, below
//    Oracle's limit of 1E126) is read as a number straight away; any other text still goes
//    through ORA_TO_NUMBER, which reads it by Oracle's rule or refuses it naming its origin;
// a text that is no number fails exactly as before; and in the same pass each name the reserves
// reach qualified as SchemaBefore says, the calls left and the ORA_TO_NUMBER written included.
// Everything else is copied as it stands, and a second pass changes nothing.
std::string WrittenForServer(std::string_view sql, const PublicRelations& relations,
                             ServerForms forms = ServerForms::BuiltIn);

}  // namespace database::postgres
