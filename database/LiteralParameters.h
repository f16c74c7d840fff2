#pragma once
// A statement's quoted text literals taken out as parameters, so that the plug-in's statements,
// which differ only in the unit IDs and quantities they carry, share one prepared form per shape
// and each value is bound instead of parsed.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace database {

enum class EmptyLiteral {
    Text,  // a query keeps '' as empty text, so that || still joins an empty year
    Null   // a data-changing statement stores '' as NULL, as Oracle does
};

struct ParameterisedStatement {
    std::string text;                                // the shape: every bound literal a ?
    std::vector<std::optional<std::string>> values;  // in order of the placeholders; nullopt: NULL
    std::vector<std::size_t> placeholderOffsets;     // where each placeholder stands in text
};

// The statement read token by token, each text literal ('...', quotes doubled inside) outside
// comments and quoted identifiers replaced by a placeholder ?, its value unquoted; a blank keeps
// the placeholder apart from a word or number beside it (x=''and gives x=? and). A blob literal
// (X'00') stays in the text, and so do the pattern right after LIKE or GLOB and the character
// after ESCAPE: engines plan a LIKE by its pattern (an index range for a fixed prefix; SQLite only
// with a literal escape character), and SQLite prepares a statement again whenever a bound
// pattern is bound anew. Returns nothing when the statement cannot be taken
// apart safely: an unterminated literal, comment or identifier, or a parameter of its own (?,
// :name, @name, $name), whose numbering the placeholders would disturb.
std::optional<ParameterisedStatement> ParameteriseLiterals(std::string_view sql,
                                                           EmptyLiteral empty);

// The same into out, whose buffers are reused from one statement to the next; out.text starts
// with prefix, and placeholderOffsets count from the start of out.text. false where
// ParameteriseLiterals gives nothing (out then holds no meaningful shape).
bool ParameteriseLiteralsInto(std::string_view sql, EmptyLiteral empty, ParameterisedStatement& out,
                              std::string_view prefix = {});

// A shape as the engine runs it: the statement's shape rewritten by the engine's dialect rewrite
// once, instead of every statement of that shape rewritten anew.
struct EngineShape {
    std::string text;  // with ? placeholders
    std::vector<std::size_t> placeholderOffsets;  // where each placeholder stands in text
    // For each placeholder: the index of the statement's own value it stands for, or -1 for a
    // literal the rewrite wrote itself, whose value is then in constants.
    std::vector<int> sources;
    std::vector<std::string> constants;
};

// The shape with each placeholder given as a marker literal, one that no statement of the
// plug-in holds, from which MarkerIndex tells the value it stands for. Nothing when an offset
// does not point at a placeholder.
std::optional<std::string> MarkedShape(const ParameterisedStatement& shape);
// The index of the shape's value that a marker literal's value (unquoted) stands for; -1 for
// any other value.
int MarkerIndex(std::string_view value);

// Rewrites the shape of a statement (from ParameteriseLiterals) with rewrite, which must treat
// every text literal alike whatever it holds: each placeholder is given to it as a marker literal
// and found again afterwards. Nothing when a marker does not come
// back whole or the rewritten text cannot be taken apart.
std::optional<EngineShape> RewriteShape(
    const ParameterisedStatement& shape,
    const std::function<std::string(std::string_view sql)>& rewrite);

}  // namespace database
