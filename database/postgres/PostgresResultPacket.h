#pragma once
// A PostgreSQL query result as the XML data packet the SQLite engine gives for the same query:
// upper-case field names, types and widths from the table's own columns, a computed column as
// text, numbers in the same text.
#include <map>
#include <string>
#include <utility>

#include <libpq-fe.h>

namespace database::postgres {

// The reserves tables' and views' columns by table OID and column number, with their names.
using ColumnNames = std::map<std::pair<Oid, int>, std::string>;

std::string ResultPacket(const PGresult* result, const ColumnNames& columnNames);

}  // namespace database::postgres
