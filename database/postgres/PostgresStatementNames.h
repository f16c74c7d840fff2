#pragma once
// The names a reserves statement reaches on the server, fixed in its text: the client's Oracle
// calls in the compatibility schema, the reserves tables in public. Sessions do not search public
// (PostgresSchema.h), so nothing another role creates there can stand in for them.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "database/SqlTokens.h"

namespace database::postgres {

// Relations of public that statements name without a schema, in lower case as the server folds
// unquoted names.
using PublicRelations = std::set<std::string, std::less<>>;

// The tables and views the reserves schema creates in public (PostgresSchema.h). Only these: a
// relation someone else adds there, whoever the role, is reached by its qualified name alone.
PublicRelations ReservesRelations();

// The schema to write before token i of sql, so that the name it starts is the one the reserves
// reach: kOracleSchema for a call ORA_…(…), "public" for an unqualified name of one of relations
// where it names a relation (not a column's qualifier NAME.column, not an alias AS NAME, not a
// call NAME(…) except the column list of INSERT INTO NAME(…)); nullptr to leave it as it stands.
const char* SchemaBefore(std::string_view sql, const std::vector<SqlToken>& tokens, std::size_t i,
                         const PublicRelations& relations);

}  // namespace database::postgres
