// The one quoting rule for the values a statement embeds: apostrophes doubled, nothing else.
#include "database/SqlLiteralQuoting.h"

#include <algorithm>

namespace database {

std::string SqlLiteralQuoting(std::string_view value) {
    std::size_t quote = value.find('\'');
    const std::size_t doubled =
        quote == std::string_view::npos
            ? 0
            : std::size_t(std::count(value.begin() + quote, value.end(), '\''));
    std::string literal;
    literal.reserve(value.size() + doubled + 2);
    literal += '\'';
    // Each run up to and including an apostrophe is copied whole, then the apostrophe again.
    for (; quote != std::string_view::npos; quote = value.find('\'')) {
        literal.append(value.data(), quote + 1);
        literal += '\'';
        value.remove_prefix(quote + 1);
    }
    literal.append(value.data(), value.size());
    literal += '\'';
    return literal;
}

}  // namespace database
