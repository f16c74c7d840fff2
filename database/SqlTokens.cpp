// Splits an SQL statement into the tokens the dialect rewrites work on.
#include "database/SqlTokens.h"

#include "database/OracleDialect.h"
#include "platform/AsciiCase.h"

namespace database {
namespace {

using namespace sql_token_bytes;

// Reads the tokens that the inline Next does not take itself, along with the one that follows a
// skipped comment. ReadFrom looks up what the byte at hand can start, passes over blanks and
// comments in its loop, and gives the first token as byte offsets, leaving at_ at its end for the
// next call. TokenizeSql drains a reader into a list. Tokens hold no text, so TextLiteralValue
// needs the same statement they were read from.
constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The cast keeps a byte above 0x7F, as in UTF-8 text, from becoming a negative index where char is
// signed.
Starts StartOf(char c) {
    return kTable.starts[static_cast<unsigned char>(c)];
}

// Index just past the run of word characters from i.
std::size_t SkipWord(const char* text, std::size_t i, std::size_t n) {
    while (i < n && kTable.continuesWord[static_cast<unsigned char>(text[i])]) ++i;
    return i;
}

// Digits, an optional fraction, an optional exponent; letters glued on belong to the token (as
// in 0x1F), so that no name is read out of the middle of a number.
std::size_t SkipNumber(std::string_view sql, std::size_t i) {
    while (i < sql.size() && IsDigit(sql[i])) ++i;
    if (i < sql.size() && sql[i] == '.') {
        ++i;
        while (i < sql.size() && IsDigit(sql[i])) ++i;
    }
    // An exponent counts only with a digit in it: 1e-5 is one token, while 1e+x gives 1e, + and x,
    // the e taken by SkipWord as a glued-on letter.
    if (i < sql.size() && (sql[i] == 'e' || sql[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < sql.size() && (sql[j] == '+' || sql[j] == '-')) ++j;
        if (j < sql.size() && IsDigit(sql[j])) {
            i = j;
            while (i < sql.size() && IsDigit(sql[i])) ++i;
        }
    }
    return SkipWord(sql.data(), i, sql.size());
}

// Two characters at most, so <=> reads as <= and then >.
bool IsTwoCharacterOperator(char a, char b) {
    return (a == '<' && (b == '=' || b == '>' || b == '<')) ||
           (a == '>' && (b == '=' || b == '>')) || (a == '!' && b == '=') || (a == '=' && b == '=');
}

}  // namespace

bool SqlTokenReader::ReadFrom(std::size_t i, SqlToken& token) {
    const std::string_view sql = sql_;
    const std::size_t n = sql.size();
    // Captures i by reference, so a token begins after the blanks and comments already skipped. An
    // end of npos becomes an Unterminated token up to n, after which the next read finds nothing.
    auto give = [&](TokenKind kind, std::size_t end) {
        if (end == std::string_view::npos) {
            kind = TokenKind::Unterminated;
            end = n;
        }
        token = {kind, i, end};
        at_ = end;
        return true;
    };
    while (i < n) {
        const char c = sql[i];
        const Starts kind = StartOf(c);
        if (kind == Starts::Blank) {
            ++i;
            continue;
        }
        if (kind == Starts::Sign) return give(TokenKind::Punctuation, i + 1);
        if (kind == Starts::Word) {
            // The quote must touch the x: x '0A' is a name and then a text.
            if ((c == 'x' || c == 'X') && i + 1 < n && sql[i + 1] == '\'')
                return give(TokenKind::Blob, SkipQuoted(sql, i + 1, '\''));
            return give(TokenKind::Name, SkipWord(sql.data(), i + 1, n));
        }
        if (kind == Starts::Digit) return give(TokenKind::Number, SkipNumber(sql, i));
        const char next = i + 1 < n ? sql[i + 1] : '\0';
        switch (c) {
            case '-':
                if (next == '-') {
                    const std::size_t newline = sql.find('\n', i + 2);
                    // A line comment may end with the statement; unlike an open block comment, it
                    // then yields no token.
                    i = newline == std::string_view::npos ? n : newline + 1;
                    continue;
                }
                break;
            case '/':
                if (next == '*') {
                    const std::size_t close = sql.find("*/", i + 2);
                    if (close == std::string_view::npos) return give(TokenKind::Unterminated, n);
                    i = close + 2;
                    continue;
                }
                break;
            // Next takes a literal that follows blanks; one behind a comment arrives here.
            case '\'':
                return give(TokenKind::Text, SkipQuoted(sql, i, '\''));
            case '"':
            case '`':
                return give(TokenKind::QuotedName, SkipQuoted(sql, i, c));
            case '[': {
                const std::size_t close = sql.find(']', i + 1);
                return give(TokenKind::QuotedName,
                            close == std::string_view::npos ? close : close + 1);
            }
            case '.':
                if (IsDigit(next)) return give(TokenKind::Number, SkipNumber(sql, i));
                break;
            case '|':
                if (next == '|') return give(TokenKind::Concatenation, i + 2);
                break;
            default:
                break;
        }
        return give(TokenKind::Punctuation, IsTwoCharacterOperator(c, next) ? i + 2 : i + 1);
    }
    at_ = n;
    return false;
}

std::vector<SqlToken> TokenizeSql(std::string_view sql) {
    std::vector<SqlToken> tokens;
    SqlTokenReader reader(sql);
    SqlToken token;
    while (reader.Next(token)) tokens.push_back(token);
    return tokens;
}

bool SameSqlWord(std::string_view a, std::string_view b) {
    return platform::SameIgnoringAsciiCase(a, b);
}

std::string TextLiteralValue(std::string_view sql, const SqlToken& literal) {
    std::string value;
    // Expects a Text token, which has both its quotes. SkipQuoted ended it at the first undoubled
    // apostrophe, so each one inside is half of a pair: 'it''s' gives it's.
    const std::string_view inside = sql.substr(literal.begin + 1, literal.end - literal.begin - 2);
    for (std::size_t i = 0; i < inside.size(); ++i) {
        value += inside[i];
        if (inside[i] == '\'') ++i;  // the second of a doubled pair
    }
    return value;
}

}  // namespace database
