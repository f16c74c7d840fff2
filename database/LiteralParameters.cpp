// Takes the text literals out of a statement as parameters, reading it with the one SQL tokenizer
// the dialect rules share.
#include "database/LiteralParameters.h"

#include "database/SqlTokens.h"

namespace database {
namespace {

// The value the literal token stands for, made in place among values: its text between the
// quotes, each doubled quote once.
void AddUnquoted(std::string_view sql, const SqlToken& literal,
                 std::vector<std::optional<std::string>>& values) {
    const char* const inside = sql.data() + literal.begin + 1;
    const char* const end = sql.data() + literal.end - 1;  // the closing quote
    // Looked for up to the statement's end, which is the quicker the more bytes are left: the
    // closing quote stops the search at the latest.
    const char* const bound = sql.data() + sql.size();
    // Each piece runs up to the first quote of a doubled pair and keeps it; the next starts after
    // the pair.
    const char* quote = sql_token_bytes::Find(inside, bound, '\'');
    std::string& value =
        values.emplace_back(std::in_place, inside, quote == end ? end : quote + 1).value();
    while (quote != end) {
        const char* const from = quote + 2;
        quote = sql_token_bytes::Find(from, bound, '\'');
        value.append(from, quote == end ? end : quote + 1);
    }
}

bool ContinuesWord(char c) {
    return sql_token_bytes::kTable.continuesWord[static_cast<unsigned char>(c)];
}

// LIKE and GLOB take their pattern, ESCAPE its character, as the literal after the word.
bool TakesAPattern(std::string_view sql, const SqlToken& token) {
    if (token.kind != TokenKind::Name) return false;
    const std::string_view word = sql.substr(token.begin, token.end - token.begin);
    return SameSqlWord(word, "LIKE") || SameSqlWord(word, "GLOB") || SameSqlWord(word, "ESCAPE");
}

// A parameter of the statement's own starting with the sign token: ?, ?1, or : or @ with a name
// right after it (:name, @name). reader stands just past the sign.
bool IsParameterSign(std::string_view sql, const SqlToken& sign, const SqlTokenReader& reader) {
    const char c = sql[sign.begin];
    if (c == '?') return true;
    if (c != ':' && c != '@') return false;
    SqlTokenReader ahead = reader;
    SqlToken next;
    return ahead.Next(next) && next.begin == sign.end && next.kind == TokenKind::Name;
}

// The literal token taken out: the text since copied and a placeholder go into out.text, the
// value into out.values.
void BindLiteral(std::string_view sql, const SqlToken& literal, EmptyLiteral empty,
                 std::size_t& copied, ParameterisedStatement& out) {
    if (literal.end - literal.begin == 2 && empty == EmptyLiteral::Null)
        out.values.emplace_back(std::nullopt);
    else
        AddUnquoted(sql, literal, out.values);
    out.text.append(sql.data() + copied, literal.begin - copied);
    // Keep the neighbouring tokens apart: x=''and must not become x=?and.
    if (literal.begin > 0 && ContinuesWord(sql[literal.begin - 1])) out.text += ' ';
    out.placeholderOffsets.push_back(out.text.size());
    out.text += '?';
    if (literal.end < sql.size() && ContinuesWord(sql[literal.end])) out.text += ' ';
    copied = literal.end;
}

}  // namespace

bool ParameteriseLiteralsInto(std::string_view sql, EmptyLiteral empty, ParameterisedStatement& out,
                              std::string_view prefix) {
    out.text.assign(prefix);
    out.text.reserve(prefix.size() + sql.size() + 16);
    out.values.clear();
    out.placeholderOffsets.clear();
    // One pass over the text: a literal is judged with the token before it at hand (LIKE, GLOB,
    // ESCAPE), a sign with the token after it (:name, @name).
    SqlTokenReader reader(sql);
    SqlToken token;
    SqlToken previous{TokenKind::Punctuation, 0, 0};
    std::size_t copied = 0;
    while (reader.Next(token)) {
        switch (token.kind) {
            case TokenKind::Text:
                // A LIKE or GLOB pattern, and a LIKE's escape character, stay in the text.
                if (!TakesAPattern(sql, previous)) BindLiteral(sql, token, empty, copied, out);
                break;
            case TokenKind::Name:
                if (sql[token.begin] == '$') return false;  // $name
                break;
            case TokenKind::Punctuation:
                if (IsParameterSign(sql, token, reader)) return false;
                break;
            case TokenKind::Unterminated:
                return false;
            default:
                break;
        }
        previous = token;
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

}  // namespace

int MarkerIndex(std::string_view value) {
    if (value.size() < 3 || value.front() != '\x01' || value.back() != '\x01') return -1;
    int index = 0;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9') return -1;
        index = index * 10 + (value[i] - '0');
        if (index > 1000000) return -1;
    }
    return index;
}

std::optional<std::string> MarkedShape(const ParameterisedStatement& shape) {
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
    return marked;
}

std::optional<EngineShape> RewriteShape(
    const ParameterisedStatement& shape,
    const std::function<std::string(std::string_view sql)>& rewrite) {
    const std::optional<std::string> marked = MarkedShape(shape);
    if (!marked) return std::nullopt;
    auto rewritten = ParameteriseLiterals(rewrite(*marked), EmptyLiteral::Text);
    if (!rewritten) return std::nullopt;
    EngineShape engine;
    engine.text = std::move(rewritten->text);
    engine.placeholderOffsets = std::move(rewritten->placeholderOffsets);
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
