#pragma once
// Number literals as the client writes them: under a decimal-comma locale the client writes
// 70,35 for a share, and the session reads it as Oracle's does under that numeric-characters
// setting, while a text column keeps exactly what was typed.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/LiteralParameters.h"

namespace database {

struct TableColumn {
    std::string name;
    bool isNumber;
};
// The columns of a table in the table's order, as the engine knows them; none for a table it does
// not know.
using TableColumnsLookup = std::function<std::vector<TableColumn>(std::string_view table)>;

// The data-changing statement with every text literal that goes into a number column and reads as
// a number under the client's decimal separator (the text-to-number rule of OracleDialect.h) given
// with a point instead: Insert into T(A,B) values('x','70,35') → values('x','70.35'). A literal
// goes into a number column when it stands alone as a value of INSERT … VALUES (with or without
// the column list) or on the right of SET column = in UPDATE. Every other literal, and every
// literal when the separator is the point, is left as it stands: text that is no number under
// the client's separator (70.35 under a comma) is left to the engine, which reads a point.
std::string ClientNumberLiterals(std::string_view sql, char decimalSeparator,
                                 const TableColumnsLookup& columnsOf);

// The first text literal of a data-changing statement that goes alone into a number column (as
// above), reads as no number by the text-to-number rule under the point or the client's
// separator, and holds a letter other than an exponent's e: 'abc', 'NaN', 'Infinity', '0x10'.
// PostgreSQL's double precision takes 'NaN', 'Infinity' and hexadecimal, which SQLite's STRICT
// tables refuse as text; that engine refuses them with this. nullopt when there is none.
struct NumberColumnLiteral {
    std::string column;
    std::string text;
};
std::optional<NumberColumnLiteral> LiteralForNumberColumnThatIsNoNumber(
    std::string_view sql, char decimalSeparator, const TableColumnsLookup& columnsOf);

// The same rules for the values of a statement taken out as parameters (LiteralParameters.h),
// so that a shape is rewritten once whatever number its values hold: for each of shape's values,
// the number column it goes into alone, empty for a value that goes into none.
std::vector<std::string> NumberColumnsOfValues(const ParameterisedStatement& shape,
                                               const TableColumnsLookup& columnsOf);

// The values of one statement of that shape as a number column takes them, each read with the
// client's decimal separator as ClientNumberLiterals reads a literal. Returns the first that
// LiteralForNumberColumnThatIsNoNumber would name, if any.
std::optional<NumberColumnLiteral> ReadNumberColumnValues(
    std::vector<std::optional<std::string>>& values, const std::vector<std::string>& numberColumns,
    char decimalSeparator);

}  // namespace database
