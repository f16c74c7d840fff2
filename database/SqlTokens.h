#pragma once
// The tokens of an SQL statement as the dialect rewrites see them: literals, numbers, names,
// quoted names and punctuation, with blanks and comments left between them.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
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
// Sign: a punctuation sign that is always one character alone (a comma, a bracket); Quote: a
// text literal; Other: a byte that may start a comment, quoted name, number or two-character
// operator.
enum class Starts : unsigned char { Sign, Other, Blank, Digit, Word, Quote };

constexpr bool MayStartLonger(char c) {
    switch (c) {
        case '-':
        case '/':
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
                        : ch == '\''             ? Starts::Quote
                        : MayStartLonger(ch)     ? Starts::Other
                                                 : Starts::Sign;
            continuesWord[c] = IsIdentifierChar(ch);
        }
    }
};
inline constexpr Table kTable;

// The first byte c from at on, before end; end when there is none. Eight bytes are looked at in
// one step: a literal's inside is mostly a few words long, too short for a call to pay.
inline const char* Find(const char* at, const char* end, char c) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
    while (end - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        // A byte equal to c is 0 in x; the lowest byte flagged is the first 0, exactly.
        const std::uint64_t x = word ^ pattern;
        const std::uint64_t zeros = (x - kOnes) & ~x & kHighs;
        if (zeros) return at + (std::countr_zero(zeros) >> 3);
        at += 8;
    }
    while (at < end && *at != c) ++at;
    return at;
}

// Index just past the token that starts at begin and ends with closer; closer doubled inside
// stands for itself. npos when the token never ends.
inline std::size_t SkipQuoted(std::string_view sql, std::size_t begin, char closer) {
    const char* const text = sql.data();
    const char* const end = text + sql.size();
    const char* at = text + begin + 1;
    for (;;) {
        const char* close = Find(at, end, closer);
        if (close == end) return std::string_view::npos;
        if (close + 1 < end && close[1] == closer) {
            at = close + 2;
            continue;
        }
        return static_cast<std::size_t>(close - text) + 1;
    }
}

}  // namespace sql_token_bytes

// The tokens of a statement one at a time, without keeping them: for a caller that needs only
// the token at hand and its neighbours.
class SqlTokenReader {
public:
    explicit SqlTokenReader(std::string_view sql) : sql_(sql) {}
    // The next token; false at the end of the text. Always in line: a statement is mostly tokens
    // of a few bytes, for which a call would cost as much as the reading.
    [[gnu::always_inline]] inline bool Next(SqlToken& token);

private:
    // The next token from i on, of any kind.
    bool ReadFrom(std::size_t i, SqlToken& token);

    std::string_view sql_;
    std::size_t at_ = 0;
};

// The tokens a statement is mostly made of, a name, a one-character sign or a text literal after
// a blank or two, are read here in line; every other kind is read by ReadFrom.
bool SqlTokenReader::Next(SqlToken& token) {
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
        if (kind == Starts::Quote) {
            const std::size_t end = sql_token_bytes::SkipQuoted(sql_, i, '\'');
            token = end == std::string_view::npos ? SqlToken{TokenKind::Unterminated, i, n}
                                                  : SqlToken{TokenKind::Text, i, end};
            at_ = token.end;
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

// The value a text literal token of sql stands for: its text between the quotes, each doubled
// quote once.
std::string TextLiteralValue(std::string_view sql, const SqlToken& literal);

}  // namespace database
