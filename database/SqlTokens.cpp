// Splits an SQL statement into the tokens the dialect rewrites work on.
#include "database/SqlTokens.h"

#include "database/OracleDialect.h"
#include "platform/AsciiCase.h"

namespace database {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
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

std::vector<SqlToken> TokenizeSql(std::string_view sql) {
    std::vector<SqlToken> tokens;
    std::size_t i = 0;
    const std::size_t n = sql.size();
    auto add = [&](TokenKind kind, std::size_t end) {
        if (end == std::string_view::npos) {
            kind = TokenKind::Unterminated;
            end = n;
        }
        tokens.push_back({kind, i, end});
        i = end;
    };
    while (i < n) {
        const char c = sql[i];
        const char next = i + 1 < n ? sql[i + 1] : '\0';
        if (IsBlank(c)) {
            ++i;
        } else if (c == '-' && next == '-') {
            const std::size_t newline = sql.find('\n', i + 2);
            i = newline == std::string_view::npos ? n : newline + 1;
        } else if (c == '/' && next == '*') {
            const std::size_t close = sql.find("*/", i + 2);
            if (close == std::string_view::npos) {
                add(TokenKind::Unterminated, n);
            } else {
                i = close + 2;
            }
        } else if (c == '\'') {
            add(TokenKind::Text, SkipQuoted(sql, i, '\''));
        } else if ((c == 'x' || c == 'X') && next == '\'') {
            add(TokenKind::Blob, SkipQuoted(sql, i + 1, '\''));
        } else if (c == '"' || c == '`') {
            add(TokenKind::QuotedName, SkipQuoted(sql, i, c));
        } else if (c == '[') {
            const std::size_t close = sql.find(']', i + 1);
            add(TokenKind::QuotedName, close == std::string_view::npos ? close : close + 1);
        } else if (IsDigit(c) || (c == '.' && IsDigit(next))) {
            add(TokenKind::Number, SkipNumber(sql, i));
        } else if (IsIdentifierChar(c)) {
            std::size_t end = i + 1;
            while (end < n && IsIdentifierChar(sql[end])) ++end;
            add(TokenKind::Name, end);
        } else if (c == '|' && next == '|') {
            add(TokenKind::Concatenation, i + 2);
        } else if (IsTwoCharacterOperator(c, next)) {
            add(TokenKind::Punctuation, i + 2);
        } else {
            add(TokenKind::Punctuation, i + 1);
        }
    }
    return tokens;
}

bool SameSqlWord(std::string_view a, std::string_view b) {
    return platform::SameIgnoringAsciiCase(a, b);
}

}  // namespace database
