#pragma once
// A PostgreSQL connection text as libpq reads it (key=value pairs or a postgresql:// URI): how
// to recognise one, its parameters, and its display form without a password.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace database::postgres {

// A URI, or a text whose first word is a libpq keyword followed by '='.
bool IsConnectionText(std::string_view text);

// The parameters the text sets, in libpq's order. Raises database::DatabaseError (Other) with a
// message that repeats nothing of the text when libpq cannot read it.
std::vector<std::pair<std::string, std::string>> ConnectionParameters(const std::string& text);

// key=value pairs of every parameter but the passwords; a text libpq cannot read shows as a
// placeholder.
std::string WithoutPassword(const std::string& text);

// message with every password the text sets replaced by asterisks.
std::string Scrubbed(std::string message, const std::string& text);

}  // namespace database::postgres
