// Which engine a server text names, and how it may be shown.
#include "database/ServerText.h"

#include "database/postgres/PostgresConnectionText.h"

namespace database {

bool NamesPostgresServer(std::string_view server) {
    return postgres::IsConnectionText(server);
}

std::string ServerForDisplay(const std::string& server) {
    if (!NamesPostgresServer(server)) return server;
    return postgres::WithoutPassword(server);
}

}  // namespace database
