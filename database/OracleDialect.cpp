// The parts of Oracle's dialect that every engine needs on the client: an empty text literal
// stored as NULL, and the text Oracle gives a number.
#include "database/OracleDialect.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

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

// X'' is SQLite's empty blob, not an empty text.
bool IsBlobPrefix(std::string_view sql, std::size_t quote) {
    if (quote == 0) return false;
    const char x = sql[quote - 1];
    if (x != 'x' && x != 'X') return false;
    return quote == 1 || !IsIdentifierChar(sql[quote - 2]);
}

}  // namespace

bool IsIdentifierChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '$' || u >= 0x80;
}

std::string NumberText(double value) {
    // Below 2^53 every integral double is exact, so it prints as the integer it is.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 0x1p53) {
        return std::to_string(static_cast<std::int64_t>(value));
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string EmptyLiteralsToNull(std::string_view sql) {
    std::string out;
    out.reserve(sql.size());
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        std::size_t end = i + 1;  // just past the token starting at i
        if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t newline = sql.find('\n', i + 2);
            end = newline == std::string_view::npos ? sql.size() : newline + 1;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t close = sql.find("*/", i + 2);
            end = close == std::string_view::npos ? sql.size() : close + 2;
        } else if (c == '"' || c == '`') {
            end = SkipQuoted(sql, i, c);
        } else if (c == '[') {
            const std::size_t close = sql.find(']', i + 1);
            end = close == std::string_view::npos ? close : close + 1;
        } else if (c == '\'') {
            end = SkipQuoted(sql, i, '\'');
            if (end == i + 2 && !IsBlobPrefix(sql, i)) {
                // Keep the neighbouring tokens apart: x=''and must not become x=NULLand.
                if (i > 0 && IsIdentifierChar(sql[i - 1])) out += ' ';
                out += "NULL";
                if (end < sql.size() && IsIdentifierChar(sql[end])) out += ' ';
                i = end;
                continue;
            }
        }
        if (end == std::string_view::npos) end = sql.size();  // unterminated: left as it is
        out.append(sql.substr(i, end - i));
        i = end;
    }
    return out;
}
