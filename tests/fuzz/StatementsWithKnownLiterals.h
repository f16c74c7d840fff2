#pragma once
// Statements put together from pieces whose meaning is known beforehand: text literals with their
// values, LIKE, GLOB and ESCAPE, words, numbers, blobs, quoted names, comments, parameters of the
// statement's own and unterminated tails. Each statement comes with what taking its literals out
// must give (the shape, the values, or a refusal), worked out from the pieces alone, so that a
// test of the literal reader shares none of its code.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace known_literals {

enum class Kind {
    Literal,      // a text literal: bound, unless it follows LIKE, GLOB or ESCAPE
    LikeWord,     // LIKE, GLOB or ESCAPE: the literal right after it stays in the text
    Word,         // a name or keyword
    Number,       // a number token
    Punctuation,  // an operator or sign
    Kept,         // a blob or quoted name: never bound, never joined to its neighbours
    Refusing,     // a parameter of the statement's own: the statement is left whole
};

struct Piece {
    const char* text;
    Kind kind;
    const char* value = nullptr;  // a literal's value
};

inline const std::vector<Piece> kPieces = {
    {"'a'", Kind::Literal, "a"},
    {"''", Kind::Literal, ""},
    {"'it''s'", Kind::Literal, "it's"},
    {"''''", Kind::Literal, "'"},
    {"'a''''b'", Kind::Literal, "a''b"},
    {"'x'''", Kind::Literal, "x'"},
    {"'克拉''2区块'", Kind::Literal, "克拉'2区块"},
    {"'--'", Kind::Literal, "--"},
    {"'/*'", Kind::Literal, "/*"},
    {"'*/'", Kind::Literal, "*/"},
    {"'?'", Kind::Literal, "?"},
    {"':x'", Kind::Literal, ":x"},
    {"'$1'", Kind::Literal, "$1"},
    {"' '", Kind::Literal, " "},
    {"'like'", Kind::Literal, "like"},
    {"'\"'", Kind::Literal, "\""},
    {"'KL2_2023_001'", Kind::Literal, "KL2_2023_001"},
    {"'70.35'", Kind::Literal, "70.35"},
    {"like", Kind::LikeWord},
    {"LIKE", Kind::LikeWord},
    {"Glob", Kind::LikeWord},
    {"GLOB", Kind::LikeWord},
    {"select", Kind::Word},
    {"values", Kind::Word},
    {"where", Kind::Word},
    {"escape", Kind::LikeWord},
    {"ESCAPE", Kind::LikeWord},
    {"not", Kind::Word},
    {"unlike", Kind::Word},
    {"likely", Kind::Word},
    {"globe", Kind::Word},
    {"AJCL41A.JSDY_ID", Kind::Word},
    {"v$session", Kind::Word},
    {"区块", Kind::Word},
    {"_x", Kind::Word},
    {"ax", Kind::Word},
    {"x", Kind::Word},
    {"X", Kind::Word},
    {"NULL", Kind::Word},
    {"12", Kind::Number},
    {"1.5", Kind::Number},
    {".5", Kind::Number},
    {"1e5", Kind::Number},
    {"1E-5", Kind::Number},
    {"0x1F", Kind::Number},
    {"(", Kind::Punctuation},
    {")", Kind::Punctuation},
    {",", Kind::Punctuation},
    {"=", Kind::Punctuation},
    {"<>", Kind::Punctuation},
    {"||", Kind::Punctuation},
    {"|", Kind::Punctuation},
    {"+", Kind::Punctuation},
    {"-", Kind::Punctuation},
    {"*", Kind::Punctuation},
    {"/", Kind::Punctuation},
    {";", Kind::Punctuation},
    {".", Kind::Punctuation},
    {":", Kind::Punctuation},
    {"@", Kind::Punctuation},
    {"]", Kind::Punctuation},
    {"x'00'", Kind::Kept},
    {"X''", Kind::Kept},
    {"x'4142'", Kind::Kept},
    {"\"a\"", Kind::Kept},
    {"\"it's\"", Kind::Kept},
    {"\"a\"\"b\"", Kind::Kept},
    {"`c'd`", Kind::Kept},
    {"[a'b]", Kind::Kept},
    {"?", Kind::Refusing},
    {"?1", Kind::Refusing},
    {":x", Kind::Refusing},
    {"@y", Kind::Refusing},
    {"$x", Kind::Refusing},
    {"$1", Kind::Refusing},
};

// What stands between two pieces that are not joined: each keeps the tokens on both sides apart,
// and none is a token itself. A comment is blanked off on both sides, so that no - or / next to
// it makes it start earlier.
inline const std::vector<const char*> kSeparators = {
    " ", "  ", "\n", "\t", "\r\n", " /* 'c' */ ", " -- 'd'\n", " /**/ ", " /* -- ? :x */ ",
};

