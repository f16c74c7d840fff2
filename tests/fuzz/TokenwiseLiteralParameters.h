/*
 * Parameterise reads the statement through database::SqlTokenReader with one token of lookahead
 * and keeps the token before, since both neighbours decide what a token means. A literal that is
 * to be bound moves into out.values and a placeholder takes its place, while the text between such
 * literals is copied unchanged. The helpers hold no state and work on views into sql. When the
 * result is false, out may already be partly filled, so it must not be used.
 */
#pragma once
// The expectation for taking literals out of a statement: the token-by-token reading, one token
// with its neighbours at a time, kept as it stood before the scanner that skips to what matters
// replaced it. Tests compare the product's answers with this one.
#include <string>
#include <string_view>

#include "database/LiteralParameters.h"
#include "database/OracleDialect.h"
#include "database/SqlTokens.h"

namespace tokenwise {

// Needs both enclosing quotes present, so at least two bytes. Of a doubled quote the first is kept
// and the second skipped: 'it''s' gives it's, and '''' gives a single quote.
inline std::string Unquoted(std::string_view literal) {
    const std::string_view inside = literal.substr(1, literal.size() - 2);
    std::string value;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        value += inside[i];
        if (inside[i] == '\'') ++i;
    }
    return value;
}

inline bool IsWordToken(std::string_view sql, const database::SqlToken& token,
                        std::string_view word) {
    return token.kind == database::TokenKind::Name && token.end - token.begin == word.size() &&
           database::SameSqlWord(sql.substr(token.begin, token.end - token.begin), word);
}

// A colon or at sign counts only with a name right against it: :x is a parameter, : x is not. next
// is null at the last token.
inline bool IsParameter(std::string_view sql, const database::SqlToken& token,
                        const database::SqlToken* next) {
    using database::TokenKind;
    if (token.kind == TokenKind::Name) return sql[token.begin] == '$';
    if (token.kind != TokenKind::Punctuation) return false;
    const char c = sql[token.begin];
    if (c == '?') return true;
    if (c != ':' && c != '@') return false;
    return next && next->begin == token.end && next->kind == TokenKind::Name;
}

// false where the statement is left whole; out as ParameteriseLiteralsInto fills it.
inline bool Parameterise(std::string_view sql, database::EmptyLiteral empty,
                         database::Placeholder placeholder, database::ParameterisedStatement& out,
                         std::string_view prefix = {}) {
    using database::TokenKind;
    // out may be reused between calls, so earlier results are dropped; the offsets recorded later
    // include the prefix.
    out.text.assign(prefix);
    out.values.clear();
    out.placeholderOffsets.clear();
    database::SqlTokenReader reader(sql);
    database::SqlToken previous{}, token{}, next{};
    bool hasPrevious = false;
    bool hasToken = reader.Next(token);
    std::size_t copied = 0;
    while (hasToken) {
        const bool hasNext = reader.Next(next);
        if (token.kind == TokenKind::Unterminated ||
            IsParameter(sql, token, hasNext ? &next : nullptr))
            return false;
        // Only the token directly before matters: in like ('a') that is the bracket, so the
        // literal is bound.
        if (token.kind == TokenKind::Text &&
            !(hasPrevious &&
              (IsWordToken(sql, previous, "LIKE") || IsWordToken(sql, previous, "GLOB") ||
               IsWordToken(sql, previous, "ESCAPE")))) {
            const std::string_view literal = sql.substr(token.begin, token.end - token.begin);
            if (literal.size() == 2 && empty == database::EmptyLiteral::Null)
                out.values.emplace_back(std::nullopt);
            else
                out.values.emplace_back(Unquoted(literal));
            out.text.append(sql.substr(copied, token.begin - copied));
            // Without the blanks a placeholder could fuse with its neighbours: select'a'from
            // becomes select ? from. The offset is taken after this blank, so it points at the
            // placeholder itself.
            if (token.begin > 0 && ::IsIdentifierChar(sql[token.begin - 1])) out.text += ' ';
            out.placeholderOffsets.push_back(out.text.size());
            if (placeholder == database::Placeholder::QuestionMark) {
                out.text += '?';
            } else {
                out.text += '$';
                // The value is already stored, so numbering starts at $1.
                out.text += std::to_string(out.values.size());
            }
            if (token.end < sql.size() && ::IsIdentifierChar(sql[token.end])) out.text += ' ';
            copied = token.end;
        }
        previous = token;
        hasPrevious = true;
        token = next;
        hasToken = hasNext;
    }
    // With nothing bound, this copies the whole statement.
    out.text.append(sql.substr(copied));
    return true;
}

}  // namespace tokenwise
