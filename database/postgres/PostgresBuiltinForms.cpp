// The server's own forms of the client's Oracle calls, so that a row's expression holds no
// compatibility function the planner must inline or call, and a unit ID's sequence of plain
// digits is read without a regular expression.
#include "database/postgres/PostgresBuiltinForms.h"

#include <algorithm>
#include <utility>

#include "database/postgres/PostgresSchema.h"

namespace database::postgres {
namespace {

// Longer arithmetic inside LPAD than any statement of ours is left as it stands: its terms are
// written by recursion.
constexpr std::size_t kMostTerms = 400;
// A text of more digits than this may spell 1E126 or more, which Oracle refuses.
constexpr long long kLongestPlainNumber = 126;

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Characters of a UTF-8 text.
long long CharacterCount(std::string_view text) {
    return std::count_if(text.begin(), text.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

// The Oracle text of a number, as kelvane_oracle.to_char(numeric) writes it: no trailing zeros
// and no zero before the decimal point (.5, -.5).
std::string OracleNumberText(const std::string& number) {
    return "pg_catalog.ltrim(pg_catalog.replace(pg_catalog.replace(' ' || "
           "pg_catalog.trim_scale(" +
           number + ")::text, ' 0.', ' .'), '-0.', '-.'), ' ')";
}

// A text literal of plain digits, which the server's cast reads as ORA_TO_NUMBER does.
bool PlainLiteral(const ServerPiece& value) {
    if (!value.literal) return false;
    const std::string_view inside(value.literal->data() + 1, value.literal->size() - 2);
    return AllDigits(inside) && static_cast<long long>(inside.size()) <= kLongestPlainNumber;
}

// Whether the term is whole numbers alone when each text converted is plain digits: +, - and *
// over whole-number literals and conversions of texts.
bool WholeWhenPlain(const std::vector<ServerTerm>& terms, int t) {
    const ServerTerm& term = terms[t];
    switch (term.kind) {
        case ServerTerm::Kind::Operation:
            return term.op != "/" && WholeWhenPlain(terms, term.left) &&
                   WholeWhenPlain(terms, term.right);
        case ServerTerm::Kind::Sign:
        case ServerTerm::Kind::Bracket:
            return WholeWhenPlain(terms, term.left);
        case ServerTerm::Kind::Number:
            return AllDigits(term.text);
        case ServerTerm::Kind::Conversion:
            if (term.value.literal) return PlainLiteral(term.value);
            return term.value.type == ServerPiece::Type::Text && !term.value.null;
        case ServerTerm::Kind::Other:
            break;
    }
    return false;
}

// The term as Oracle computes it: every text through ORA_TO_NUMBER.
std::string Computed(const std::vector<ServerTerm>& terms, int t) {
    const ServerTerm& term = terms[t];
    switch (term.kind) {
        case ServerTerm::Kind::Operation:
            return Computed(terms, term.left) + " " + term.op + " " + Computed(terms, term.right);
        case ServerTerm::Kind::Sign:
            return term.op + " " + Computed(terms, term.left);
        case ServerTerm::Kind::Bracket:
            return "(" + Computed(terms, term.left) + ")";
        case ServerTerm::Kind::Conversion:
            if (PlainLiteral(term.value)) return *term.value.literal + "::numeric";
            return std::string(kOracleSchema) + ".ORA_TO_NUMBER(" + term.value.text +
                   (term.text.empty() ? "" : ", " + term.text) + ")";
        case ServerTerm::Kind::Number:
        case ServerTerm::Kind::Other:
            break;
    }
    return term.text;
}

// The term with each text of plain digits read as a number by the server's own cast. Always
// numeric: bigint, where the digits allow, was no faster for the numbering beyond the noise.
std::string Plain(const std::vector<ServerTerm>& terms, int t) {
    const ServerTerm& term = terms[t];
    switch (term.kind) {
        case ServerTerm::Kind::Operation:
            return Plain(terms, term.left) + " " + term.op + " " + Plain(terms, term.right);
        case ServerTerm::Kind::Sign:
            return term.op + " " + Plain(terms, term.left);
        case ServerTerm::Kind::Bracket:
            return "(" + Plain(terms, term.left) + ")";
        case ServerTerm::Kind::Conversion:
            if (term.value.literal) return *term.value.literal + "::numeric";
            return "NULLIF(" + term.value.Inner() + ", '')::numeric";
        case ServerTerm::Kind::Number:
        case ServerTerm::Kind::Other:
            break;
    }
    return term.text;
}

// The conditions under which every text the term converts is plain digits ('' included,
// which is NULL): each short enough to stay below 1E126.
void PlainDigits(const std::vector<ServerTerm>& terms, int t, std::vector<std::string>& tests) {
    const ServerTerm& term = terms[t];
    if (term.kind == ServerTerm::Kind::Operation) {
        PlainDigits(terms, term.left, tests);
        PlainDigits(terms, term.right, tests);
    } else if (term.kind == ServerTerm::Kind::Sign || term.kind == ServerTerm::Kind::Bracket) {
        PlainDigits(terms, term.left, tests);
    } else if (term.kind == ServerTerm::Kind::Conversion && !term.value.literal) {
        const std::string& text = term.value.Inner();
        std::string test = "pg_catalog.btrim(" + text + ", '0123456789') = ''";
        if (!term.value.longest || *term.value.longest > kLongestPlainNumber)
            test += " AND pg_catalog.octet_length(" + text +
                    ") <= " + std::to_string(kLongestPlainNumber);
        tests.push_back(std::move(test));
    }
}

// The number's Oracle text: a whole number's digits when the texts are plain digits, else the
// text of what ORA_TO_NUMBER reads.
std::string NumberAsText(const std::vector<ServerTerm>& terms, int root) {
    const std::string computed = OracleNumberText(Computed(terms, root));
    if (!WholeWhenPlain(terms, root)) return computed;
    std::vector<std::string> tests;
    PlainDigits(terms, root, tests);
    const std::string plain = "(" + Plain(terms, root) + ")::text";
    if (tests.empty()) return plain;
    std::string all;
    for (const std::string& test : tests) all += (all.empty() ? "" : " AND ") + test;
    return "CASE WHEN " + all + " THEN " + plain + " ELSE " + computed + " END";
}
}  // namespace

ServerPiece LiteralPiece(std::string_view literal) {
    ServerPiece piece;
    piece.text = std::string(literal);
    piece.type = ServerPiece::Type::Text;
    piece.literal = piece.text;
    piece.longest = CharacterCount(literal) - 2;
    return piece;
}

ServerPiece NullPiece() {
    ServerPiece piece;
    piece.text = "NULL";
    piece.type = ServerPiece::Type::Text;
    piece.null = true;
    piece.longest = 0;
    return piece;
}

std::optional<std::string> WholeArgument(std::string_view digits) {
    if (!AllDigits(digits)) return std::nullopt;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (digits.size() > 10 || (digits.size() == 10 && digits > "2147483647") || digits == "0")
        return std::nullopt;
    return std::string(digits);
}

// TRIM: blanks off both ends; the server's btrim gives '' where Oracle has NULL.
ServerPiece TrimForm(const ServerPiece& value) {
    ServerPiece piece;
    piece.type = ServerPiece::Type::Text;
    piece.core = "pg_catalog.btrim(" + value.Inner() + ", ' ')";
    piece.text = "NULLIF(" + piece.core + ", '')";
    piece.longest = value.longest;
    return piece;
}

// SUBSTR from a position of at least 1 for a length of at least 1: the server's substr gives
// the same characters, and '' where Oracle has NULL (past the end, or from an empty text).
ServerPiece SubstrForm(const ServerPiece& value, const std::string& start,
                       const std::string& length) {
    ServerPiece piece;
    piece.type = ServerPiece::Type::Text;
    piece.core = "pg_catalog.substr(" + value.Inner() + ", " + start +
                 (length.empty() ? "" : ", " + length) + ")";
    piece.text = "NULLIF(" + piece.core + ", '')";
    piece.longest = length.empty() ? value.longest : std::optional<long long>(std::stoll(length));
    if (value.longest && piece.longest) piece.longest = std::min(*piece.longest, *value.longest);
    return piece;
}

// ||: NULL operands skipped; nothing left is NULL.
std::optional<ServerPiece> ConcatForm(const std::vector<ServerPiece>& parts) {
    if (parts.empty() || !std::all_of(parts.begin(), parts.end(), [](const ServerPiece& p) {
            return p.type == ServerPiece::Type::Text;
        }))
        return std::nullopt;
    ServerPiece piece;
    piece.type = ServerPiece::Type::Text;
    long long longest = 0;
    bool bounded = true;
    for (const ServerPiece& part : parts) {
        if (!piece.core.empty()) piece.core += " || ";
        piece.core += "COALESCE(" + part.Inner() + ", '')";
        if (part.longest)
            longest += *part.longest;
        else
            bounded = false;
    }
    piece.text = "NULLIF(" + piece.core + ", '')";
    if (bounded) piece.longest = longest;
    return piece;
}

std::optional<ServerPiece> LpadForm(const std::vector<ServerTerm>& terms, int root,
                                    const std::string& length, std::string_view pad) {
    if (root < 0 || terms.size() > kMostTerms) return std::nullopt;
    int inner = root;
    while (terms[inner].kind == ServerTerm::Kind::Bracket) inner = terms[inner].left;
    if (terms[inner].kind != ServerTerm::Kind::Operation &&
        terms[inner].kind != ServerTerm::Kind::Sign)
        return std::nullopt;
    ServerPiece piece;
    piece.text = "pg_catalog.lpad(" + NumberAsText(terms, root) + ", " + length +
                 (pad.empty() ? "" : ", " + std::string(pad)) + ")";
    piece.type = ServerPiece::Type::Text;
    piece.longest = std::stoll(length);
    return piece;
}

}  // namespace database::postgres
