#pragma once
// The one rule by which a statement embeds a value: an apostrophe, the value's text with every
// apostrophe doubled, an apostrophe. Nothing else is changed, no blanks are trimmed. The split's
// statements, the demo data and the demo host all quote through it.
#include <string>
#include <string_view>

namespace database {

std::string SqlLiteralQuoting(std::string_view value);
// The same literal written at the end of sql, for statements built in place.
void AppendSqlLiteral(std::string& sql, std::string_view value);

}  // namespace database
