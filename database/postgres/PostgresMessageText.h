#pragma once
// The server's and libpq's words as a message line shows them: libpq writes several lines, one
// per host it tried, with hints on tab-indented lines of their own.
#include <string>
#include <string_view>

namespace database::postgres {

// text as one line: its lines trimmed and joined with "; " (a line that ends a sentence or in a colon with a blank), runs of blanks as one space.
std::string OneLine(std::string_view text);

}  // namespace database::postgres
