#pragma once
// Every value a split's statement embeds is quoted by the database layer's one rule.
#include "database/SqlLiteralQuoting.h"

namespace split {

using database::AppendSqlLiteral;
using database::SqlLiteralQuoting;

}  // namespace split
