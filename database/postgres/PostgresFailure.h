#pragma once
// What a PostgreSQL failure means for the reserves database: its kind from the SQLSTATE or the
// connection's state, worded as a Chinese sentence with the server's own text after it.
#include <string>

#include <libpq-fe.h>

#include "database/DatabaseError.h"

namespace database::postgres {

// The five characters of an SQLSTATE packed into an int (six bits each, as the server packs
// them), for DatabaseError::EngineCode; 0 for none.
int PackedSqlState(const char* sqlState);
std::string SqlStateText(int packed);

ErrorKind KindOfSqlState(const char* sqlState);

// The failure of result on conn (result may be null: the connection failed). server is the
// connection text, whose password never reaches the message.
DatabaseError Failure(PGconn* conn, const PGresult* result, const std::string& server);

// A failure of our own with a kind and a message.
DatabaseError Failure(ErrorKind kind, const std::string& message);

}  // namespace database::postgres
