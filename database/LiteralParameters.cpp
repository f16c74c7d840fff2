// Takes the text literals out of a statement as parameters, with the same reading of comments,
// quoted identifiers and doubled quotes as the empty-literal rule.
#include "database/LiteralParameters.h"

#include "database/OracleDialect.h"

namespace database {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Index just past the token that starts at begin and ends with closer; closer doubled inside
// stands for itself. kNone when the token never ends.
std::size_t SkipQuoted(std::string_view sql, std::size_t begin, char closer) {
    for (std::size_t i = begin + 1; i < sql.size(); ++i) {
        if (sql[i] != closer) continue;
        if (i + 1 < sql.size() && sql[i + 1] == closer) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return kNone;
}

// The value a literal stands for: its text between the quotes, each doubled quote once.
std::string Unquoted(std::string_view literal) {
    std::string value;
    value.reserve(literal.size() - 2);
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        value += literal[i];
        if (literal[i] == '\'') ++i;
    }
    return value;
}

// X'00' is a blob literal, not a text.
bool IsBlobPrefix(std::string_view sql, std::size_t quote) {
    if (quote == 0) return false;
    const char x = sql[quote - 1];
    if (x != 'x' && x != 'X') return false;
    return quote == 1 || !IsIdentifierChar(sql[quote - 2]);
}

// Whether the text so far ends with the word LIKE or GLOB (blanks after it allowed).
bool EndsWithPatternOperator(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' ||
                       text[end - 1] == '\r'))
        --end;
    std::size_t begin = end;
    while (begin > 0 && IsIdentifierChar(text[begin - 1])) --begin;
    if (end - begin != 4) return false;
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    std::string word;
    for (std::size_t i = begin; i < end; ++i) word += upper(text[i]);
    return word == "LIKE" || word == "GLOB";
}

bool StartsParameter(std::string_view sql, std::size_t i) {
    const char c = sql[i];
    if (c == '?') return true;
    if (c != ':' && c != '@' && c != '$') return false;
    if (c == '$' && i > 0 && IsIdentifierChar(sql[i - 1])) return false;  // v$session
    return i + 1 < sql.size() && IsIdentifierChar(sql[i + 1]) && sql[i + 1] != '$';
}

}  // namespace

std::optional<ParameterisedStatement> ParameteriseLiterals(std::string_view sql, EmptyLiteral empty,
                                                           Placeholder placeholder) {
    ParameterisedStatement out;
    out.text.reserve(sql.size());
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        std::size_t end = i + 1;  // just past the token starting at i
        if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t newline = sql.find('\n', i + 2);
            end = newline == kNone ? sql.size() : newline + 1;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t close = sql.find("*/", i + 2);
            if (close == kNone) return std::nullopt;
            end = close + 2;
        } else if (c == '"' || c == '`') {
            end = SkipQuoted(sql, i, c);
        } else if (c == '[') {
            const std::size_t close = sql.find(']', i + 1);
            end = close == kNone ? kNone : close + 1;
        } else if (StartsParameter(sql, i)) {
            return std::nullopt;
        } else if (c == '\'') {
            end = SkipQuoted(sql, i, '\'');
            if (end == kNone) return std::nullopt;
            if (!IsBlobPrefix(sql, i) && !EndsWithPatternOperator(out.text)) {
                const std::string_view literal = sql.substr(i, end - i);
                if (literal.size() == 2 && empty == EmptyLiteral::Null)
                    out.values.emplace_back(std::nullopt);
                else
                    out.values.emplace_back(Unquoted(literal));
                // Keep the neighbouring tokens apart: x=''and must not become x=?and, nor $1 run
                // into a digit after it.
                if (i > 0 && IsIdentifierChar(sql[i - 1])) out.text += ' ';
                out.placeholderOffsets.push_back(out.text.size());
                out.text += placeholder == Placeholder::QuestionMark
                                ? std::string("?")
                                : "$" + std::to_string(out.values.size());
                if (end < sql.size() && IsIdentifierChar(sql[end])) out.text += ' ';
                i = end;
                continue;
            }
        }
        if (end == kNone) return std::nullopt;
        out.text.append(sql.substr(i, end - i));
        i = end;
    }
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
    const auto rewritten =
        ParameteriseLiterals(rewrite(marked), EmptyLiteral::Text, Placeholder::QuestionMark);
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
