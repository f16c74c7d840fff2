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

// message with its passwords replaced by asterisks: the text itself, where the message quotes it,
// shown without its password, and the value of every password parameter of a connection text in
// the message (password=, sslpassword=, a URI's user:password@). Nothing else is touched: a user
// name or a word that happens to equal the password stays as it is.
std::string Scrubbed(std::string message, const std::string& text);

}  // namespace database::postgres
