#pragma once
// The widths the packets declare for the text columns of the reserves tables, by column name;
// a column of a table or view carries its column's width, a computed column none.
#include <string_view>

#include "platform/AsciiCase.h"

namespace database {

struct ColumnWidth {
    const char* column;
    int width;
};

inline constexpr ColumnWidth kColumnWidths[] = {
    {"JSDY_ID", 14}, {"BDQ_ID", 14}, {"YQT_ID", 5},   {"TJND", 4},  {"QKMC", 60},
    {"JSDYJK", 40},  {"JSDYCW", 40}, {"YQLX", 10},    {"CLLY", 20}, {"FXND", 20},
    {"SBND", 20},    {"CLLX", 20},   {"YQTHYQGZ", 60}};

// The width of a text column, case-insensitive; 0 for a column without one.
constexpr int WidthOfColumn(std::string_view name) {
    for (const ColumnWidth& entry : kColumnWidths)
        if (platform::SameIgnoringAsciiCase(name, entry.column)) return entry.width;
    return 0;
}

}  // namespace database
