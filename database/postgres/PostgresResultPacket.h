#pragma once
// A PostgreSQL query result as the XML data packet the SQLite engine gives for the same query:
// upper-case field names, types and widths from the table's own columns, a computed column as
// text, numbers in the same text.
#include <string>

#include <libpq-fe.h>

namespace database::postgres {

std::string ResultPacket(const PGresult* result);

}  // namespace database::postgres