// The last piece of a statement, after a blank: nothing, a comment to the end, or a token that
// never ends (the statement is then left whole).
struct Tail {
    const char* text;
    bool refusing;
};
inline const std::vector<Tail> kTails = {
    {"", false},      {"-- 'a' to the end", false},
    {"'abc", true},   {"'it''s", true},
    {"/* 'a'", true}, {"\"abc", true},
    {"`abc", true},   {"[abc", true},
    {"x'00", true},   {"''''''", false},
};

// A piece may stand right against the next one where the two stay two tokens whatever reads
// them: a literal beside a word, number or sign, and a word, number or sign before a literal.
// Not a literal before a literal (the quotes would double), nor x or X before one (a blob).
inline bool MayJoin(const Piece& left, const Piece& right) {
    const auto plain = [](Kind kind) {
        return kind == Kind::Word || kind == Kind::LikeWord || kind == Kind::Number ||
               kind == Kind::Punctuation;
    };
    if (left.kind == Kind::Literal) return plain(right.kind);
    if (right.kind != Kind::Literal || !plain(left.kind)) return false;
    const std::string text = left.text;
    return text != "x" && text != "X";
}

// A byte that continues a word: beside one, a placeholder is set apart by a blank.
inline bool ContinuesWord(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '$' || u >= 0x80;
}

struct Statement {
    std::string sql;
    bool refused = false;  // a parameter of its own or an unterminated tail
    // When not refused: the shape and, in order, the values of the bound literals ('' is the
    // only literal whose value is empty).
    std::string shape;
    std::vector<std::string> values;

    // The values as read for a data-changing statement (empty literal as NULL) or a query.
    std::vector<std::optional<std::string>> Values(bool emptyAsNull) const {
        std::vector<std::optional<std::string>> out;
        for (const std::string& value : values) {
            if (value.empty() && emptyAsNull)
                out.emplace_back(std::nullopt);
            else
                out.emplace_back(value);
        }
        return out;
    }
};

// What a statement's maker asks for, one choice at a time.
enum class Choice {
    Piece,      // the next piece; nothing ends the pieces
    Joined,     // 1: the piece stands right against the one before, where it may
    Separator,  // what stands between two pieces
    Tail,       // the statement's end
};
// A number below count for the choice; nothing where there is none left to give.
using Chooser = std::function<std::optional<std::size_t>(Choice what, std::size_t count)>;

// A statement of pieces drawn by choose.
inline Statement Generate(const Chooser& choose) {
    Statement statement;
    // Where each literal stands in sql and whether it is bound.
    struct Span {
        std::size_t begin, end;
        bool bound;
    };
    std::vector<Span> spans;
    const Piece* previous = nullptr;
    bool afterLike = false;
    for (;;) {
        const std::optional<std::size_t> pick = choose(Choice::Piece, kPieces.size());
        if (!pick) break;
        const Piece& piece = kPieces[*pick];
        if (previous) {
            const std::optional<std::size_t> joined = choose(Choice::Joined, 2);
            if (!joined) break;
            if (!(*joined == 1 && MayJoin(*previous, piece))) {
                const std::optional<std::size_t> separator =
                    choose(Choice::Separator, kSeparators.size());
                if (!separator) break;
                statement.sql += kSeparators[*separator];
            }
        }
        const std::size_t begin = statement.sql.size();
        statement.sql += piece.text;
        if (piece.kind == Kind::Literal) {
            spans.push_back({begin, statement.sql.size(), !afterLike});
            if (!afterLike) statement.values.push_back(piece.value);
        }
        statement.refused = statement.refused || piece.kind == Kind::Refusing;
        afterLike = piece.kind == Kind::LikeWord;
        previous = &piece;
    }
    if (const std::optional<std::size_t> tail = choose(Choice::Tail, kTails.size());
        tail && *tail > 0) {
        statement.sql += ' ';
        statement.sql += kTails[*tail].text;
        statement.refused = statement.refused || kTails[*tail].refusing;
        // The tail '''''' is a literal of two quotes: bound unless LIKE came before.
        if (!kTails[*tail].refusing && statement.sql.back() == '\'') {
            const std::size_t end = statement.sql.size();
            spans.push_back({end - 6, end, !afterLike});
            if (!afterLike) statement.values.push_back("''");
        }
    }
    if (statement.refused) {
        statement.values.clear();
        return statement;
    }
    std::size_t copied = 0;
    const std::string& sql = statement.sql;
    for (const Span& span : spans) {
        if (!span.bound) continue;
        statement.shape.append(sql, copied, span.begin - copied);
        if (span.begin > 0 && ContinuesWord(sql[span.begin - 1])) statement.shape += ' ';
        statement.shape += '?';
        if (span.end < sql.size() && ContinuesWord(sql[span.end])) statement.shape += ' ';
        copied = span.end;
    }
    statement.shape.append(sql, copied);
    return statement;
}

}  // namespace known_literals
