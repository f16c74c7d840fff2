// Which engine keeps the reserves database a server text names.
#include "database/ReservesDatabase.h"
#include "database/sqlite/SqliteReservesDatabase.h"

std::unique_ptr<ReservesDatabase> OpenReservesDatabase(const std::string& server,
                                                       ReservesDatabase::OpenMode mode) {
    return std::make_unique<SqliteReservesDatabase>(server, mode);
}
