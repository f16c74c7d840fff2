#pragma once
// What the client's Oracle calls become on a PostgreSQL server where their arguments allow: the
// server's own built-in functions, with the same answers. Numbering reads every unit ID of a
// field, and a compatibility function left in a row's expression is an SQL function that the
// planner has to inline anew for each statement, or that runs once per row when it cannot. The
// one writer of a statement for the server (database/OracleExpressions.h) asks these for each
// call; a call none of them takes stays the compatibility schema's.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace database::postgres {

// Which forms the calls take: the server's own where the arguments allow, or every call the
// compatibility schema's (a benchmark's comparison).
enum class ServerForms { BuiltIn, Compatibility };

// An expression as written for the server, and what the client knows of it.
struct ServerPiece {
    enum class Type { Unknown, Text };
    std::string text;
    Type type = Type::Unknown;
    // A text written NULLIF(core, ''): core gives '' where text gives NULL, and either serves
    // where the two mean the same (inside SUBSTR, TRIM or ||).
    std::string core;
    std::optional<long long> longest;    // the most characters the text can have
    std::optional<std::string> literal;  // a text literal as it stands, quotes included
    bool null = false;                   // the word NULL

    const std::string& Inner() const { return core.empty() ? text : core; }
};

// A text literal as it stands, and the word NULL, as pieces.
ServerPiece LiteralPiece(std::string_view literal);
ServerPiece NullPiece();

// A term of the arithmetic inside LPAD.
struct ServerTerm {
    enum class Kind { Operation, Sign, Bracket, Conversion, Number, Other };
    Kind kind = Kind::Other;
    std::string op;  // Operation, Sign: the operator
    int left = -1;   // Operation; Sign and Bracket: the operand
    int right = -1;
    std::string text;   // Number and Other as written; Conversion: its origin, if any
    ServerPiece value;  // Conversion: the text converted
};

// A whole-number literal from 1 to 2147483647 (a position or length the server's own functions
// take as an integer), without leading zeros; nullopt for any other number.
std::optional<std::string> WholeArgument(std::string_view number);

// TRIM(value): NULLIF(pg_catalog.btrim(value, ' '), '').
ServerPiece TrimForm(const ServerPiece& value);
// SUBSTR(value, start[, length]), both whole arguments (length empty when not given):
// NULLIF(pg_catalog.substr(value, start[, length]), '').
ServerPiece SubstrForm(const ServerPiece& value, const std::string& start,
                       const std::string& length);
// a || b || …, every operand a text the client knows as a text (a literal, NULL and the calls
// above): NULLIF(COALESCE(a, '') || COALESCE(b, '') …, ''). nullopt for any other operand.
std::optional<ServerPiece> ConcatForm(const std::vector<ServerPiece>& parts);
// LPAD(arithmetic, length[, pad]), pad a non-empty text literal or empty when not given, the
// arithmetic terms[root]: pg_catalog.lpad(text, length[, pad]), text being the number's Oracle
// text as kelvane_oracle.to_char writes it. Where the arithmetic is +, - and * over whole-number
// literals and ORA_TO_NUMBER of texts, a text made of digits alone (at most 126 of them, below
// Oracle's limit of 1E126) is read as a number straight away; any other text still goes through
// ORA_TO_NUMBER, which reads it by Oracle's rule or refuses it naming its origin. nullopt when
// the root is no arithmetic (a single operand included) or has more terms than any statement of
// ours.
std::optional<ServerPiece> LpadForm(const std::vector<ServerTerm>& terms, int root,
                                    const std::string& length, std::string_view pad);

}  // namespace database::postgres
