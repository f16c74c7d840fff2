#pragma once
// The tokens of an SQL statement as the dialect rewrites see them: literals, numbers, names,
// quoted names and punctuation, with blanks and comments left between them.
#include <cstddef>
#include <string_view>
#include <vector>

namespace database {

enum class TokenKind {
    Text,           // 'it''s'
    Blob,           // x'0A'
    Number,         // 12, 1.5, .5, 1e-5, 0x1F
    Name,           // an unquoted identifier or keyword
    QuotedName,     // "a", `a`, [a]
    Concatenation,  // ||
    Punctuation,    // any other operator or sign, one or two characters
    Unterminated,   // a literal, quoted name or comment that runs to the end of the text
};

struct SqlToken {
    TokenKind kind;
    std::size_t begin;  // byte offsets into the statement
    std::size_t end;
};

// The tokens of a statement one at a time, without keeping them: for a caller that needs only
// the token at hand and its neighbours.
class SqlTokenReader {
public:
    explicit SqlTokenReader(std::string_view sql) : sql_(sql) {}
    // The next token; false at the end of the text.
    bool Next(SqlToken& token);

private:
    std::string_view sql_;
    std::size_t at_ = 0;
};

// The tokens of sql in order; blanks and comments are the text between two tokens.
std::vector<SqlToken> TokenizeSql(std::string_view sql);

// Whether two words are the same keyword or unquoted name: SQL compares them ignoring ASCII case.
bool SameSqlWord(std::string_view a, std::string_view b);

}  // namespace database
