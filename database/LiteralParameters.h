#pragma once
// A statement's quoted text literals taken out as parameters, so that the plug-in's statements,
// which differ only in the unit IDs and quantities they carry, share one prepared form per shape
// and each value is bound instead of parsed. Engine-independent: SQLite binds ?, PostgreSQL $n.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace database {

enum class EmptyLiteral {
    Text,  // a query keeps '' as empty text, so that || still joins an empty year
    Null   // a data-changing statement stores '' as NULL, as Oracle does
};

enum class Placeholder {
    QuestionMark,  // ?  (SQLite; parameters numbered by position)
    DollarNumber   // $1, $2, ... (PostgreSQL)
};

struct ParameterisedStatement {
    std::string text;                                // the shape: every bound literal a placeholder
    std::vector<std::optional<std::string>> values;  // in order of the placeholders; nullopt: NULL
    std::vector<std::size_t> placeholderOffsets;     // where each placeholder stands in text
    // Where each bound literal stood in the statement: [first, second), quotes included.
    std::vector<std::pair<std::size_t, std::size_t>> literalSpans;
};

// The statement with each text literal ('...', quotes doubled inside) outside comments and quoted
// identifiers replaced by a placeholder, its value unquoted. A blob literal (X'00') stays in the
// text, and so do the pattern right after LIKE or GLOB and the character after ESCAPE: engines
// plan a LIKE by its pattern (an index range for a fixed prefix; SQLite only with a literal
// escape character), and SQLite prepares a statement again whenever a bound pattern is bound
// anew. Returns nothing when the statement cannot be taken apart
// safely: an unterminated literal, comment or identifier, or a parameter of its own (?, :name,
// @name, $name), whose numbering the placeholders would disturb.
std::optional<ParameterisedStatement> ParameteriseLiterals(std::string_view sql, EmptyLiteral empty,
                                                           Placeholder placeholder);

// The same into out, whose buffers are reused from one statement to the next; out.text starts
// with prefix, and placeholderOffsets count from the start of out.text. false where
// ParameteriseLiterals gives nothing (out then holds no meaningful shape).
bool ParameteriseLiteralsInto(std::string_view sql, EmptyLiteral empty, Placeholder placeholder,
                              ParameterisedStatement& out, std::string_view prefix = {});

// A statement's text with its bound literals cut out: what every statement of its shape repeats
// byte for byte. A statement that repeats it, with any quoted literals in the gaps, has that shape
// (each decision of the scan depends only on the text between literals), so its values can be
// read without the statement being taken apart again.
class ShapeFrame {
public:
    ShapeFrame() = default;
    // taken: what ParameteriseLiterals(Into) gave for sql.
    ShapeFrame(std::string_view sql, const ParameterisedStatement& taken);
    // The values of sql's literals, as ParameteriseLiterals would give them, when sql repeats the
    // frame; false otherwise (values then hold nothing meaningful).
    bool ValuesOf(std::string_view sql, EmptyLiteral empty,
                  std::vector<std::optional<std::string>>& values) const;

private:
    std::string pieces_;             // the text between the literals, one piece after the other
    std::vector<std::size_t> ends_;  // where each piece ends in pieces_: one more than literals
};

// A shape as the engine runs it: the statement's shape rewritten by the engine's dialect rewrite
// once, instead of every statement of that shape rewritten anew.
struct EngineShape {
    std::string text;  // with ? placeholders
    // For each placeholder: the index of the statement's own value it stands for, or -1 for a
    // literal the rewrite wrote itself, whose value is then in constants.
    std::vector<int> sources;
    std::vector<std::string> constants;
};

// Rewrites the shape of a statement (from ParameteriseLiterals with Placeholder::QuestionMark)
// with rewrite, which must treat every text literal alike whatever it holds: each placeholder is
// given to it as a marker literal and found again afterwards. Nothing when a marker does not come
// back whole or the rewritten text cannot be taken apart.
std::optional<EngineShape> RewriteShape(
    const ParameterisedStatement& shape,
    const std::function<std::string(std::string_view sql)>& rewrite);

}  // namespace database
