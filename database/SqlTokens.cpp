// Splits an SQL statement into the tokens the dialect rewrites work on.
#include "database/SqlTokens.h"

#include "database/OracleDialect.h"
#include "platform/AsciiCase.h"

namespace database {
namespace {

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// What a byte can start, looked up once per byte instead of tested against each kind in turn.
enum class Starts : unsigned char { Other, Blank, Digit, Word };

struct StartTable {
    Starts of[256];
    constexpr StartTable() : of() {
        for (int c = 0; c < 256; ++c) {
            const char ch = static_cast<char>(c);
            of[c] = IsBlank(ch)            ? Starts::Blank
                    : IsDigit(ch)          ? Starts::Digit
                    : IsIdentifierChar(ch) ? Starts::Word
                                           : Starts::Other;
        }
    }
};
constexpr StartTable kStarts;

Starts StartOf(char c) {
    return kStarts.of[static_cast<unsigned char>(c)];
}

// A byte that continues a word: a word start or a digit.
bool ContinuesWord(char c) {
    const Starts kind = StartOf(c);
    return kind == Starts::Word || kind == Starts::Digit;
}

// Index just past the token that starts at begin and ends with closer; closer doubled inside
// stands for itself. npos when the token never ends.
std::size_t SkipQuoted(std::string_view sql, std::size_t begin, char closer) {
    std::size_t i = begin + 1;
    while (i < sql.size()) {
        if (sql[i] == closer) {
            if (i + 1 < sql.size() && sql[i + 1] == closer) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return std::string_view::npos;
}

// Digits, an optional fraction, an optional exponent; letters glued on belong to the token (as
// in 0x1F), so that no name is read out of the middle of a number.
std::size_t SkipNumber(std::string_view sql, std::size_t i) {
    while (i < sql.size() && IsDigit(sql[i])) ++i;
    if (i < sql.size() && sql[i] == '.') {
        ++i;
        while (i < sql.size() && IsDigit(sql[i])) ++i;
    }
    if (i < sql.size() && (sql[i] == 'e' || sql[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < sql.size() && (sql[j] == '+' || sql[j] == '-')) ++j;
        if (j < sql.size() && IsDigit(sql[j])) {
            i = j;
            while (i < sql.size() && IsDigit(sql[i])) ++i;
        }
    }
    while (i < sql.size() && IsIdentifierChar(sql[i])) ++i;
    return i;
}

bool IsTwoCharacterOperator(char a, char b) {
    return (a == '<' && (b == '=' || b == '>' || b == '<')) ||
           (a == '>' && (b == '=' || b == '>')) || (a == '!' && b == '=') || (a == '=' && b == '=');
}

}  // namespace

bool SqlTokenReader::Next(SqlToken& token) {
    const std::string_view sql = sql_;
    const std::size_t n = sql.size();
    std::size_t i = at_;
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
        const char next = i + 1 < n ? sql[i + 1] : '\0';
        if (kind == Starts::Word) {
            if ((c == 'x' || c == 'X') && next == '\'')
                return give(TokenKind::Blob, SkipQuoted(sql, i + 1, '\''));
            std::size_t end = i + 1;
            while (end < n && ContinuesWord(sql[end])) ++end;
            return give(TokenKind::Name, end);
        }
        if (kind == Starts::Digit) return give(TokenKind::Number, SkipNumber(sql, i));
        switch (c) {
            case '-':
                if (next == '-') {
                    const std::size_t newline = sql.find('\n', i + 2);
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

}  // namespace database
