#pragma once
// The names a reserves statement reaches on the server, fixed in its text: the client's Oracle
// calls in the compatibility schema, the reserves tables in public. Sessions do not search public
// (PostgresSchema.h), so nothing another role creates there can stand in for them.
#include <set>
#include <string>
#include <string_view>

namespace database::postgres {

// Relations of public that statements name without a schema, in lower case as the server folds
// unquoted names.
using PublicRelations = std::set<std::string, std::less<>>;

// The tables and views the reserves schema creates in public (PostgresSchema.h). Only these: a
// relation someone else adds there, whoever the role, is reached by its qualified name alone.
PublicRelations ReservesRelations();

// The statement (already rewritten for every engine) with
//  - every call ORA_…(…) written kelvane_oracle.ORA_…(…);
//  - every unqualified name of one of relations written public.NAME, where it names a relation:
//    not a column's qualifier (NAME.column), not an alias (AS NAME), not a call (NAME(…)) except
//    the column list of INSERT INTO NAME(…).
// Everything else is copied as it stands.
std::string QualifiedForServer(std::string_view sql, const PublicRelations& relations);

}  // namespace database::postgres
