// Takes the text literals out of a statement as parameters, reading it with the one SQL tokenizer
// the dialect rules share.
#include "database/LiteralParameters.h"

#include <cstring>

#include "database/OracleDialect.h"
#include "database/SqlTokens.h"

namespace database {
namespace {

// The value a literal stands for, made in place among values: its text between the quotes, each
// doubled quote once.
void AddUnquoted(std::string_view literal, std::vector<std::optional<std::string>>& values) {
    const std::string_view inside = literal.substr(1, literal.size() - 2);
    const char* quote = static_cast<const char*>(std::memchr(inside.data(), '\'', inside.size()));
    if (!quote) {
        values.emplace_back(std::in_place, inside.data(), inside.size());
        return;
    }
    std::string& value = values.emplace_back(std::in_place).value();
    value.reserve(inside.size());
    std::size_t from = 0;
    while (quote) {
        const std::size_t at = static_cast<std::size_t>(quote - inside.data());
        value.append(inside.data() + from, at + 1 - from);  // one quote of the pair
        from = at + 2;
        quote = from < inside.size() ? static_cast<const char*>(std::memchr(
                                           inside.data() + from, '\'', inside.size() - from))
                                     : nullptr;
    }
    if (from < inside.size()) value.append(inside.data() + from, inside.size() - from);
}

bool IsWordToken(std::string_view sql, const SqlToken& token, std::string_view word) {
    return token.kind == TokenKind::Name && token.end - token.begin == word.size() &&
           SameSqlWord(sql.substr(token.begin, token.end - token.begin), word);
}

// A parameter of the statement's own: ?, ?1, :name, @name, $name. next: the token after it, if
// any.
bool IsParameter(std::string_view sql, const SqlToken& token, const SqlToken* next) {
    if (token.kind == TokenKind::Name) return sql[token.begin] == '$';
    if (token.kind != TokenKind::Punctuation) return false;
    const char c = sql[token.begin];
    if (c == '?') return true;
    if (c != ':' && c != '@') return false;
    return next && next->begin == token.end && next->kind == TokenKind::Name;
}

// The literal token taken out: the text since copied and a placeholder go into out.text, the
// value into out.values.
void BindLiteral(std::string_view sql, const SqlToken& literal, EmptyLiteral empty,
                 std::size_t& copied, ParameterisedStatement& out) {
    if (literal.end - literal.begin == 2 && empty == EmptyLiteral::Null)
        out.values.emplace_back(std::nullopt);
    else
        AddUnquoted(sql.substr(literal.begin, literal.end - literal.begin), out.values);
    out.text.append(sql.data() + copied, literal.begin - copied);
    // Keep the neighbouring tokens apart: x=''and must not become x=?and.
    if (literal.begin > 0 && IsIdentifierChar(sql[literal.begin - 1])) out.text += ' ';
    out.placeholderOffsets.push_back(out.text.size());
    out.text += '?';
    if (literal.end < sql.size() && IsIdentifierChar(sql[literal.end])) out.text += ' ';
    copied = literal.end;
}

}  // namespace

bool ParameteriseLiteralsInto(std::string_view sql, EmptyLiteral empty, ParameterisedStatement& out,
                              std::string_view prefix) {
    out.text.assign(prefix);
    out.text.reserve(prefix.size() + sql.size() + 16);
    out.values.clear();
    out.placeholderOffsets.clear();
    // One pass over the text: each token is judged with the one before it (LIKE, GLOB, ESCAPE)
    // and the one after it (:name, @name) at hand.
    SqlTokenReader reader(sql);
    // The three tokens at hand stay where the reader wrote them; only which is which turns.
    SqlToken tokens[3]{};
    SqlToken* previous = &tokens[0];
    SqlToken* token = &tokens[1];
    SqlToken* next = &tokens[2];
    bool hasPrevious = false;
    bool hasToken = reader.Next(*token);
    std::size_t copied = 0;
    while (hasToken) {
        const bool hasNext = reader.Next(*next);
        if (token->kind == TokenKind::Unterminated ||
            IsParameter(sql, *token, hasNext ? next : nullptr))
            return false;
        // A LIKE or GLOB pattern, and a LIKE's escape character, stay in the text.
        if (token->kind == TokenKind::Text &&
            !(hasPrevious &&
              (IsWordToken(sql, *previous, "LIKE") || IsWordToken(sql, *previous, "GLOB") ||
               IsWordToken(sql, *previous, "ESCAPE"))))
            BindLiteral(sql, *token, empty, copied, out);
        SqlToken* const freed = previous;
        previous = token;
        hasPrevious = true;
        token = next;
        next = freed;
        hasToken = hasNext;
    }
    out.text.append(sql.substr(copied));
    return true;
}

std::optional<ParameterisedStatement> ParameteriseLiterals(std::string_view sql,
                                                           EmptyLiteral empty) {
    ParameterisedStatement out;
    if (!ParameteriseLiteralsInto(sql, empty, out)) return std::nullopt;
    return out;
}

namespace {

// A literal no statement of the plug-in holds: control characters around the placeholder's number.
std::string Marker(std::size_t index) {
    return "'\x01" + std::to_string(index) + "\x01'";
}

// The index a marker's value stands for; -1 when the value is no marker.
int MarkerIndex(const std::string& value) {
    if (value.size() < 3 || value.front() != '\x01' || value.back() != '\x01') return -1;
    int index = 0;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9') return -1;
        index = index * 10 + (value[i] - '0');
        if (index > 1000000) return -1;
    }
    return index;
}

}  // namespace

std::optional<EngineShape> RewriteShape(
    const ParameterisedStatement& shape,
    const std::function<std::string(std::string_view sql)>& rewrite) {
    std::string marked;
    std::size_t from = 0;
    for (std::size_t k = 0; k < shape.placeholderOffsets.size(); ++k) {
        const std::size_t at = shape.placeholderOffsets[k];
        if (at >= shape.text.size() || shape.text[at] != '?') return std::nullopt;
        marked.append(shape.text, from, at - from);
        marked += Marker(k);
        from = at + 1;
    }
    marked.append(shape.text, from, std::string::npos);
    const auto rewritten = ParameteriseLiterals(rewrite(marked), EmptyLiteral::Text);
    if (!rewritten) return std::nullopt;
    EngineShape engine;
    engine.text = rewritten->text;
    std::vector<bool> seen(shape.values.size(), false);
    for (const std::optional<std::string>& value : rewritten->values) {
        const int index = MarkerIndex(*value);
        if (index >= static_cast<int>(shape.values.size())) return std::nullopt;
        engine.sources.push_back(index);
        engine.constants.push_back(index < 0 ? *value : std::string());
        if (index >= 0) seen[static_cast<std::size_t>(index)] = true;
    }
    // Every value of the statement must still be used, or the rewrite judged it by its content.
    for (bool used : seen)
        if (!used) return std::nullopt;
    return engine;
}

}  // namespace database
