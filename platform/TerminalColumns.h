#pragma once
// How wide a text stands in a terminal, for the tables the demo host prints: Chinese characters
// take two columns.
#include <string_view>

namespace platform {

// Columns a UTF-8 text takes: two for each character of the wide East Asian ranges (Chinese among
// them), one for any other. Bytes that are not UTF-8 count one each.
int TerminalColumns(std::string_view text);

}  // namespace platform
