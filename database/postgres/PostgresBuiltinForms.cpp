// Writes a reserves statement for the server in one pass: the client's Oracle calls as the
// server's built-in functions where their arguments allow, so that a row's expression holds no
// compatibility function the planner must inline or call, and every name the reserves reach
// fixed to its schema.
#include "database/postgres/PostgresBuiltinForms.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "database/SqlTokens.h"
#include "database/postgres/PostgresSchema.h"

namespace database::postgres {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// Deeper nesting than any statement of ours is copied as it stands, so no input exhausts the
// stack.
constexpr int kDeepestNesting = 200;
// Longer arithmetic inside LPAD than any statement of ours is left as it stands: its terms are
// written by recursion.
constexpr std::size_t kMostTerms = 400;
// A text of more digits than this may spell 1E126 or more, which Oracle refuses.
constexpr long long kLongestPlainNumber = 126;

// An expression as written for the server, and what the client knows of it.
struct Piece {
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

// A term of the arithmetic inside LPAD.
struct Term {
    enum class Kind { Operation, Sign, Bracket, Conversion, Number, Other };
    Kind kind = Kind::Other;
    std::string op;  // Operation, Sign: the operator
    int left = -1;   // Operation; Sign and Bracket: the operand
    int right = -1;
    std::string text;  // Number and Other as written; Conversion: its origin, if any
    Piece value;       // Conversion: the text converted

    static Term Of(Kind kind, std::string op, int left, int right = -1) {
        Term term;
        term.kind = kind;
        term.op = std::move(op);
        term.left = left;
        term.right = right;
        return term;
    }
    static Term Leaf(Kind kind, std::string text) {
        Term term;
        term.kind = kind;
        term.text = std::move(text);
        return term;
    }
};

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

class Writer {
public:
    Writer(std::string_view sql, const PublicRelations& relations, ServerForms forms)
        : sql_(sql), tokens_(TokenizeSql(sql)), relations_(relations), forms_(forms) {
        MatchBrackets();
    }

    std::string Run() {
        if (tokens_.empty()) return std::string(sql_);
        std::string out(sql_.substr(0, tokens_.front().begin));
        out += Emit(0, tokens_.size());
        out.append(sql_.substr(tokens_.back().end));
        return out;
    }

private:
    // ---- tokens ----------------------------------------------------------------------------
    std::string_view Text(std::size_t i) const {
        return sql_.substr(tokens_[i].begin, tokens_[i].end - tokens_[i].begin);
    }
    bool Is(std::size_t i, char c) const {
        return tokens_[i].kind == TokenKind::Punctuation && Text(i).size() == 1 && Text(i)[0] == c;
    }
    bool IsWord(std::size_t i, std::string_view word) const {
        return tokens_[i].kind == TokenKind::Name && SameSqlWord(Text(i), word);
    }

    void MatchBrackets() {
        closing_.assign(tokens_.size(), kNone);
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            if (Is(i, '(')) {
                open.push_back(i);
            } else if (Is(i, ')') && !open.empty()) {
                closing_[open.back()] = i;
                open.pop_back();
            }
        }
    }

    // Past the closing bracket when an unqualified call of name starts at i within [i, end).
    std::size_t CallEnd(std::size_t i, std::size_t end, std::string_view name) const {
        if (!IsWord(i, name) || (i > 0 && Is(i - 1, '.')) || i + 1 >= end || !Is(i + 1, '('))
            return kNone;
        const std::size_t close = closing_[i + 1];
        return close < end ? close + 1 : kNone;
    }
    std::size_t WrittenCallEnd(std::size_t i, std::size_t end) const {
        if (forms_ == ServerForms::Compatibility) return kNone;
        for (std::string_view name : {"ORA_TRIM", "ORA_SUBSTR", "ORA_CONCAT", "LPAD"}) {
            const std::size_t past = CallEnd(i, end, name);
            if (past != kNone) return past;
        }
        return kNone;
    }

