// Throwaway reserves databases on the tests' PostgreSQL server.
#include "support/postgres/TestServerDatabase.h"

#include <unistd.h>

#include <atomic>
#include <stdexcept>

#include "database/ReservesDatabase.h"
#include "support/postgres/TestPostgresCluster.h"

// The process ID and a counter keep names apart between test processes and within one: process
// 4711 makes kelvane_test_4711_1, then kelvane_test_4711_2. The schema is made before the object's
// own session opens.
TestServerDatabase::TestServerDatabase(bool withSchema) : admin_(TestServerConnection()) {
    static std::atomic<int> counter{0};
    name_ = "kelvane_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    // template0 accepts an encoding other than the template's own, so the database is UTF8
    // whatever the server's default is.
    ExecOnServer(admin_, "CREATE DATABASE " + name_ + " TEMPLATE template0 ENCODING 'UTF8'");
    server_ = WithDatabase(admin_, name_);
    if (withSchema) OpenReservesDatabase(server_, ReservesDatabase::OpenMode::CreateEmpty);
    conn_ = PQconnectdb(server_.c_str());
    if (PQstatus(conn_) != CONNECTION_OK)
        throw std::runtime_error(std::string("cannot connect: ") + PQerrorMessage(conn_));
    // Keeps notices, such as those of a cascading drop, out of the test output.
    Exec("SET client_min_messages = warning");
}

// The object's own session ends first, and FORCE ends those a test left open, since a database
// with sessions cannot be dropped. A failure is swallowed because a destructor must not throw.
TestServerDatabase::~TestServerDatabase() {
    PQfinish(conn_);
    try {
        ExecOnServer(admin_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (...) {
    }
}

// Takes statements with or without rows and discards the rows. The error text belongs to the
// connection, so it can still be read after the result is cleared.
void TestServerDatabase::Exec(const std::string& sql) {
    PGresult* result = PQexec(conn_, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(std::string(PQerrorMessage(conn_)) + " in: " + sql);
}

void TestServerDatabase::RemoveHistoryCapture() {
    // The capture's triggers and the open-record view depend on the schema's objects.
    Exec("DROP SCHEMA kelvane_history CASCADE");
    // Without CASCADE this fails if anything still depends on these tables, so the schema has to
    // go first.
    Exec("DROP TABLE public.ajcl49h, public.ajcl49e, public.ajcl49p, public.ajcl49s");
}

void TestServerDatabase::Arrange(const std::string& sql) {
    // A superuser loads without firing the tables' triggers; a server named for the tests whose
    // role may not gets the load recorded as a manual change.
    PGresult* replica = PQexec(conn_, "SET session_replication_role = replica");
    // A refused SET is not an error here: the load then runs with the triggers firing, and there
    // is nothing to set back.
    const bool set = PQresultStatus(replica) == PGRES_COMMAND_OK;
    PQclear(replica);
    Exec(sql);
    if (set) Exec("SET session_replication_role = DEFAULT");
}

// Values come back as text, with NULL as "<null>" to tell it from an empty string. A statement
// that yields no result set, such as a plain INSERT, throws.
std::vector<std::vector<std::string>> TestServerDatabase::Rows(const std::string& sql) {
    PGresult* result = PQexec(conn_, sql.c_str());
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        const std::string error = PQerrorMessage(conn_);
        PQclear(result);
        throw std::runtime_error(error + " in: " + sql);
    }
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < PQntuples(result); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < PQnfields(result); ++c)
            row.push_back(PQgetisnull(result, r, c) ? "<null>" : PQgetvalue(result, r, c));
        rows.push_back(std::move(row));
    }
    PQclear(result);
    return rows;
}

std::string TestServerDatabase::Scalar(const std::string& sql) {
    const auto rows = Rows(sql);
    return rows.empty() || rows[0].empty() ? "<none>" : rows[0][0];
}

// Names the history schema and tables without looking for them, so the database must have them for
// these statements to run.
std::vector<std::string> TestServerDatabase::ProposerGrants(const std::string& role) {
    return {"GRANT CONNECT ON DATABASE " + name_ + " TO " + role,
            "GRANT USAGE ON SCHEMA public, kelvane_oracle, kelvane_history TO " + role,
            "GRANT SELECT ON AJCL40, AJCL41A_Q_V, AJCL43OA, AJCL41A, AJCL43GA, AJCL49A, AJCL49B, "
            "AJCL49C, AJCL49DA, AJCL49GA TO " + role};
}

std::vector<std::string> TestServerDatabase::EngineerGrants(const std::string& role) {
    std::vector<std::string> grants = {
        "GRANT CONNECT ON DATABASE " + name_ + " TO " + role,
        "GRANT USAGE ON SCHEMA public, kelvane_oracle TO " + role,
        "GRANT SELECT ON AJCL40, AJCL41A_Q_V, AJCL43OA TO " + role,
        "GRANT SELECT, INSERT ON AJCL41A TO " + role,
        "GRANT SELECT, INSERT, DELETE ON AJCL43GA TO " + role};
    // The history is read; a database made before the server wrote it has it written by the
    // client.
    if (Scalar("SELECT to_regclass('public.ajcl49k') IS NOT NULL") == "t") {
        // to_regclass gives NULL for a missing table instead of an error, so the check itself
        // cannot fail on an older layout. With ajcl49k present the role only reads the history.
        grants.push_back("GRANT USAGE ON SCHEMA kelvane_history TO " + role);
        grants.push_back("GRANT SELECT ON AJCL49A, AJCL49B, AJCL49C, AJCL49DA, AJCL49GA TO " + role);
    } else if (Scalar("SELECT to_regclass('public.ajcl49a') IS NOT NULL") == "t") {
        // With ajcl49a but no ajcl49k the role may also insert; with neither, the list holds no
        // history grants.
        grants.push_back("GRANT SELECT, INSERT ON AJCL49A, AJCL49B, AJCL49C, AJCL49DA, AJCL49GA TO " +
                         role);
    }
    return grants;
}
