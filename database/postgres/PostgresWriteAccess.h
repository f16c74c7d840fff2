#pragma once
// The rights a role needs on the reserves schema to split a unit, and whether the server it is
// connected to may write at all, asked of the server in one query.
#include <libpq-fe.h>

#include <span>
#include <string>

#include "database/DatabaseError.h"
#include "database/WriteAccess.h"

namespace database::postgres {

// One right a split needs, as the README's GRANTs give it.
struct RequiredRight {
    const char* schema;
    const char* table;  // nullptr: the right is on the schema itself
    const char* privilege;
    bool forReading;  // browsing needs it too
    bool ifPresent = false;  // a split history's table: needed only where the database keeps one
    // Needed only where the client writes the split history itself (a database made before the
    // server wrote it: no public.ajcl49k).
    bool clientWritten = false;
};

std::span<const RequiredRight> RequiredRights();

// Asks the server, on conn (idle, not in a pipeline), which required rights the session's role
// lacks and whether the server is in recovery. Raises database::DatabaseError on failure; server
// is the connection text, kept out of the message.
WriteAccess QueryWriteAccess(PGconn* conn, const std::string& server);
// The query QueryWriteAccess asks, and what its answer (a result of that query) says; raises for a
// failed result. For sending it along with other statements.
const std::string& WriteAccessQuery();
WriteAccess ReadWriteAccess(PGconn* conn, const PGresult* answer, const std::string& server);

// A refusal for want of a right (SQLSTATE 42501) while opening, with the rights the role lacks
// named after it; any other failure as it is.
DatabaseError WithMissingRights(const DatabaseError& failure, PGconn* conn,
                                const std::string& server);

}  // namespace database::postgres