    // The arguments of the call whose brackets are open and close: token ranges between commas
    // outside brackets. Empty for an empty or malformed list.
    std::vector<std::pair<std::size_t, std::size_t>> Arguments(std::size_t open,
                                                               std::size_t close) const {
        std::vector<std::pair<std::size_t, std::size_t>> arguments;
        std::size_t from = open + 1;
        for (std::size_t i = open + 1; i < close; ++i) {
            if (Is(i, '(') && closing_[i] < close) {
                i = closing_[i];
            } else if (Is(i, ',')) {
                if (i == from) return {};
                arguments.emplace_back(from, i);
                from = i + 1;
            }
        }
        if (from >= close) return {};
        arguments.emplace_back(from, close);
        return arguments;
    }

    // A whole-number literal from 1 to 2147483647 (a position or length the server's own
    // functions take as an integer).
    std::optional<std::string> Whole(std::pair<std::size_t, std::size_t> range) const {
        if (range.second != range.first + 1 || tokens_[range.first].kind != TokenKind::Number)
            return std::nullopt;
        std::string_view digits = Text(range.first);
        if (!AllDigits(digits)) return std::nullopt;
        while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
        if (digits.size() > 10 || (digits.size() == 10 && digits > "2147483647") || digits == "0")
            return std::nullopt;
        return std::string(digits);
    }

    // ---- writing -----------------------------------------------------------------------------
    // Token i as it stands, after the schema its name is to be reached in.
    void AppendToken(std::string& out, std::size_t i) const {
        if (const char* schema = SchemaBefore(sql_, tokens_, i, relations_)) {
            out += schema;
            out += '.';
        }
        out.append(Text(i));
    }
    // Token i and the text after it up to token next.
    void AppendTokenAndGap(std::string& out, std::size_t i, std::size_t next) const {
        AppendToken(out, i);
        out.append(sql_.substr(tokens_[i].end, tokens_[next].begin - tokens_[i].end));
    }

    // Tokens [first, last) with the text between them, each call we write in them rewritten;
    // deeper than any statement of ours, only qualified.
    std::string Emit(std::size_t first, std::size_t last) {
        std::string out;
        if (first >= last) return out;
        const bool deep = depth_ > kDeepestNesting;
        ++depth_;
        for (std::size_t i = first; i < last;) {
            if (i > first)
                out.append(sql_.substr(tokens_[i - 1].end, tokens_[i].begin - tokens_[i - 1].end));
            const std::size_t end = deep ? kNone : WrittenCallEnd(i, last);
            if (end != kNone) {
                out += Call(i, end).text;
                i = end;
            } else {
                AppendToken(out, i);
                ++i;
            }
        }
        --depth_;
        return out;
    }

    Piece PieceOf(std::pair<std::size_t, std::size_t> range) {
        const auto [first, last] = range;
        Piece piece;
        if (last == first + 1 && tokens_[first].kind == TokenKind::Text) {
            piece.text = std::string(Text(first));
            piece.type = Piece::Type::Text;
            piece.literal = piece.text;
            piece.longest = CharacterCount(piece.text) - 2;
            return piece;
        }
        if (last == first + 1 && IsWord(first, "NULL")) {
            piece.text = "NULL";
            piece.type = Piece::Type::Text;
            piece.null = true;
            piece.longest = 0;
            return piece;
        }
        if (WrittenCallEnd(first, last) == last && depth_ <= kDeepestNesting) {
            ++depth_;
            piece = Call(first, last);
            --depth_;
            return piece;
        }
        piece.text = Emit(first, last);
        return piece;
    }

    // The call from token i to end, its arguments written as they are: the call as it stands.
    Piece AsCalled(std::size_t i, std::size_t end,
                   const std::vector<std::pair<std::size_t, std::size_t>>& arguments) {
        Piece piece;
        const std::size_t open = i + 1;
        AppendTokenAndGap(piece.text, i, open);
        if (arguments.empty()) {
            piece.text += Emit(open, end);
            return piece;
        }
        piece.text.append(Text(open));
        std::size_t copied = open;  // the last token written
        for (const auto& argument : arguments) {
            piece.text.append(sql_.substr(tokens_[copied].end,
                                          tokens_[argument.first].begin - tokens_[copied].end));
            piece.text += PieceOf(argument).text;
            copied = argument.second - 1;
            if (argument.second < end - 1) {  // the comma after it
                piece.text.append(sql_.substr(tokens_[copied].end,
                                              tokens_[argument.second].end - tokens_[copied].end));
                copied = argument.second;
            }
        }
        piece.text.append(
            sql_.substr(tokens_[copied].end, tokens_[end - 1].end - tokens_[copied].end));
        return piece;
    }

