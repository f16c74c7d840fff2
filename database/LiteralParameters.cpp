// Takes the text literals out of a statement as parameters: a scan that stops only at what can
// matter, with the one SQL tokenizer the dialect rules share for what the scan leaves open.
#include "database/LiteralParameters.h"

#include <algorithm>
#include <cstring>

#include "database/OracleDialect.h"
#include "database/SqlTokens.h"

namespace database {
namespace {

// The value a literal stands for: its text between the quotes, each doubled quote once.
std::string Unquoted(std::string_view literal) {
    const std::string_view inside = literal.substr(1, literal.size() - 2);
    if (inside.find('\'') == std::string_view::npos) return std::string(inside);
    std::string value;
    value.reserve(inside.size());
    for (std::size_t i = 0; i < inside.size(); ++i) {
        value += inside[i];
        if (inside[i] == '\'') ++i;
    }
    return value;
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

}  // namespace

namespace {

// The value of the literal sql[begin, end) added to values: NULL for '' where empty says so.
void AddValue(std::string_view sql, std::size_t begin, std::size_t end, EmptyLiteral empty,
              bool mayHoldDoubledQuote, std::vector<std::optional<std::string>>& values) {
    const std::string_view inside = sql.substr(begin + 1, end - begin - 2);
    if (inside.empty() && empty == EmptyLiteral::Null)
        values.emplace_back(std::nullopt);
    else if (!mayHoldDoubledQuote || std::memchr(inside.data(), '\'', inside.size()) == nullptr)
        values.emplace_back(std::in_place, inside);  // no doubled quote: the text as it stands
    else
        values.emplace_back(Unquoted(sql.substr(begin, end - begin)));
}

// The literal sql[begin, end) taken out: the text since copied and a placeholder go into out.text,
// the value into out.values. mayHoldDoubledQuote is false where the scan saw none in it.
void BindLiteral(std::string_view sql, std::size_t begin, std::size_t end, EmptyLiteral empty,
                 Placeholder placeholder, std::size_t& copied, ParameterisedStatement& out,
                 bool mayHoldDoubledQuote = true) {
    AddValue(sql, begin, end, empty, mayHoldDoubledQuote, out.values);
    out.literalSpans.emplace_back(begin, end);
    out.text.append(sql.data() + copied, begin - copied);
    // Keep the neighbouring tokens apart: x=''and must not become x=?and, nor $1 run into a
    // digit after it.
    if (begin > 0 && IsIdentifierChar(sql[begin - 1])) out.text += ' ';
    out.placeholderOffsets.push_back(out.text.size());
    if (placeholder == Placeholder::QuestionMark) {
        out.text += '?';
    } else {
        out.text += '$';
        out.text += std::to_string(out.values.size());
    }
    if (end < sql.size() && IsIdentifierChar(sql[end])) out.text += ' ';
    copied = end;
}

// The statement read token by token, each judged with its neighbours: for the few texts the scan
// below cannot judge on its own. out.text already holds the prefix.
bool ParameteriseTokenwise(std::string_view sql, EmptyLiteral empty, Placeholder placeholder,
                           ParameterisedStatement& out) {
    // One pass over the text: each token is judged with the one before it (LIKE, GLOB) and the
    // one after it (:name, @name) at hand.
    SqlTokenReader reader(sql);
    SqlToken previous{}, token{}, next{};
    bool hasPrevious = false;
    bool hasToken = reader.Next(token);
    std::size_t copied = 0;
    while (hasToken) {
        const bool hasNext = reader.Next(next);
        if (token.kind == TokenKind::Unterminated ||
            IsParameter(sql, token, hasNext ? &next : nullptr))
            return false;
        // A LIKE or GLOB pattern, and a LIKE's escape character, stay in the text.
        if (token.kind == TokenKind::Text &&
            !(hasPrevious &&
              (IsWordToken(sql, previous, "LIKE") || IsWordToken(sql, previous, "GLOB") ||
               IsWordToken(sql, previous, "ESCAPE")))) {
            BindLiteral(sql, token.begin, token.end, empty, placeholder, copied, out);
        }
        previous = token;
        hasPrevious = true;
        token = next;
        hasToken = hasNext;
    }
    out.text.append(sql.substr(copied));
    return true;
}

constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

constexpr bool IsWordStart(char c) {
    return IsIdentifierChar(c) && !(c >= '0' && c <= '9');
}

// The bytes the scan stops at: quotes, the starts of comments and quoted names, and the signs of
// a parameter. Every other byte is copied into the shape as it stands.
struct StopTable {
    bool at[256];
    constexpr StopTable() : at() {
        for (const char c : {'\'', '"', '`', '[', '-', '/', '?', ':', '@', '$'})
            at[static_cast<unsigned char>(c)] = true;
    }
};
constexpr StopTable kStops;

// Index just past the token that starts at begin and ends with closer, closer doubled inside
// standing for itself; npos when it never ends. doubled: set when a doubled closer was passed.
std::size_t SkipQuoted(std::string_view sql, std::size_t begin, char closer,
                       bool* doubled = nullptr) {
    const char* const data = sql.data();
    const std::size_t n = sql.size();
    std::size_t i = begin + 1;
    while (i < n) {
        // Most literals are short IDs and figures: their first bytes are looked at in line, and
        // only a longer text is searched with memchr.
        const std::size_t inLine = std::min(n, i + 16);
        while (i < inLine && data[i] != closer) ++i;
        if (i == inLine) {
            if (i == n) return std::string_view::npos;
            const void* found = std::memchr(data + i, closer, n - i);
            if (!found) return std::string_view::npos;
            i = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        }
        if (i + 1 < n && data[i + 1] == closer) {
            if (doubled) *doubled = true;
            i += 2;
            continue;
        }
        return i + 1;
    }
    return std::string_view::npos;
}

enum class Judged { Refused, Taken, Undecided };
enum class LikeWord { No, Yes, Undecided };

// Whether the token before at is LIKE, GLOB or ESCAPE. Between from and at lies no comment and no
// quoted token; where only blanks do, the answer is inherited, the one for the token before from.
// A word right after a dot may belong to a number (1.like), which the tokenizer decides.
LikeWord LikeBefore(std::string_view sql, std::size_t from, std::size_t at, LikeWord inherited) {
    std::size_t end = at;
    while (end > from && IsBlank(sql[end - 1])) --end;
    if (end == from) return inherited;
    std::size_t begin = end;
    while (begin > from && end - begin < 7 && IsIdentifierChar(sql[begin - 1])) --begin;
    const std::string_view word = sql.substr(begin, end - begin);
    if (!(word.size() == 4 && (SameSqlWord(word, "LIKE") || SameSqlWord(word, "GLOB"))) &&
        !(word.size() == 6 && SameSqlWord(word, "ESCAPE")))
        return LikeWord::No;
    if (begin > from && sql[begin - 1] == '.') return LikeWord::Undecided;
    return LikeWord::Yes;
}

// The statement scanned from one byte that matters to the next. The tokens between them are only
// copied: outside literals, comments and quoted names, only ? : @ $ can make a parameter, and only
// the word before a literal decides whether it is bound. Undecided where a dot leaves open whether
// a word or sign belongs to a number before it.
Judged Scan(std::string_view sql, EmptyLiteral empty, Placeholder placeholder,
            ParameterisedStatement& out) {
    const char* const data = sql.data();
    const std::size_t n = sql.size();
    std::size_t i = 0, copied = 0;
    // Where the text since the last comment or quoted token starts, and whether the token before
    // it is LIKE, GLOB or ESCAPE.
    std::size_t region = 0;
    LikeWord likeBeforeRegion = LikeWord::No;
    for (;;) {
        while (i < n && !kStops.at[static_cast<unsigned char>(data[i])]) ++i;
        if (i >= n) break;
        const char c = data[i];
        const char next = i + 1 < n ? data[i + 1] : '\0';
        std::size_t end;
        switch (c) {
            case '\'': {
                // x'..' is a blob when the x starts a word.
                if (i > 0 && (data[i - 1] == 'x' || data[i - 1] == 'X')) {
                    const char before = i > 1 ? data[i - 2] : ' ';
                    if (before == '.') return Judged::Undecided;
                    if (i == 1 || !IsIdentifierChar(before)) {
                        end = SkipQuoted(sql, i, '\'');
                        if (end == std::string_view::npos) return Judged::Refused;
                        i = region = end;
                        likeBeforeRegion = LikeWord::No;
                        continue;
                    }
                }
                bool doubled = false;
                end = SkipQuoted(sql, i, '\'', &doubled);
                if (end == std::string_view::npos) return Judged::Refused;
                const LikeWord like = LikeBefore(sql, region, i, likeBeforeRegion);
                if (like == LikeWord::Undecided) return Judged::Undecided;
                // A LIKE or GLOB pattern, and a LIKE's escape character, stay in the text.
                if (like == LikeWord::No)
                    BindLiteral(sql, i, end, empty, placeholder, copied, out, doubled);
                i = region = end;
                likeBeforeRegion = LikeWord::No;
                continue;
            }
            case '"':
            case '`':
                end = SkipQuoted(sql, i, c);
                if (end == std::string_view::npos) return Judged::Refused;
                i = region = end;
                likeBeforeRegion = LikeWord::No;
                continue;
            case '[': {
                const void* close = std::memchr(data + i + 1, ']', n - i - 1);
                if (!close) return Judged::Refused;
                i = region = static_cast<std::size_t>(static_cast<const char*>(close) - data) + 1;
                likeBeforeRegion = LikeWord::No;
                continue;
            }
            case '-':
            case '/': {
                if (c == '-' ? next != '-' : next != '*') {
                    ++i;
                    continue;
                }
                // A comment is no token: the token before it stays the one before what follows.
                const LikeWord like = LikeBefore(sql, region, i, likeBeforeRegion);
                if (like == LikeWord::Undecided) return Judged::Undecided;
                if (c == '-') {
                    const void* newline = std::memchr(data + i + 2, '\n', n - i - 2);
                    i = newline
                            ? static_cast<std::size_t>(static_cast<const char*>(newline) - data) + 1
                            : n;
                } else {
                    const std::size_t close = sql.find("*/", i + 2);
                    if (close == std::string_view::npos) return Judged::Refused;
                    i = close + 2;
                }
                region = i;
                likeBeforeRegion = like;
                continue;
            }
            case '?':
                return Judged::Refused;
            case ':':
            case '@':
                // A parameter when a name follows at once; x' after it starts a blob instead.
                if (IsWordStart(next) &&
                    !((next == 'x' || next == 'X') && i + 2 < n && data[i + 2] == '\''))
                    return Judged::Refused;
                ++i;
                continue;
            default: {  // '$': a parameter where it starts a word, part of a name (v$session) else
                const char before = i > 0 ? data[i - 1] : ' ';
                if (i > 0 && IsIdentifierChar(before)) {
                    ++i;
                    continue;
                }
                return before == '.' ? Judged::Undecided : Judged::Refused;
            }
        }
    }
    out.text.append(data + copied, n - copied);
    return Judged::Taken;
}

}  // namespace

bool ParameteriseLiteralsInto(std::string_view sql, EmptyLiteral empty, Placeholder placeholder,
                              ParameterisedStatement& out, std::string_view prefix) {
    out.text.assign(prefix);
    out.text.reserve(prefix.size() + sql.size() + 16);
    out.values.clear();
    out.placeholderOffsets.clear();
    out.literalSpans.clear();
    switch (Scan(sql, empty, placeholder, out)) {
        case Judged::Taken:
            return true;
        case Judged::Refused:
            return false;
        case Judged::Undecided:
            break;
    }
    out.text.assign(prefix);
    out.values.clear();
    out.placeholderOffsets.clear();
    out.literalSpans.clear();
    return ParameteriseTokenwise(sql, empty, placeholder, out);
}

std::optional<ParameterisedStatement> ParameteriseLiterals(std::string_view sql, EmptyLiteral empty,
                                                           Placeholder placeholder) {
    ParameterisedStatement out;
    out.text.reserve(sql.size());
    if (!ParameteriseLiteralsInto(sql, empty, placeholder, out)) return std::nullopt;
    return out;
}

ShapeFrame::ShapeFrame(std::string_view sql, const ParameterisedStatement& taken) {
    std::size_t from = 0;
    for (const auto& [begin, end] : taken.literalSpans) {
        pieces_.append(sql.substr(from, begin - from));
        ends_.push_back(pieces_.size());
        from = end;
    }
    pieces_.append(sql.substr(from));
    ends_.push_back(pieces_.size());
}

bool ShapeFrame::ValuesOf(std::string_view sql, EmptyLiteral empty,
                          std::vector<std::optional<std::string>>& values) const {
    values.clear();
    if (ends_.empty()) return false;
    const char* const data = sql.data();
    const std::size_t n = sql.size();
    std::size_t at = 0, pieceBegin = 0;
    for (std::size_t k = 0;; ++k) {
        // Most pieces between literals are a single comma.
        const std::size_t length = ends_[k] - pieceBegin;
        if (n - at < length) return false;
        if (length == 1 ? data[at] != pieces_[pieceBegin]
                        : std::memcmp(data + at, pieces_.data() + pieceBegin, length) != 0)
            return false;
        at += length;
        pieceBegin = ends_[k];
        if (k + 1 == ends_.size()) return at == n;
        // A literal in the gap, nothing else.
        if (at >= n || data[at] != '\'') return false;
        bool doubled = false;
        const std::size_t end = SkipQuoted(sql, at, '\'', &doubled);
        if (end == std::string_view::npos) return false;
        AddValue(sql, at, end, empty, doubled, values);
        at = end;
    }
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
