// The rights a split needs on a PostgreSQL server, and the server's read-only state.
#include "database/postgres/PostgresWriteAccess.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "database/SplitHistoryCatalogue.h"
#include "database/SqlLiteralQuoting.h"
#include "database/postgres/PostgresFailure.h"
#include "database/postgres/PostgresOwners.h"
#include "platform/AsciiCase.h"

namespace database::postgres {
namespace {

// Every right a split needs, one line each: the usage of both schemas, reading the five
// reserves objects, writing the new units and their reserves, and removing the source's reserve
// rows (DELETE also allows the lock a commit takes on AJCL43GA).
constexpr RequiredRight kRequiredRights[] = {
    {"public", nullptr, "USAGE", true},
    {"kelvane_oracle", nullptr, "USAGE", true},
    {"public", "AJCL40", "SELECT", true},
    {"public", "AJCL41A_Q_V", "SELECT", true},
    {"public", "AJCL43OA", "SELECT", true},
    {"public", "AJCL41A", "SELECT", true},
    {"public", "AJCL41A", "INSERT", false},
    {"public", "AJCL43GA", "SELECT", true},
    {"public", "AJCL43GA", "INSERT", false},
    {"public", "AJCL43GA", "DELETE", false},
    // A database that keeps the split history reads it; where the server writes it, the history's
    // procedures are found in their schema, and where the client still does (a database made
    // before), each commit reads the last record number and writes its record.
    {"kelvane_history", nullptr, "USAGE", false, true},
    {"public", kRecordTable.name, "SELECT", false, true},
    {"public", kRecordTable.name, "INSERT", false, true, true},
    {"public", kNewUnitTable.name, "SELECT", false, true},
    {"public", kNewUnitTable.name, "INSERT", false, true, true},
    {"public", kTotalsTable.name, "SELECT", false, true},
    {"public", kTotalsTable.name, "INSERT", false, true, true},
    {"public", kUnitCopyTable.name, "SELECT", false, true},
    {"public", kUnitCopyTable.name, "INSERT", false, true, true},
    {"public", kReserveCopyTable.name, "SELECT", false, true},
    {"public", kReserveCopyTable.name, "INSERT", false, true, true},
};

// One row per required right, in the table's order. The objects are found through the catalogue
// by name, so a right on a schema the role may not use is answered rather than failing the query.
std::string AccessQuery() {
    std::string rows;
    int place = 0;
    for (const RequiredRight& right : kRequiredRights) {
        if (!rows.empty()) rows += ", ";
        rows += "(" + std::to_string(++place) + ", " + SqlLiteralQuoting(right.schema) + ", " +
                (right.table ? SqlLiteralQuoting(platform::AsciiLowerCase(right.table)) : "NULL") + "::text, " +
                SqlLiteralQuoting(right.privilege) + ", " + (right.ifPresent ? "TRUE" : "FALSE") +
                ", " + (right.clientWritten ? "TRUE" : "FALSE") + ")";
    }
    return "SELECT r.place,"
           " CASE WHEN r.relname IS NULL AND n.oid IS NULL AND r.if_present THEN TRUE"
           " WHEN r.relname IS NULL"
           " THEN pg_catalog.has_schema_privilege(n.oid, r.privilege)"
           " WHEN c.oid IS NULL AND r.if_present THEN TRUE"
           " WHEN r.client_written AND EXISTS (SELECT 1 FROM pg_catalog.pg_class k"
           " JOIN pg_catalog.pg_namespace kn ON kn.oid = k.relnamespace"
           " WHERE kn.nspname = 'public' AND k.relname = 'ajcl49k') THEN TRUE"
           " ELSE pg_catalog.has_table_privilege(c.oid, r.privilege) END IS TRUE,"
           " pg_catalog.pg_is_in_recovery()"
           " FROM (VALUES " + rows +
           ") AS r(place, nspname, relname, privilege, if_present, client_written)"
           " LEFT JOIN pg_catalog.pg_namespace n ON n.nspname = r.nspname"
           " LEFT JOIN pg_catalog.pg_class c ON c.relnamespace = n.oid AND c.relname = r.relname"
           " ORDER BY r.place";
}

MissingRight Missing(const RequiredRight& right) {
    const std::string object =
        right.table ? std::string("表 ") + right.table : std::string("模式 ") + right.schema;
    return {object, right.privilege, right.forReading};
}

}  // namespace

std::span<const RequiredRight> RequiredRights() {
    return kRequiredRights;
}

const std::string& WriteAccessQuery() {
    static const std::string query = AccessQuery();
    return query;
}

WriteAccess ReadWriteAccess(PGconn* conn, const PGresult* answer, const std::string& server) {
    if (PQresultStatus(answer) != PGRES_TUPLES_OK) throw Failure(conn, answer, server);
    WriteAccess access;
    for (int row = 0; row < PQntuples(answer); ++row) {
        const int place = std::atoi(PQgetvalue(answer, row, 0));
        if (place < 1 || place > static_cast<int>(std::size(kRequiredRights))) continue;
        if (std::strcmp(PQgetvalue(answer, row, 1), "t") != 0)
            access.missing.push_back(Missing(kRequiredRights[place - 1]));
        if (std::strcmp(PQgetvalue(answer, row, 2), "t") == 0) access.readOnlyServer = true;
    }
    return access;
}

WriteAccess QueryWriteAccess(PGconn* conn, const std::string& server) {
    Result result(PQexecParams(
        conn, WriteAccessQuery().c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    return ReadWriteAccess(conn, result.get(), server);
}

DatabaseError WithMissingRights(const DatabaseError& failure, PGconn* conn,
                                const std::string& server) {
    if (failure.EngineCode() != PackedSqlState("42501") || !conn ||
        PQstatus(conn) != CONNECTION_OK)
        return failure;
    try {
        const WriteAccess access = QueryWriteAccess(conn, server);
        if (access.Allowed()) return failure;
        return DatabaseError(failure.Kind(), failure.EngineCode(),
                             std::string(failure.what()) + "。" + WriteAccessProblem(access),
                             failure.FailedStatement());
    } catch (const DatabaseError&) {
        return failure;
    }
}

}  // namespace database::postgres
