#pragma once
// The reserves schema on a PostgreSQL server: the tables and indexes of the reserves database and
// the compatibility objects that give the plug-in's Oracle statements Oracle's answers there.
#include <span>
#include <string>
#include <vector>

namespace database::postgres {

// The schema that holds the compatibility objects. Sessions search it before pg_catalog, so its
// lpad and to_char replace the built-in ones, and it holds the ORA_* calls the client writes for
// arithmetic, ||, SUBSTR and TRIM; only its owner may create objects in it.
inline constexpr const char* kOracleSchema = "kelvane_oracle";
// The session's search path: compatibility objects, then the system catalogue, then the session's
// own temporary objects, and no schema another role may create in. The server picks among every
// function and operator of the path the best match of the arguments' types, whatever its place,
// so a look-alike in public (an ora_substr(text, integer, integer), a - for numeric and integer)
// would win over ours; the statements name the reserves tables in public instead
// (PostgresStatementNames.h).
inline constexpr const char* kSearchPath = "kelvane_oracle, pg_catalog, pg_temp";

// One object of the reserves schema as a message names it and as the catalogue finds it.
struct SchemaObject {
    const char* kind;    // 表, 视图, 函数, 运算符, 模式
    const char* name;    // as the message shows it
    const char* exists;  // a query whose one value is true when the object is there
};

std::span<const SchemaObject> RequiredObjects();

// The statements that create the whole schema in an empty database, one statement each.
std::span<const char* const> CreateStatements();

// The compatibility schema's views and functions written anew (CREATE OR REPLACE) and granted
// again, for an upgrade by the owner: a database made before gets today's sysdate and calls.
std::vector<std::string> CompatibilityUpgradeStatements();

}  // namespace database::postgres
