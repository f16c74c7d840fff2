// The one quoting rule for the values a statement embeds: apostrophes doubled, nothing else.
#include "database/SqlLiteralQuoting.h"

#include <algorithm>

namespace database {

void AppendSqlLiteral(std::string& sql, std::string_view value) {
    std::size_t quote = value.find('\'');
    const std::size_t doubled =
        quote == std::string_view::npos
            ? 0
            : std::size_t(std::count(value.begin() + quote, value.end(), '\''));
    // All apostrophes first: the enclosing ones and both of each doubled pair are then in place,
    // and only the runs between them are copied in.
    const std::size_t start = sql.size();
    sql.resize(start + value.size() + doubled + 2, '\'');
    char* out = sql.data() + start + 1;
    for (; quote != std::string_view::npos; quote = value.find('\'')) {
        value.copy(out, quote);
        out += quote + 2;
        value.remove_prefix(quote + 1);
    }
    value.copy(out, value.size());
}

std::string SqlLiteralQuoting(std::string_view value) {
    std::string literal;
    AppendSqlLiteral(literal, value);
    return literal;
}

}  // namespace database
