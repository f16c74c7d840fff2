#pragma once
// The server text that names a reserves database (AppServer, --db): a file path for SQLite, or a
// PostgreSQL connection string, key=value or postgresql:// URI. Messages, logs and status bars
// show it only through ServerForDisplay, which never contains a password.
#include <string>
#include <string_view>

namespace database {

// True for a PostgreSQL connection string or URI; a file path otherwise.
bool NamesPostgresServer(std::string_view server);

// The server as it may be shown: a file path as it is, a connection string without its
// password.
std::string ServerForDisplay(const std::string& server);

}  // namespace database
