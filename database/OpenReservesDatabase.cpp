// Which engine keeps the reserves database a server text names: a PostgreSQL connection string or
// URI is a server, anything else a file path for SQLite.
#include "database/ReservesDatabase.h"
#include "database/ServerText.h"
#include "database/postgres/PostgresReservesDatabase.h"
#include "database/sqlite/SqliteReservesDatabase.h"

std::unique_ptr<ReservesDatabase> OpenReservesDatabase(const std::string& server,
                                                       ReservesDatabase::OpenMode mode) {
    if (database::NamesPostgresServer(server))
        return std::make_unique<PostgresReservesDatabase>(server, mode);
    return std::make_unique<SqliteReservesDatabase>(server, mode);
}
