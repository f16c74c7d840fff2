#pragma once
// One cell of a CSV file that a spreadsheet program opens: a text the program would run as a
// formula (a unit ID "=1+2", "@A1") or show in another reading order is written so that it shows
// as the text it is; a number stays a number.
#include <string>
#include <string_view>

namespace platform {

// cell as written between the commas of a CSV line:
// - a text beginning with = + - @, a tab or a CR gets a leading ' (a number such as -2.5 does not);
// - a bidirectional control (U+202E and its kin) is written visibly as "[U+202E]";
// - a cell holding a comma, a quote or a line break is quoted, its quotes doubled.
std::string CsvCell(std::string_view cell);

}  // namespace platform
