#pragma once
// The tokens of an SQL statement as the dialect rewrites see them: literals, numbers, names,
// quoted names and punctuation, with blanks and comments left between them.
#include <cstddef>
#include <string_view>
#include <vector>

#include "database/OracleDialect.h"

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

namespace sql_token_bytes {

// What a byte can start, looked up once per byte instead of tested against each kind in turn.
// Sign: a punctuation sign that is always one character alone (a comma, a bracket); Other: a
// byte that may start a literal, comment, quoted name, number or two-character operator.
enum class Starts : unsigned char { Sign, Other, Blank, Digit, Word };

constexpr bool MayStartLonger(char c) {
    switch (c) {
        case '-':
        case '/':
        case '\'':
        case '"':
        case '`':
        case '[':
        case '.':
        case '|':
        case '<':
        case '>':
        case '!':
        case '=':
            return true;
        default:
            return false;
    }
}

struct Table {
    Starts starts[256];
    bool continuesWord[256];  // a word start or a digit
    constexpr Table() : starts(), continuesWord() {
        for (int c = 0; c < 256; ++c) {
            const char ch = static_cast<char>(c);
            const bool blank =
                ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
            starts[c] = blank                    ? Starts::Blank
                        : ch >= '0' && ch <= '9' ? Starts::Digit
                        : IsIdentifierChar(ch)   ? Starts::Word
                        : MayStartLonger(ch)     ? Starts::Other
                                                 : Starts::Sign;
            continuesWord[c] = IsIdentifierChar(ch);
        }
    }
};
inline constexpr Table kTable;

}  // namespace sql_token_bytes

// The tokens of a statement one at a time, without keeping them: for a caller that needs only
// the token at hand and its neighbours.
class SqlTokenReader {
public:
    explicit SqlTokenReader(std::string_view sql) : sql_(sql) {}
    // The next token; false at the end of the text.
    bool Next(SqlToken& token);

private:
    // The next token from i on, of any kind.
    bool ReadFrom(std::size_t i, SqlToken& token);

    std::string_view sql_;
    std::size_t at_ = 0;
};

// The tokens a statement is mostly made of, a name or a one-character sign after a blank or two,
// are read here in line; every other kind is read by ReadFrom.
inline bool SqlTokenReader::Next(SqlToken& token) {
    using sql_token_bytes::kTable;
    using sql_token_bytes::Starts;
    const char* const text = sql_.data();
    const std::size_t n = sql_.size();
    std::size_t i = at_;
    while (i < n && kTable.starts[static_cast<unsigned char>(text[i])] == Starts::Blank) ++i;
    if (i < n) {
        const Starts kind = kTable.starts[static_cast<unsigned char>(text[i])];
        if (kind == Starts::Sign) {
            token = {TokenKind::Punctuation, i, i + 1};
            at_ = i + 1;
            return true;
        }
        // x'..' is a blob literal, read by ReadFrom.
        if (kind == Starts::Word &&
            !((text[i] | 0x20) == 'x' && i + 1 < n && text[i + 1] == '\'')) {
            std::size_t end = i + 1;
            while (end < n && kTable.continuesWord[static_cast<unsigned char>(text[end])]) ++end;
            token = {TokenKind::Name, i, end};
            at_ = end;
            return true;
        }
    }
    return ReadFrom(i, token);
}

// The tokens of sql in order; blanks and comments are the text between two tokens.
std::vector<SqlToken> TokenizeSql(std::string_view sql);

// Whether two words are the same keyword or unquoted name: SQL compares them ignoring ASCII case.
bool SameSqlWord(std::string_view a, std::string_view b);

}  // namespace database