    // Each call is written once, however often the ranges around it are looked at.
    Piece Call(std::size_t i, std::size_t end) {
        const auto known = calls_.find({i, end});
        if (known != calls_.end()) return known->second;
        Piece piece = Written(i, end);
        calls_.emplace(std::make_pair(i, end), piece);
        return piece;
    }

    Piece Written(std::size_t i, std::size_t end) {
        const auto arguments = Arguments(i + 1, end - 1);
        if (IsWord(i, "ORA_TRIM") && arguments.size() == 1) return Trim(PieceOf(arguments[0]));
        if (IsWord(i, "ORA_SUBSTR") && (arguments.size() == 2 || arguments.size() == 3)) {
            const auto start = Whole(arguments[1]);
            const auto length =
                arguments.size() == 3 ? Whole(arguments[2]) : std::optional<std::string>("");
            if (start && length) return Substr(PieceOf(arguments[0]), *start, *length);
        }
        if (IsWord(i, "ORA_CONCAT") && !arguments.empty()) {
            std::vector<Piece> parts;
            for (const auto& argument : arguments) parts.push_back(PieceOf(argument));
            if (std::all_of(parts.begin(), parts.end(),
                            [](const Piece& p) { return p.type == Piece::Type::Text; }))
                return Concat(parts);
        }
        if (IsWord(i, "LPAD") && (arguments.size() == 2 || arguments.size() == 3)) {
            const auto length = Whole(arguments[1]);
            const bool padded =
                arguments.size() == 2 || (arguments[2].second == arguments[2].first + 1 &&
                                          tokens_[arguments[2].first].kind == TokenKind::Text &&
                                          Text(arguments[2].first).size() > 2);
            if (length && padded) {
                std::vector<Term> terms;
                const int number = ParseArithmetic(arguments[0], terms);
                if (number >= 0) {
                    std::string pad;
                    if (arguments.size() == 3) pad = ", " + std::string(Text(arguments[2].first));
                    Piece piece;
                    piece.text = "pg_catalog.lpad(" + NumberAsText(terms, number) + ", " + *length +
                                 pad + ")";
                    piece.type = Piece::Type::Text;
                    piece.longest = std::stoll(*length);
                    return piece;
                }
            }
        }
        Piece piece = AsCalled(i, end, arguments);
        // Every LPAD of the compatibility schema gives a text.
        if (IsWord(i, "LPAD")) piece.type = Piece::Type::Text;
        return piece;
    }

    // TRIM: blanks off both ends; the server's btrim gives '' where Oracle has NULL.
    static Piece Trim(const Piece& value) {
        Piece piece;
        piece.type = Piece::Type::Text;
        piece.core = "pg_catalog.btrim(" + value.Inner() + ", ' ')";
        piece.text = "NULLIF(" + piece.core + ", '')";
        piece.longest = value.longest;
        return piece;
    }

    // SUBSTR from a position of at least 1 for a length of at least 1: the server's substr gives
    // the same characters, and '' where Oracle has NULL (past the end, or from an empty text).
    static Piece Substr(const Piece& value, const std::string& start, const std::string& length) {
        Piece piece;
        piece.type = Piece::Type::Text;
        piece.core = "pg_catalog.substr(" + value.Inner() + ", " + start +
                     (length.empty() ? "" : ", " + length) + ")";
        piece.text = "NULLIF(" + piece.core + ", '')";
        piece.longest =
            length.empty() ? value.longest : std::optional<long long>(std::stoll(length));
        if (value.longest && piece.longest)
            piece.longest = std::min(*piece.longest, *value.longest);
        return piece;
    }

    // ||: NULL operands skipped; nothing left is NULL.
    static Piece Concat(const std::vector<Piece>& parts) {
        Piece piece;
        piece.type = Piece::Type::Text;
        long long longest = 0;
        bool bounded = true;
        for (const Piece& part : parts) {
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

    // ---- the arithmetic inside LPAD ------------------------------------------------------------
    int Add(std::vector<Term>& terms, Term term) {
        terms.push_back(std::move(term));
        return static_cast<int>(terms.size() - 1);
    }

    // The arithmetic that fills range, or -1 when range is not one (a single operand included).
    int ParseArithmetic(std::pair<std::size_t, std::size_t> range, std::vector<Term>& terms) {
        std::size_t next = 0;
        const int root = Additive(range.first, range.second, next, terms, 0);
        if (root < 0 || next != range.second || terms.size() > kMostTerms) return -1;
        int inner = root;
        while (terms[inner].kind == Term::Kind::Bracket) inner = terms[inner].left;
        const Term::Kind kind = terms[inner].kind;
        return kind == Term::Kind::Operation || kind == Term::Kind::Sign ? root : -1;
    }

    bool IsOperator(std::size_t i, std::string_view operators) const {
        return tokens_[i].kind == TokenKind::Punctuation && Text(i).size() == 1 &&
               operators.find(Text(i)[0]) != std::string_view::npos;
    }

    int Additive(std::size_t i, std::size_t end, std::size_t& next, std::vector<Term>& terms,
                 int depth) {
        int left = Multiplicative(i, end, next, terms, depth);
        while (left >= 0 && next < end && IsOperator(next, "+-")) {
            const std::string op(Text(next));
            const int right = Multiplicative(next + 1, end, next, terms, depth);
            if (right < 0) return -1;
            left = Add(terms, Term::Of(Term::Kind::Operation, op, left, right));
        }
        return left;
    }
    int Multiplicative(std::size_t i, std::size_t end, std::size_t& next, std::vector<Term>& terms,
                       int depth) {
        int left = Unary(i, end, next, terms, depth);
        while (left >= 0 && next < end && IsOperator(next, "*/")) {
            const std::string op(Text(next));
            const int right = Unary(next + 1, end, next, terms, depth);
            if (right < 0) return -1;
            left = Add(terms, Term::Of(Term::Kind::Operation, op, left, right));
        }
        return left;
    }
    int Unary(std::size_t i, std::size_t end, std::size_t& next, std::vector<Term>& terms,
              int depth) {
        if (i >= end || depth > kDeepestNesting) return -1;
        if (IsOperator(i, "+-")) {
            const int operand = Unary(i + 1, end, next, terms, depth + 1);
            if (operand < 0) return -1;
            return Add(terms, Term::Of(Term::Kind::Sign, std::string(Text(i)), operand));
        }
        return Operand(i, end, next, terms, depth);
    }
    int Operand(std::size_t i, std::size_t end, std::size_t& next, std::vector<Term>& terms,
                int depth) {
        if (Is(i, '(')) {
            const std::size_t close = closing_[i];
            if (close >= end) return -1;
            std::size_t inside = 0;
            const int inner = Additive(i + 1, close, inside, terms, depth + 1);
            if (inner < 0 || inside != close) return -1;
            next = close + 1;
            return Add(terms, Term::Of(Term::Kind::Bracket, "", inner));
        }
        if (tokens_[i].kind == TokenKind::Number) {
            next = i + 1;
            return Add(terms, Term::Leaf(Term::Kind::Number, std::string(Text(i))));
        }
        if (const std::size_t past = CallEnd(i, end, "ORA_TO_NUMBER"); past != kNone) {
            const auto arguments = Arguments(i + 1, past - 1);
            if (arguments.size() == 1 || arguments.size() == 2) {
                next = past;
                Term term = Term::Leaf(Term::Kind::Conversion, "");
                term.value = PieceOf(arguments[0]);
                if (arguments.size() == 2) term.text = PieceOf(arguments[1]).text;
                return Add(terms, std::move(term));
            }
        }
        // Any other operand: a name, a literal, a call, each as it stands.
        std::size_t past = i + 1;
        if (tokens_[i].kind == TokenKind::Name || tokens_[i].kind == TokenKind::QuotedName) {
            while (past + 1 < end && Is(past, '.') &&
                   (tokens_[past + 1].kind == TokenKind::Name ||
                    tokens_[past + 1].kind == TokenKind::QuotedName))
                past += 2;
            if (past < end && Is(past, '(')) {
                if (closing_[past] >= end) return -1;
                past = closing_[past] + 1;
            }
        } else if (tokens_[i].kind != TokenKind::Text) {
            return -1;
        }
        next = past;
        return Add(terms, Term::Leaf(Term::Kind::Other, PieceOf({i, past}).text));
    }

    // Whether the term is whole numbers alone when each text converted is plain digits: +, - and *
    // over whole-number literals and conversions of texts.
    static bool WholeWhenPlain(const std::vector<Term>& terms, int t) {
        const Term& term = terms[t];
        switch (term.kind) {
            case Term::Kind::Operation:
                return term.op != "/" && WholeWhenPlain(terms, term.left) &&
                       WholeWhenPlain(terms, term.right);
            case Term::Kind::Sign:
            case Term::Kind::Bracket:
                return WholeWhenPlain(terms, term.left);
            case Term::Kind::Number:
                return AllDigits(term.text);
            case Term::Kind::Conversion:
                if (term.value.literal) return PlainLiteral(term.value);
                return term.value.type == Piece::Type::Text && !term.value.null;
            case Term::Kind::Other:
                break;
        }
        return false;
    }

    // A text literal of plain digits, which the server's cast reads as ORA_TO_NUMBER does.
    static bool PlainLiteral(const Piece& value) {
        if (!value.literal) return false;
        const std::string_view inside(value.literal->data() + 1, value.literal->size() - 2);
        return AllDigits(inside) && static_cast<long long>(inside.size()) <= kLongestPlainNumber;
    }

    // The term as Oracle computes it: every text through ORA_TO_NUMBER.
    static std::string Computed(const std::vector<Term>& terms, int t) {
        const Term& term = terms[t];
        switch (term.kind) {
            case Term::Kind::Operation:
                return Computed(terms, term.left) + " " + term.op + " " +
                       Computed(terms, term.right);
            case Term::Kind::Sign:
                return term.op + " " + Computed(terms, term.left);
            case Term::Kind::Bracket:
                return "(" + Computed(terms, term.left) + ")";
            case Term::Kind::Conversion:
                if (PlainLiteral(term.value)) return *term.value.literal + "::numeric";
                return std::string(kOracleSchema) + ".ORA_TO_NUMBER(" + term.value.text +
                       (term.text.empty() ? "" : ", " + term.text) + ")";
            case Term::Kind::Number:
            case Term::Kind::Other:
                break;
        }
        return term.text;
    }

    // The term with each text of plain digits read as a number by the server's own cast. Always
    // numeric: bigint, where the digits allow, was no faster for the numbering beyond the noise.
    static std::string Plain(const std::vector<Term>& terms, int t) {
        const Term& term = terms[t];
        switch (term.kind) {
            case Term::Kind::Operation:
                return Plain(terms, term.left) + " " + term.op + " " + Plain(terms, term.right);
            case Term::Kind::Sign:
                return term.op + " " + Plain(terms, term.left);
            case Term::Kind::Bracket:
                return "(" + Plain(terms, term.left) + ")";
            case Term::Kind::Conversion:
                if (term.value.literal) return *term.value.literal + "::numeric";
                return "NULLIF(" + term.value.Inner() + ", '')::numeric";
            case Term::Kind::Number:
            case Term::Kind::Other:
                break;
        }
        return term.text;
    }

    // The conditions under which every text the term converts is plain digits ('' included,
    // which is NULL): each short enough to stay below 1E126.
    static void PlainDigits(const std::vector<Term>& terms, int t,
                            std::vector<std::string>& tests) {
        const Term& term = terms[t];
        if (term.kind == Term::Kind::Operation) {
            PlainDigits(terms, term.left, tests);
            PlainDigits(terms, term.right, tests);
        } else if (term.kind == Term::Kind::Sign || term.kind == Term::Kind::Bracket) {
            PlainDigits(terms, term.left, tests);
        } else if (term.kind == Term::Kind::Conversion && !term.value.literal) {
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
    static std::string NumberAsText(const std::vector<Term>& terms, int root) {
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

    std::string_view sql_;
    std::vector<SqlToken> tokens_;
    const PublicRelations& relations_;
    const ServerForms forms_;
    std::vector<std::size_t> closing_;
    std::map<std::pair<std::size_t, std::size_t>, Piece> calls_;
    int depth_ = 0;
};

}  // namespace

std::string WrittenForServer(std::string_view sql, const PublicRelations& relations,
                             ServerForms forms) {
    return Writer(sql, relations, forms).Run();
}

}  // namespace database::postgres
